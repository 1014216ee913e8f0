// The browser session end to end: real headless Chromium under real ChromeDriver against
// the test marketplace, on the virtual clock (the 3 s and 5 s waits take no time; a page
// load is waited for by the navigation itself).
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/clock.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/ui.h"
#include "browser/driver_manager.h"
#include "marketplace/login.h"
#include "marketplace/site.h"
#include "tests/browser/browser_scene.h"
#include "tests/browser/process_scan.h"
#include "tests/fake_market/fake_market.h"
#include "tests/support/headless_ui.h"
#include "tests/support/saved_values.h"
#include "tests/support/workdir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class BrowserSession : public browser_scene {
  protected:
    saved_values<driver_source> saved_driver{glb_cdriver_type};
    wall_time start = clock_make_local(2024, 5, 1, 10, 0, 0);

    void SetUp() override {
        use_clock(start);
        glb_cdriver_type = driver_source::manager;
    }

    // Virtual seconds since the last call.
    long long waited() {
        const wall_time now = clock_now();
        const auto d = std::chrono::duration_cast<seconds>(now - start).count();
        start = now;
        return d;
    }
    // Begins a phase: fresh status texts and wait count.
    void phase() {
        headless_ui_install();
        waited();
    }
    std::vector<std::string> left() { return processes_left(workdir.dir.string()); }

    std::optional<std::string> seller_shown(chrome_session& s) {
        const auto h2 = wd_find(s, std::string(glb_site.account_name));
        return h2 ? std::optional(wd_text(s, *h2)) : std::nullopt;
    }
    bool backup_exists() { return fs::is_directory(glb_cpro_backup_path); }
};

} // namespace

