// The relisting loop's safety end to end: real headless Chromium under real ChromeDriver
// against the test marketplace, on the virtual clock. An unconfirmed listing is looked
// for before its item is listed again; the loop holds for a listing-limit notice, for
// three failures of the sell form in a row and for a lost login, tells the desktop once,
// and goes on once the cause is gone.
#include "relist/builder.h"
#include "relist/desktop_open.h"
#include "relist/loop.h"
#include "relist/round.h"
#include "relist/unconfirmed.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/notice.h"
#include "base/paths.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/unsold_record.h"
#include "marketplace/login.h"
#include "marketplace/site.h"
#include "relist/relist_rules.h"
#include "tests/fake_market/fake_market.h"
#include "tests/relist/loop_scene.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;

class SafetyE2E : public loop_scene {
  protected:
    // Ends the loop once a round has run to its end, its listings recorded.
    void stop_after_a_whole_round() {
        if (shown_count("次のループ処理まで待機します") > 0)
            clock_request_stop();
    }
    // The time a status text was first shown, as "MM/DD HH:MM:SS"; empty when never.
    std::string first_shown(const std::string& prefix) {
        for (const shown_text& t : shown_with_time())
            if (t.text.starts_with(prefix))
                return t.time;
        return "";
    }
    // The book's row of the item whose first ID is id.
    csv_record row_of(const std::string& id) {
        for (const csv_record& row : book_records())
            if (row.size() > col_id && row[col_id] == id)
                return row;
        return {};
    }
};

