// The rules for listings that do not sell: the seller's settings checked, a cut due by
// calendar days down to the floor, and a fresh copy only for a stale listing nobody likes.
#include "relist/unsold_rules.h"

#include "book/book_format.h"
#include "book/unsold_record.h"

#include <gtest/gtest.h>

namespace {

wall_time at(int year, int month, int day, int hour = 12) {
    return clock_make_local(year, month, day, hour, 0, 0);
}

TEST(UnsoldSettings, UsedOnlyWhenWholeAndInRange) {
    struct row {
        unsold_setting_texts texts;
        std::optional<price_cut_setting> cut;
        std::optional<long long> refresh;
        std::vector<std::string> problems;
    };
    const std::vector<row> rows = {
        {{"", "", "", ""}, {}, {}, {}}, // a book without the columns: nothing changes
        {{"100", "1000", "3", "30"}, price_cut_setting{100, 1000, 3}, 30, {}},
        {{" １００ ", "300", "", ""}, price_cut_setting{100, 300, 1}, {}, {}}, // daily by default
        {{"10%", "1000", "", ""}, price_cut_setting{0, 1000, 1, 10}, {}, {}},
        {{" ５％ ", "300", "2", ""}, price_cut_setting{0, 300, 2, 5}, {}, {}}, // full-width
        {{"0%", "1000", "", ""},
         {},
         {},
         {"[設定]値下げ額の割合は1%から99%までの整数にしてください(0%)"}},
        {{"100%", "1000", "", ""},
         {},
         {},
         {"[設定]値下げ額の割合は1%から99%までの整数にしてください(100%)"}},
        {{"5.5%", "1000", "", ""},
         {},
         {},
         {"[設定]値下げ額の割合は1%から99%までの整数にしてください(5.5%)"}},
        {{"%", "1000", "", ""},
         {},
         {},
         {"[設定]値下げ額の割合は1%から99%までの整数にしてください(%)"}},
        {{"10%", "", "", ""}, {}, {}, {"[設定]最低価格がないため値下げしません"}},
        {{"", "1000", "3", ""}, {}, {}, {}}, // a floor alone cuts nothing and is no fault
        {{"100", "", "", ""}, {}, {}, {"[設定]最低価格がないため値下げしません"}},
        {{"100", "299", "", ""}, {}, {}, {"[設定]最低価格は300円以上にしてください(299)"}},
        {{"1.5", "1000", "", ""}, {}, {}, {"[設定]値下げ額が整数ではありません(1.5)"}},
        {{"0", "1000", "", ""}, {}, {}, {"[設定]値下げ額は1円以上にしてください(0)"}},
        {{"100", "1000", "0", ""}, {}, {}, {"[設定]値下げ間隔日数は1日以上にしてください(0)"}},
        {{"100", "1000", "毎日", ""}, {}, {}, {"[設定]値下げ間隔日数が整数ではありません(毎日)"}},
        {{"", "", "", "29"}, {}, {}, {"[設定]再出品日数は30日以上にしてください(29)"}},
        {{"100", "abc", "", "10"},
         {},
         {},
         {"[設定]最低価格が整数ではありません(abc)",
          "[設定]再出品日数は30日以上にしてください(10)"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.texts.step + "|" + r.texts.floor + "|" + r.texts.interval + "|" +
                     r.texts.refresh);
        const unsold_settings s = unsold_settings_of(r.texts);
        ASSERT_EQ(s.cut.has_value(), r.cut.has_value());
        if (r.cut) {
            EXPECT_EQ(s.cut->step, r.cut->step);
            EXPECT_EQ(s.cut->floor, r.cut->floor);
            EXPECT_EQ(s.cut->interval_days, r.cut->interval_days);
            EXPECT_EQ(s.cut->percent, r.cut->percent);
        }
        EXPECT_EQ(s.refresh_days, r.refresh);
        EXPECT_EQ(s.problems, r.problems);
    }
}

TEST(UnsoldSettings, ProblemsNamedWithTheRow) {
    EXPECT_EQ(unsold_problem_text(4, "m123",
                                  {"[設定]値下げ額が整数ではありません(x)",
                                   "[設定]再出品日数は30日以上にしてください(7)"}),
              "出品CSVの4行目(m123)の設定は使いません:[設定]値下げ額が整数ではありません(x)、"
              "[設定]再出品日数は30日以上にしてください(7)");
}

TEST(UnsoldDays, CountCalendarDatesOverMonthAndYearEnds) {
    struct row {
        wall_time since, now;
        long long days;
    };
    const std::vector<row> rows = {
        {at(2026, 3, 10, 23), at(2026, 3, 11, 1), 1}, // a date, not 24 hours
        {at(2026, 3, 10, 1), at(2026, 3, 10, 23), 0}, {at(2026, 1, 31), at(2026, 2, 1), 1},
        {at(2026, 2, 28), at(2026, 3, 1), 1}, // no 29th in 2026
        {at(2028, 2, 28), at(2028, 3, 1), 2}, // a leap year
        {at(2026, 12, 30), at(2027, 1, 2), 3},        {at(2026, 12, 1), at(2027, 1, 1), 31},
        {at(2027, 1, 2), at(2026, 12, 30), 0}, // a clock set back counts nothing
    };
    for (const row& r : rows)
        EXPECT_EQ(calendar_days_between(r.since, r.now), r.days)
            << clock_text("%F %H", r.since) << " → " << clock_text("%F %H", r.now);
}

TEST(UnsoldCut, DueAfterTheIntervalAndNeverBelowTheFloor) {
    const price_cut_setting cut{100, 1000, 3};
    const wall_time last = at(2026, 12, 30, 20);
    struct row {
        long long price;
        wall_time now;
        std::optional<long long> next;
    };
    const std::vector<row> rows = {
        {1500, at(2027, 1, 1, 23), std::nullopt}, // two dates later: not yet
        {1500, at(2027, 1, 2, 0), 1400},          // the third date: due
        {1050, at(2027, 1, 2), 1000},             // held at the floor
        {1000, at(2027, 2, 1), std::nullopt},     // at the floor: no more cuts
        {900, at(2027, 2, 1), std::nullopt},      // below it (set by hand): left alone
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.price) + " at " + clock_text("%F %H", r.now));
        EXPECT_EQ(due_cut_price(cut, r.price, last, r.now), r.next);
    }
}

