// The relisting loop's safety without a browser: a notice reaches the desktop once per
// cause until the cause clears, the refusal notice texts, the recheck interval as the
// messages give it, the kept unconfirmed attempts, the IDs on record, and the notice
// while a spreadsheet holds the book.
#include "base/clock.h"
#include "base/job_end.h"
#include "base/notice.h"
#include "base/paths.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/safety_records.h"
#include "marketplace/seller_standing.h"
#include "relist/attempt.h"
#include "relist/hold.h"
#include "relist/loop.h"
#include "relist/relist_record.h"
#include "relist/relist_rules.h"
#include "relist/safety_trouble.h"
#include "relist/unconfirmed.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct SafetyRules : testing::Test {
    scoped_workdir workdir;
    std::vector<std::string> delivered; // what reached the desktop

    SafetyRules() {
        startup_create_files();
        headless_ui_install();
        notice_install([this](const std::string& text) { delivered.push_back(text); });
    }
    // Runs the loop without a browser (rounds without candidates never use it) until
    // the clock is stopped.
    void run_loop() {
        chrome_session no_browser;
        EXPECT_THROW(mercari_auto_shuppin_ctrl(no_browser), job_end);
        clock_clear_stop();
    }
};

// The pending record of a fresh listing m11 of row m1.
relist_record pending_of_m1() {
    relist_candidate c =
        relist_candidates_of({book_header, book_row("1", "m1", "2800", "2", "0")}).at("m1");
    relist_candidate_change(c, "m11", "05/01 10:00");
    return {history_record(clock_make_local(2026, 5, 1, 10, 0, 0), "m11"), c.row};
}

std::string pending_text() {
    const relist_record r = pending_of_m1();
    return csv_format({r.history, r.row});
}

// The loop's pace: no wait between rounds, no quiet hours, no cap that matters.
settings quick_fields() {
    settings s;
    s.nspan = "0";
    s.nyuragi = "0";
    s.roop_stoph = "";
    s.sspan = "0";
    s.smax = "100";
    return s;
}

// Copies kept beside path: "{stem}_unreadable_*".
std::vector<fs::path> copies_beside(const std::string& path) {
    std::vector<fs::path> copies;
    const fs::path file = fs_path(path);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.stem().string() + "_unreadable_"))
            copies.push_back(entry.path());
    return copies;
}

TEST_F(SafetyRules, NoticeReachesTheDesktopOncePerCauseUntilItClears) {
    notice_raise(notice_cause::login_lost, "ログイン1");
    notice_raise(notice_cause::login_lost, "ログイン2");
    notice_raise(notice_cause::file_held, "ファイル");
    EXPECT_EQ(delivered, (std::vector<std::string>{"ログイン1", "ファイル"}));
    // The status line and the day log get every one.
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"ログイン1", "ログイン2", "ファイル"}));
    EXPECT_NE(day_logs().find("ログイン2"), std::string::npos);

    notice_clear(notice_cause::login_lost);
    notice_clear(notice_cause::job_ended); // never raised: nothing happens
    notice_raise(notice_cause::login_lost, "ログイン3");
    notice_raise(notice_cause::file_held, "ファイル2");
    EXPECT_EQ(delivered.back(), "ログイン3");
    EXPECT_EQ(delivered.size(), 3u);

    // A delivery installed anew starts with every cause cleared; none delivers nothing.
    notice_install({});
    notice_raise(notice_cause::login_lost, "窓なし");
    EXPECT_EQ(shown_texts().back(), "窓なし");
    std::vector<std::string> again;
    notice_install([&again](const std::string& text) { again.push_back(text); });
    notice_raise(notice_cause::login_lost, "ログイン4");
    EXPECT_EQ(again, std::vector<std::string>{"ログイン4"});
}

TEST(SafetyTexts, ListingRefusalNotices) {
    const std::pair<const char*, bool> cases[] = {
        {"出品数上限に達しました", true},
        {"現在出品できません。", true},
        {"このアカウントは出品できません", true},
        // One attempt that did not go through, and the sell form's own words.
        {"出品できませんでした。時間をおいてお試しください", false},
        {"商品の情報を入力\n出品する", false},
        {"", false},
        // A past failure beside a standing notice is still a notice.
        {"出品できませんでした\n出品数上限です", true},
        {"出品できませんでした。現在出品できません", true},
    };
    for (const auto& [text, refused] : cases)
        EXPECT_EQ(listing_refusal_in(text), refused) << text;
}