// A submit whose link never shows although the listing was made, and one that made no
// listing: the first copy is found in a later round and recorded, the second item is
// listed afresh; the marketplace holds exactly one copy of each.
TEST_F(SafetyE2E, UnconfirmedAttemptsAreSettledBeforeListingAgain) {
    market.add_item(bought_item("m1", "帽子"));
    market.add_item(bought_item("m2", "靴"));
    // On sale: the book's own m3, named by it, with the same title as the first copy;
    // and an item the book does not know, with another title.
    fake_item named = bought_item("m3", "帽子");
    named.status = fake_status::on_sale;
    market.add_item(named);
    fake_item unknown = bought_item("m4", "鞄");
    unknown.status = fake_status::on_sale;
    market.add_item(unknown);
    write_book({book_row("1", "m1", "2800", "3", "0"), book_row("3", "m3", "1000", "0", "0")});
    chrome_session& driver = *browser;

    // Round 1: m1's listing is made, but its link never shows.
    market.set_never_confirm(true);
    EXPECT_EQ(mercari_auto_shuppin(driver, 1), 0);
    ASSERT_EQ(market.listings().size(), 1u);
    const std::string copy = market.listings()[0].id;
    const auto kept = unconfirmed_of("m1").attempt;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, "帽子");
    EXPECT_EQ(kept->price, "2800");
    EXPECT_EQ(kept->photos, 1u);
    // Seen before the submit: the bought m1 and m2, and m3 and m4 on sale.
    EXPECT_EQ(kept->seen, (std::set<std::string>{"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(history_lines().size(), 0u);
    EXPECT_EQ(row_of("m1")[col_current_id], "m1");
    // The attempt's first photo stays until the attempt is settled.
    const std::map<std::string, std::string> attempt_photo{
        {"attempt_m1.jpg", fake_photo("photo of m1")}};
    EXPECT_EQ(img_files(), attempt_photo);

    // Round 2, 40 minutes later: the copy is found on sale and recorded as made at the
    // attempt's time; m3 is named by the book and never read.
    clock_advance(minutes(40));
    market.set_never_confirm(false);
    headless_ui_install(loop_fields());
    EXPECT_EQ(mercari_auto_shuppin(driver, 2), 1);
    EXPECT_EQ(market.listings().size(), 1u);
    EXPECT_EQ(shown_count("前回確認できなかった出品が後から見つかりました:" + copy), 1);
    ASSERT_EQ(events_of(event_kind::copy_found).size(), 1u);
    EXPECT_EQ(events_of(event_kind::copy_found)[0].listing, "m1");
    EXPECT_EQ(events_of(event_kind::copy_found)[0].fresh, copy);
    EXPECT_TRUE(events_of(event_kind::relisted).empty());
    // m3 is named by the book, m4's tab shows another title: neither page is opened.
    EXPECT_EQ(market.requests(std::string(fake_item_page_prefix) + "m3/"), 0);
    EXPECT_EQ(market.requests(std::string(fake_item_page_prefix) + "m4/"), 0);
    const csv_records history = history_lines();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], history_record(kept->time, copy));
    const csv_record row = row_of("m1");
    EXPECT_EQ(row[col_current_id], copy);
    EXPECT_EQ(row[col_id_history], "m1," + copy);
    EXPECT_EQ(row[col_made], "1");
    EXPECT_EQ(row[col_relist_time], clock_text("%m/%d %H:%M", kept->time));
    EXPECT_FALSE(unconfirmed_of("m1").attempt);
    // The found copy's photo is the attempt's.
    EXPECT_EQ(img_files(),
              (std::map<std::string, std::string>{{copy + ".jpg", fake_photo("photo of m1")}}));

    // m2 joins the book; its submit makes no listing.
    csv_records book = book_records();
    book.push_back(book_row("2", "m2", "1500", "2", "0"));
    ASSERT_TRUE(write_csv(glb_shuppin_path, book).ok);
    market.set_submit_creates_nothing(true);
    headless_ui_install(loop_fields());
    EXPECT_EQ(mercari_auto_shuppin(driver, 3), 0);
    EXPECT_EQ(market.listings().size(), 1u);
    EXPECT_TRUE(unconfirmed_of("m2").attempt);

    // A later round finds no copy of m2 and lists it, once.
    market.set_submit_creates_nothing(false);
    headless_ui_install(loop_fields());
    EXPECT_EQ(mercari_auto_shuppin(driver, 4), 1);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"帽子", "靴"}));
    EXPECT_EQ(shown_count_prefix("前回確認できなかった出品が後から見つかりました"), 0);
    EXPECT_EQ(row_of("m2")[col_current_id], market.listings()[1].id);
    EXPECT_EQ(history_lines().size(), 2u);
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_unconfirmed)));
    // m2's unconfirmed attempt left no photo once it was listed afresh.
    EXPECT_EQ(img_files(), (std::map<std::string, std::string>{
                               {copy + ".jpg", fake_photo("photo of m1")},
                               {market.listings()[1].id + ".jpg", fake_photo("photo of m2")}}));
    // Nothing of this needed the seller.
    EXPECT_TRUE(delivered.empty());
}

// The in-progress tab shows the bought m1 twice, and its first submit shows no link though
// the listing was made. Every tab the round has read is older than that copy, so the second
// attempt lists nothing and says why; the next round's tabs show the copy, which is
// recorded: m1 is listed once.
TEST_F(SafetyE2E, ASubmitOfThisRoundIsLookedForInTheNext) {
    market.add_item(bought_item("m1", "帽子"));
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    market.set_never_confirm(true);
    EXPECT_EQ(mercari_auto_shuppin(*browser, 1), 0);
    ASSERT_EQ(market.listings().size(), 1u);
    const std::string copy = market.listings()[0].id;
    EXPECT_EQ(shown_count("確認できなかった出品は次のループで出品中・取引中・売却済みを確認して"
                          "から出品します:m1"),
              1);

    clock_advance(minutes(40));
    market.set_never_confirm(false);
    headless_ui_install(loop_fields());
    EXPECT_EQ(mercari_auto_shuppin(*browser, 2), 1);
    EXPECT_EQ(market.listings().size(), 1u);
    EXPECT_EQ(row_of("m1")[col_current_id], copy);
    EXPECT_FALSE(unconfirmed_of("m1").attempt);
}

