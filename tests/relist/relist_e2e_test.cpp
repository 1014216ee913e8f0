// The builder and the round end to end: real headless Chromium under real ChromeDriver
// against the test marketplace, on the virtual clock (the pauses and waits take no
// time; pages load in real time).
#include "relist/builder.h"
#include "relist/desktop_open.h"
#include "relist/loop.h"
#include "relist/relist_record.h"
#include "relist/round.h"
#include "relist/unconfirmed.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "marketplace/login.h"
#include "marketplace/site.h"
#include "tests/browser/browser_scene.h"
#include "tests/browser/process_scan.h"
#include "tests/fake_market/fake_market.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;

// The purchases as a round of the loop runs them, on tabs of their own.
round_result purchases_round(chrome_session& driver, round_tabs tabs, round_watch& watch) {
    tab_readings readings;
    return relist_round(driver, tabs, watch, readings);
}

settings fields_of(const char* sspan) {
    settings s;
    s.sspan = sspan;
    return s;
}

class RelistE2E : public browser_scene {
  protected:
    std::vector<std::string> opened; // folders the builder opened
    wall_time start = clock_make_local(2026, 5, 1, 10, 0, 0);
    chrome browser; // logged in; the rounds run on it

    void SetUp() override {
        startup_create_files(); // the history, which the scene's folders leave to the book
        glb_cdriver_type = driver_source::manager;
        use_clock(start);
        open_local_install([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        headless_ui_install(fields_of("5"));
        browser = get_chrome(""); // the seller logs in by hand
        ASSERT_NE(browser, nullptr);
        wd_get(*browser, market.url(fake_login_path));
    }
    void TearDown() override {
        browser.reset();
        open_local_install({});
        loop_random_install({});
        browser_scene::TearDown();
    }

    int page_reads(const std::string& id) {
        return market.requests(std::string(fake_item_page_prefix) + id + "/");
    }
    static fs::path lock_of(const std::string& file) {
        return fs_path(file).parent_path() /
               (".~lock." + path_text(fs_path(file).filename()) + "#");
    }
    // The fresh listings' IDs, in order, and their prices.
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        for (const auto& l : market.listings())
            ids.push_back(l.id);
        return ids;
    }
};

TEST_F(RelistE2E, BuilderCreatesExtendsAndMarks) {
    market.add_item(item_of("m1001", "帽子, 赤", "¥1,200"));
    market.add_item(item_of("m1002", "靴～限定♡", "¥800"));
    market.add_item(item_of("m1003", "鞄", "¥12,000"));
    market.add_item(item_of("m1009", "売れた服", "¥500", fake_status::in_progress));

    // First run, the job's body: the book with its header and three rows.
    browser.reset(); // the builder starts browsers of its own on the profile
    crecsv_job();
    csv_records book = book_records();
    ASSERT_EQ(book.size(), 4u);
    EXPECT_EQ(book[0], book_header);
    // The memo and the four settings for unsold items are written empty.
    const csv_record first[] = {
        {"1", "m1001", "帽子 赤", "0", "1200", "1200", "m1001", "m1001", "0", "0", "0",
         "05/01 10:00", "初回取り込みデータ", "", "", "", "", ""},
        {"2", "m1002", "靴～限定〓", "0", "800", "800", "m1002", "m1002", "0", "0", "0",
         "05/01 10:00", "初回取り込みデータ", "", "", "", "", ""},
        {"3", "m1003", "鞄", "0", "12000", "12000", "m1003", "m1003", "0", "0", "0", "05/01 10:00",
         "初回取り込みデータ", "", "", "", "", ""}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(book[i + 1], first[i]);
    EXPECT_EQ(opened, std::vector<std::string>{glb_data.absolute});
    EXPECT_TRUE(opened[0].ends_with("/zanoki_datas/"));
    EXPECT_EQ(shown_texts().back(), "出品用CSVの生成が完了しました");

    // The round relisted row 2 as m2222 and, in an earlier life, row 3 as m123. Now m2222,
    // m12 and a new item are on sale: three rows from 4 on, the known pages not read again,
    // each marked with the row it comes from (m12 is found inside m123).
    book[2].set(col_current_id, "m2222");
    book[2].set(col_id_history, "m1002,m2222");
    book[3].set(col_id_history, "m1003,m123");
    ASSERT_TRUE(write_csv(glb_shuppin_path, book).ok);
    market.add_item(item_of("m1004", "手袋", "¥300"));
    market.add_item(item_of("m2222", "靴限定", "¥800"));
    market.add_item(item_of("m12", "鞄", "¥12,000"));
    const int reads_before = page_reads("m1001") + page_reads("m1002") + page_reads("m1003");
    headless_ui_install(fields_of("5"));
    mercari_list_create({market.item_url("m1001"), market.item_url("m1002"),
                         market.item_url("m1003"), market.item_url("m1004"),
                         market.item_url("m2222"), market.item_url("m12")});
    book = book_records();
    ASSERT_EQ(book.size(), 7u);
    const csv_record added[] = {
        {"4", "m1004", "無し"}, {"5", "m2222", "m1002"}, {"6", "m12", "m1003"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((csv_record{book[4 + i][0], book[4 + i][1], book[4 + i][12]}), added[i]);
    for (const char* known : {"既に取込済み(1/6)", "既に取込済み(2/6)", "既に取込済み(3/6)"})
        EXPECT_EQ(shown_count(known), 1) << known;
    EXPECT_EQ(page_reads("m1001") + page_reads("m1002") + page_reads("m1003"), reads_before);
    EXPECT_EQ(opened.size(), 2u);

    // Nothing new, and a page that never shows its title: skipped by name, no folder.
    headless_ui_install(fields_of("5"));
    const std::string before = file_bytes(fs_path(glb_shuppin_path));
    mercari_list_create({market.item_url("m1001"), market.item_url("m777")});
    EXPECT_EQ(shown_count("既に取込済み(1/2)"), 1);
    EXPECT_EQ(shown_count("商品ページを読み込めなかったため取込を見送りました:m777"), 1);
    EXPECT_EQ(shown_texts().back(), "追記データが無いため処理を終了しました");
    EXPECT_EQ(file_bytes(fs_path(glb_shuppin_path)), before);
    EXPECT_EQ(opened.size(), 2u);
}

// Rounds on one browser: round 1 reads both tabs, later rounds the in-progress tab only.
TEST_F(RelistE2E, RoundsRelistBoughtItemsAtTheirPrice) {
    fake_item two_photos = item_of("m1", "帽子", "¥3,000", fake_status::in_progress);
    two_photos.photos.push_back(fake_photo("second photo of m1"));
    market.add_item(two_photos);
    market.add_item(item_of("m2", "靴", "¥3,000", fake_status::in_progress));
    market.add_item(item_of("m3", "鞄", "¥3,000", fake_status::completed));
    market.add_item(item_of("m4", "手袋", "¥3,000", fake_status::in_progress));
    market.add_item(item_of("m5", "服", "¥3,000", fake_status::in_progress));
    // Shown twice, bought once: served once.
    market.add_item(item_of("m5", "服", "¥3,000", fake_status::completed));
    fake_item no_condition = item_of("m6", "傘", "¥3,000", fake_status::in_progress);
    no_condition.condition = "";
    market.add_item(no_condition);
    write_book({book_row("1", "m1", "2800", "1", "0"), book_row("2", "m2", "1500", "2", "1"),
                book_row("3", "m3", "900", "3", "0"), book_row("4", "m4", "100", "0", "0"),
                book_row("5", "m5", "700", "5", "0"), book_row("6", "m6", "500", "1", "0")});
    const csv_records old_book = book_records();
    chrome_session& driver = *browser;

    EXPECT_EQ(mercari_auto_shuppin(driver, 1), 4);
    const std::vector<fake_listing> listed = market.listings();
    ASSERT_EQ(listed.size(), 4u);
    // In-progress tab first (m1, m2, m4 no candidate, m5, m6 lacking its condition),
    // then the completed tab (m3, m5 again: served already).
    const std::vector<std::string> prices = {"2800", "1500", "700", "900"};
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].price, prices[i]) << i;
    EXPECT_EQ(listed[0].title, "帽子");
    EXPECT_EQ(shown_count("次の出品まで5秒待機します"), 4); // 5 attempts, none before the 1st
    // Each relisting in the event record, bought -> fresh at its price; m6's attempt with
    // why it stopped.
    const std::vector<tool_event> relisted = events_of(event_kind::relisted);
    ASSERT_EQ(relisted.size(), 4u);
    const char* const bought_first[] = {"m1", "m2", "m5", "m3"};
    for (std::size_t i = 0; i < relisted.size(); ++i) {
        EXPECT_EQ(relisted[i].listing, bought_first[i]);
        EXPECT_EQ(relisted[i].fresh, listed[i].id);
        EXPECT_EQ(relisted[i].price, prices[i]);
    }
    const std::vector<tool_event> failed = events_of(event_kind::attempt_failed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].listing, "m6");
    EXPECT_TRUE(failed[0].text.ends_with("ため出品を中止しました")) << failed[0].text;

    const csv_records history = history_lines();
    ASSERT_EQ(history.size(), 4u);
    for (std::size_t i = 0; i < history.size(); ++i)
        EXPECT_EQ(history[i], (csv_record{"20260501", history[i][1], listed[i].id,
                                          market.url("/jp/items/" + listed[i].id + "/")}));
    csv_records book = book_records();
    ASSERT_EQ(book.size(), 7u);
    const auto expect_row = [&](int row, const std::string& ids, const std::string& made) {
        const std::string last = ids.substr(ids.rfind(',') + 1);
        EXPECT_EQ(book[row][6], last) << row;
        EXPECT_EQ(book[row][7], ids) << row;
        EXPECT_EQ(book[row][9], made) << row;
        EXPECT_NE(book[row][10], "0") << row;
    };
    expect_row(1, "m1," + listed[0].id, "1");
    expect_row(2, "m2," + listed[1].id, "2");
    expect_row(5, "m5," + listed[2].id, "1");
    expect_row(3, "m3," + listed[3].id, "1");
    EXPECT_EQ(book[4], old_book[4]);
    EXPECT_EQ(book[6], old_book[6]);
    // Of each fresh listing its first photo stays, under the listing's ID; m6's attempt,
    // stopped before submitting, leaves none.
    const char* const bought[] = {"m1", "m2", "m5", "m3"};
    std::map<std::string, std::string> photos;
    for (std::size_t i = 0; i < listed.size(); ++i)
        photos[listed[i].id + ".jpg"] = fake_photo(std::string("photo of ") + bought[i]);
    EXPECT_EQ(img_files(), photos);

    // Round 2: the copies of rows 1 to 3 are bought. Rows 1 and 2 have no relistings left;
    // row 3 is relisted once more. An item completed now is not seen.
    for (int i : {0, 1, 3})
        market.buy(listed[i].id);
    market.add_item(item_of("m7", "帽子", "¥3,000", fake_status::completed));
    book.push_back(book_row("7", "m7", "100", "9", "0"));
    ASSERT_TRUE(write_csv(glb_shuppin_path, book).ok);
    const int completed_reads = market.requests(fake_tab_completed_path);
    headless_ui_install(fields_of("5"));
    const long commands_before = wd_commands_sent();
    EXPECT_EQ(mercari_auto_shuppin(driver, 2), 1);
    const long round_commands = wd_commands_sent() - commands_before;
    EXPECT_EQ(market.requests(fake_tab_completed_path), completed_reads);
    ASSERT_EQ(market.listings().size(), 5u);
    EXPECT_EQ(market.listings()[4].price, "900");
    book = book_records();
    expect_row(3, "m3," + listed[3].id + "," + market.listings()[4].id, "2");
    expect_row(1, "m1," + listed[0].id, "1");
    EXPECT_EQ(history_lines().size(), 5u);

    // The same tabs once more, nothing left to relist: what one relisting costs.
    const long idle_before = wd_commands_sent();
    EXPECT_EQ(mercari_auto_shuppin(driver, 3), 0);
    const long idle_commands = wd_commands_sent() - idle_before;
    // The loop's job with a daily cap that is not a whole number: the job ends naming the
    // field, and its browser with it (no browser process is left, see TearDown).
    browser.reset();
    ui_field_store(&settings::smax, "三十");
    try {
        auto_shuppin_job();
    } catch (const job_end& end) {
        EXPECT_EQ(end.message, "「1日の出品上限数」が整数ではないため処理を終了しました:三十");
    }

    std::cout << "WebDriver commands: a round with one relisting " << round_commands
              << ", the same round with none " << idle_commands << ", one relisting "
              << round_commands - idle_commands << std::endl;
}

// A spreadsheet holds the book when a fresh listing succeeds: retried each minute until
// it is closed, the history line once, and no second listing. Then the same with the
// program closed while the write is pending and started again.
TEST_F(RelistE2E, HeldBookAfterAFreshListing) {
    market.add_item(item_of("m1", "帽子", "¥3,000", fake_status::in_progress));
    market.add_item(item_of("m2", "靴", "¥3,000", fake_status::on_sale));
    write_book({book_row("1", "m1", "2800", "3", "0"), book_row("2", "m2", "2500", "3", "0")});
    chrome driver = std::move(browser);

    write_bytes(lock_of(glb_shuppin_path), "lock");
    wall_time listed_at{};
    on_sleep = [&](wall_time now) {
        if (!market.listings().empty() && listed_at == wall_time{})
            listed_at = now;
        if (listed_at != wall_time{} && now - listed_at >= minutes(10))
            fs::remove(lock_of(glb_shuppin_path));
    };
    EXPECT_EQ(mercari_auto_shuppin(*driver, 2), 1);
    const std::string held = record_held_by_lock_file("shuppin.csv");
    EXPECT_GE(shown_count(held), 9);
    EXPECT_LE(shown_count(held), 11);
    ASSERT_EQ(market.listings().size(), 1u);
    EXPECT_EQ(history_lines().size(), 1u);
    EXPECT_EQ(book_records()[1][6], market.listings()[0].id);
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_pending)));
    // The next round finds the bought listing but no longer a candidate for it.
    headless_ui_install(fields_of("5"));
    on_sleep = nullptr;
    EXPECT_EQ(mercari_auto_shuppin(*driver, 3), 0);
    EXPECT_EQ(market.listings().size(), 1u);

    // Closed while pending.
    market.buy("m2");
    write_bytes(lock_of(glb_shuppin_path), "lock");
    on_sleep = [&](wall_time) {
        if (market.listings().size() == 2 && shown_count(held) >= 3)
            clock_request_stop();
    };
    headless_ui_install(fields_of("5"));
    EXPECT_THROW(mercari_auto_shuppin(*driver, 4), job_end);
    ASSERT_EQ(market.listings().size(), 2u);
    EXPECT_TRUE(fs::exists(fs_path(glb_data.relist_pending)));
    EXPECT_EQ(book_records()[2][6], "m2");

    // Started again (the pending file is all that the closed program leaves), the
    // spreadsheet closed: the pending record is written first, and m2, still on the
    // in-progress tab, is no longer a candidate.
    on_sleep = nullptr;
    clock_clear_stop();
    fs::remove(lock_of(glb_shuppin_path));
    headless_ui_install(fields_of("5"));
    EXPECT_EQ(mercari_auto_shuppin(*driver, 1), 0);
    EXPECT_EQ(shown_texts().at(0),
              "前回書き込めなかった出品記録を書き込みます:" + market.listings()[1].id);
    EXPECT_EQ(market.listings().size(), 2u);
    const csv_records history = history_lines();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1][2], market.listings()[1].id);
    EXPECT_EQ(book_records()[2][6], market.listings()[1].id);
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_pending)));
}

