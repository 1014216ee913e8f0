// The relisting loop's safety without a browser: a notice reaches the desktop once per
// cause until the cause clears, the refusal notice texts, the recheck interval as the
// messages give it, the kept unconfirmed attempts, the IDs on record, and the notice
// while a spreadsheet holds the book.
#include "base/clock.h"
#include "base/notice.h"
#include "base/paths.h"
#include "book/listing_book.h"
#include "marketplace/seller_standing.h"
#include "relist/hold.h"
#include "relist/relist_record.h"
#include "relist/relist_rules.h"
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
    ~SafetyRules() override {
        notice_install({});
        clock_use_real();
        clock_clear_stop();
    }
};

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
    EXPECT_FALSE(unconfirmed_of("m1"));
    ASSERT_TRUE(unconfirmed_keep({"m1", first, "帽子"}));
    ASSERT_TRUE(unconfirmed_keep({"m2", first, odd_title}));
    ASSERT_TRUE(unconfirmed_keep({"m1", later, "帽子 新"}));

    const auto m1 = unconfirmed_of("m1");
    ASSERT_TRUE(m1);
    EXPECT_EQ(m1->time, later);
    EXPECT_EQ(m1->title, "帽子 新");
    const auto m2 = unconfirmed_of("m2");
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->title, odd_title);
    EXPECT_EQ(read_csv(unconfirmed_path(), text_encoding::utf8).records.size(), 2u);

    unconfirmed_settle("m1");
    unconfirmed_settle("m9"); // none kept: nothing changes
    EXPECT_FALSE(unconfirmed_of("m1"));
    EXPECT_TRUE(unconfirmed_of("m2"));
    unconfirmed_settle("m2");
    EXPECT_FALSE(fs::exists(fs_path(unconfirmed_path())));

    // A damaged record is passed over, the rest still read.
    write_bytes(fs_path(unconfirmed_path()), "m3,abc,帽子\r\nm4,1777600000,靴\r\n");
    EXPECT_FALSE(unconfirmed_of("m3"));
    ASSERT_TRUE(unconfirmed_of("m4"));
    EXPECT_EQ(unconfirmed_of("m4")->title, "靴");
}

// The book's columns 2, 7 and 8 (each ID of its list) and the history's column 3.
TEST_F(SafetyRules, IdsOnRecordFromTheBookAndTheHistory) {
    csv_record row = book_row("1", "m1", "2800", "3", "2");
    row[col_current_id] = "m12";
    row[col_id_history] = "m1,m11,m12";
    ASSERT_TRUE(
        write_csv(glb_shuppin_path, {book_header, row, book_row("2", "m2", "0", "0", "0")}).ok);
    ASSERT_TRUE(append_plain_line(glb_history_path,
                                  history_record(clock_make_local(2026, 5, 1, 9, 0, 0), "m13")));
    const auto ids = ids_on_record();
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::set<std::string>{"m1", "m11", "m12", "m13", "m2"}));

    write_bytes(fs_path(glb_history_path), "\x80\x80\n");
    EXPECT_FALSE(ids_on_record());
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
    const std::string held = "shuppin.csvに出品記録を書き込めません。shuppin.csvを閉じて下さい"
                             "(1分後に再試行します)";
    EXPECT_EQ(shown_count(held), 5);
    EXPECT_EQ(delivered, std::vector<std::string>{held});
    EXPECT_EQ(book_records()[1][col_current_id], "m11");
    notice_raise(notice_cause::file_held, "次");
    EXPECT_EQ(delivered.back(), "次");
}

} // namespace