TEST_F(BrowserSession, LoginTestKeepsAndRestoresTheProfile) {
    const std::string mypage = market.url(glb_site.mypage_path);
    const fs::path marker = fs::path(glb_cpro_backup_path) / "marker";

    // An empty URL: no page, no login test, no backup; the bundled driver of source "z".
    phase();
    glb_cdriver_type = driver_source::bundled;
    glb_program_dir = (workdir.dir / "program").string();
    fs::create_directories(glb_program_dir);
    fs::create_symlink("/usr/bin/chromedriver", fs::path(glb_program_dir) / "chromedriver");
    {
        chrome session = get_chrome("");
        ASSERT_NE(session, nullptr) << testing::PrintToString(shown_texts());
        EXPECT_EQ(shown_texts(), std::vector<std::string>{});
        EXPECT_EQ(waited(), 3);
        EXPECT_FALSE(backup_exists());
        const nlohmann::json shown =
            wd_execute(*session, "return [window.outerHeight, location.href];", {});
        EXPECT_EQ(shown[0], 768);
        EXPECT_EQ(shown[1].get<std::string>().find("127.0.0.1"), std::string::npos) << shown;
        EXPECT_TRUE(fs::is_directory(glb_cpro_path + "/Default"));
        wd_get(*session, market.url(fake_login_path)); // the seller logs in by hand
    }
    EXPECT_EQ(left(), std::vector<std::string>{});
    glb_cdriver_type = driver_source::manager;

    // Logged in, no backup: the browser closes, the backup is made, a new one opens.
    phase();
    {
        chrome session = get_chrome(mypage);
        ASSERT_NE(session, nullptr) << testing::PrintToString(shown_texts());
        EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Chrome設定保存処理開始します",
                                                           "Chrome設定保存処理が完了しました"}));
        EXPECT_EQ(waited(), 3 + 5 + 3 + 3 + 5);
        EXPECT_TRUE(fs::exists(glb_cpro_backup_path + "/Default/Cookies"));
        EXPECT_EQ(seller_shown(*session), market.seller_name);
    }
    EXPECT_EQ(left(), std::vector<std::string>{});

    // A second start with the backup present, on the sell page: no new backup.
    phase();
    std::ofstream(marker) << "kept";
    {
        chrome session = get_chrome(market.url(glb_site.sell_path));
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(shown_texts(), std::vector<std::string>{});
        EXPECT_EQ(waited(), 3 + 5);
        EXPECT_TRUE(wd_find(*session, std::string(glb_site.submit_button)));
    }
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(left(), std::vector<std::string>{});

    // Login lost, backup present: the backup replaces the profile, one restart, logged in.
    phase();
    fs::remove_all(glb_cpro_path);
    {
        chrome session = get_chrome(mypage);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(shown_texts(),
                  (std::vector<std::string>{"Chrome設定の復元処理開始します", "Chrome設定を復元中",
                                            "Chrome設定を復元しました",
                                            "Chrome設定の復元処理が完了しました"}));
        EXPECT_EQ(waited(), 3 + 5 + 5 + 3 + 3 + 3 + 5 + 5);
        EXPECT_EQ(seller_shown(*session), market.seller_name);
        EXPECT_TRUE(fs::exists(marker)); // the backup stays
        EXPECT_TRUE(fs::exists(glb_cpro_path + "/marker"));
        EXPECT_EQ(folders_left_beside(glb_root_path), std::vector<std::string>{});
    }
    EXPECT_EQ(left(), std::vector<std::string>{});

    // Login lost, no backup: the session comes back as it is, logged out.
    phase();
    fs::remove_all(glb_cpro_backup_path);
    fs::remove_all(glb_cpro_path);
    {
        chrome session = get_chrome(mypage);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(shown_texts(), std::vector<std::string>{});
        EXPECT_EQ(waited(), 3 + 5);
        EXPECT_FALSE(backup_exists());
        EXPECT_EQ(seller_shown(*session), std::nullopt);

        // The element wait: a match at once shows nothing; none at limit 60 counts down.
        phase();
        EXPECT_TRUE(elm_wait(*session, {"main", "main"}));
        EXPECT_EQ(shown_texts(), std::vector<std::string>{});
        EXPECT_FALSE(elm_wait(*session, site_element(&site_table::account_name), 60));
        std::vector<std::string> expected;
        for (int remaining = 59; remaining >= 0; --remaining)
            expected.push_back("[待機中(残り" + std::to_string(remaining) +
                               "秒)]要素を探しています");
        expected.push_back("[待機終了]要素が見つかりませんでした");
        // The page the browser shows is the login prompt the logged-out my-page gives.
        expected.push_back("見つからない要素:account_name(section.mypage-user-icon h2) "
                           "ページ:/jp/mypage/");
        EXPECT_EQ(shown_texts(), expected);
        EXPECT_EQ(waited(), 60);

        // A failing operation ends the job with the driver's error; unwinding ends the browser.
        try {
            wd_execute(*session, "throw new Error('boom');", {});
            ADD_FAILURE() << "no job end";
        } catch (const job_end& e) {
            EXPECT_EQ(
                e.message.rfind(
                    "[エラー]ブラウザ操作に失敗しました(スクリプトの実行)\njavascript error: ", 0),
                0u)
                << e.message;
            EXPECT_EQ(e.message.find("Stacktrace"), std::string::npos) << e.message;
        }
    }
    EXPECT_EQ(left(), std::vector<std::string>{});
}

