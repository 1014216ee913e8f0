// The loop's pacing rules on the virtual clock with the headless window, no browser:
// rounds find no book, so they never use the session. The daily cap and its release at
// midnight, quiet hours, the random wait between rounds, the listing interval and a
// setting that is not a whole number.
#include "relist/loop.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "book/history.h"
#include "relist/round.h"
#include "tests/book/sjis.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"
#include "tests/support/saved_values.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;
using std::chrono::seconds;

// The five setting fields as typed.
settings fields_of(const char* nspan, const char* nyuragi, const char* roop_stoph,
                   const char* sspan, const char* smax) {
    settings s;
    s.nspan = nspan;
    s.nyuragi = nyuragi;
    s.roop_stoph = roop_stoph;
    s.sspan = sspan;
    s.smax = smax;
    return s;
}

struct LoopControl : testing::Test {
    scoped_workdir workdir;
    wall_time start;
    wall_time stop_at;

    LoopControl() {
        startup_create_files();
        loop_random_install([] { return 0.0; });
    }
    ~LoopControl() override { loop_random_install({}); }
    // Fields as given; the clock at from, stopping the job at until.
    void begin(settings s, wall_time from, wall_time until,
               std::function<void(wall_time)> on_sleep = {}) {
        headless_ui_install(s);
        start = from;
        stop_at = until;
        clock_use_virtual(from, [this, on_sleep](wall_time now) {
            if (on_sleep)
                on_sleep(now);
            if (now >= stop_at)
                clock_request_stop();
        });
    }
    // Runs the loop until the clock stops it; returns the message it ended with.
    std::string run_loop() {
        chrome_session no_browser;
        try {
            mercari_auto_shuppin_ctrl(no_browser);
        } catch (const job_end& end) {
            return end.message;
        }
        return "returned";
    }
    // The times at which rounds started ("MM/DD HH:MM:SS").
    std::vector<std::string> round_starts() {
        std::vector<std::string> times;
        for (const auto& s : shown_with_time())
            if (s.text.ends_with("回目のループ処理を開始します"))
                times.push_back(s.time);
        return times;
    }
    long long waited() { return std::chrono::duration_cast<seconds>(clock_now() - start).count(); }
};

// A cap of 0 holds the loop at every pass: one round just after each midnight.
TEST_F(LoopControl, CapReachedWaitsUntilTheDateChanges) {
    begin(fields_of("60", "0", "", "0", "0"), clock_make_local(2026, 5, 1, 23, 50, 0),
          clock_make_local(2026, 5, 3, 0, 30, 0));
    EXPECT_EQ(run_loop(), "");
    // The first pass waits from 23:50:03; the second, after the round and its minute's
    // wait, from 00:01:21 of the next day.
    EXPECT_EQ(round_starts(), (std::vector<std::string>{"05/02 00:00:03", "05/03 00:00:21"}));
    const std::string capped = "今日の出品数が上限(0)に達しました。\n日付が変わるまで待機します";
    // Once a minute: 23:50:03 to 23:59:03, 00:01:21 to 23:59:21, then after round 2 from
    // 00:01:36 until the test ends the job at 00:30:36.
    EXPECT_EQ(shown_count(capped), 10 + 1439 + 30);
    EXPECT_NE(day_logs().find(capped), std::string::npos);
    EXPECT_EQ(shown_count("今日のザノキによる出品数:0"), 3);
    EXPECT_EQ(shown_count("1回目のループ処理を開始します"), 1);
    EXPECT_EQ(shown_count("2回目のループ処理を開始します"), 1);
}

// Today's count reads the history only: its header and earlier days never count. A
// cap above the count lets the round start at once.
TEST_F(LoopControl, DailyCountFromTheHistory) {
    const std::string lines = "20260430,20260430 23:59,m1,https://jp.mercari.com/jp/items/m1/\n"
                              "20260501,20260501 00:00,m2,https://jp.mercari.com/jp/items/m2/\n"
                              "\n"
                              "20260501,20260501 08:00,m3,https://jp.mercari.com/jp/items/m3/\n"
                              "20260502,20260502 08:00,m4,https://jp.mercari.com/jp/items/m4/\n";
    write_bytes(fs_path(glb_history_path), sjis(plain_line(history_header) + lines));
    EXPECT_EQ(day_cap_count("20260501").count, 2);
    begin(fields_of("60", "0", "", "0", "3"), clock_make_local(2026, 5, 1, 10, 0, 0),
          clock_make_local(2026, 5, 1, 10, 0, 30));
    run_loop();
    EXPECT_EQ(shown_texts().at(0), "今日のザノキによる出品数:2");
    EXPECT_EQ(round_starts(), std::vector<std::string>{"05/01 10:00:03"});
}