// A unit of the same item listed by hand: what the sell form would list for m1 (its title,
// the relisting price 2,800 yen, one photo, the same category and description).
fake_item unit_by_hand(const std::string& id, const std::string& title) {
    fake_item unit = bought_item(id, title);
    unit.price_text = "¥2,800";
    unit.status = fake_status::on_sale;
    return unit;
}

// What becomes of m1's kept attempt when the loop starts again the next morning.
enum class lookup_end {
    found,  // its copy is recorded as m1's relisting
    listed, // no copy: m1 is listed afresh
    held,   // two listings may be its copy: neither is taken and nothing is listed
    unread, // a tab did not read: it may hold the copy, so nothing is decided or listed
};

struct lookup_case {
    const char* name;
    bool submit_listed;      // the submit made its copy, whose link never showed
    fake_status copy_status; // where the copy is the next morning
    std::string wanted;      // m1's row: relistings wanted
    // A unit listed by hand, changed from what the form lists; on sale before the
    // submit or after it.
    std::function<void(fake_item&)> by_hand;
    bool by_hand_before = false;
    lookup_end end;
    std::size_t listings;        // listings the sell form made in all
    std::string_view tab_down{}; // a tab answering a maintenance page the next morning
};

void PrintTo(const lookup_case& c, std::ostream* os) {
    *os << c.name;
}

class CopyLookupE2E : public SafetyE2E, public testing::WithParamInterface<lookup_case> {};

