// Care for listings that do not sell, end to end: real headless Chromium under real
// ChromeDriver against the test marketplace, on the virtual clock. Forty days of a small
// shop where some items sell and some do not: cuts on schedule down to the floor, one
// fresh copy per cycle for a stale listing nobody likes, a purchase during a fresh copy,
// a delete that fails once, a listing-limit notice that holds fresh copies; and from the
// market's own log, no item on sale twice for longer than one round and no listing
// deleted that was not a row's live one. Beside them, what could cost the seller money: the
// record spoilt while the loop runs, a fresh copy found only at the next start, and a cut
// whose save showed no outcome.
#include "relist/unsold.h"

#include "base/clock.h"
#include "base/notice.h"
#include "base/paths.h"
#include "book/book_format.h"
#include "book/listing_book.h"
#include "book/safety_records.h"
#include "book/unsold_record.h"
#include "browser/webdriver.h"
#include "relist/loop.h"
#include "relist/unconfirmed.h"
#include "tests/fake_market/fake_market.h"
#include "tests/relist/loop_scene.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// The care as a round of the loop runs it when its purchases read no tab: on tabs of its
// own.
int care_pass(chrome_session& driver, round_watch& watch) {
    tab_readings tabs;
    return unsold_round(driver, watch, tabs);
}
using std::chrono::days;
using std::chrono::hours;

// A row of the shop's book with the seller's care settings.
csv_record care_row(const std::string& number, const std::string& id, const std::string& wanted,
                    const std::string& step, const std::string& floor, const std::string& interval,
                    const std::string& refresh) {
    csv_record row = book_row(number, id, "3000", wanted, "0");
    row.set(col_cut_step, step);
    row.set(col_cut_floor, floor);
    row.set(col_cut_interval, interval);
    row.set(col_refresh_days, refresh);
    return row;
}

class UnsoldE2E : public loop_scene {
  protected:
    // Rounds twelve hours apart: at 10:00 and 22:00.
    static settings shop_fields() {
        settings s = loop_fields();
        s.nspan = "43200";
        return s;
    }

    // The book's row of id (col_id), as it stands now.
    static csv_record row_of(const std::string& id) {
        for (const csv_record& record : book_records())
            if (record.size() > col_id && record[col_id] == id)
                return *book_row_of(record);
        return {};
    }

    // The listings on sale, by title: an item on sale twice shows twice.
    std::map<std::string, int> on_sale_by_title() {
        std::lock_guard lock(market.shop.mutex);
        std::map<std::string, int> titles;
        for (const fake_item& item : market.shop.items)
            if (item.status == fake_status::on_sale)
                ++titles[item.title];
        return titles;
    }

    // The price edits the market accepted for id.
    int cuts_of(const std::string& id) {
        const auto requests = market.edit_requests();
        return static_cast<int>(std::ranges::count_if(requests, [&](const fake_edit_request& r) {
            return r.kind == fake_edit_kind::price && r.id == id && r.accepted;
        }));
    }
    int delete_posts_of(const std::string& id) {
        const auto requests = market.edit_requests();
        return static_cast<int>(std::ranges::count_if(requests, [&](const fake_edit_request& r) {
            return r.kind == fake_edit_kind::remove && r.id == id;
        }));
    }
    // The listings made through the sell form with title.
    std::vector<fake_listing> listed_as(const std::string& title) {
        std::vector<fake_listing> found;
        for (const fake_listing& l : market.listings())
            if (l.title == title)
                found.push_back(l);
        return found;
    }
};