TEST(SafetyTexts, RecheckInterval) {
    EXPECT_EQ(hold_interval_text(3600), "1時間");
    EXPECT_EQ(hold_interval_text(7200), "2時間");
    EXPECT_EQ(hold_interval_text(1800), "30分");
    EXPECT_EQ(hold_interval_text(90), "90秒");
    EXPECT_EQ(hold_interval_text(1), "1秒");
}

// Kept per bought item, replaced by a later attempt for it, its title whatever it holds,
// and the file gone once nothing is kept.
TEST_F(SafetyRules, UnconfirmedAttemptsKeptUntilSettled) {
    const wall_time first = clock_make_local(2026, 5, 1, 10, 0, 0);
    const wall_time later = clock_make_local(2026, 5, 1, 10, 30, 0);
    const std::string odd_title = "帽子, \"赤\"\n二行目 😀";
    const auto attempt = [](const char* id, wall_time t, const std::string& title) {
        unconfirmed_attempt a;
        a.bought_id = id;
        a.time = t;
        a.title = title;
        a.price = "2800";
        a.photos = 2;
        a.category = "レディース\nトップス";
        a.explain = "説明, \"一\"\n二行目";
        a.seen = {"m5", "m6"};
        return a;
    };
    EXPECT_FALSE(unconfirmed_of("m1").attempt);
    ASSERT_FALSE(unconfirmed_keep(attempt("m1", first, "帽子")));
    ASSERT_FALSE(unconfirmed_keep(attempt("m2", first, odd_title)));
    ASSERT_FALSE(unconfirmed_keep(attempt("m1", later, "帽子 新")));

    const auto m1 = unconfirmed_of("m1").attempt;
    ASSERT_TRUE(m1);
    EXPECT_EQ(m1->time, later);
    EXPECT_EQ(m1->title, "帽子 新");
    const auto m2 = unconfirmed_of("m2").attempt;
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->title, odd_title);
    EXPECT_FALSE(m2->title_only);
    EXPECT_EQ(m2->price, "2800");
    EXPECT_EQ(m2->photos, 2u);
    EXPECT_EQ(m2->category, "レディース\nトップス");
    EXPECT_EQ(m2->explain, "説明, \"一\"\n二行目");
    EXPECT_EQ(m2->seen, (std::set<std::string>{"m5", "m6"}));
    EXPECT_EQ(read_csv(glb_data.relist_unconfirmed, text_encoding::utf8).records.size(), 2u);

    EXPECT_FALSE(unconfirmed_settle("m1"));
    EXPECT_FALSE(unconfirmed_settle("m9")); // none kept: nothing changes
    EXPECT_FALSE(unconfirmed_of("m1").attempt);
    EXPECT_TRUE(unconfirmed_of("m2").attempt);
    EXPECT_FALSE(unconfirmed_settle("m2"));
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_unconfirmed)));

    // A record kept by an earlier version holds the title alone.
    write_bytes(fs_path(glb_data.relist_unconfirmed), "m4,1777600000,靴\r\n");
    const auto m4 = unconfirmed_of("m4").attempt;
    ASSERT_TRUE(m4);
    EXPECT_EQ(m4->title, "靴");
    EXPECT_TRUE(m4->title_only);
    EXPECT_TRUE(m4->seen.empty());
}

// What the builder must leave out while submits are unconfirmed: each listing that one of
// them did not see at its submit; with an attempt of an earlier version, which saw none,
// every listing; with the record unreadable, every listing and the message.
TEST_F(SafetyRules, PossibleCopiesOfKeptAttempts) {
    const std::vector<std::string> ids{"m5", "m6", "m7", "m8"};
    EXPECT_EQ(unconfirmed_possible_copies(ids).ids, std::set<std::string>{}); // none kept
    const auto keep = [](const char* bought, std::set<std::string> seen) {
        unconfirmed_attempt a;
        a.bought_id = bought;
        a.time = clock_make_local(2026, 5, 1, 10, 0, 0);
        a.title = "帽子";
        a.seen = std::move(seen);
        ASSERT_FALSE(unconfirmed_keep(a));
    };
    keep("m1", {"m5", "m6", "m7"});
    EXPECT_EQ(unconfirmed_possible_copies(ids).ids, std::set<std::string>{"m8"});
    keep("m2", {"m5", "m8"});
    const possible_copies two = unconfirmed_possible_copies(ids);
    EXPECT_EQ(two.ids, (std::set<std::string>{"m6", "m7", "m8"}));
    EXPECT_FALSE(two.trouble);

    write_bytes(fs_path(glb_data.relist_unconfirmed), "m4,1777600000,靴\r\n");
    EXPECT_EQ(unconfirmed_possible_copies(ids).ids,
              (std::set<std::string>{ids.begin(), ids.end()}));

    write_bytes(fs_path(glb_data.relist_unconfirmed), "m4,いつか,靴\r\n");
    const possible_copies unread = unconfirmed_possible_copies(ids);
    EXPECT_EQ(unread.ids, (std::set<std::string>{ids.begin(), ids.end()}));
    ASSERT_TRUE(unread.trouble);
    EXPECT_NE(unread.trouble->find("relist_unconfirmed"), std::string::npos) << *unread.trouble;
}