// A book saved by a spreadsheet: the rows without their empty memo are relisted; a
// row the round cannot read is named on the status line and in the day log, once over
// two rounds.
TEST_F(RelistE2E, BookSavedByASpreadsheet) {
    market.add_item(item_of("m1", "帽子", "¥3,000", fake_status::in_progress));
    market.add_item(item_of("m2", "靴", "¥3,000", fake_status::in_progress));
    market.add_item(item_of("m3", "鞄", "¥3,000", fake_status::in_progress));
    write_book_as_spreadsheet({book_row("1", "m1", "2800", "1", "0"),
                               book_row("2", "m2", "1500", "2", "0"),
                               book_row("3", "m3", "900", "二", "0")});
    round_watch watch;
    EXPECT_EQ(purchases_round(*browser, round_tabs::first_round, watch).successes, 2);
    ASSERT_EQ(market.listings().size(), 2u);
    EXPECT_EQ(book_records()[1][6], market.listings()[0].id);
    EXPECT_EQ(book_records()[2][6], market.listings()[1].id);

    market.buy(market.listings()[1].id);
    EXPECT_EQ(purchases_round(*browser, round_tabs::in_progress, watch).successes, 1);
    const std::string named = "出品CSVの4行目(m3)は読み込めないため自動出品しません:"
                              "[設定]自動出品回数が整数ではありません:二";
    EXPECT_EQ(shown_count(named), 1);
    const std::string log = day_logs();
    EXPECT_NE(log.find(named), std::string::npos);
    EXPECT_EQ(log.find(named), log.rfind(named));
}

