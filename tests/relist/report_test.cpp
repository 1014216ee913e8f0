// The seller's report: what it reads from the data folder, and the page itself rendered
// in real headless Chromium (the chart's bars, the photos, a hostile title), with a
// screenshot kept in the build folder.
#include "relist/report.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/settings.h"
#include "book/event_log.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/unsold_record.h"
#include "browser/session.h"
#include "browser/webdriver.h"
#include "marketplace/login.h"
#include "relist/attempt.h"
#include "relist/loop.h"
#include "relist/relist_record.h"
#include "relist/relist_rules.h"
#include "relist/safety_trouble.h"
#include "relist/unconfirmed.h"
#include "tests/browser/browser_scene.h"
#include "tests/browser/test_env.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"
#include "tests/support/saved_values.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;

const std::string hostile_script = "<script>document.title='hacked'</script>帽子";
const std::string hostile_img = "\"><img src=x onerror=document.title='hacked'>靴";

// A data folder after weeks of relisting: fresh listings m5000 on, each relisting the
// bought listing m4000 + n of its own row, in the history and the event record; today a
// failed attempt, a copy found after an unconfirmed submit, a fresh copy of an unsold
// listing whose old one fails to delete, a price cut and a failed fresh copy; an attempt
// still unconfirmed; a row and a setting the loop cannot use.
struct ReportScene : browser_scene {
    wall_time now = clock_make_local(2026, 5, 30, 15, 0, 0);
    std::map<std::string, int> per_day; // "%Y%m%d" -> relistings that day
    std::vector<std::string> fresh;     // in the history's order
    const char* titles[6] = {"コットンTシャツ 白 Mサイズ", "ニットセーター グレー",
                             "レザーハンドバッグ 黒",      "ランニングシューズ 26cm",
                             "文庫本 5冊セット",           "デニムジャケット"};
    const char* photos[5] = {"tshirt.jpg", "sweater.jpg", "handbag.jpg", "sneaker.jpg",
                             "books.jpg"};
    csv_records rows;
    std::vector<tool_event> events; // written in the order of their times, as the tool does

    // An event as the tool writes it, at time t.
    void write_event(event_kind kind, wall_time t, const std::string& listing,
                     const std::string& fresh, const std::string& price,
                     const std::string& old_price = "", const std::string& text = "") {
        tool_event& e = events.emplace_back();
        e.kind = kind;
        e.listing = listing;
        e.fresh = fresh;
        e.price = price;
        e.old_price = old_price;
        e.text = text;
        e.time = t;
    }