TEST_F(UnsoldE2E, FortyDaysOfASmallShop) {
    const struct {
        std::string id, title;
    } shop[] = {{"m1", "帽子"}, {"m2", "靴"},   {"m3", "鞄"},   {"m4", "傘"},
                {"m5", "手袋"}, {"m6", "財布"}, {"m7", "時計"}, {"m8", "靴下"}};
    for (const auto& item : shop)
        market.add_item(item_of(item.id, item.title, "¥3,000"));
    market.set_likes("m3", 1); // liked: never refreshed
    write_book({
        care_row("1", "m1", "0", "100", "2500", "3", ""),   // cut to the floor, then no more
        care_row("2", "m2", "0", "200", "2000", "7", "30"), // cut, and refreshed once
        care_row("3", "m3", "0", "", "", "", "30"),         // liked
        care_row("4", "m4", "1", "", "", "", ""),           // sells, relisted as always
        care_row("5", "m5", "0", "", "", "", "30"),         // bought during its refresh
        care_row("6", "m6", "0", "", "", "", "31"),         // its first delete fails
        care_row("7", "m7", "0", "", "", "", "32"),         // held by the listing limit
        care_row("8", "m8", "0", "100", "200", "", ""),     // a floor below 300: not used
    });
    headless_ui_install(shop_fields());
    // Called after every second of every wait: only what has changed is looked at.
    std::map<std::string, wall_time> deleted_at;
    bool m4_bought = false, m5_bought = false, m6_failing = false, limit_on = false,
         limit_off = false;
    std::string last_status;
    on_sleep = [&](wall_time now) {
        const auto since = now - start;
        if (!m4_bought && since >= days(5)) {
            m4_bought = true;
            market.buy("m4");
        }
        // m6 is refreshed alone, a day after the other two (its 31st date).
        if (!m6_failing && since >= days(30) + hours(14)) {
            m6_failing = true;
            market.fail_next_delete(1);
        }
        if (!limit_on && since >= days(31) + hours(14)) {
            limit_on = true;
            market.set_listing_limit(true);
        }
        if (limit_on && !limit_off && since >= days(33) + hours(6)) {
            limit_off = true;
            market.set_listing_limit(false);
        }
        if (since >= days(40))
            clock_request_stop();
        const std::string status = headless_last_status();
        if (status == last_status)
            return;
        last_status = status;
        const std::string text = status.substr(std::min(status.size(), status_time_length + 1));
        if (!m5_bought && text.starts_with("売れていない商品を新しく出品し直しました:m5→")) {
            m5_bought = true;
            market.buy("m5"); // between the copy's record and the old one's delete
        }
        for (const std::string& id : market.deleted_ids())
            deleted_at.try_emplace(id, now);
    };
    EXPECT_EQ(run_loop(), "");
    EXPECT_GE(shown_count("次のループ処理まで待機します"), 79);

    // Cuts on schedule down to the floor, and none after it.
    EXPECT_EQ(market.price_of("m1"), 2500);
    EXPECT_EQ(cuts_of("m1"), 5);
    EXPECT_EQ(row_of("m1")[col_relist_price], "3000"); // the relisting price stays

    // One fresh copy per cycle, at the price the cuts reached, then the old one deleted.
    const std::vector<fake_listing> m2_copies = listed_as("靴");
    ASSERT_EQ(m2_copies.size(), 1u);
    EXPECT_EQ(m2_copies[0].price, "2200"); // four cuts of 200 over 30 days
    EXPECT_EQ(row_of("m2")[col_current_id], m2_copies[0].id);
    EXPECT_EQ(row_of("m2")[col_id_history], "m2," + m2_copies[0].id);
    EXPECT_EQ(row_of("m2")[col_made], "0");            // not counted as a relisting
    EXPECT_EQ(market.price_of(m2_copies[0].id), 2000); // cut once more after seven days

    // Settings that cannot be used: named once with the row, the listing left alone.
    EXPECT_EQ(shown_count("出品CSVの9行目(m8)の設定は使いません:"
                          "[設定]最低価格は300円以上にしてください(200)"),
              1);
    EXPECT_EQ(cuts_of("m8"), 0);

    // Liked: never refreshed, never deleted.
    EXPECT_TRUE(listed_as("鞄").empty());

    // Sold: relisted as always, and its copy is the live listing cared for.
    EXPECT_EQ(listed_as("傘").size(), 1u);
    EXPECT_EQ(row_of("m4")[col_made], "1");

    // Bought during its refresh: the copy is that purchase's relisting, nothing deleted.
    ASSERT_EQ(listed_as("手袋").size(), 1u);
    EXPECT_EQ(row_of("m5")[col_made], "1");
    EXPECT_EQ(row_of("m5")[col_current_id], listed_as("手袋")[0].id);
    EXPECT_EQ(delete_posts_of("m5"), 0);
    EXPECT_EQ(shown_count_prefix("再出品の途中で購入されたため"), 1);

    // A failing delete is retried the next round, with a notice naming both IDs.
    ASSERT_EQ(listed_as("財布").size(), 1u);
    EXPECT_EQ(delete_posts_of("m6"), 2);
    EXPECT_TRUE(std::ranges::any_of(delivered, [&](const auto& d) {
        return d.second.starts_with("古い出品を削除できませんでした。次のループで再試行します:m6"
                                    "(新しい出品:" +
                                    listed_as("財布")[0].id + ")");
    }));

    // The listing limit held the refresh until the sell page had a free slot again.
    const std::vector<fake_listing> m7_copies = listed_as("時計");
    ASSERT_EQ(m7_copies.size(), 1u);
    EXPECT_GE(m7_copies[0].submitted - start, days(33) + hours(6));
    EXPECT_EQ(shown_count("出品数の上限などで出品できないため、空きができるまで再出品を止めます"),
              1);

    // The shop's history from the market's log: the deleted listings are exactly the old
    // live ones the copies replaced, each gone in the round after its copy's (whose tabs
    // show the copy), m6, whose first delete failed, one round later; and no title is on
    // sale twice at the end.
    std::vector<std::string> deleted = market.deleted_ids();
    std::ranges::sort(deleted);
    EXPECT_EQ(deleted, (std::vector<std::string>{"m2", "m6", "m7"}));
    for (const auto& [old_id, title, rounds] :
         {std::tuple{"m2", "靴", 1}, {"m6", "財布", 2}, {"m7", "時計", 1}}) {
        const csv_record row = row_of(old_id);
        EXPECT_EQ(row[col_id_history], old_id + std::string(",") + listed_as(title)[0].id);
        ASSERT_TRUE(deleted_at.contains(old_id));
        EXPECT_LE(deleted_at[old_id] - listed_as(title)[0].submitted, rounds * hours(12) + hours(1))
            << old_id;
    }
    for (const auto& [title, count] : on_sale_by_title())
        EXPECT_EQ(count, 1) << title;

    // Each of it in the event record as its own kind: the cuts with both prices, the
    // fresh copies at their listed price, the deletes, the one that failed first, the
    // purchase met during a refresh, the setting not used.
    std::vector<std::string> m1_cuts;
    for (const tool_event& e : events_of(event_kind::price_cut))
        if (e.listing == "m1")
            m1_cuts.push_back(e.old_price + ">" + e.price);
    EXPECT_EQ(m1_cuts, (std::vector<std::string>{"3000>2900", "2900>2800", "2800>2700", "2700>2600",
                                                 "2600>2500"}));
    std::vector<std::string> refreshed;
    for (const tool_event& e : events_of(event_kind::refreshed))
        refreshed.push_back(e.listing + ">" + e.fresh + "@" + e.price);
    EXPECT_EQ(refreshed, (std::vector<std::string>{
                             "m2>" + m2_copies[0].id + "@2200",
                             "m5>" + listed_as("手袋")[0].id + "@3000",
                             "m6>" + listed_as("財布")[0].id + "@3000",
                             "m7>" + m7_copies[0].id + "@3000",
                         }));
    std::vector<std::string> deletes;
    for (const tool_event& e : events_of(event_kind::old_deleted))
        deletes.push_back(e.listing + ">" + e.fresh);
    EXPECT_EQ(deletes,
              (std::vector<std::string>{"m2>" + m2_copies[0].id, "m6>" + listed_as("財布")[0].id,
                                        "m7>" + m7_copies[0].id}));
    const std::vector<tool_event> delete_failed = events_of(event_kind::delete_failed);
    ASSERT_EQ(delete_failed.size(), 1u);
    EXPECT_EQ(delete_failed[0].listing, "m6");
    EXPECT_EQ(delete_failed[0].fresh, listed_as("財布")[0].id);
    const std::vector<tool_event> relisted = events_of(event_kind::relisted);
    ASSERT_EQ(relisted.size(), 2u);
    EXPECT_EQ(relisted[0].listing, "m4");
    EXPECT_EQ(relisted[1].listing, "m5");
    EXPECT_EQ(relisted[1].fresh, listed_as("手袋")[0].id);
    // The listing limit held the fresh copies once, begun and ended.
    std::vector<std::string> holds;
    for (const tool_event& e : event_log_read())
        if (e.cause == notice_cause::listing_refused)
            holds.push_back(event_kind_name(e.kind));
    EXPECT_EQ(holds, (std::vector<std::string>{"hold_began", "hold_ended"}));
    bool m8_named = false;
    for (const tool_event& e : events_of(event_kind::named_once))
        m8_named |= e.text.starts_with("出品CSVの9行目(m8)の設定は使いません");
    EXPECT_TRUE(m8_named);
}