TEST_F(BrowserSession, OperationsWorkUntilClosingTheProgramEndsThem) {
    chrome session = get_chrome("");
    ASSERT_NE(session, nullptr) << testing::PrintToString(shown_texts());
    const fs::path photo1 = workdir.dir / "1.jpg", photo2 = workdir.dir / "2.jpg";
    std::ofstream(photo1) << "jpg";
    std::ofstream(photo2) << "jpg";
    wd_get(*session, "data:text/html;charset=utf-8,<base href='" + market.url("/") +
                         "'>"
                         "<ul><li class='item x-1' data-src='/a.jpg'><a href='/jp/item/m123'>"
                         "出品した商品をみる</a></li><li class='item'>B</li></ul>"
                         "<select name='size'><option>---</option><option>  S \n サイズ </option>"
                         "<option>M</option></select><textarea></textarea>"
                         "<input type='file' multiple>");

    const auto items = wd_find_by_class(*session, "item");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(wd_find_by_class(*session, "x-1").size(), 1u);
    EXPECT_EQ(wd_text(*session, items[1]), "B");
    EXPECT_EQ(wd_attribute(*session, items[0], "data-src"), "/a.jpg");
    EXPECT_EQ(wd_attribute(*session, items[1], "data-src"), std::nullopt);
    const auto links = wd_find_by_tag(*session, items[0], "a");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(wd_property(*session, links[0], "href"), market.url("/jp/item/m123"));
    EXPECT_EQ(wd_find_by_partial_link(*session, "商品をみる").size(), 1u);
    EXPECT_EQ(wd_find(*session, "#none"), std::nullopt);
    EXPECT_TRUE(wd_find_all(*session, "#none").empty());

    const auto select = wd_find(*session, "select[name='size']");
    ASSERT_TRUE(select);
    wd_select_by_text(*session, *select, "S サイズ");
    EXPECT_EQ(wd_property(*session, *select, "selectedIndex"), "1");
    wd_select_by_index(*session, *select, 2);
    EXPECT_EQ(wd_property(*session, *select, "selectedIndex"), "2");
    EXPECT_THROW(wd_select_by_text(*session, *select, "XL"), job_end);

    const auto text = wd_find(*session, "textarea");
    ASSERT_TRUE(text);
    wd_send_keys(*session, *text, "一行目\n二行目");
    EXPECT_EQ(wd_property(*session, *text, "value"), "一行目\n二行目");
    const auto files = wd_find(*session, "input[type='file']");
    ASSERT_TRUE(files);
    wd_send_keys(*session, *files, photo1.string() + "\n" + photo2.string());
    EXPECT_EQ(wd_execute(*session, "return [arguments[0].files.length, arguments[1].tagName];",
                         {*files, items[0]}),
              nlohmann::json::array({2, "LI"}));
    // The script would end by itself after 4 s; the closing must cut it short.
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        clock_request_stop();
    });
    try {
        wd_execute(*session, "return new Promise(done => setTimeout(done, 4000));", {});
        ADD_FAILURE() << "the operation outlived the closing";
    } catch (const job_end& e) {
        EXPECT_EQ(e.message, "");
    }
    closer.join();
    session.reset();
    EXPECT_EQ(left(), std::vector<std::string>{});
}

// Closing the program ends a restore at its next pause. Whenever that comes, the seller
// keeps a whole profile: the one before, until the copy of the backup is whole.
TEST_F(BrowserSession, ClosingTheProgramMidRestoreLeavesTheProfileWhole) {
    for (int closing_after = 1; closing_after <= 3; ++closing_after) {
        phase();
        fs::remove_all(glb_cpro_path);
        fs::remove_all(glb_cpro_backup_path);
        fs::create_directories(glb_cpro_path + "/Default");
        fs::create_directories(glb_cpro_backup_path + "/Default");
        std::ofstream(glb_cpro_path + "/Default/Cookies") << "logged out";
        std::ofstream(glb_cpro_backup_path + "/Default/Cookies") << "logged in";
        int pauses = 0;
        use_clock(start);
        on_sleep = [&](wall_time) {
            if (++pauses == closing_after) { // the window closes: as jobs_shutdown does
                ui_close();
                clock_request_stop();
            }
        };

        EXPECT_THROW(profile_replace(), job_end) << closing_after;
        const std::string now_in_profile = file_bytes(glb_cpro_path + "/Default/Cookies");
        EXPECT_EQ(now_in_profile, closing_after == 1 ? "logged out" : "logged in") << closing_after;
        EXPECT_EQ(file_bytes(glb_cpro_backup_path + "/Default/Cookies"), "logged in");
        EXPECT_EQ(folders_left_beside(glb_root_path), std::vector<std::string>{}) << closing_after;
        clock_clear_stop();
    }
    ui_reopen();
}