    ReportScene() {
        startup_create_files(); // the history, which the scene's folders leave to the book
        glb_market.url = "https://jp.mercari.com"; // the addresses the seller's report links to
        use_clock(now);
        settings s;
        s.smax = "99"; // the window's field: the report gives the saved cap
        headless_ui_install(s);
        EXPECT_TRUE(info_reset({"900", "900", "1,2,3,4,5", "300", "30", "seller"}));
        write_relistings();
        write_todays_events();
        std::ranges::stable_sort(events, {}, &tool_event::time);
        for (const tool_event& e : events)
            event_write(e);
        write_book(rows);
        unconfirmed_attempt kept;
        kept.bought_id = "m4999";
        kept.time = now - hours(2);
        kept.title = "ウールマフラー 紺";
        EXPECT_FALSE(unconfirmed_keep(kept));
    }
    void write_relistings() {
        int n = 0;
        // 45 days back to today: days beyond the chart's 30 never show in it.
        for (int back = 44; back >= 0; --back) {
            const wall_time day = now - hours(24) * back;
            const int count = back == 0 ? 4 : (back * 7) % 5;
            for (int k = 0; k < count; ++k, ++n) {
                const wall_time t = day - hours(6) + minutes(37 * k);
                const std::string bought = "m" + std::to_string(4000 + n);
                const std::string id = "m" + std::to_string(5000 + n);
                const std::string price = std::to_string(1200 + 100 * (n % 9));
                ASSERT_TRUE(append_plain_line(glb_history_path, history_record(t, id)));
                // The third newest is the copy of an unconfirmed submit, found later.
                const bool found = back == 0 && k == 1;
                write_event(found ? event_kind::copy_found : event_kind::relisted, t, bought, id,
                            price);
                if (back < 30)
                    ++per_day[clock_text("%Y%m%d", t)];
                fresh.push_back(id);
                csv_record row = book_row(std::to_string(n + 1), bought, price, "5", "1");
                row.set(col_title, titles[n % 6]);
                row.set(col_current_id, id);
                row.set(col_id_history, bought + "," + id);
                rows.push_back(row);
            }
        }
        rows[rows.size() - 8].set(col_title, hostile_script);
        rows[rows.size() - 9].set(col_title, hostile_img);
        // The newest listings have their photo; older ones were made before photos were kept.
        for (std::size_t i = fresh.size() - 5; i < fresh.size(); ++i)
            if (i % 6 < 5)
                fs::copy_file(fs::path(ZANOKI_DEMO_PHOTOS) / photos[i % 6],
                              fs_path(glb_img_dir_path) / (fresh[i] + ".jpg"));
    }
    csv_record care_row(const std::string& number, const std::string& id, const std::string& live,
                        const std::string& title, const std::string& step, const std::string& floor,
                        const std::string& interval, const std::string& refresh) {
        csv_record row = book_row(number, id, "2400", "0", "0");
        row.resize(book_columns);
        row.set(col_title, title);
        row.set(col_price, "2000");
        row.set(col_current_id, live);
        row.set(col_id_history, id == live ? id : id + "," + live);
        row.set(col_cut_step, step);
        row.set(col_cut_floor, floor);
        row.set(col_cut_interval, interval);
        row.set(col_refresh_days, refresh);
        return row;
    }
    void write_todays_events() {
        const auto at = [&](int h, int m) { return clock_make_local(2026, 5, 30, h, m, 0); };
        // A fresh copy of an unsold listing, in the history as the cap counts it; its old
        // listing's delete fails and waits in the unsold record.
        ASSERT_TRUE(append_plain_line(glb_history_path, history_record(at(12, 0), "m7002")));
        write_event(event_kind::refreshed, at(12, 0), "m7001", "m7002", "2200");
        write_event(event_kind::delete_failed, at(12, 5), "m7001", "m7002", "", "",
                    "削除できませんでした。次のループで再試行します 削除の確認画面が出ない");
        write_event(event_kind::price_cut, at(11, 0), "m7101", "", "1900", "2000");
        write_event(event_kind::refresh_failed, at(10, 30), "m7201", "", "2400", "",
                    "出品処理に失敗した可能性があります");
        write_event(event_kind::attempt_failed, at(13, 58), "m4777", "", "2400", "",
                    "商品の状態に「新品、未使用」の選択肢がないため出品を中止しました");
        rows.push_back(care_row("900", "m7001", "m7002", "ニット帽", "", "", "", "30"));
        rows.push_back(care_row("901", "m7101", "m7101", "マグカップ", "100", "1500", "3", ""));
        rows.push_back(care_row("902", "m7201", "m7201", "麦わら帽子", "", "", "", "30"));
        rows.push_back(care_row("903", "m7301", "m7301", "折りたたみ傘", "100", "200", "", ""));
        csv_record failing = book_row("904", "m4777", "2400", "3", "0");
        failing.set(col_title, "花柄ワンピース");
        rows.push_back(failing);
        rows.push_back(book_row("905", "m7401", "1000", "2", "x"));
        unsold_record record;
        record.listings = {{"m7001", "m7002", at(12, 0), at(12, 0)},
                           {"m7101", "m7101", now - hours(24 * 10), at(11, 0)},
                           {"m7201", "m7201", now - hours(24 * 40), now - hours(24 * 40)}};
        record.deletes = {{"m7001", "m7001", "m7002"}};
        ASSERT_FALSE(unsold_record_write(record));
    }
    report_state waiting() const {
        return {.phase = loop_phase::waiting,
                .words = "次のループ処理まで900秒待機します",
                .until = now + minutes(15),
                .failed = false,
                .next_write = now + minutes(15)};
    }
    const report_row* row_named(const report_data& d, const std::string& id) const {
        for (const report_row& r : d.rows)
            if (r.row_id == id)
                return &r;
        return nullptr;
    }
};