// A percentage of the current price, rounded down to 10 yen and at least 1 yen; the
// floor holds as for a cut in yen.
TEST(UnsoldCut, APercentageOfTheCurrentPrice) {
    const wall_time last = at(2027, 1, 1);
    const wall_time due = at(2027, 1, 2);
    struct row {
        long long percent, price, floor;
        long long amount;
        std::optional<long long> next;
    };
    const std::vector<row> rows = {
        {10, 2000, 300, 200, 1800},
        {10, 1999, 300, 190, 1809},       // 199.9 yen: 190
        {7, 1234, 300, 80, 1154},         // 86.38 yen: 80
        {1, 999, 300, 1, 998},            // 9.99 yen: under 10, so 1 yen
        {50, 700, 500, 350, 500},         // held at the floor
        {10, 300, 300, 30, std::nullopt}, // at the floor: no cut
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.percent) + "% of " + std::to_string(r.price));
        const price_cut_setting cut{0, r.floor, 1, r.percent};
        EXPECT_EQ(cut_amount(cut, r.price), r.amount);
        EXPECT_EQ(due_cut_price(cut, r.price, last, due), r.next);
    }
    EXPECT_EQ(cut_amount(price_cut_setting{100, 300, 1}, 5000), 100); // yen: the step alone
}

TEST(UnsoldRefresh, OnlyStaleAndUnliked) {
    const wall_time on_sale = at(2026, 11, 20);
    EXPECT_FALSE(refresh_due(30, on_sale, at(2026, 12, 19), 0, 0));
    EXPECT_TRUE(refresh_due(30, on_sale, at(2026, 12, 20), 0, 0));
    EXPECT_FALSE(refresh_due(30, on_sale, at(2027, 3, 1), 1, 0)); // a like keeps it
    EXPECT_FALSE(refresh_due(30, on_sale, at(2027, 3, 1), 0, 2)); // so does a comment
}