// WebDriver commands of one cut and one fresh copy with its delete, made in the next pass
// (each with the tabs and the item page read for it); a pass that finds nothing due reads
// no page at all, however large the shop.
TEST_F(UnsoldE2E, CommandsPerCutAndPerRefresh) {
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    write_book({care_row("1", "m1", "0", "100", "1000", "1", "30")});
    headless_ui_install(loop_fields());
    round_watch watch;
    const auto commands_of_pass = [&] {
        const long before = wd_commands_sent();
        care_pass(*browser, watch);
        return wd_commands_sent() - before;
    };
    const int tab_reads = market.requests(fake_tab_on_sale_path);
    const long nothing_due = commands_of_pass(); // first seen: starts its interval today
    EXPECT_EQ(nothing_due, 0);
    EXPECT_EQ(market.requests(fake_tab_on_sale_path), tab_reads);
    clock_advance(days(1));
    const long with_cut = commands_of_pass();
    EXPECT_EQ(market.price_of("m1"), 2900);
    clock_advance(days(30));
    market.set_likes("m1", 0);
    long with_refresh = commands_of_pass();
    EXPECT_TRUE(market.deleted_ids().empty());
    clock_advance(hours(12));
    with_refresh += commands_of_pass();
    ASSERT_EQ(market.deleted_ids(), std::vector<std::string>{"m1"});
    std::cout << "commands: pass with nothing due " << nothing_due << ", one cut "
              << with_cut - nothing_due << ", one refresh with its delete "
              << with_refresh - nothing_due << "\n";
    RecordProperty("commands_per_cut", static_cast<int>(with_cut - nothing_due));
    RecordProperty("commands_per_refresh", static_cast<int>(with_refresh - nothing_due));
}