// The seller has the book open in a spreadsheet while round 1 relists m1 and rewrites it,
// types a memo and saves anyway: the row names m1 again, without the fresh listing. Round
// 2 writes the tool's four columns back into the row (the memo stays), says so once, and
// relists the fresh listing, bought meanwhile, which the row would otherwise never name.
TEST_F(RelistE2E, SpreadsheetSavedOverTheToolsRecord) {
    market.add_item(item_of("m1", "帽子", "¥3,000", fake_status::in_progress));
    const csv_record opened_row = book_row("1", "m1", "2800", "3", "0");
    write_book_as_spreadsheet({opened_row});
    round_watch watch;
    ASSERT_EQ(purchases_round(*browser, round_tabs::first_round, watch).successes, 1);
    const std::string fresh = market.listings()[0].id;

    csv_record saved = opened_row;
    saved.set(col_memo, "まとめ買い①");
    write_book_as_spreadsheet({saved});
    market.buy(fresh);
    ASSERT_EQ(purchases_round(*browser, round_tabs::in_progress, watch).successes, 1);
    ASSERT_EQ(market.listings().size(), 2u);
    const std::string second = market.listings()[1].id;
    const std::string told = "出品CSVの2行目(m1)は、表計算ソフトで再出品前の内容のまま保存されて"
                             "いました。再出品した商品(" +
                             fresh + ")と自動出品実績をツールの記録から書き戻しました";
    EXPECT_EQ(shown_count(told), 1);
    const csv_record row = book_records()[1];
    EXPECT_EQ(row[col_current_id], second);
    EXPECT_EQ(row[col_id_history], "m1," + fresh + "," + second);
    EXPECT_EQ(row[col_made], "2");
    EXPECT_EQ(row[col_memo], "まとめ買い①");

    // Nothing more to write back, nor to say, and m1 and the fresh listing, both still in
    // progress, are served once.
    EXPECT_EQ(purchases_round(*browser, round_tabs::first_round, watch).successes, 0);
    EXPECT_EQ(market.listings().size(), 2u);
    EXPECT_EQ(shown_count(told), 1);
}