TEST(UnsoldPacing, CapSharedWithRelistingsAndQuietHours) {
    const struct {
        long long cap, listed, cut;
        bool reached;
    } caps[] = {
        {30, 29, 0, false}, {30, 30, 0, true},  // relistings alone
        {30, 20, 9, false}, {30, 20, 10, true}, // the cuts count with them
        {0, 0, 0, true},                        // a cap of 0 holds everything
    };
    for (const auto& c : caps)
        EXPECT_EQ(unsold_cap_reached(c.cap, c.listed, c.cut), c.reached)
            << c.cap << " " << c.listed << " " << c.cut;
    // The clock went back a day: the later day's cuts still count, and are kept, so that
    // going back and forward again never lets the cap be passed.
    std::map<std::string, int> cuts = {{"20261230", 5}, {"20261231", 2}, {"20270101", 1}};
    EXPECT_EQ(cuts_counted_on(cuts, "20261231"), 3);
    EXPECT_EQ(cuts_counted_on(cuts, "20270102"), 0);
    cut_days_prune(cuts, "20261231");
    EXPECT_EQ(cuts, (std::map<std::string, int>{{"20261231", 2}, {"20270101", 1}}));
    const struct {
        const char* field;
        int hour;
        bool quiet;
    } hours[] = {
        {"1,2,3,4,5", 3, true}, {"1,2,3,4,5", 6, false},
        {"", 3, false},         {"01", 1, false}, // compared as the loop compares: exactly
        {"0,23", 0, true},
    };
    for (const auto& h : hours)
        EXPECT_EQ(unsold_quiet_now(h.field, at(2026, 12, 31, h.hour)), h.quiet)
            << h.field << " " << h.hour;
}

TEST(UnsoldTrack, IntervalStartsWhenFirstSeenAndAnewForANewListing) {
    const wall_time before = at(2026, 12, 1), now = at(2026, 12, 20);
    unsold_record record;
    record.listings = {{"m1", "m1", before, at(2026, 12, 5)}, // known: kept
                       {"m2", "m2", before, before},          // relisted since as m22
                       {"m3", "m3", before, before}};         // no longer cared for
    unsold_track(record, {{"m1", "m1"}, {"m2", "m22"}, {"m4", "m4"}, {"m1", "m9"}}, now);
    ASSERT_EQ(record.listings.size(), 3u);
    EXPECT_EQ(record.listings[0].last_change, at(2026, 12, 5));
    EXPECT_EQ(record.listings[1].listing_id, "m22");
    EXPECT_EQ(record.listings[1].on_sale, now);
    EXPECT_EQ(record.listings[2].row_id, "m4"); // first seen today: starts today
    EXPECT_EQ(record.listings[2].on_sale, now);
    EXPECT_EQ(record.listings[2].last_change, now);
}

TEST(UnsoldRefresh, RowChangedAsARelistingButNotCounted) {
    csv_record row(book_columns);
    row.set(col_current_id, "m1");
    row.set(col_id_history, "m1");
    row.set(col_made, "2");
    row.set(col_cut_step, "100");
    refresh_row_change(row, "m2", "12/20 10:00");
    EXPECT_EQ(row[col_current_id], "m2");
    EXPECT_EQ(row[col_id_history], "m1,m2");
    EXPECT_EQ(row[col_made], "2");
    EXPECT_EQ(row[col_relist_time], "12/20 10:00");
    EXPECT_EQ(row[col_cut_step], "100");
}

TEST(UnsoldRefresh, DeleteOnlyWhatTheRowNamesAsReplaced) {
    const auto row_of = [](const std::string& current, const std::string& history) {
        csv_record row(book_columns);
        row.set(col_current_id, current);
        row.set(col_id_history, history);
        return row;
    };
    const struct {
        csv_record row;
        std::string old_id, new_id;
        bool vouched;
    } cases[] = {
        {row_of("m2", "m1,m2"), "m1", "m2", true},
        {row_of("m3", "m0,m3,m2"), "m3", "m2", false}, // the copy is no longer live
        {row_of("m2", "m0,m1,m2"), "m1", "m2", true},
        {row_of("m2", "m0,m11,m2"), "m1", "m2", false}, // m1 only a part of m11
        {row_of("m2", "m1,m5,m2"), "m1", "m2", false},  // not the one just replaced
        {row_of("m3", "m1,m2,m3"), "m1", "m2", false},  // the copy relisted since
        {row_of("m2", "m2"), "m2", "m2", false},        // never the live listing itself
        {row_of("m2", "m1,m2"), "", "m2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(delete_vouched(c.row, c.old_id, c.new_id), c.vouched)
            << c.row[col_id_history] << " " << c.old_id << "→" << c.new_id;
}

} // namespace
