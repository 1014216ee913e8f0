// The seller's report: what it reads from the data folder, and the page itself rendered
// in real headless Chromium (the chart's bars, the photos, a hostile title), with a
// screenshot kept in the build folder.
#include "relist/report.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/paths.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "browser/session.h"
#include "browser/webdriver.h"
#include "marketplace/login.h"
#include "relist/relist_record.h"
#include "relist/relist_rules.h"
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
// bought listing m4000 + n of its own row; a failure, a copy found after an unconfirmed
// submit, an attempt still unconfirmed and a record waiting for a closed file.
struct ReportScene : browser_scene {
    wall_time now = clock_make_local(2026, 5, 30, 15, 0, 0);
    std::map<std::string, int> per_day; // "%Y%m%d" -> fresh listings that day
    std::vector<std::string> fresh;     // in the history's order
    const char* titles[6] = {"コットンTシャツ 白 Mサイズ", "ニットセーター グレー",
                             "レザーハンドバッグ 黒",      "ランニングシューズ 26cm",
                             "文庫本 5冊セット",           "デニムジャケット"};
    const char* photos[5] = {"tshirt.jpg", "sweater.jpg", "handbag.jpg", "sneaker.jpg",
                             "books.jpg"};

    ReportScene() {
        startup_create_files(); // the history, which the scene's folders leave to the book
        glb_market.url = "https://jp.mercari.com"; // the addresses the seller's report links to
        use_clock(now);
        settings s;
        s.smax = "30";
        headless_ui_install(s);
        write_history_and_book();
        write_day_log();
        unconfirmed_attempt kept;
        kept.bought_id = "m4999";
        kept.time = now - hours(2);
        kept.title = "ウールマフラー 紺";
        EXPECT_FALSE(unconfirmed_keep(kept));
    }
    void write_history_and_book() {
        csv_records rows;
        int n = 0;
        // 45 days back to today: days beyond the chart's 30 never show in it.
        for (int back = 44; back >= 0; --back) {
            const wall_time day = now - hours(24) * back;
            const int count = back == 0 ? 4 : (back * 7) % 5;
            for (int k = 0; k < count; ++k, ++n) {
                const wall_time t = day - hours(6) + minutes(37 * k);
                const std::string bought = "m" + std::to_string(4000 + n);
                const std::string id = "m" + std::to_string(5000 + n);
                ASSERT_TRUE(append_plain_line(glb_history_path, history_record(t, id)));
                if (back < 30)
                    ++per_day[clock_text("%Y%m%d", t)];
                fresh.push_back(id);
                csv_record row = book_row(std::to_string(n + 1), bought,
                                          std::to_string(1200 + 100 * (n % 9)), "5", "1");
                row[col_title] = titles[n % 6];
                row[col_current_id] = id;
                row[col_id_history] = bought + "," + id;
                rows.push_back(row);
            }
        }
        rows[rows.size() - 8][col_title] = hostile_script;
        rows[rows.size() - 9][col_title] = hostile_img;
        // The row whose attempt fails today.
        csv_record failing = book_row(std::to_string(n + 1), "m4777", "2400", "3", "0");
        failing[col_title] = "花柄ワンピース";
        rows.push_back(failing);
        write_book(rows);
        // The newest listings have their photo; older ones were made before photos were kept.
        for (std::size_t i = fresh.size() - 5; i < fresh.size(); ++i)
            if (i % 6 < 5)
                fs::copy_file(fs::path(ZANOKI_DEMO_PHOTOS) / photos[i % 6],
                              fs_path(glb_img_dir_path) / (fresh[i] + ".jpg"));
    }

    void write_day_log() {
        const std::string day = clock_text("%Y-%m-%d", now);
        const std::string entries[] = {
            day + " 13:58:00.120000,出品処理を開始します:m4777",
            day +
                " 13:58:09.000000,[エラー]商品の状態に「新品、未使用」の選択肢がないため出品を中止"
                "しました:m4777",
            day + " 13:58:12.000000,自動出品に失敗しました",
            day + " 14:10:00,今回のループ処理では\n1個の出品処理を実行しました",
            day + " 14:20:00.500000,前回確認できなかった出品が後から見つかりました:" +
                fresh[fresh.size() - 3],
        };
        std::string log;
        for (const std::string& e : entries)
            log += e + "\n";
        write_bytes(fs_path(glb_log_path + "/log_" + clock_text("%Y%m%d", now) + ".txt"), log);
    }
};

