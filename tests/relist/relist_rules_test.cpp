// The rules of the builder, the round and the loop that need no browser: candidates,
// the row change, the history record, the relisting marker, quiet hours and the wait
// between rounds.
#include "relist/relist_rules.h"

#include "base/config.h"
#include "tests/support/saved_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A book row with the fields the round reads; the rest as the builder writes them.
csv_record row(const std::string& id, const std::string& current, const std::string& price,
               const std::string& wanted, const std::string& made) {
    // Cells go by position: price at 5, the live listing's ID at 6, the ID history at 7, wanted at
    // 8, made at 9. The history starts as the bought ID alone, even when current differs, so a
    // test that needs a longer one sets cell 7 itself.
    return {"1",
            id,
            "帽子",
            "0",
            "3000",
            price,
            current,
            id,
            wanted,
            made,
            "0",
            "01/02 03:04",
            "初回取り込みデータ",
            "",
            "",
            "",
            "",
            ""};
}

TEST(RelistCandidates, FromBookRecords) {
    csv_record saved_by_spreadsheet = row("m8", "m8", "800", "2", "0");
    saved_by_spreadsheet.resize(col_made + 1); // the empty cells after col_made dropped
    const csv_records book = {
        book_header,
        row("m1", "m1", "2800", "2", "1"),                    // one left
        row("m2", "m2", "1000", "0", "0"),                    // never relisted
        row("m3", "m3", "1000", "2", "2"),                    // all made
        row("m4", "m4", "900", "x", "0"),                     // not a whole number
        {},                                                   // blank record
        {"", "", "", "", "", "", "", "", "", "", "", "", ""}, // a spreadsheet's blank row
        {"5", "m5", "帽子", "0", "1", "1", "m5", "m5", "3"},  // ends at col_wanted
        row("m6", "m1", "2500", "１", " 0 "), // same live listing as row 1: replaces it
        row("m7", "m1", "100", "0", "0"),     // not a candidate: removes nothing
        saved_by_spreadsheet,
        row("m9", "m9", "900", "1", ""), // no count made
    };
    testing::internal::CaptureStdout();
    std::vector<skipped_row> skipped;
    const relist_candidates got = relist_candidates_of(book, &skipped);
    const std::string traces = testing::internal::GetCapturedStdout();

    ASSERT_EQ(got.size(), 2u);
    const relist_candidate& c = got.at("m1");
    EXPECT_EQ(c.made, 0);
    EXPECT_EQ(c.price, "2500");
    EXPECT_EQ(c.row, book[8]);
    csv_record padded = saved_by_spreadsheet;
    padded.resize(book_columns);
    EXPECT_EQ(got.at("m8").row, padded);
    EXPECT_EQ(traces, "[設定]自動出品対象:m1=>1\n"
                      "[設定]自動出品対象外:m2=>0\n"
                      "[設定]自動出品対象外:m3=>0\n"
                      "CSVデータ処理に失敗しました\n"
                      "CSVデータ処理に失敗しました\n"
                      "[設定]自動出品対象:m1=>1\n"
                      "[設定]自動出品対象外:m1=>0\n"
                      "[設定]自動出品対象:m8=>2\n"
                      "CSVデータ処理に失敗しました\n"
                      "**自動出品設定のある商品データ郡**\nm1=>0/2500\nm8=>0/800\n");
    ASSERT_EQ(skipped.size(), 3u);
    EXPECT_EQ(skipped_row_text(skipped[0]), "出品CSVの5行目(m4)は読み込めないため自動出品しません:"
                                            "[設定]自動出品回数が整数ではありません:x");
    EXPECT_EQ(skipped_row_text(skipped[1]),
              "出品CSVの8行目(m5)は読み込めないため自動出品しません:"
              "列が9列しかありません(10列目の自動出品実績まで必要です)");
    EXPECT_EQ(skipped_row_text(skipped[2]), "出品CSVの12行目(m9)は読み込めないため自動出品しません:"
                                            "自動出品実績が整数ではありません:");

    // The same rows for what only names them, and no trace.
    testing::internal::CaptureStdout();
    const std::vector<skipped_row> named = skipped_rows_of(book);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(named.size(), skipped.size());
    for (std::size_t i = 0; i < named.size(); ++i)
        EXPECT_EQ(skipped_row_text(named[i]), skipped_row_text(skipped[i]));
}