// Row 1's copy m11 taken into the book as row 2 (marker m1), its count filled down by the
// seller: both rows name m11 in col_current_id. Its purchase is served by row 2; in the next
// round row 1 still names m11, which is still in progress, and is not served again.
TEST_F(RelistE2E, OnePurchaseIsServedOnce) {
    market.add_item(item_of("m1", "帽子", "¥3,000", fake_status::completed));
    market.add_item(item_of("m11", "帽子", "¥3,000", fake_status::in_progress));
    csv_record relisted = book_row("1", "m1", "2800", "3", "1");
    relisted.set(6, "m11");
    relisted.set(7, "m1,m11");
    csv_record copy = book_row("2", "m11", "2800", "3", "0");
    copy.set(12, "m1");
    write_book({relisted, copy});
    round_watch watch;
    for (int round : {1, 2}) {
        SCOPED_TRACE(round);
        EXPECT_EQ(purchases_round(*browser,
                                  round == 1 ? round_tabs::first_round : round_tabs::in_progress,
                                  watch)
                      .successes,
                  round == 1 ? 1 : 0);
        ASSERT_EQ(market.listings().size(), 1u);
    }
    const std::string fresh = market.listings()[0].id;
    EXPECT_EQ(book_records()[1], relisted);
    EXPECT_EQ(book_records()[2][7], "m11," + fresh);
    const csv_records served = read_csv(glb_data.relist_served, text_encoding::utf8).records;
    ASSERT_EQ(served.size(), 1u);
    ASSERT_EQ(served[0].size(), 3u);
    EXPECT_EQ(served[0][0], "m11");
    EXPECT_EQ(served[0][1], fresh);
    EXPECT_TRUE(served[0][2].starts_with("2026-05-01 1")) << served[0][2]; // the full date
    EXPECT_EQ(
        shown_count("購入されたm11は再出品済みのため、もう出品しません(再出品:" + fresh + ")"), 1);
}

} // namespace

