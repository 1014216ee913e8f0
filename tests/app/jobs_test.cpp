// The commands behind the buttons, end to end: the headless window stand-in (or the
// real window on the offscreen platform), real headless Chromium and ChromeDriver, and
// the test marketplace.
#include "app/jobs.h"
#include "app/window.h"
#include "base/clock.h"
#include "base/config.h"
#include "base/notice.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/ui.h"
#include "book/event_log.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "marketplace/login.h"
#include "tests/browser/browser_scene.h"
#include "tests/browser/process_scan.h"
#include "tests/fake_market/fake_market.h"
#include "tests/support/headless_ui.h"
#include "tests/support/qt_app.h"
#include "tests/support/wait_until.h"
#include "tests/support/workdir.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

QT_APP_FOR_TESTS;

const settings typed = {"120", "30", "2,3", "60", "5", ""};
// LibreOffice's lock file stands beside the book: the message names it.
const std::string book_open = csv_hold_text(csv_hold::lock_file, "shuppin.csv");

struct jobs_fixture : browser_scene {
    std::mutex notified_mutex;
    std::vector<std::string> notified; // the desktop notifications delivered

    jobs_fixture() {
        startup_create_files(); // the history, which the scene's folders leave to the book
        use_clock(clock_make_local(2026, 12, 15, 10, 0, 0));
        win_title_default = "ザノキ ";
        user_mercari_name.clear();
        headless_ui_install(typed);
        notice_install([this](const std::string& text) {
            std::lock_guard lock(notified_mutex);
            notified.push_back(text);
        });
    }
    void TearDown() override {
        jobs_shutdown(); // nothing may outlive a test
        browser_scene::TearDown();
    }

    // The seller logs in by hand in the tool's browser.
    void log_in() {
        chrome browser = get_chrome("");
        ASSERT_NE(browser, nullptr);
        wd_get(*browser, market.url(fake_login_path));
    }
    std::vector<std::string> notifications() {
        std::lock_guard lock(notified_mutex);
        return notified;
    }
    void wait_idle() {
        ASSERT_TRUE(wait_until([] { return !jobs_busy(); }, std::chrono::minutes(2)));
    }
    bool shown(const std::string& text) {
        auto texts = shown_texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::string settings_file() { return file_bytes(glb_uinfo_path); }
    std::string saved_settings(const std::string& name) {
        std::string lines;
        for (const setting_field& field : setting_fields)
            lines += typed.*field.value + glb_line_break;
        return lines + name + glb_line_break;
    }
    // Every button change of the command: disabled once at the start, enabled once at the end.
    void expect_buttons_held_for_the_whole_command() {
        auto changes = headless_button_changes();
        ASSERT_FALSE(changes.empty());
        EXPECT_FALSE(changes.front());
        EXPECT_TRUE(changes.back());
        EXPECT_EQ(std::count(changes.begin(), changes.end(), true), 1);
        EXPECT_TRUE(headless_buttons_enabled());
    }
};

} // namespace

TEST_F(jobs_fixture, BackupJobReadsTheAccountSavesTheSettingsAndBacksTheProfileUp) {
    log_in();
    command_mercari_auto(job_mode::chromesave);
    command_mercari_check(); // a click while the command runs starts nothing
    wait_idle();

    EXPECT_EQ(user_mercari_name, market.seller_name);
    EXPECT_EQ(settings_file(), saved_settings(market.seller_name));
    EXPECT_TRUE(fs::exists(glb_cpro_backup_path + "/Default"));
    EXPECT_TRUE(shown("Chrome設定保存処理が完了しました"));
    // The job's backup took the place of the one the account check made, leaving nothing beside.
    EXPECT_EQ(folders_left_beside(glb_root_path), std::vector<std::string>{});
    EXPECT_FALSE(shown("メルカリにログインしているか確認して下さい"));
    EXPECT_EQ(headless_title(), "ザノキ "); // the start-up title, not the name just read
    expect_buttons_held_for_the_whole_command();
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}

TEST_F(jobs_fixture, EveryJobRefusesABookHeldOpenBySpreadsheet) {
    log_in();
    fs::create_directories(glb_cpro_backup_path);
    std::ofstream(glb_cpro_backup_path + "/marker") << "earlier backup";
    std::ofstream(glb_shuppin_path) << "book";
    std::ofstream(glb_root_path + "/.~lock.shuppin.csv#") << "lock";

    for (job_mode mode : {job_mode::chromesave, job_mode::crecsv, job_mode::auto_shuppin}) {
        headless_ui_install(typed);
        fs::remove(glb_uinfo_path);
        command_mercari_auto(mode);
        wait_idle();
        EXPECT_EQ(shown_texts().back(), book_open) << int(mode);
        EXPECT_EQ(settings_file(), saved_settings(market.seller_name)) << int(mode);
        expect_buttons_held_for_the_whole_command();
    }
    EXPECT_TRUE(fs::exists(glb_cpro_backup_path + "/marker")); // the job made no backup
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}