// Submitted for m1 with no link showing; the tool is closed overnight, and the next
// morning's first round looks for the copy on every tab before m1 is listed again.
TEST_P(CopyLookupE2E, CopyOfAnUnconfirmedSubmit) {
    const lookup_case& c = GetParam();
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", c.wanted, "0")});
    fake_item by_hand = unit_by_hand("m5", "帽子");
    if (c.by_hand)
        c.by_hand(by_hand);
    if (c.by_hand && c.by_hand_before)
        market.add_item(by_hand);
    (c.submit_listed ? market.set_never_confirm(true) : market.set_submit_creates_nothing(true));
    EXPECT_EQ(mercari_auto_shuppin(*browser, 1), 0);
    ASSERT_TRUE(unconfirmed_of("m1").attempt);
    ASSERT_EQ(market.listings().size(), c.submit_listed ? 1u : 0u);
    const std::string copy = c.submit_listed ? market.listings()[0].id : "";
    if (c.copy_status == fake_status::in_progress)
        market.buy(copy);
    if (c.copy_status == fake_status::completed)
        market.complete(copy);
    if (c.by_hand && !c.by_hand_before)
        market.add_item(by_hand);

    clock_advance(hours(14));
    market.set_never_confirm(false);
    market.set_submit_creates_nothing(false);
    if (!c.tab_down.empty())
        market.set_tab_down(c.tab_down, true);
    headless_ui_install(loop_fields());
    mercari_auto_shuppin(*browser, 1);
    const std::vector<fake_listing> listed = market.listings();
    EXPECT_EQ(listed.size(), c.listings);
    const csv_record row = row_of("m1");
    EXPECT_EQ(shown_count_prefix("前回確認できなかった出品が後から見つかりました"),
              c.end == lookup_end::found ? 1 : 0);
    EXPECT_EQ(shown_count("前回確認できなかった出品と同じ内容の商品が2件あるため、どれも記録せず"
                          "再出品もしません:m1(" +
                          copy + "、m5)\nメルカリで確認し、二重出品なら不要な方を削除して下さい"),
              c.end == lookup_end::held ? 1 : 0);
    EXPECT_EQ(shown_count_prefix("出品中・取引中・売却済みのページを読み込めないため"),
              c.end == lookup_end::unread ? 1 : 0);
    EXPECT_EQ(unconfirmed_of("m1").attempt.has_value(),
              c.end == lookup_end::held || c.end == lookup_end::unread);
    switch (c.end) {
    case lookup_end::found: // the copy, then each fresh listing of its purchase
        EXPECT_EQ(row[col_id_history].substr(0, 3 + copy.size()), "m1," + copy);
        EXPECT_EQ(row[col_current_id], listed.back().id);
        EXPECT_EQ(row[col_made], std::to_string(listed.size()));
        break;
    case lookup_end::listed:
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(row[col_id_history], "m1," + listed[0].id);
        break;
    case lookup_end::held:
    case lookup_end::unread:
        EXPECT_EQ(row[col_current_id], "m1");
        EXPECT_EQ(history_lines().size(), 0u);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyLookupE2E,
    testing::Values(
        // Bought overnight: recorded as m1's relisting; its own purchase is then served
        // as any other, by the row's count: relisted once more, or not at all.
        lookup_case{"CopyBoughtIsInProgress",
                    true,
                    fake_status::in_progress,
                    "3",
                    {},
                    false,
                    lookup_end::found,
                    2},
        lookup_case{"CopySoldIsCompleted",
                    true,
                    fake_status::completed,
                    "1",
                    {},
                    false,
                    lookup_end::found,
                    1},
        // A unit listed by hand with m1's title is no copy: its price, its description
        // or its being on sale before the submit tell it apart.
        lookup_case{"ByHandOtherPrice", false, fake_status::on_sale, "3",
                    [](fake_item& u) { u.price_text = "¥2,900"; }, false, lookup_end::listed, 1},
        lookup_case{"ByHandOtherDescription", false, fake_status::on_sale, "3",
                    [](fake_item& u) { u.description = "手作りの一点です"; }, false,
                    lookup_end::listed, 1},
        lookup_case{"ByHandBeforeTheSubmit", false, fake_status::on_sale, "3", [](fake_item&) {},
                    true, lookup_end::listed, 1},
        // The copy and a unit just like it listed by hand after the submit.
        lookup_case{"TwoMatch", true, fake_status::on_sale, "3", [](fake_item&) {}, false,
                    lookup_end::held, 1},
        // A tab that answers a maintenance page is no empty tab: the copy may be on it.
        lookup_case{"OnSaleTabDown",
                    true,
                    fake_status::on_sale,
                    "3",
                    {},
                    false,
                    lookup_end::unread,
                    1,
                    fake_tab_on_sale_path},
        lookup_case{"CompletedTabDown",
                    false,
                    fake_status::on_sale,
                    "3",
                    {},
                    false,
                    lookup_end::unread,
                    0,
                    fake_tab_completed_path}),
    [](const testing::TestParamInfo<lookup_case>& info) { return std::string(info.param.name); });

// Hundreds of listings the book does not name came on sale after the submit: the lookup
// opens only the pages whose title on the tab is the attempt's.
TEST_F(SafetyE2E, LookupOpensOnlyPagesWhoseTitleMayMatch) {
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "1", "0")});
    market.set_never_confirm(true);
    EXPECT_EQ(mercari_auto_shuppin(*browser, 1), 0);
    ASSERT_EQ(market.listings().size(), 1u);
    const std::string copy = market.listings()[0].id;
    market.set_newest_first(true); // the copy comes after all of them
    for (int n = 0; n < 200; ++n) {
        fake_item unit = unit_by_hand("m" + std::to_string(500 + n), "手袋 " + std::to_string(n));
        if (n % 70 == 0) { // three units with the same title, at another price
            unit.title = "帽子";
            unit.price_text = "¥2,500";
        }
        market.add_item(unit);
    }

    market.set_never_confirm(false);
    headless_ui_install(loop_fields());
    const int opened_before = market.item_pages_opened();
    EXPECT_EQ(mercari_auto_shuppin(*browser, 1), 1);
    EXPECT_EQ(market.item_pages_opened() - opened_before, 4); // the three and the copy
    EXPECT_EQ(row_of("m1")[col_current_id], copy);
    EXPECT_EQ(market.listings().size(), 1u);
}