// The book's col_id, col_current_id and col_id_history (each ID of its list); the history is not
// asked.
TEST_F(SafetyRules, IdsInTheBook) {
    csv_record row = book_row("1", "m1", "2800", "3", "2");
    row.set(col_current_id, "m12");
    row.set(col_id_history, "m1,m11,m12");
    ASSERT_TRUE(
        write_csv(glb_shuppin_path, {book_header, row, book_row("2", "m2", "0", "0", "0")}).ok);
    ASSERT_TRUE(append_plain_line(glb_history_path,
                                  history_record(clock_make_local(2026, 5, 1, 9, 0, 0), "m13")));
    const auto ids = ids_in_book();
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::set<std::string>{"m1", "m11", "m12", "m2"}));

    write_bytes(fs_path(glb_shuppin_path), "\x85\x40\n");
    EXPECT_FALSE(ids_in_book());
}

// A spreadsheet holds the book for five minutes after a fresh listing: the message each
// minute, the desktop told once, and the cause cleared once the record is written.
TEST_F(SafetyRules, HeldBookRaisesItsNoticeOnce) {
    const csv_records book = {book_header, book_row("1", "m1", "2800", "2", "0")};
    ASSERT_TRUE(write_csv(glb_shuppin_path, book).ok);
    relist_candidate c = relist_candidates_of(book).at("m1");
    const wall_time start = clock_make_local(2026, 5, 1, 10, 0, 0);
    relist_candidate_change(c, "m11", "05/01 10:00");
    const fs::path lock = fs_path(glb_root_path) / ".~lock.shuppin.csv#";
    write_bytes(lock, "lock");
    clock_use_virtual(start, [&](wall_time now) {
        if (now - start >= std::chrono::minutes(5))
            fs::remove(lock);
    });
    relist_record_until_written({history_record(start, "m11"), c.row});
    const std::string held = record_held_by_lock_file("shuppin.csv");
    EXPECT_EQ(shown_count(held), 5);
    EXPECT_EQ(delivered, std::vector<std::string>{held});
    EXPECT_EQ(book_records()[1][col_current_id], "m11");
    notice_raise(notice_cause::file_held, "次");
    EXPECT_EQ(delivered.back(), "次");
}