TEST_F(jobs_fixture, ALoggedOutSellerEndsTheAccountCheckWithoutSavingOrStartingAJob) {
    command_mercari_auto(job_mode::chromesave);
    wait_idle();
    const std::vector<std::string> texts = shown_texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "[待機終了]要素が見つかりませんでした");
    EXPECT_EQ(texts.back(),
              "見つからない要素:account_name(section.mypage-user-icon h2) ページ:/jp/mypage/");
    EXPECT_FALSE(fs::exists(glb_uinfo_path));
    EXPECT_FALSE(shown("Chrome設定保存処理開始します"));
    EXPECT_FALSE(fs::exists(glb_cpro_backup_path));
    expect_buttons_held_for_the_whole_command();
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}

TEST_F(jobs_fixture, AFailingJobEndsWithItsMessageAndTheButtonsBack) {
    log_in();
    fs::copy(glb_cpro_path, glb_cpro_backup_path, fs::copy_options::recursive);
    std::ofstream(glb_cpro_backup_path + "/marker") << "earlier backup";
    // A file that cannot be copied makes the backup fail half-way.
    ASSERT_EQ(mkfifo((glb_cpro_path + "/uncopyable").c_str(), 0600), 0);

    command_mercari_auto(job_mode::chromesave);
    wait_idle();
    EXPECT_EQ(shown_texts().back().rfind("[エラー]フォルダのコピーに失敗しました\n", 0), 0u)
        << shown_texts().back();
    // A seller away from the screen hears of the end by a desktop notification.
    EXPECT_EQ(notifications(), std::vector<std::string>{shown_texts().back()});
    // And in the event record, for the report.
    const std::vector<tool_event> events = event_log_read();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, event_kind::job_failed);
    EXPECT_EQ(events[0].text, shown_texts().back());
    EXPECT_EQ(headless_title(), "ザノキ ");
    expect_buttons_held_for_the_whole_command();
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
    // The earlier backup is still the backup, whole, and nothing of the failed copy is left.
    EXPECT_EQ(file_bytes(glb_cpro_backup_path + "/marker"), "earlier backup");
    EXPECT_TRUE(fs::exists(glb_cpro_backup_path + "/Default/Cookies"));
    EXPECT_EQ(folders_left_beside(glb_root_path), std::vector<std::string>{});
}

TEST_F(jobs_fixture, LoginCheckLeavesItsBrowserToTheSellerUntilTheNextCommand) {
    log_in();
    command_mercari_check();
    wait_idle();
    EXPECT_EQ(shown_texts().front(), "メルカリにログインしているか確認して下さい");
    EXPECT_NE(processes_left(workdir.dir.string()), std::vector<std::string>{});
    expect_buttons_held_for_the_whole_command();

    headless_ui_install(typed);
    command_mercari_auto(job_mode::chromesave); // ends the login check's browser before its own
    wait_idle();
    EXPECT_TRUE(shown("Chrome設定保存処理が完了しました"));
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}

TEST_F(jobs_fixture, ClosingTheWindowWhileAJobWaitsEndsItPromptly) {
    clock_use_real(); // the account check really waits for the logged-out my-page

    auto window = window_build(typed, {.mercari_check = command_mercari_check,
                                       .mercari_auto = command_mercari_auto,
                                       .open_report = command_report_open,
                                       .site_check = command_site_check,
                                       .notify_saved = {},
                                       .notify_test = {}});
    window->show();
    window->findChild<QPushButton*>("mroopstartButton")->click();
    EXPECT_FALSE(window->findChild<QPushButton*>("mcheckButton")->isEnabled());
    auto* status = window->findChild<QLabel*>("lbl_info");
    const bool waiting = wait_until(
        [status] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return status->text().contains(QString::fromUtf8("[待機中"));
        },
        std::chrono::minutes(1));
    ASSERT_TRUE(waiting) << status->text().toStdString();

    const auto closing = std::chrono::steady_clock::now();
    window->close();
    jobs_shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
    EXPECT_FALSE(jobs_busy());
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}

// The page check link with no job running: a browser of its own, the check, its result in
// site_check.txt and the report, the buttons held meanwhile and the browser ended.
TEST_F(jobs_fixture, ThePageCheckLinkChecksInABrowserOfItsOwn) {
    log_in();
    market.add_item(item_of("m1001", "ワンピース", "¥2,000"));
    headless_ui_install(typed);
    command_site_check();
    wait_idle();
    expect_buttons_held_for_the_whole_command();
    EXPECT_TRUE(shown("ページ構成チェックを開始します"));
    EXPECT_EQ(file_bytes(glb_data.site_check).find("NG\t"), std::string::npos);
    EXPECT_NE(file_bytes(glb_data.site_check).find("OK\titem_name\t"), std::string::npos);
    EXPECT_NE(file_bytes(glb_data.report).find("ページ構成チェック:すべての要素が見つかりました"),
              std::string::npos);
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}