TEST_F(ReportScene, ReadsWhatTheToolKeeps) {
    const report_data d = report_gather(waiting(), now);
    EXPECT_EQ(d.today, 5); // four relistings and the fresh copy, as the cap counts them
    EXPECT_EQ(d.cap, "30");
    ASSERT_EQ(d.days.size(), 30u);
    for (const report_day& day : d.days) {
        const int copies = day.day == "20260530" ? 1 : 0;
        const int cuts = day.day == "20260530" ? 1 : 0;
        EXPECT_EQ(day.counts, (std::vector<int>{per_day[day.day], copies, cuts})) << day.day;
    }
    EXPECT_EQ(d.days.back().day, "20260530");

    ASSERT_EQ(d.events.size(), report_events_shown);
    // Newest first, each kind as itself, with the book's title and its own price.
    const std::size_t last = fresh.size() - 1;
    const std::vector<std::pair<event_kind, std::string>> expected = {
        {event_kind::attempt_failed, "m4777"},   {event_kind::delete_failed, "m7002"},
        {event_kind::refreshed, "m7002"},        {event_kind::price_cut, "m7101"},
        {event_kind::relisted, fresh[last]},     {event_kind::refresh_failed, "m7201"},
        {event_kind::relisted, fresh[last - 1]}, {event_kind::copy_found, fresh[last - 2]},
        {event_kind::relisted, fresh[last - 3]},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(d.events[i].kind, expected[i].first) << i;
        const report_event& e = d.events[i];
        EXPECT_EQ(e.fresh.empty() ? e.listing : e.fresh, expected[i].second) << i;
    }
    const report_event& failed = d.events[0];
    EXPECT_EQ(failed.title, "花柄ワンピース");
    EXPECT_EQ(failed.price, "2400");
    EXPECT_NE(failed.message.find("選択肢がない"), std::string::npos);
    const report_event& newest = d.events[4];
    EXPECT_EQ(newest.listing, "m" + std::to_string(4000 + last));
    EXPECT_EQ(newest.title, titles[last % 6]);
    EXPECT_EQ(newest.photo, "img/" + fresh[last] + ".jpg");
    EXPECT_EQ(d.events[2].listing, "m7001");
    EXPECT_EQ(d.events[2].price, "2200"); // listed at the price the cuts reached
    EXPECT_EQ(d.events[2].title, "ニット帽");
    EXPECT_EQ(d.events[3].old_price, "2000");
    EXPECT_EQ(d.events[3].price, "1900");
    EXPECT_EQ(d.events[12].title, hostile_script);

    // In red: the unconfirmed attempt, and the old listing beside its copy with both IDs.
    ASSERT_EQ(d.needs.size(), 2u);
    EXPECT_NE(d.needs[0].what.find("m4999"), std::string::npos);
    EXPECT_NE(d.needs[1].what.find("m7001(新しい出品:m7002)"), std::string::npos);
    EXPECT_NE(d.needs[1].what.find("削除の確認画面が出ない"), std::string::npos);

    // The rows the loop cannot use, until the seller mends them.
    ASSERT_EQ(d.warnings.size(), 2u);
    EXPECT_NE(d.warnings[0].find("(m7401)は読み込めないため"), std::string::npos);
    EXPECT_NE(d.warnings[1].find("(m7301)の設定は使いません"), std::string::npos);

    // Each row set up, and what comes next for it.
    EXPECT_EQ(d.rows_not_set_up, 1u); // m7301: its one setting cannot be used
    EXPECT_EQ(d.rows.size(), rows.size() - 1);
    const report_row* cut = row_named(d, "m7101");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->care, (std::vector<std::string>{"次の値下げ:06/02 ¥1,900 → ¥1,800"}));
    const report_row* waits = row_named(d, "m7001");
    ASSERT_NE(waits, nullptr);
    EXPECT_TRUE(waits->delete_waits);
    EXPECT_EQ(waits->live, "m7002");
    EXPECT_EQ(waits->care,
              (std::vector<std::string>{"古い出品m7001の削除待ち(新しい出品:m7002)",
                                        "出品し直し:06/29(いいね・コメントがなければ)"}));
    // Listed 40 days ago: its fresh copy, due 30 days after, waits for the next round.
    const report_row* due = row_named(d, "m7201");
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->care,
              (std::vector<std::string>{"出品し直し:次のループ(いいね・コメントがなければ)"}));
    const report_row* relists = row_named(d, "m4777");
    ASSERT_NE(relists, nullptr);
    EXPECT_TRUE(relists->relists);
    EXPECT_EQ(relists->made + "/" + relists->wanted, "0/3");
    EXPECT_EQ(relists->relist_price, "2400");

    // Every text from a file is escaped.
    const std::string html = report_html(d);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;document.title=&#39;hacked&#39;&lt;/script&gt;"),
              std::string::npos);
    EXPECT_NE(html.find("次の更新予定 <b>15:20</b> — これを過ぎていればザノキは止まっています"),
              std::string::npos);
    // Each listing links to its public page, in the events and in the rows.
    const std::string link = "<a href=\"https://jp.mercari.com/jp/items/m7002/\">m7002</a>";
    const std::size_t rows_at = html.find("id=\"rows\"");
    EXPECT_LT(html.find(link), rows_at);
    EXPECT_NE(html.find(link, rows_at), std::string::npos);
}