// The loop meets a listing-limit notice, then three failures of the sell form in a row.
TEST_F(SafetyE2E, LoopHoldsForARefusalAndForFailuresInARow) {
    market.add_item(bought_item("m1", "帽子"));
    market.add_item(bought_item("m2", "靴"));
    write_book({book_row("1", "m1", "2800", "3", "0"), book_row("2", "m2", "1500", "3", "0")});

    // The sell page shows the listing limit for three hours: the loop holds, rechecking
    // each hour, lists nothing meanwhile, and lists both items once the notice is gone.
    market.set_listing_limit(true);
    std::size_t listed_while_held = 0;
    on_sleep = [&](wall_time now) {
        if (delivered.size() == 1 && now - delivered[0].first >= hours(3) &&
            shown_count_prefix("出品制限のお知らせが消えた") == 0) {
            listed_while_held = market.listings().size();
            market.set_listing_limit(false);
        }
        stop_after_a_whole_round();
    };
    run_loop();
    EXPECT_EQ(listed_while_held, 0u);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"帽子", "靴"}));
    const std::string held = "メルカリに出品制限か出品数上限のお知らせが表示されています。\n"
                             "お知らせが消えるまで出品を止めて待機します(1時間ごとに確認します)";
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].second, held);
    EXPECT_EQ(shown_count(held), 3); // at the stop, then after each of two rechecks
    EXPECT_EQ(shown_count("出品制限のお知らせが消えたため自動出品を再開します"), 1);
    EXPECT_EQ(history_lines().size(), 2u);
    // The hold in the event record once, begun and ended, whatever its rechecks said.
    const auto holds = [] {
        std::vector<std::string> seen;
        for (const tool_event& e : event_log_read())
            if (e.kind == event_kind::hold_began || e.kind == event_kind::hold_ended)
                seen.push_back(std::string(event_kind_name(e.kind)) + " " +
                               notice_cause_name(*e.cause));
        return seen;
    };
    EXPECT_EQ(holds(), (std::vector<std::string>{"hold_began listing_refused",
                                                 "hold_ended listing_refused"}));

    // Three bought items whose submits all fail: the loop holds one hour before the next
    // attempt, which finds each item unlisted and lists it.
    for (const auto& [id, title] : {std::pair{"m5", "手袋"}, {"m6", "服"}, {"m7", "傘"}})
        market.add_item(bought_item(id, title));
    csv_records book = book_records();
    for (const char* id : {"m5", "m6", "m7"})
        book.push_back(book_row(std::string(id).substr(1), id, "1000", "1", "0"));
    ASSERT_TRUE(write_csv(glb_shuppin_path, book).ok);
    market.set_submit_creates_nothing(true);
    fresh_window();
    on_sleep = [&](wall_time) {
        if (!delivered.empty())
            market.set_submit_creates_nothing(false);
        stop_after_a_whole_round();
    };
    run_loop();
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"帽子", "靴", "手袋", "服", "傘"}));
    EXPECT_EQ(shown_count("自動出品に失敗しました"), 3);
    const std::string failed = "自動出品に3回続けて失敗しました。出品フォームが変わった可能性が"
                               "あります。\n1時間待機してから再開します";
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].second, failed);
    const std::string held_at = first_shown(failed);
    const std::string resumed_at = first_shown("待機を終えたため自動出品を再開します");
    ASSERT_FALSE(held_at.empty());
    ASSERT_FALSE(resumed_at.empty());
    // "MM/DD HH:MM:SS": the hold is exactly one hour of the virtual clock.
    const auto seconds_of = [](const std::string& t) {
        return std::stoi(t.substr(6, 2)) * 3600 + std::stoi(t.substr(9, 2)) * 60 +
               std::stoi(t.substr(12, 2));
    };
    EXPECT_EQ(seconds_of(resumed_at) - seconds_of(held_at), 3600);
    EXPECT_EQ(holds(), (std::vector<std::string>{
                           "hold_began listing_refused", "hold_ended listing_refused",
                           "hold_began failures_in_row", "hold_ended failures_in_row"}));
    // The three, after the one the listing limit refused.
    EXPECT_EQ(events_of(event_kind::attempt_failed).size(), 4u);
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_unconfirmed)));
    EXPECT_EQ(history_lines().size(), 5u);
}