namespace {

std::vector<std::string> split_ids(const std::string& text) {
    std::vector<std::string> ids;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        ids.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return ids;
        start = comma + 1;
    }
}

// Buys one of the seller's items on sale, chosen at random.
void buy_one(fake_market& market, std::mt19937& random) {
    std::vector<std::string> on_sale;
    {
        std::lock_guard lock(market.shop.mutex);
        for (const auto& item : market.shop.items)
            if (item.status == fake_status::on_sale)
                on_sale.push_back(item.id);
    }
    if (!on_sale.empty())
        market.buy(
            on_sale[std::uniform_int_distribution<std::size_t>(0, on_sale.size() - 1)(random)]);
}

} // namespace

// A day of the loop from 00:30: quiet hours 1 to 5 first, buyers at random times, a cap
// of 3 a day, the random wait between rounds, a spreadsheet that holds the book now and
// then, and the date changing at the end. At the end the marketplace's listings, the
// history and the book agree.
TEST_F(RelistE2E, FullDaySimulation) {
    std::mt19937 random(20260501);
    csv_records rows;
    for (int i = 1; i <= 10; ++i) {
        const std::string id = "m" + std::to_string(500 + i);
        market.add_item(item_of(id, "商品" + std::to_string(i), "¥2,000"));
        rows.push_back(
            book_row(std::to_string(i), id, std::to_string(1000 + i), std::to_string(i % 4), "0"));
    }
    write_book(rows);
    settings s;
    s.nspan = "900";
    s.nyuragi = "900";
    s.roop_stoph = "1,2,3,4,5";
    s.sspan = "60";
    s.smax = "3";
    const int cap = 3;
    headless_ui_install(s);
    std::mt19937 loop_random(7);
    loop_random_install([&] { return std::uniform_real_distribution<double>(0, 1)(loop_random); });

    // The first buyer comes at 06:05 for an item with relistings left, while the
    // spreadsheet holds the book from 06:10 to 06:50; the others at random times of the
    // day from 07:00 to 23:00.
    start = clock_make_local(2026, 5, 2, 0, 30, 0);
    use_clock(start);
    const auto at = [&](int hour, int minute) {
        return start + std::chrono::hours(hour) + minutes(minute) - minutes(30);
    };
    std::vector<wall_time> buys = {at(6, 5)};
    for (int i = 0; i < 16; ++i)
        buys.push_back(at(7, 0) + std::chrono::seconds(std::uniform_int_distribution<int>(
                                      0, 16 * 3600 - 1)(random)));
    std::sort(buys.begin(), buys.end());
    const std::vector<std::pair<wall_time, wall_time>> held = {
        {at(6, 10), at(6, 50)}, {at(12, 0), at(12, 30)}, {at(19, 0), at(19, 20)}};
    const wall_time end = start + std::chrono::hours(24);
    std::size_t next_buy = 0;
    bool holding = false;
    on_sleep = [&](wall_time now) {
        for (; next_buy < buys.size() && buys[next_buy] <= now; ++next_buy)
            if (next_buy == 0)
                market.buy("m503");
            else
                buy_one(market, random);
        const bool hold = std::any_of(held.begin(), held.end(), [&](const auto& h) {
            return now >= h.first && now < h.second;
        });
        if (hold != holding) {
            holding = hold;
            if (hold)
                write_bytes(lock_of(glb_shuppin_path), "lock");
            else
                fs::remove(lock_of(glb_shuppin_path));
        }
        if (now >= end)
            clock_request_stop();
    };

    const auto real_start = std::chrono::steady_clock::now();
    EXPECT_THROW(mercari_auto_shuppin_ctrl(*browser), job_end);
    const auto real_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start).count();

    // The marketplace's listings and the history: the same IDs, once each, in order.
    const std::vector<fake_listing> listed = market.listings();
    const csv_records history = history_lines();
    ASSERT_EQ(history.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(history[i][2], listed[i].id) << i;

    // The book: each row's ID history is its first ID and its fresh listings; its count
    // of relistings made matches and never exceeds what the seller wanted; each fresh
    // listing carries the row's relisting price.
    std::map<std::string, const csv_record*> row_of_listing;
    const csv_records book = book_records();
    for (std::size_t r = 1; r < book.size(); ++r) {
        const csv_record& row = book[r];
        const std::vector<std::string> ids = split_ids(std::string(row[7]));
        EXPECT_EQ(ids.front(), row[1]);
        EXPECT_EQ(row[6], ids.back());
        EXPECT_EQ(row[9], std::to_string(ids.size() - 1));
        EXPECT_LE(std::stoi(std::string(row[9])), std::stoi(std::string(row[8]))) << row[1];
        for (std::size_t i = 1; i < ids.size(); ++i)
            EXPECT_TRUE(row_of_listing.emplace(ids[i], &row).second) << ids[i];
    }
    ASSERT_EQ(row_of_listing.size(), listed.size());
    for (const fake_listing& l : listed) {
        ASSERT_TRUE(row_of_listing.contains(l.id)) << l.id;
        EXPECT_EQ(l.price, (*row_of_listing[l.id])[5]) << l.id;
    }

    // At every round start today's fresh listings were below the cap, and no round
    // started in a quiet hour.
    int rounds = 0;
    for (const shown_text& t : shown_with_time()) {
        if (!t.text.ends_with("回目のループ処理を開始します"))
            continue;
        ++rounds;
        const std::string day = "2026" + t.time.substr(0, 2) + t.time.substr(3, 2);
        const std::string minute = day + " " + t.time.substr(6, 5);
        const int today = static_cast<int>(
            std::count_if(history.begin(), history.end(),
                          [&](const csv_record& h) { return h[0] == day && h[1] <= minute; }));
        EXPECT_LT(today, cap) << t.time;
        const int hour = std::stoi(t.time.substr(6, 2));
        EXPECT_TRUE(hour < 1 || hour > 5) << t.time;
    }
    // The day met every rule it was meant to meet.
    EXPECT_GT(shown_count_prefix("今日の出品数が上限(3)に達しました"), 0);
    EXPECT_GT(shown_count_prefix("待機中(ループ処理しない時間帯です:"), 0);
    EXPECT_GT(shown_count_prefix("shuppin.csvに出品記録を書き込めません"), 0);
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_pending)));
    std::cout << "Simulated day: " << rounds << " rounds, " << listed.size()
              << " fresh listings, 86400 virtual seconds in " << real_seconds << " real seconds"
              << std::endl;
}