// Today's count is the one the daily cap stops at: its price cuts count beside its fresh
// listings, and so do a later day's, left by a clock that went back.
TEST_F(ReportScene, TodayCountsCutsAsTheCapDoes) {
    unsold_read unsold = unsold_record_read();
    ASSERT_EQ(unsold.state, record_state::read);
    unsold.record.cuts_by_day = {{"20260529", 4}, {"20260530", 2}, {"20260531", 1}};
    ASSERT_FALSE(unsold_record_write(unsold.record));
    EXPECT_EQ(report_gather(waiting(), now).today, 5 + 2 + 1);
}

// A row's next cut starts from its listing's newest price in the event record, a price
// that does not read passed over.
TEST_F(ReportScene, TheNextCutStartsFromTheNewestPrice) {
    for (const auto& [price, old_price] : {std::pair{"1800", "1900"}, {"", "1800"}}) {
        tool_event cut;
        cut.kind = event_kind::price_cut;
        cut.listing = "m7101";
        cut.price = price;
        cut.old_price = old_price;
        cut.time = now - minutes(10);
        event_write(cut);
    }
    const report_data d = report_gather(waiting(), now);
    const report_row* cut = row_named(d, "m7101");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->care, (std::vector<std::string>{"次の値下げ:06/02 ¥1,800 → ¥1,700"}));
}

// A hold and a record waiting for a closed file show in red with what to do.
TEST_F(ReportScene, WhatNeedsTheSeller) {
    csv_record row = book_records()[1];
    row.set(col_current_id, "m6001");
    row.append(col_id_history, ",m6001");
    ASSERT_FALSE(relist_pending_save({history_record(now, "m6001"), row}));
    const std::string held =
        "メルカリのログインが切れています。ブラウザでメルカリにログインして下さい";
    const report_data d = report_gather({.phase = loop_phase::holding,
                                         .words = held,
                                         .until = now + hours(1),
                                         .failed = false,
                                         .next_write = now + hours(1)},
                                        now);
    ASSERT_EQ(d.needs.size(), 4u);
    EXPECT_EQ(d.needs[0].what, held);
    EXPECT_NE(d.needs[0].todo.find("05/30 16:00"), std::string::npos);
    EXPECT_NE(d.needs[1].what.find("m6001"), std::string::npos);
    EXPECT_NE(d.needs[1].todo.find("history.csv"), std::string::npos);
}