// The login is lost in the loop's browser: without a backup the loop holds until the
// seller has logged in again; with a good backup it is restored and the loop goes on.
TEST_F(SafetyE2E, LoopWaitsForOrRestoresALostLogin) {
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});

    // No backup: two hours after the loop began to hold, the seller logs in in the loop's
    // browser, and the next recheck lets the loop go on.
    ASSERT_FALSE(profile_backup_exists());
    wd_get(*browser, market.url(fake_logout_path));
    on_sleep = [&](wall_time now) {
        if (delivered.size() == 1 && now - delivered[0].first >= hours(2) &&
            shown_count_prefix("ログインを確認しました") == 0 && market.listings().empty())
            wd_get(*browser, market.url(fake_login_path));
        stop_after_a_whole_round();
    };
    run_loop();
    const std::string lost = "メルカリのログインが切れています。ブラウザでメルカリにログインして"
                             "下さい\nログインするまで待機します(1時間ごとに確認します)";
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].second, lost);
    EXPECT_EQ(shown_count(lost), 2); // at the stop, then after the first recheck
    EXPECT_EQ(shown_count("ログインを確認しました。自動出品を再開します"), 1);
    EXPECT_EQ(listed_titles(), std::vector<std::string>{"帽子"});

    // A backup of the logged-in profile, made with the browser closed; the copy is bought
    // and the login lost again: the backup is put back and the loop goes on by itself.
    market.buy(market.listings()[0].id);
    browser.reset();
    profile_backup();
    browser = get_chrome("");
    ASSERT_NE(browser, nullptr);
    wd_get(*browser, market.url(fake_logout_path));
    fresh_window();
    on_sleep = [&](wall_time) { stop_after_a_whole_round(); };
    run_loop();
    EXPECT_EQ(shown_count("ログイン情報を復元しました。自動出品を続けます"), 1);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"帽子", "帽子"}));
    EXPECT_TRUE(delivered.empty()); // nothing needed the seller
}

// The kept attempts cannot be written when the form is to be submitted (the file is
// read-only): the form is not submitted, the loop holds naming the file, and lists the
// item once the file takes writes again; another item's kept attempt survives.
// One daily cap for relistings, fresh copies and cuts: today's relisting and today's cut
// reach a cap of 2, so a purchase bought now waits for the next date, as a cut would.
TEST_F(SafetyE2E, TodaysCutsCountTowardTheCapOfRelistings) {
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    ASSERT_TRUE(append_plain_line(glb_history_path, history_record(start, "m900"), "\r\n"));
    unsold_record record;
    record.cuts_by_day[clock_text("%Y%m%d", start)] = 1;
    ASSERT_EQ(unsold_record_write(record), std::nullopt);
    headless_ui_install(loop_fields("2"));
    EXPECT_EQ(mercari_auto_shuppin(*browser, 1), 0);
    EXPECT_TRUE(market.listings().empty());
    EXPECT_EQ(shown_count_prefix("今日の出品数が上限(2)に達しました。"), 1);
}