// One round of the loop with something due in each of its parts: a purchase whose earlier
// unconfirmed attempt is looked for first, a cut, and an old listing awaiting its delete.
// The on-sale tab, which a large shop takes minutes to walk, is walked once for all of
// them, as the marketplace counts it; the in-progress tab a second time, after the on-sale
// tab, so that a listing bought between the two walks shows on one of them.
TEST_F(UnsoldE2E, ARoundWalksTheOnSaleTabOnceForAllItsNeeds) {
    market.add_item(item_of("m1", "鞄", "¥3,000")); // bought after the first round
    market.add_item(item_of("m2", "帽子", "¥3,000"));
    market.add_item(item_of("m4", "靴", "¥3,000"));
    market.add_item(item_of("m5", "靴", "¥3,000")); // m4's fresh copy
    csv_record refreshed = care_row("4", "m4", "0", "", "", "", "30");
    refreshed.set(col_current_id, "m5");
    refreshed.set(col_id_history, "m4,m5");
    write_book({book_row("1", "m1", "2800", "1", "0"),
                care_row("2", "m2", "0", "100", "1000", "1", ""), refreshed});
    headless_ui_install(loop_fields());
    struct walks {
        int on_sale, in_progress, completed;
    };
    const auto walked = [&] {
        return walks{market.walks(fake_tab_on_sale_path), market.walks(fake_tab_in_progress_path),
                     market.walks(fake_tab_completed_path)};
    };
    std::optional<walks> before;
    on_sleep = [&](wall_time now) {
        const auto rounds = shown_count("次のループ処理まで待機します");
        if (rounds == 1 && !before) { // the first round found nothing due
            before = walked();
            market.buy("m1");
            unconfirmed_attempt earlier;
            earlier.bought_id = "m1";
            earlier.time = now - hours(1);
            earlier.title = "鞄";
            ASSERT_EQ(unconfirmed_keep(earlier), std::nullopt);
            unsold_record record = unsold_record_read().record;
            for (unsold_listing& l : record.listings)
                if (l.row_id == "m2")
                    l.last_change = now - days(2);
            record.deletes.push_back({"m4", "m4", "m5"});
            ASSERT_EQ(unsold_record_write(record), std::nullopt);
        }
        if (rounds == 2)
            clock_request_stop();
    };
    EXPECT_EQ(run_loop(), "");

    ASSERT_TRUE(before);
    const walks after = walked();
    EXPECT_EQ(after.on_sale - before->on_sale, 1);
    EXPECT_EQ(after.in_progress - before->in_progress, 2);
    EXPECT_EQ(after.completed - before->completed, 1);
    // Each need was served on the shared walks.
    ASSERT_EQ(listed_as("鞄").size(), 1u);
    EXPECT_EQ(book_records()[1][col_current_id], listed_as("鞄")[0].id);
    EXPECT_FALSE(unconfirmed_of("m1").attempt);
    EXPECT_EQ(market.price_of("m2"), 2900);
    EXPECT_EQ(market.deleted_ids(), std::vector<std::string>{"m4"});
}

// The record as the tool keeps it, each given row's listing (the row by its col_id) on
// sale and last changed at since.
void write_record_since(const std::vector<std::pair<std::string, std::string>>& live,
                        wall_time since) {
    unsold_record record;
    for (const auto& [row, listing] : live)
        record.listings.push_back({row, listing, since, since});
    ASSERT_EQ(unsold_record_write(record), std::nullopt);
}

// How the record is spoilt while the loop runs.
enum class spoilt {
    bytes,      // bytes that are no record
    not_a_file, // cannot be opened: a folder in its place
    read_only,  // held: read, but not written
};

class UnsoldRecordE2E : public UnsoldE2E, public testing::WithParamInterface<spoilt> {};