// Counts out of range are no counts: wanted - made would overflow, and a negative count
// made would relist more than wanted. Such a row is named and never relisted.
TEST(RelistCandidates, AbsurdCountsAreUnreadable) {
    const struct {
        const char* wanted;
        const char* made;
        std::string why;
    } cases[] = {
        {"9223372036854775807", "-1",
         "[設定]自動出品回数は0から999999までの整数にして下さい:9223372036854775807"},
        {"3", "-1", "自動出品実績は0から999999までの整数にして下さい:-1"},
        {"1000000", "0", "[設定]自動出品回数は0から999999までの整数にして下さい:1000000"},
    };
    for (const auto& c : cases) {
        std::vector<skipped_row> skipped;
        testing::internal::CaptureStdout();
        const relist_candidates got =
            relist_candidates_of({row("m1", "m1", "2800", c.wanted, c.made)}, &skipped);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(got.empty()) << c.wanted;
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].why, c.why);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(relist_candidates_of({row("m1", "m1", "2800", "999999", "0")}).size(), 1u);
    testing::internal::GetCapturedStdout();
}

TEST(RelistCandidates, TwoFreshListingsChangeTheRowTwice) {
    relist_candidate c = relist_candidates_of({row("m1", "m9", "2800", "3", "1")}).at("m9");
    relist_candidate_change(c, "m21", "05/01 10:00");
    relist_candidate_change(c, "m22", "05/01 10:07");
    csv_record want = row("m1", "m22", "2800", "3", "3");
    want.set(7, "m1,m21,m22");
    want.set(10, "05/01 10:07");
    EXPECT_EQ(c.row, want);
    EXPECT_EQ(c.made, 3);
}

// Rows a spreadsheet saved over the record of their fresh listings get the tool's columns
// back, down the chain of listings served since; a row whose fresh listing another row
// records (a relisted copy taken in as a row of its own), or that names no served
// listing, is left alone.
TEST(RelistRules, SavedOverRowsGetTheToolsColumnsBack) {
    csv_record saved_over = row("m1", "m1", "2800", "5", "0"); // the seller set 5 meanwhile
    saved_over.set(13, "メモ");
    csv_record served_by_copy_row = row("m11", "m11", "2800", "0", "0");
    csv_record copy_row = row("m12", "m12", "2800", "3", "1");
    copy_row.set(7, "m12,m13");
    copy_row.set(6, "m13");
    const csv_records book = {row("ナンバー", "", "", "[設定]自動出品回数", ""), saved_over,
                              served_by_copy_row, copy_row, row("m4", "m4", "900", "2", "0")};
    const std::map<std::string, std::string> served = {
        {"m1", "m2"}, {"m2", "m3"}, {"m11", "m13"}, {"m9", "m10"}};
    const std::vector<saved_over_row> found =
        saved_over_rows(book, served, {{"m2", "05/01 10:05"}, {"m3", "05/01 11:00"}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].index, 1u);
    EXPECT_EQ(found[0].fresh_ids, (std::vector<std::string>{"m2", "m3"}));
    csv_record want = saved_over;
    want.set(6, "m3");
    want.set(7, "m1,m2,m3");
    want.set(9, "2");
    want.set(10, "05/01 11:00");
    EXPECT_EQ(found[0].row, want);
    // Once written back, nothing more is found.
    csv_records mended = book;
    mended[1] = found[0].row;
    EXPECT_TRUE(saved_over_rows(mended, served, {}).empty());
}