// A safety record that cannot be read whole stops listing, and only that: the loop
// holds, names the file on the status line, in the day log and on the desktop once,
// never overwrites or removes it and keeps a copy beside it; the seller mends it and
// the loop goes on within a minute.
TEST_F(SafetyRules, UnreadableRecordHoldsListingUntilMended) {
    const std::string sjis_pending =
        encode_text(pending_text(), unencodable::fail, text_encoding::shift_jis).bytes;
    const std::string huge(safety_record_max_bytes + 1, 'a');
    struct spoilt {
        const char* what;
        std::string path;
        std::string bytes; // empty: a folder in the file's place
    } cases[] = {
        {"pending cut short", glb_data.relist_pending,
         pending_text().substr(0, pending_text().find('\n') + 1)},
        {"pending saved in Shift_JIS", glb_data.relist_pending, sjis_pending},
        {"pending not a file", glb_data.relist_pending, ""},
        {"pending too large", glb_data.relist_pending, huge},
        {"unconfirmed cut short", glb_data.relist_unconfirmed, "m1,1777600000,帽子,2800,2\r\n"},
        {"unconfirmed with a damaged record", glb_data.relist_unconfirmed,
         "m3,abc,帽子\r\nm4,1777600000,靴\r\n"},
        {"unconfirmed too large", glb_data.relist_unconfirmed, huge},
    };
    ASSERT_NE(sjis_pending, pending_text()); // the row's title is Japanese
    for (const spoilt& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = fs_path(c.path);
        if (c.bytes.empty())
            fs::create_directory(file);
        else
            write_bytes(file, c.bytes);
        delivered.clear();
        notice_install([this](const std::string& text) { delivered.push_back(text); });
        headless_ui_install(quick_fields());
        const wall_time start = clock_make_local(2026, 5, 1, 10, 0, 0);
        bool kept_while_held = false;
        clock_use_virtual(start, [&](wall_time now) {
            if (now - start >= std::chrono::minutes(5) && fs::exists(file)) {
                kept_while_held =
                    c.bytes.empty() ? fs::is_directory(file) : file_bytes(file) == c.bytes;
                fs::remove_all(file); // the seller mends it
            }
            if (shown_count("次のループ処理まで待機します") > 0)
                clock_request_stop();
        });
        run_loop();

        EXPECT_TRUE(kept_while_held);
        ASSERT_EQ(delivered.size(), 1u);
        const std::string name = file.filename().string();
        EXPECT_NE(delivered[0].find(name), std::string::npos) << delivered[0];
        EXPECT_NE(delivered[0].find("二重出品を防ぐため自動出品を止めています"), std::string::npos);
        EXPECT_EQ(shown_count_prefix(delivered[0].substr(0, 20)), 1);
        EXPECT_NE(day_logs().find(delivered[0].substr(0, delivered[0].find('\n'))),
                  std::string::npos);
        // Nothing was looked for while held: the one round ran once the file was mended.
        EXPECT_EQ(shown_count("自動出品処理を開始します"), 1);
        EXPECT_EQ(
            shown_count("出品の記録ファイルを読み書きできるようになったため自動出品を再開します"),
            1);
        const std::vector<fs::path> copies = copies_beside(c.path);
        if (c.bytes.empty()) {
            EXPECT_TRUE(copies.empty());
            EXPECT_NE(delivered[0].find("写しを作れませんでした"), std::string::npos);
        } else {
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_TRUE(file_bytes(copies[0]) == c.bytes);
            EXPECT_NE(delivered[0].find(copies[0].filename().string()), std::string::npos);
            fs::remove(copies[0]);
        }
    }
}

#ifdef __linux__
// A write that fails for a full disk or a folder that refuses writes says so, for the
// book and the history as for the safety records, rather than asking to close a file.
TEST_F(SafetyRules, FullDiskAndRefusingFolderAreSaidSo) {
    const std::string data = glb_root_path;
    scoped_mount disk = scoped_mount::small_disk(data, 256 * 1024);
    if (!disk.made)
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    ASSERT_FALSE(startup_create_files());
    write_book({book_row("1", "m1", "2800", "2", "0")});
    unconfirmed_attempt attempt;
    attempt.bought_id = "m1";
    attempt.time = clock_make_local(2026, 5, 1, 10, 0, 0);
    attempt.title = "帽子";
    fill_disk(data);

    // The book's rewrite fails whole: the book is never replaced by an empty file.
    const std::string book_before = file_bytes(fs_path(glb_shuppin_path));
    EXPECT_FALSE(write_csv(glb_shuppin_path, book_records()).ok);
    EXPECT_EQ(file_bytes(fs_path(glb_shuppin_path)), book_before);
    fill_disk(data);

    const std::string full = "ディスクの空き容量が足りません。空き容量を増やして下さい";
    const auto record_full = relist_record_write(pending_of_m1());
    ASSERT_TRUE(record_full);
    EXPECT_NE(record_full->find(full), std::string::npos) << *record_full;
    EXPECT_EQ(record_full->find("閉じて下さい"), std::string::npos) << *record_full;
    fill_disk(data); // what the failed rewrite had taken is free again
    const auto keep_full = unconfirmed_keep(attempt);
    ASSERT_TRUE(keep_full);
    EXPECT_NE(keep_full->find("relist_unconfirmed.csvに書き込めません"), std::string::npos);
    EXPECT_NE(keep_full->find(full), std::string::npos) << *keep_full;

    ASSERT_TRUE(disk.make_read_only());
    const std::string refused = "が書き込みを受け付けません";
    const auto record_refused = relist_record_write(pending_of_m1());
    ASSERT_TRUE(record_refused);
    EXPECT_NE(record_refused->find(refused), std::string::npos) << *record_refused;
    const auto keep_refused = unconfirmed_keep(attempt);
    ASSERT_TRUE(keep_refused);
    EXPECT_NE(keep_refused->find(refused), std::string::npos) << *keep_refused;
    EXPECT_TRUE(safety_records_trouble());
}
#endif

} // namespace