// The record cannot be read, or cannot be written, while the loop runs: nothing is cut or
// copied on a guess, the file is left as it is (bytes that are no record copied beside
// it), the status line says so once, and relisting goes on; once the seller mends it, the
// care goes on from the dates it kept.
TEST_P(UnsoldRecordE2E, NoCareOnAGuessWhileTheRecordIsSpoilt) {
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    market.add_item(item_of("m2", "靴", "¥3,000"));
    market.add_item(bought_item("m3", "鞄"));
    write_book({care_row("1", "m1", "0", "100", "2000", "1", ""),
                care_row("2", "m2", "0", "", "", "", "30"), book_row("3", "m3", "3000", "1", "0")});
    write_record_since({{"m1", "m1"}, {"m2", "m2"}}, start - days(31));
    const fs::path file = fs_path(glb_data.relist_unsold);
    const std::string kept = file_bytes(file);
    const std::string corrupt = "listing,1,m1,昨日,0\r\n";
    scoped_mount held;
    switch (GetParam()) {
    case spoilt::bytes:
        write_bytes(file, corrupt);
        break;
    case spoilt::not_a_file:
        fs::remove(file);
        fs::create_directory(file);
        break;
    case spoilt::read_only:
        held = scoped_mount::read_only(glb_data.relist_unsold);
        if (!held.made)
            GTEST_SKIP() << "mounting is not allowed here";
        break;
    }
    const auto rounds_ended = [] { return shown_count("次のループ処理まで待機します"); };
    bool left_as_it_was = false;
    std::size_t listed_while_spoilt = 0, edits_while_spoilt = 0;
    on_sleep = [&](wall_time) {
        if (!left_as_it_was && rounds_ended() >= 2) {
            left_as_it_was =
                GetParam() == spoilt::not_a_file
                    ? fs::is_directory(file)
                    : file_bytes(file) == (GetParam() == spoilt::bytes ? corrupt : kept);
            listed_while_spoilt = market.listings().size();
            edits_while_spoilt = market.edit_requests().size();
            held.undo(); // the seller mends it
            fs::remove_all(file);
            write_bytes(file, kept);
        }
        if (rounds_ended() >= 4)
            clock_request_stop();
    };
    EXPECT_EQ(run_loop(), "");

    EXPECT_TRUE(left_as_it_was);
    EXPECT_EQ(listed_while_spoilt, 1u); // the purchase's relisting alone
    EXPECT_EQ(edits_while_spoilt, 0u);
    EXPECT_EQ(std::ranges::count_if(shown_texts(),
                                    [](const std::string& text) {
                                        return text.find("値下げと再出品を止めています") !=
                                               std::string::npos;
                                    }),
              1);
    if (GetParam() == spoilt::bytes) {
        bool copied = false;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            copied |= entry.path().filename().string().starts_with("relist_unsold_unreadable_") &&
                      file_bytes(entry.path()) == corrupt;
        EXPECT_TRUE(copied);
    }
    // Mended: the cut and the fresh copy due by the dates it kept, the old listing deleted
    // in the round after the copy's.
    EXPECT_EQ(market.price_of("m1"), 2900);
    EXPECT_EQ(cuts_of("m1"), 1);
    ASSERT_EQ(listed_as("靴").size(), 1u);
    EXPECT_EQ(row_of("m2")[col_current_id], listed_as("靴")[0].id);
    EXPECT_EQ(market.deleted_ids(), std::vector<std::string>{"m2"});
}

std::string spoilt_name(const testing::TestParamInfo<spoilt>& info) {
    switch (info.param) {
    case spoilt::bytes:
        return "CorruptBytes";
    case spoilt::not_a_file:
        return "CannotBeOpened";
    case spoilt::read_only:
        return "HeldForWriting";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Spoilt, UnsoldRecordE2E,
                         testing::Values(spoilt::bytes, spoilt::not_a_file, spoilt::read_only),
                         spoilt_name);

class UnconfirmedCopyE2E : public UnsoldE2E, public testing::WithParamInterface<bool> {};

// A fresh copy of a stale listing whose link never showed, and the tool closed; at the next
// start the old listing is still on sale (false) or was bought meanwhile (true). The copy
// is looked for as an unconfirmed relisting is. Bought, the copy is that purchase's
// relisting and nothing is deleted. Still on sale, the listing found may as well be a unit
// the seller listed by hand with the same fields: the lookup's word alone deletes nothing,
// the row keeps the old listing, and the seller is told both IDs. No second copy is listed
// either way.
TEST_P(UnconfirmedCopyE2E, CopyFoundAtTheNextStart) {
    const bool bought = GetParam();
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    write_book({care_row("1", "m1", "0", "", "", "", "30")});
    write_record_since({{"m1", "m1"}}, start - days(31));
    market.set_never_confirm(true);
    round_watch first;
    EXPECT_EQ(care_pass(*browser, first), 0);
    ASSERT_EQ(market.listings().size(), 1u);
    const std::string copy = market.listings()[0].id;
    EXPECT_TRUE(market.deleted_ids().empty());
    EXPECT_EQ(row_of("m1")[col_current_id], "m1");
    ASSERT_TRUE(unconfirmed_of("m1").attempt);

    clock_advance(hours(14));
    market.set_never_confirm(false);
    if (bought)
        market.buy("m1");
    fresh_window();
    mercari_auto_shuppin(*browser, 1);
    round_watch next;
    care_pass(*browser, next);

    EXPECT_EQ(market.listings().size(), 1u);
    const csv_record row = row_of("m1");
    if (!bought) {
        EXPECT_EQ(row[col_current_id], "m1");
        EXPECT_TRUE(market.deleted_ids().empty());
        EXPECT_EQ(on_sale_by_title(), (std::map<std::string, int>{{"帽子", 2}}));
        EXPECT_TRUE(unconfirmed_of("m1").attempt);
        ASSERT_FALSE(delivered.empty());
        EXPECT_NE(delivered.back().second.find("m1(見つかった出品:" + copy + ")"),
                  std::string::npos);
        return;
    }
    EXPECT_EQ(row[col_current_id], copy);
    EXPECT_EQ(row[col_id_history], "m1," + copy);
    EXPECT_EQ(row[col_made], "1");
    EXPECT_TRUE(market.deleted_ids().empty());
    EXPECT_EQ(on_sale_by_title(), (std::map<std::string, int>{{"帽子", 1}}));
    EXPECT_FALSE(unconfirmed_of("m1").attempt);
}

INSTANTIATE_TEST_SUITE_P(OldListing, UnconfirmedCopyE2E, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BoughtMeanwhile" : "StillOnSale");
                         });