// The last page check: what matched nothing, in red, with the override line to try and
// the page saved; its texts escaped like any other.
TEST_F(ReportScene, ThePageCheckNamesWhatMatchedNothing) {
    report_data d = report_gather({}, now);
    d.page_check = report_page_check{
        now,
        "ページ構成チェック:1件の要素が見つかりません(sell_price)",
        {{"sell_price", "input[name='price']", "/jp/sell/", "sell_price = input[name='price']"}},
        {"/data/zanoki_datas/site_check/sell.html"}};
    const std::string html = report_html(d);
    const size_t section = html.find("<section id=\"page-check\" class=\"needs\">");
    ASSERT_NE(section, std::string::npos);
    EXPECT_NE(html.find("sell_price(input[name=&#39;price&#39;]) ページ:/jp/sell/", section),
              std::string::npos);
    EXPECT_NE(html.find("<code>sell_price = input[name=&#39;price&#39;]</code>", section),
              std::string::npos);
    EXPECT_NE(html.find("/data/zanoki_datas/site_check/sell.html", section), std::string::npos);

    d.page_check->unmatched.clear();
    d.page_check->summary = "ページ構成チェック:すべての要素が見つかりました(50件)";
    EXPECT_NE(report_html(d).find("<section id=\"page-check\"><h2>ページ構成チェック</h2>"),
              std::string::npos);
}

// A loop that no longer runs (the window closed, the job ended) is something to know, and
// the page says it will not change by itself.
TEST_F(ReportScene, AStoppedLoopNeedsTheSeller) {
    const report_data d = report_gather(
        {.phase = loop_phase::stopped, .words = "", .until = {}, .failed = false, .next_write = {}},
        now);
    ASSERT_FALSE(d.needs.empty());
    EXPECT_EQ(d.needs[0].what, "自動出品ループは動いていません。購入された商品は再出品されません");
    const std::string html = report_html(d);
    EXPECT_EQ(html.find("対応が必要なことはありません"), std::string::npos);
    EXPECT_NE(html.find("このページは更新されません"), std::string::npos);
}