TEST_F(SafetyE2E, AttemptThatCannotBeKeptIsNotSubmitted) {
    write_bytes(workdir.dir / "probe", "");
    if (!scoped_mount::read_only(path_text(workdir.dir / "probe")).made)
        GTEST_SKIP() << "mounting is not allowed here";
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    unconfirmed_attempt other;
    other.bought_id = "m9";
    other.time = start - hours(1);
    other.title = "鞄";
    ASSERT_FALSE(unconfirmed_keep(other));

    scoped_mount read_only;
    std::size_t listed_while_held = 99;
    on_sleep = [&](wall_time now) {
        if (!read_only.made && delivered.empty() &&
            shown_count_prefix("自動出品が有効な商品が") > 0)
            read_only = scoped_mount::read_only(glb_data.relist_unconfirmed);
        if (read_only.made && !delivered.empty() && now - delivered[0].first >= minutes(3)) {
            listed_while_held = market.listings().size();
            read_only.undo();
        }
        stop_after_a_whole_round();
    };
    run_loop();
    EXPECT_EQ(listed_while_held, 0u);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].second.starts_with(
        "relist_unconfirmed.csvに書き込めません。二重出品を防ぐため自動出品を止めています\n"))
        << delivered[0].second;
    EXPECT_EQ(shown_count("出品の記録ファイルを読み書きできるようになったため自動出品を再開します"),
              1);
    EXPECT_EQ(listed_titles(), std::vector<std::string>{"帽子"});
    EXPECT_EQ(row_of("m1")[col_current_id], market.listings()[0].id);
    EXPECT_TRUE(unconfirmed_of("m9").attempt);
    EXPECT_FALSE(unconfirmed_of("m1").attempt);
}

// The fresh listing's pending record cannot be kept, and the program closes while a
// spreadsheet holds the history, so that nothing has taken the record: the attempt stays
// kept, so the next start finds the copy and records it instead of listing the item again.
TEST_F(SafetyE2E, AttemptClearedOnlyOnceItsListingIsKept) {
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    const fs::path lock = fs_path(glb_root_path) / ".~lock.history.csv#";
    write_bytes(lock, "lock");
    const std::string held = record_held_by_lock_file("history.csv");
    on_sleep = [&](wall_time) {
        // Something takes the pending file's place once the listing is made.
        if (market.listings().size() == 1 && !fs::exists(fs_path(glb_data.relist_pending)))
            fs::create_directory(fs_path(glb_data.relist_pending));
        if (shown_count(held) >= 3)
            clock_request_stop();
    };
    headless_ui_install(loop_fields());
    EXPECT_THROW(mercari_auto_shuppin(*browser, 1), job_end);
    on_sleep = nullptr;
    clock_clear_stop();
    ASSERT_EQ(market.listings().size(), 1u);
    const std::string copy = market.listings()[0].id;
    EXPECT_TRUE(unconfirmed_of("m1").attempt);
    EXPECT_EQ(row_of("m1")[col_current_id], "m1");

    EXPECT_EQ(history_lines().size(), 0u);

    // Started again, the spreadsheet closed and the pending file's place free.
    fs::remove(lock);
    fs::remove_all(fs_path(glb_data.relist_pending));
    headless_ui_install(loop_fields());
    EXPECT_EQ(mercari_auto_shuppin(*browser, 1), 1);
    EXPECT_EQ(market.listings().size(), 1u);
    EXPECT_EQ(shown_count("前回確認できなかった出品が後から見つかりました:" + copy), 1);
    EXPECT_EQ(row_of("m1")[col_current_id], copy);
    EXPECT_EQ(history_lines().size(), 1u);
    EXPECT_FALSE(unconfirmed_of("m1").attempt);
}