// A page that did not read proves nothing. A fresh copy whose link never showed is not made
// again while the on-sale tab answers a maintenance page; a delete waiting for its retry
// is not forgotten for a pass whose on-sale tab did not read, and is made once it reads.
TEST_F(UnsoldE2E, NothingDecidedOnATabThatDidNotRead) {
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    market.add_item(item_of("m2", "靴", "¥3,000"));
    write_book(
        {care_row("1", "m1", "0", "", "", "", "30"), care_row("2", "m2", "0", "", "", "", "30")});
    write_record_since({{"m1", "m1"}}, start - days(31));
    unsold_record record = unsold_record_read().record; // m2 due a day later
    record.listings.push_back({"m2", "m2", start - days(29), start - days(29)});
    ASSERT_EQ(unsold_record_write(record), std::nullopt);
    market.set_never_confirm(true); // m1's copy: made, its link never showing
    round_watch watch;
    const auto pass = [&](bool tab_down) {
        clock_advance(hours(12));
        market.set_tab_down(fake_tab_on_sale_path, tab_down);
        care_pass(*browser, watch);
    };
    pass(false);
    ASSERT_EQ(listed_as("帽子").size(), 1u);
    market.set_never_confirm(false);
    market.fail_next_delete(1); // m2's copy: recorded, its old listing's delete failing
    pass(false);
    ASSERT_EQ(listed_as("靴").size(), 1u);
    pass(false); // the delete, once the tabs show the copy
    EXPECT_TRUE(market.deleted_ids().empty());

    pass(true);
    pass(false);
    EXPECT_EQ(listed_as("帽子").size(), 1u); // looked for, never listed twice
    EXPECT_EQ(listed_as("靴").size(), 1u);
    EXPECT_EQ(market.deleted_ids(), std::vector<std::string>{"m2"});
    EXPECT_EQ(row_of("m2")[col_current_id], listed_as("靴")[0].id);
}

// relist_unsold.csv refuses writes from the moment a fresh copy is submitted: the old
// listing's waiting delete cannot be recorded, and its delete, in the next pass, fails. The
// notice promises no retry after a restart, and names the file; while the program runs the
// delete is retried, and recorded once the file takes it.
TEST_F(UnsoldE2E, WaitingDeleteTheRecordCannotTakeIsNotPromisedAcrossARestart) {
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    write_book({care_row("1", "m1", "0", "", "", "", "30")});
    write_record_since({{"m1", "m1"}}, start - days(31));
    scoped_mount held;
    market.set_at_next_submit([&] { held = scoped_mount::read_only(glb_data.relist_unsold); });
    market.fail_next_delete(1);
    round_watch watch;
    care_pass(*browser, watch);
    if (!held.made)
        GTEST_SKIP() << "mounting is not allowed here";
    ASSERT_EQ(market.listings().size(), 1u);
    const std::string copy = market.listings()[0].id;
    clock_advance(hours(12));
    care_pass(*browser, watch);
    EXPECT_TRUE(market.deleted_ids().empty());
    ASSERT_FALSE(delivered.empty());
    EXPECT_TRUE(delivered.back().second.starts_with(
        "古い出品を削除できませんでした。relist_unsold.csvに書き込めないため、この削除待ちは"
        "記録されていません。プログラムを閉じると再試行しません。ファイルを書き込めるように"
        "するか、メルカリで古い出品を削除して下さい:m1(新しい出品:" +
        copy + ")"))
        << delivered.back().second;
    EXPECT_NE(day_logs().find("この削除待ちは記録されていません"), std::string::npos);

    held.undo();
    clock_advance(hours(12));
    care_pass(*browser, watch);
    EXPECT_EQ(market.deleted_ids(), std::vector<std::string>{"m1"});
    EXPECT_EQ(unsold_record_read().state, record_state::read);
}