// Photos that a forced end left under their download names go when the loop starts; the
// photos kept for listings and attempts, and whatever else the seller put there, stay.
TEST_F(LoopControl, PhotosLeftByCutShortAttemptsAreRemoved) {
    const fs::path img = fs_path(glb_img_dir_path);
    for (const char* name : {"1777777777.jpg", "1777777778.jpg", "m5.jpg", "attempt_m6.jpg",
                             "12.png", "自分の写真.jpg"})
        write_bytes(img / fs_path(name), "photo");
    begin(fields_of("60", "0", "", "0", "3"), clock_make_local(2026, 5, 1, 10, 0, 0),
          clock_make_local(2026, 5, 1, 10, 0, 30));
    run_loop();
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(img))
        left.insert(path_text(entry.path().filename()));
    EXPECT_EQ(left,
              (std::set<std::string>{"m5.jpg", "attempt_m6.jpg", "12.png", "自分の写真.jpg"}));
}

// Quiet hours "1,2,3,4,5": a round before 01:00 runs; the next pass waits from 01:0x and
// goes on at the first test at or after 06:00.
TEST_F(LoopControl, QuietHoursHoldUntilSix) {
    begin(fields_of("120", "0", "1,2,3,4,5", "0", "30"), clock_make_local(2026, 5, 1, 0, 59, 0),
          clock_make_local(2026, 5, 1, 6, 2, 0));
    run_loop();
    const std::vector<std::string> starts = round_starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], "05/01 00:59:03");
    EXPECT_GE(starts[1], "05/01 06:00:00");
    EXPECT_LE(starts[1], "05/01 06:01:00");
    for (int hour = 1; hour <= 5; ++hour)
        EXPECT_GE(shown_count("待機中(ループ処理しない時間帯です:" + std::to_string(hour) + "時)"),
                  59)
            << hour;
    EXPECT_EQ(shown_count_prefix("待機中(ループ処理しない時間帯です:6時)"), 0);
}

TEST_F(LoopControl, QuietHourTextsMatchExactly) {
    const struct {
        const char* field;
        bool waits;
    } cases[] = {{"1,2,3", true}, {"01,02,03", false}, {" 1,2", false}, {"", false}, {"2", false}};
    for (const auto& c : cases) {
        begin(fields_of("900", "900", c.field, "300", "30"), clock_make_local(2026, 5, 1, 1, 30, 0),
              clock_make_local(2026, 5, 1, 1, 35, 0));
        try {
            roop_stop_time();
        } catch (const job_end&) {
        }
        clock_clear_stop();
        EXPECT_EQ(waited() > 0, c.waits) << c.field;
    }
}

// Emptying the field while the loop waits in a quiet hour releases it within a minute.
TEST_F(LoopControl, EmptiedQuietHoursReleaseWithinAMinute) {
    const wall_time emptied = clock_make_local(2026, 5, 1, 2, 10, 30);
    begin(fields_of("900", "900", "1,2,3", "300", "30"), clock_make_local(2026, 5, 1, 2, 0, 0),
          clock_make_local(2026, 5, 1, 3, 0, 0), [&](wall_time now) {
              if (now >= emptied)
                  ui_field_store(&settings::roop_stoph, "");
          });
    roop_stop_time();
    EXPECT_GE(clock_now(), emptied);
    EXPECT_LE(clock_now(), emptied + minutes(1));
}