// A bought item whose page never shows its title (the marketplace renamed the element):
// nothing is listed or recorded, and a later round, the page readable again, relists it.
TEST_F(RelistE2E, AnUnreadableItemPageIsLeftForALaterRound) {
    market.add_item(item_of("m1", "帽子", "¥3,000", fake_status::in_progress));
    write_book({book_row("1", "m1", "2800", "1", "0")});
    const std::string book_before = file_bytes(fs_path(glb_shuppin_path));

    market.set_item_title_renamed(true);
    EXPECT_EQ(mercari_auto_shuppin(*browser, 2), 0);
    EXPECT_EQ(shown_count("商品ページを読み込めなかったため自動出品に失敗しました:m1"), 1);
    ASSERT_EQ(events_of(event_kind::attempt_failed).size(), 1u);
    EXPECT_EQ(events_of(event_kind::attempt_failed)[0].listing, "m1");
    EXPECT_TRUE(market.listings().empty());
    EXPECT_EQ(file_bytes(fs_path(glb_shuppin_path)), book_before);
    EXPECT_TRUE(history_lines().empty());
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_unconfirmed))); // no attempt was made

    market.set_item_title_renamed(false);
    headless_ui_install(fields_of("5"));
    EXPECT_EQ(mercari_auto_shuppin(*browser, 3), 1);
    ASSERT_EQ(market.listings().size(), 1u);
    EXPECT_EQ(book_records()[1][6], market.listings()[0].id);
    EXPECT_EQ(history_lines().size(), 1u);
}