// Rows the record could not hold (an empty 現在の商品ID, an ID with a space or a comma) are
// passed over and named once; care goes on for the others, and the record stays readable.
TEST_F(UnsoldE2E, OddRowsPassedOverAndNamedOnce) {
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    csv_record empty_current = care_row("2", "m2", "0", "100", "1000", "1", "");
    empty_current.set(col_current_id, "");
    csv_record spaced = care_row("3", "m3 x", "0", "100", "1000", "1", "");
    csv_record comma = care_row("4", "m4", "0", "100", "1000", "1", "");
    comma.set(col_current_id, "m4,m5");
    write_book({care_row("1", "m1", "0", "100", "1000", "1", ""), empty_current, spaced, comma});
    round_watch watch;
    for (int pass = 0; pass < 3; ++pass) {
        care_pass(*browser, watch);
        clock_advance(days(1));
    }
    EXPECT_EQ(unsold_record_read().state, record_state::read);
    EXPECT_EQ(cuts_of("m1"), 2);
    EXPECT_EQ(shown_count_prefix("出品CSVの3行目は商品IDか現在の商品IDが空か空白・カンマを含む"),
              1);
    EXPECT_EQ(shown_count_prefix("出品CSVの4行目は"), 1);
    EXPECT_EQ(shown_count_prefix("出品CSVの5行目は"), 1);
}

// Between a fresh copy and its retried delete the seller removed the row, or changed its
// 商品ID: the delete is not made, and the notice names the real cause with both IDs.
TEST_F(UnsoldE2E, RowGoneBeforeARetriedDeleteNamedAsSuch) {
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "row removed" : "商品ID changed");
        fresh_window();
        const std::string id = removed ? "m1" : "m2";
        market.add_item(item_of(id, "帽子" + id, "¥3,000"));
        write_book({care_row("1", id, "0", "", "", "", "30")});
        write_record_since({{id, id}}, clock_now() - days(31));
        market.fail_next_delete(1);
        round_watch watch;
        care_pass(*browser, watch);
        const std::string copy = market.listings().back().id;
        csv_record row = row_of(id);
        ASSERT_EQ(row[col_current_id], copy);
        row.set(col_id, "m9");
        write_book(removed ? csv_records{} : csv_records{row});
        clock_advance(hours(12));
        care_pass(*browser, watch);
        EXPECT_EQ(market.deleted_ids(), std::vector<std::string>{});
        EXPECT_EQ(shown_count("出品CSVに商品ID" + id + "の行がないため古い出品は削除しません" +
                              (removed ? "(行が削除されました)"
                                       : "(新しい出品の行の商品IDがm9に変わりました)") +
                              "。メルカリで確認して下さい:" + id + "(新しい出品:" + copy + ")"),
                  1);
        EXPECT_EQ(shown_count_prefix("出品CSVを読み込めないため"), 0);
    }
}

// The clock went back a day after a cut: the listing's record holds a time later than now,
// so nothing is cut on it, and the seller is told once; and the cuts of the later day
// still count toward the cap, so going back and forth never passes it.
TEST_F(UnsoldE2E, ClockGoingBackCutsNothingTwice) {
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    market.add_item(item_of("m2", "靴", "¥3,000"));
    write_book({care_row("1", "m1", "0", "100", "1000", "1", ""),
                care_row("2", "m2", "0", "100", "1000", "1", "")});
    headless_ui_install(loop_fields("1"));
    round_watch watch;
    care_pass(*browser, watch); // first seen: intervals start today
    clock_advance(days(1));
    care_pass(*browser, watch); // one cut, the cap of 1 reached
    EXPECT_EQ(cuts_of("m1") + cuts_of("m2"), 1);
    fake_market_use_virtual_clock(market, clock_now() - days(1) + hours(2)); // back a day
    care_pass(*browser, watch);
    clock_advance(days(1));
    care_pass(*browser, watch);
    EXPECT_EQ(cuts_of("m1") + cuts_of("m2"), 1);
    EXPECT_EQ(shown_count_prefix("m1:relist_unsold.csvの時刻("), 1);
}

// A spreadsheet saved the history with a byte no code page 932 character has between a
// round and its care: no cut is made on a count that did not read, the job goes on and the
// seller is told once; the cut is made once the history reads again.
TEST_F(UnsoldE2E, AHistoryThatDoesNotReadWaitsTheCareOut) {
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    write_book({care_row("1", "m1", "0", "100", "1000", "1", "")});
    headless_ui_install(loop_fields());
    round_watch watch;
    care_pass(*browser, watch); // first seen: its interval starts today
    clock_advance(days(1));
    const fs::path history = fs_path(glb_history_path);
    const std::string good = file_bytes(history);
    write_bytes(history, good + "\x85\x40\n");
    EXPECT_NO_THROW(care_pass(*browser, watch));
    EXPECT_NO_THROW(care_pass(*browser, watch));
    EXPECT_EQ(cuts_of("m1"), 0);
    EXPECT_EQ(shown_count_prefix(clock_text("%Y%m%d", clock_now()) + ":history.csvの"), 1);
    write_bytes(history, good);
    care_pass(*browser, watch);
    EXPECT_EQ(cuts_of("m1"), 1);
}