// While a safety record cannot be read the loop holds, checking each minute: the report
// names the next check a minute away and the problem once, in the hold's own words. An
// unreadable unsold record is in red too.
TEST_F(ReportScene, AnUnreadableRecordIsNamedOnceWithItsNextCheck) {
    write_bytes(fs_path(glb_data.relist_pending), "\xff\xfe broken\r\n");
    write_bytes(fs_path(glb_data.relist_unsold), "listing,m1\r\n");
    settings quick;
    quick.roop_stoph = "";
    headless_ui_install(quick);
    // The loop's job holds at its first round; the page as it stands three minutes on,
    // just as a wait for the next check ends.
    std::string held_page;
    wall_time held_at{};
    on_sleep = [&](wall_time t) {
        if (held_page.empty() && t - now >= minutes(3)) {
            held_page = file_bytes(fs_path(glb_data.report));
            held_at = t;
            clock_request_stop();
        }
    };
    chrome_session no_browser;
    EXPECT_THROW(mercari_auto_shuppin_ctrl(no_browser), job_end);
    clock_clear_stop();
    ASSERT_FALSE(held_page.empty());
    EXPECT_NE(held_page.find("一時停止中"), std::string::npos);
    EXPECT_NE(held_page.find(clock_text("%H:%M", held_at) + " <small>に再確認</small>"),
              std::string::npos);
    const std::size_t needs_at = held_page.find("id=\"needs\"");
    ASSERT_NE(needs_at, std::string::npos);
    const std::string needs =
        held_page.substr(needs_at, held_page.find("</section>", needs_at) - needs_at);
    const std::string trouble = *safety_records_trouble();
    const std::string first_line = trouble.substr(0, trouble.find('\n'));
    std::size_t named = 0;
    for (std::size_t at = needs.find(first_line); at != std::string::npos;
         at = needs.find(first_line, at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << needs;
    EXPECT_NE(needs.find("relist_unsold.csvの1件目の記録が正しくありません"), std::string::npos);
}

// The chart's 30 days are calendar dates: in a zone whose clocks moved on within them,
// no date is left out and none counted twice, and a cut counts on its own date at either
// end of it, the short one too.
TEST_F(ReportScene, ChartDatesAreCalendarDates) {
    std::vector<std::string> days;
    std::map<std::string, int> cuts;
    {
        scoped_env zone{"TZ", "America/New_York"};
        tzset();
        for (const wall_time t :
             {clock_make_local(2026, 3, 7, 23, 59, 59), clock_make_local(2026, 3, 8, 0, 0, 0),
              clock_make_local(2026, 3, 8, 23, 59, 59), clock_make_local(2026, 3, 9, 0, 0, 0),
              clock_make_local(2026, 3, 20, 0, 0, 0)}) {
            tool_event cut;
            cut.kind = event_kind::price_cut;
            cut.listing = "m7101";
            cut.old_price = "2000";
            cut.price = "1900";
            cut.time = t;
            event_write(cut);
        }
        // 00:30 after the night of 03/08, whose day had 23 hours: 12 × 24 hours back is
        // 03/07 23:30.
        const report_data d = report_gather(waiting(), clock_make_local(2026, 3, 20, 0, 30, 0));
        for (const report_day& day : d.days) {
            days.push_back(day.day);
            if (day.counts[2] > 0)
                cuts[day.day] = day.counts[2];
        }
    }
    tzset();
    EXPECT_EQ(cuts, (std::map<std::string, int>{
                        {"20260307", 1}, {"20260308", 2}, {"20260309", 1}, {"20260320", 1}}));
    std::vector<std::string> expected;
    for (int day = 19; day <= 28; ++day)
        expected.push_back("202602" + std::to_string(day));
    for (int day = 1; day <= 20; ++day)
        expected.push_back("202603" + std::string(day < 10 ? "0" : "") + std::to_string(day));
    EXPECT_EQ(days, expected);
}

// Listings made before the event record existed show from the history, as relistings.
TEST_F(ReportScene, ListingsBeforeTheEventRecordShowFromTheHistory) {
    fs::remove(fs_path(glb_data.events));
    const report_data d = report_gather(waiting(), now);
    ASSERT_EQ(d.events.size(), report_events_shown);
    EXPECT_EQ(d.events[0].kind, event_kind::relisted);
    EXPECT_EQ(d.events[0].fresh, "m7002");
    const std::size_t last = fresh.size() - 1;
    EXPECT_EQ(d.events[1].fresh, fresh[last]);
    EXPECT_EQ(d.events[1].listing, "m" + std::to_string(4000 + last));
    EXPECT_EQ(d.events[1].price, std::to_string(1200 + 100 * (last % 9)));
}

// A title's characters that markup gives a meaning are escaped wherever they stand: at
// the start, in the middle or at the end of the eight bytes the page looks at together,
// among Japanese or ASCII text, and a CR is dropped.
TEST(ReportPage, MarkupCharactersAreEscapedWhereverTheyStand) {
    report_data d;
    std::vector<std::string> expected;
    for (const std::string letter : {"a", "セ"})
        for (int before = 0; before < 10; ++before) {
            std::string lead;
            for (int i = 0; i < before; ++i)
                lead += letter;
            report_row& r = d.rows.emplace_back();
            r.row_id = "m" + std::to_string(d.rows.size());
            r.title = lead + "<&>\"'\r" + lead;
            expected.push_back(lead + "&lt;&amp;&gt;&quot;&#39;" + lead + "</div>");
        }
    const std::string html = report_html(d);
    for (const std::string& title : expected)
        EXPECT_NE(html.find("<div class=\"title\">" + title), std::string::npos) << title;
    EXPECT_EQ(html.find('\r'), std::string::npos);
}

class ReportInChromium : public ReportScene {
  protected:
    saved_values<driver_source> saved_driver{glb_cdriver_type};
};

// Each kind of event as itself, the bars, the photos and a hostile title, as the browser
// shows them.
TEST_F(ReportInChromium, EventsBarsPhotosAndAHostileTitle) {
    report_loop_state({.phase = loop_phase::waiting,
                       .words = "次のループ処理まで900秒待機します",
                       .until = now + minutes(15),
                       .failed = false,
                       .next_write = now + minutes(15)});
    const std::string url =
        "file://" + path_text(fs::absolute(fs_path(glb_data.report)).lexically_normal());
    glb_cdriver_type = driver_source::manager;
    {
        chrome browser = get_chrome("");
        ASSERT_NE(browser, nullptr);
        wd_get(*browser, url);
        const nlohmann::json page = wd_execute(*browser, R"(
            const chart = document.getElementById('chart');
            const bars = {};
            for (const g of chart.querySelectorAll('g.day'))
                bars[g.dataset.day] = [...g.querySelectorAll('rect')]
                    .reduce((sum, r) => sum + r.height.baseVal.value, 0);
            return {
                unit: parseFloat(chart.dataset.unit),
                bars: bars,
                photos: [...document.querySelectorAll('td.photo img')].map(i => i.naturalWidth),
                titles: [...document.querySelectorAll('#events .title')].map(t => t.textContent),
                events: [...document.querySelectorAll('#events tr.event')].map(r => ({
                    kind: r.dataset.kind, bad: r.classList.contains('bad'),
                    text: r.innerText})),
                needs: document.querySelector('section.needs')?.innerText ?? '',
                due: document.getElementById('due').innerText,
                rows: document.querySelectorAll('#rows tr.row').length,
                scripts: document.scripts.length,
                injected: document.querySelectorAll('img[onerror]').length,
                title: document.title,
                height: document.documentElement.scrollHeight,
            };)",
                                               {});
        const double unit = page["unit"];
        EXPECT_GT(unit, 0.0);
        ASSERT_EQ(page["bars"].size(), 30u);
        for (const auto& [day, height] : page["bars"].items())
            EXPECT_NEAR(height.get<double>(), (per_day[day] + (day == "20260530" ? 2 : 0)) * unit,
                        0.01)
                << day;
        ASSERT_EQ(page["photos"].size(), 4u);
        for (const auto& width : page["photos"])
            EXPECT_GT(width.get<int>(), 0);
        EXPECT_EQ(page["titles"][12], hostile_script);
        EXPECT_EQ(page["titles"][13], hostile_img);
        // A failed relisting, a relisting, a copy found, a failing delete with both IDs, a
        // fresh copy at its listed price, a cut with both prices, a failed fresh copy.
        const struct {
            const char* kind;
            bool bad;
            std::vector<std::string> shows;
        } shown_rows[] = {
            {"attempt_failed", true, {"m4777", "花柄ワンピース", "選択肢がない", "再出品失敗"}},
            {"delete_failed", true, {"m7001", "m7002", "削除できず", "確認画面が出ない"}},
            {"refreshed", false, {"m7001 → m7002", "¥2,200", "出品し直し", "ニット帽"}},
            {"price_cut", false, {"m7101", "¥2,000 → ¥1,900", "値下げ", "マグカップ"}},
            {"relisted", false, {fresh.back(), "再出品"}},
            {"refresh_failed", true, {"m7201", "出品し直し失敗", "可能性があります"}},
            {"relisted", false, {}},
            {"copy_found", false, {"確認できなかった出品を発見"}},
        };
        for (std::size_t i = 0; i < std::size(shown_rows); ++i) {
            const nlohmann::json& shown = page["events"][i];
            EXPECT_EQ(shown["kind"], shown_rows[i].kind) << i;
            EXPECT_EQ(shown["bad"], shown_rows[i].bad) << i;
            for (const std::string& text : shown_rows[i].shows)
                EXPECT_NE(shown["text"].get<std::string>().find(text), std::string::npos)
                    << i << " " << text << " in " << shown["text"];
        }
        const std::string needs = page["needs"];
        EXPECT_NE(needs.find("m7001(新しい出品:m7002)"), std::string::npos) << needs;
        EXPECT_EQ(page["due"], "次の更新予定 15:20 — これを過ぎていればザノキは止まっています");
        EXPECT_EQ(page["rows"], rows.size() - 1);
        EXPECT_EQ(page["scripts"], 0);
        EXPECT_EQ(page["injected"], 0);
        EXPECT_EQ(page["title"], "ザノキ 出品レポート");
    }
    // The whole page as a seller sees it on a desktop.
    const std::string shot = ZANOKI_REPORT_SHOT;
    const std::string command = std::string("/usr/bin/chromium ") + headless_chromium_args +
                                " --hide-scrollbars --window-size=900,1900 --user-data-dir='" +
                                (workdir.dir / "shot_profile").string() + "' --screenshot='" +
                                shot + "' '" + url + "' >/dev/null 2>&1";
    fs::remove(shot);
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_GT(fs::file_size(shot), 10000u);
}

} // namespace