TEST_F(ReportScene, ReadsWhatTheToolKeeps) {
    const report_data d = report_gather({.phase = loop_phase::waiting,
                                         .words = "次のループ処理まで900秒待機します",
                                         .until = now + minutes(15),
                                         .failed = false,
                                         .next_write = now + minutes(15)},
                                        now);
    EXPECT_EQ(d.today, 4);
    EXPECT_EQ(d.cap, "30");
    ASSERT_EQ(d.days.size(), 30u);
    for (const report_day& day : d.days)
        EXPECT_EQ(day.counts, std::vector<int>{per_day[day.day]}) << day.day;
    EXPECT_EQ(d.days.back().day, "20260530");

    ASSERT_EQ(d.events.size(), report_events_shown);
    // Newest first: the failure of 13:58 with its own words, after today's four listings.
    const report_event& failed = d.events[0];
    EXPECT_EQ(failed.kind, report_kind::failed);
    EXPECT_EQ(failed.time, "2026-05-30 13:58");
    EXPECT_EQ(failed.bought_id, "m4777");
    EXPECT_EQ(failed.title, "花柄ワンピース");
    EXPECT_EQ(failed.price, "2400");
    EXPECT_NE(failed.message.find("選択肢がない"), std::string::npos);
    const std::size_t last = fresh.size() - 1;
    const report_event& newest = d.events[1];
    EXPECT_EQ(newest.fresh_id, fresh[last]);
    EXPECT_EQ(newest.bought_id, "m" + std::to_string(4000 + last));
    EXPECT_EQ(newest.title, titles[last % 6]);
    EXPECT_EQ(d.events[8].title, hostile_script);
    EXPECT_EQ(newest.photo, "img/" + fresh[last] + ".jpg");
    EXPECT_EQ(d.events[3].kind, report_kind::found);
    EXPECT_EQ(d.events[2].kind, report_kind::relisted);
    EXPECT_EQ(d.events[6].photo, ""); // before photos were kept

    ASSERT_EQ(d.needs.size(), 1u);
    EXPECT_NE(d.needs[0].what.find("m4999"), std::string::npos);

    // Every text from a file is escaped.
    const std::string html = report_html(d);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;document.title=&#39;hacked&#39;&lt;/script&gt;"),
              std::string::npos);
}

// A hold and a record waiting for a closed file show in red with what to do.
TEST_F(ReportScene, WhatNeedsTheSeller) {
    ASSERT_FALSE(relist_pending_save({history_record(now, "m6001"), book_records()[1]}));
    const std::string held =
        "メルカリのログインが切れています。ブラウザでメルカリにログインして下さい";
    const report_data d = report_gather({.phase = loop_phase::holding,
                                         .words = held,
                                         .until = now + hours(1),
                                         .failed = false,
                                         .next_write = now + hours(1)},
                                        now);
    ASSERT_EQ(d.needs.size(), 3u);
    EXPECT_EQ(d.needs[0].what, held);
    EXPECT_NE(d.needs[1].what.find("m6001"), std::string::npos);
    EXPECT_NE(d.needs[1].todo.find("history.csv"), std::string::npos);
}

class ReportInChromium : public ReportScene {
  protected:
    saved_values<driver_source> saved_driver{glb_cdriver_type};
};

TEST_F(ReportInChromium, BarsPhotosAndAHostileTitle) {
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
                titles: [...document.querySelectorAll('.title')].map(t => t.textContent),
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
            EXPECT_NEAR(height.get<double>(), per_day[day] * unit, 0.01) << day;
        ASSERT_EQ(page["photos"].size(), 4u);
        for (const auto& width : page["photos"])
            EXPECT_GT(width.get<int>(), 0);
        EXPECT_EQ(page["titles"][8], hostile_script);
        EXPECT_EQ(page["titles"][9], hostile_img);
        EXPECT_EQ(page["scripts"], 0);
        EXPECT_EQ(page["injected"], 0);
        EXPECT_EQ(page["title"], "ザノキ 出品レポート");
    }
    // The whole page as a seller sees it on a desktop.
    const std::string shot = ZANOKI_REPORT_SHOT;
    const std::string command = std::string("/usr/bin/chromium ") + headless_chromium_args +
                                " --hide-scrollbars --window-size=900,1240 --user-data-dir='" +
                                (workdir.dir / "shot_profile").string() + "' --screenshot='" +
                                shot + "' '" + url + "' >/dev/null 2>&1";
    fs::remove(shot);
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_GT(fs::file_size(shot), 10000u);
}

} // namespace