class LikedOldListingE2E : public UnsoldE2E, public testing::WithParamInterface<bool> {};

// A listing with a like or a comment is never deleted: they are read again just before the
// delete. A like that came while the copy's form was filled (true), or likes and comments
// before a retried delete (false), keep the old listing on sale; the fresh copy is taken
// down in its place, the row names the old listing again, and the seller is told.
TEST_P(LikedOldListingE2E, KeptAndTheCopyTakenDown) {
    const bool during_form = GetParam();
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    write_book({care_row("1", "m1", "0", "", "", "", "30")});
    write_record_since({{"m1", "m1"}}, start - days(31));
    if (during_form)
        market.set_likes_at_next_submit("m1", 1);
    else
        market.fail_next_delete(1);
    round_watch watch;
    care_pass(*browser, watch); // the copy: its old listing awaits the next pass's tabs
    ASSERT_EQ(market.listings().size(), 1u);
    const std::string copy = market.listings()[0].id;
    EXPECT_TRUE(market.deleted_ids().empty());
    clock_advance(hours(12));
    care_pass(*browser, watch);
    if (!during_form) {
        EXPECT_TRUE(market.deleted_ids().empty());
        market.set_likes("m1", 4);
        market.set_comments("m1", 2);
        clock_advance(hours(12));
        care_pass(*browser, watch);
    }
    EXPECT_EQ(market.deleted_ids(), std::vector<std::string>{copy});
    EXPECT_EQ(on_sale_by_title(), (std::map<std::string, int>{{"帽子", 1}}));
    const csv_record row = row_of("m1");
    EXPECT_EQ(row[col_current_id], "m1");
    EXPECT_EQ(row[col_id_history], "m1," + copy + ",m1");
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back().second, "古い出品にいいね・コメントが付いたため古い出品を残し、新し"
                                       "い出品を削除しました:m1(新しい出品:" +
                                           copy + ")");
    clock_advance(hours(12));
    care_pass(*browser, watch); // a new cycle: nothing more is due
    EXPECT_EQ(market.listings().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Like, LikedOldListingE2E, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "DuringTheForm" : "BeforeTheRetry");
                         });

// A price cut whose save showed no outcome.
struct unseen_cut {
    const char* name;
    fake_edit_failure how;   // no_answer: not saved; done_unseen: saved
    bool item_page_unread;   // the item page does not show when read again after the save
    std::size_t price_posts; // in three passes
};

void PrintTo(const unseen_cut& c, std::ostream* os) {
    *os << c.name;
}

class UnseenCutE2E : public UnsoldE2E, public testing::WithParamInterface<unseen_cut> {};

// The save of a cut shows no outcome: the item page read again tells whether it was made.
// A cut it shows made counts; one it shows not made is tried again at the next pass; one
// it cannot tell holds the next cut for the interval. Never cut twice within an interval.
TEST_P(UnseenCutE2E, NotCountedOnAGuessAndNeverCutTwice) {
    const unseen_cut& c = GetParam();
    market.add_item(item_of("m1", "帽子", "¥3,000"));
    write_book({care_row("1", "m1", "0", "100", "2000", "3", "")});
    write_record_since({{"m1", "m1"}}, start - days(3));
    market.fail_next_save(1, c.how);
    bool unread_on = false, unread_off = false;
    on_sleep = [&](wall_time) {
        if (c.item_page_unread && !unread_on && shown_count_prefix("価格を変更します:m1") > 0) {
            unread_on = true;
            market.set_item_title_renamed(true);
        }
        if (unread_on && !unread_off && shown_count_prefix("値下げを確認できませんでした") > 0) {
            unread_off = true;
            market.set_item_title_renamed(false);
        }
    };
    round_watch watch;
    for (int pass = 0; pass < 3; ++pass) {
        care_pass(*browser, watch);
        clock_advance(std::chrono::minutes(15));
    }
    EXPECT_EQ(market.price_of("m1"), 2900);
    EXPECT_EQ(cuts_of("m1"), 1);
    EXPECT_EQ(market.edit_requests().size(), c.price_posts);
    EXPECT_EQ(unread_off, c.item_page_unread);
}

INSTANTIATE_TEST_SUITE_P(
    Save, UnseenCutE2E,
    testing::Values(unseen_cut{"NotSaved", fake_edit_failure::no_answer, false, 2},
                    unseen_cut{"SavedAndShownOnTheItemPage", fake_edit_failure::done_unseen, false,
                               1},
                    unseen_cut{"SavedAndItemPageUnread", fake_edit_failure::done_unseen, true, 1}),
    [](const testing::TestParamInfo<unseen_cut>& info) { return std::string(info.param.name); });

} // namespace