// The wait between rounds for a given draw: its message, how long it lasted, the
// countdown only at whole minutes and only on the status line.
TEST_F(LoopControl, RandomWaitBetweenRounds) {
    const double last = std::nextafter(1.0, 0.0);
    const struct {
        const char* span;
        const char* addition;
        double r;
        std::string first;
        long long lasted;
    } cases[] = {
        {"900", "900", 0.0, "次のループ処理まで900秒待機します", 903},
        {"900", "900", last, "次のループ処理まで1799秒待機します", 1802},
        {"900", "0", 0.7, "次のループ処理まで900秒待機します", 903},
        {"900", "-300", 0.5, "次のループ処理まで750秒待機します", 753},
        {"900", "-300", last, "次のループ処理まで600秒待機します", 603},
        {"0", "-300", 0.5, "次のループ処理までの待機無し:-150秒", 0},
        {"0", "0", 0.0, "次のループ処理までの待機無し:0秒", 0},
    };
    for (const auto& c : cases) {
        loop_random_install([r = c.r] { return r; });
        const wall_time from = clock_make_local(2026, 5, 1, 10, 0, 0);
        begin(fields_of(c.span, c.addition, "1,2,3,4,5", "300", "30"), from,
              from + std::chrono::hours(2));
        user_sleep_loop();
        EXPECT_EQ(shown_texts().at(0), c.first) << c.span << "+" << c.addition;
        EXPECT_EQ(waited(), c.lasted) << c.span << "+" << c.addition;
    }
}

TEST_F(LoopControl, CountdownAt120And60Only) {
    loop_random_install([] { return 0.0; });
    const wall_time from = clock_make_local(2026, 5, 1, 10, 0, 0);
    begin(fields_of("120", "0", "1,2,3,4,5", "300", "30"), from, from + std::chrono::hours(1));
    user_sleep_loop();
    EXPECT_EQ(shown_texts(),
              (std::vector<std::string>{"次のループ処理まで120秒待機します",
                                        "次のループ処理まで120秒", "次のループ処理まで60秒"}));
    EXPECT_EQ(waited(), 123);
    const std::string log = day_logs();
    EXPECT_NE(log.find("次のループ処理まで120秒待機します"), std::string::npos);
    EXPECT_EQ(log.find("次のループ処理まで60秒"), std::string::npos);
}

TEST_F(LoopControl, ListingInterval) {
    const wall_time from = clock_make_local(2026, 5, 1, 10, 0, 0);
    begin(fields_of("900", "900", "1,2,3,4,5", "0", "30"), from, from + std::chrono::hours(1));
    user_sleep_shuppin();
    EXPECT_EQ(shown_texts(), std::vector<std::string>{"次の出品までの待機無し:0秒"});
    EXPECT_EQ(waited(), 0);

    begin(fields_of("900", "900", "1,2,3,4,5", "3", "30"), from, from + std::chrono::hours(1));
    user_sleep_shuppin();
    EXPECT_EQ(shown_texts(),
              (std::vector<std::string>{"次の出品まで3秒待機します", "次の出品まで3秒",
                                        "次の出品まで2秒", "次の出品まで1秒"}));
    EXPECT_EQ(waited(), 6);
    EXPECT_EQ(day_logs().find("次の出品まで3秒\n"), std::string::npos);
}

// A field that is not a whole number when the loop needs it ends the job with a message
// naming the field.
TEST_F(LoopControl, SettingThatIsNotAWholeNumberEndsTheJob) {
    const settings good = fields_of("60", "0", "", "0", "30");
    const struct {
        setting_key field;
        const char* text;
        std::string message;
    } cases[] = {
        {&settings::smax, "3.5", "「1日の出品上限数」が整数ではないため処理を終了しました:3.5"},
        {&settings::nspan, "", "「ループ処理間隔(秒)」が整数ではないため処理を終了しました:"},
        {&settings::nyuragi, "9百",
         "「ループ処理間隔のゆらぎ(秒)」が整数ではないため処理を終了しました:9百"},
    };
    for (const auto& c : cases) {
        const wall_time from = clock_make_local(2026, 5, 1, 10, 0, 0);
        begin(good, from, from + std::chrono::hours(1));
        ui_field_store(c.field, c.text);
        EXPECT_EQ(run_loop(), c.message) << c.text;
    }
    // Full-width digits and surrounding spaces are whole numbers.
    const wall_time from = clock_make_local(2026, 5, 1, 10, 0, 0);
    begin(good, from, from + std::chrono::hours(1));
    ui_field_store(&settings::sspan, "１\u3000");
    ui_field_store(&settings::nspan, " 120 ");
    user_sleep_shuppin();
    user_sleep_loop();
    EXPECT_EQ(waited(), 3 + 1 + 3 + 120);

    begin(good, from, from + std::chrono::hours(1));
    ui_field_store(&settings::sspan, "1e3");
    try {
        user_sleep_shuppin();
        ADD_FAILURE() << "no end";
    } catch (const job_end& end) {
        EXPECT_EQ(end.message, "「出品間隔(秒)」が整数ではないため処理を終了しました:1e3");
    }
}

} // namespace