// The seller builds the book while m1's submit is unconfirmed: the copy, and any listing
// that came on sale after the submit, stays out of the book, since the lookup passes over
// the listings the book names; the lookup then records the copy, and the next builds add
// each listing once. With the kept submits unreadable, a build adds nothing.
TEST_F(SafetyE2E, BuilderLeavesPossibleCopiesOutUntilTheLookup) {
    std::vector<std::string> opened;
    open_local_install([&opened](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    market.add_item(bought_item("m1", "帽子"));
    fake_item seen = unit_by_hand("m3", "鞄"); // on sale before the submit
    market.add_item(seen);
    write_book({book_row("1", "m1", "2800", "1", "0")});
    market.set_never_confirm(true);
    EXPECT_EQ(mercari_auto_shuppin(*browser, 1), 0);
    ASSERT_EQ(market.listings().size(), 1u);
    const std::string copy = market.listings()[0].id;
    ASSERT_TRUE(unconfirmed_of("m1").attempt);
    market.add_item(unit_by_hand("m5", "手袋")); // listed by hand after the submit
    // Each row's ID and marker, sorted: the tab's order is not the point.
    const auto book_ids = [this] {
        std::vector<std::string> ids;
        for (const csv_record& row : book_records())
            if (row.size() > col_marker && !is_book_header(row))
                ids.push_back(std::string(row[col_id]) + ":" + std::string(row[col_marker]));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::string left_out = "前回確認できなかった出品があるため、出品中の商品2件を出品CSVに"
                                 "追加しませんでした\nその出品の確認が済んだ後、次の生成で追加"
                                 "されます";

    // The builder starts browsers of its own on the profile.
    browser.reset();
    headless_ui_install(loop_fields());
    crecsv_job();
    EXPECT_EQ(book_ids(), (std::vector<std::string>{"m1:初回取り込みデータ", "m3:無し"}));
    EXPECT_EQ(shown_texts().back(), left_out);
    EXPECT_EQ(market.requests(std::string(fake_item_page_prefix) + copy + "/"), 0);

    // The kept submits unreadable: nothing is added, and the job says why.
    const std::string kept = file_bytes(fs_path(glb_data.relist_unconfirmed));
    write_bytes(fs_path(glb_data.relist_unconfirmed), "m1,いつか,帽子\r\n");
    csv_records before = book_records();
    before.erase(before.begin() + 2); // m3 could be added again but for the trouble
    ASSERT_TRUE(write_csv(glb_shuppin_path, before).ok);
    headless_ui_install(loop_fields());
    try {
        crecsv_job();
        ADD_FAILURE() << "the build went on";
    } catch (const job_end& end) {
        EXPECT_TRUE(end.message.starts_with("前回確認できなかった出品の記録を読み込めないため、"
                                            "出品CSVには何も追加しませんでした\n"))
            << end.message;
    }
    EXPECT_EQ(book_ids(), std::vector<std::string>{"m1:初回取り込みデータ"});
    write_bytes(fs_path(glb_data.relist_unconfirmed), kept);

    // The lookup is not misled by the book: it finds the copy and records it.
    browser = get_chrome("");
    ASSERT_NE(browser, nullptr);
    market.set_never_confirm(false);
    headless_ui_install(loop_fields());
    EXPECT_EQ(mercari_auto_shuppin(*browser, 2), 1);
    EXPECT_EQ(shown_count("前回確認できなかった出品が後から見つかりました:" + copy), 1);
    EXPECT_EQ(row_of("m1")[col_current_id], copy);
    EXPECT_EQ(market.listings().size(), 1u);
    EXPECT_FALSE(unconfirmed_of("m1").attempt);

    // The next build adds what was left out, the copy marked as m1's relisting; a later
    // one adds nothing.
    browser.reset();
    headless_ui_install(loop_fields());
    crecsv_job();
    EXPECT_EQ(book_ids(), (std::vector<std::string>{"m1:初回取り込みデータ", "m3:無し", "m5:無し",
                                                    copy + ":m1"}));
    EXPECT_EQ(shown_count(left_out), 0);
    headless_ui_install(loop_fields());
    crecsv_job();
    EXPECT_EQ(shown_texts().back(), "追記データが無いため処理を終了しました");
    EXPECT_EQ(book_ids().size(), 4u);
    open_local_install({});
}

} // namespace