TEST(RelistRules, HistoryRecord) {
    saved_values saved{glb_market.url};
    glb_market.url = "https://jp.mercari.com";
    // The 59 seconds are cut, not rounded up to 00:06.
    EXPECT_EQ(
        history_record(clock_make_local(2026, 1, 2, 0, 5, 59), "m77"),
        (csv_record{"20260102", "20260102 00:05", "m77", "https://jp.mercari.com/jp/items/m77/"}));
}

TEST(RelistRules, MarkerIsTheFirstRecordWhoseHistoryHoldsTheId) {
    const csv_records book = {book_header,
                              {},
                              {"1", "m5"},
                              row("m1", "m1", "1", "0", "0"),
                              row("m2", "m222", "1", "2", "1"),
                              row("m3", "m3", "1", "0", "0")};
    csv_records relisted = book;
    relisted[4].set(7, "m2,m222");
    relisted[5].set(7, "m3,m222,m123");
    const struct {
        std::string pid;
        std::string marker;
    } cases[] = {
        {"m222", "m2"}, // first in file order
        {"m12", "m3"},  // a text search: m12 begins m123
        {"m9", "無し"},
        {"m1", "m1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relisting_marker(relisted, c.pid), c.marker) << c.pid;
}

// The field is split at commas and each part compared whole, without trimming or reading it as a
// number, so 01 is not 1 and 12 does not contain 1.
TEST(RelistRules, QuietHourMatchesExactTexts) {
    const struct {
        const char* field;
        const char* hour;
        bool quiet;
    } cases[] = {
        {"1,2,3,4,5", "1", true},  {"1,2,3,4,5", "5", true}, {"1,2,3,4,5", "6", false},
        {"1,2,3,4,5", "0", false}, {"01,02", "1", false},    {" 1,2", "1", false},
        {"1 ,2", "1", false},      {"23", "23", true},       {"5,", "5", true},
        {"12", "1", false},        {"", "0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quiet_hour(c.field, c.hour), c.quiet) << c.field << " @" << c.hour;
}

// The wait is span + addition * r, cut toward zero: 0 - 1 * 0.5 = -0.5 gives 0, not -1. With r
// just under 1, 900 + 900 * r stays below 1800 and gives 1799. Negative waits come back as they
// are, and the two extreme cases are held at 9e18 either way, inside the range of long long.
TEST(RelistRules, LoopWaitRange) {
    const double last = std::nextafter(1.0, 0.0);
    const struct {
        long long span, addition;
        double r;
        long long wait;
    } cases[] = {
        {900, 900, 0.0, 900},
        {900, 900, last, 1799},
        {900, 900, 0.5, 1350},
        {900, 0, 0.0, 900},
        {900, 0, last, 900},
        {900, -300, 0.0, 900},
        {900, -300, last, 600},
        {0, -300, 0.5, -150},
        {0, -1, 0.5, 0},
        // Whole numbers of any size give a wait, never an overflow.
        {std::numeric_limits<long long>::max(), std::numeric_limits<long long>::max(), 0.5,
         9'000'000'000'000'000'000},
        {std::numeric_limits<long long>::min(), 0, 0.5, -9'000'000'000'000'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loop_wait_seconds(c.span, c.addition, c.r), c.wait)
            << c.span << "+" << c.addition << "*" << c.r;
}

TEST(RelistRules, ExplorerPath) {
    EXPECT_EQ(explorer_path("C:/Users/seller/zanoki_datas/"), "C:\\Users\\seller\\zanoki_datas");
    EXPECT_EQ(explorer_path("C:/Users/seller/ザノキ 出品ツール/zanoki_datas//"),
              "C:\\Users\\seller\\ザノキ 出品ツール\\zanoki_datas");
    EXPECT_EQ(explorer_path("C:/"), "C:\\");
    EXPECT_EQ(explorer_path("C:/Users/seller/report.html"), "C:\\Users\\seller\\report.html");
}

} // namespace
