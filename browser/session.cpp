// Starting the browser session, the login test with its profile keeping, and the
// element wait.
#include "browser/session.h"

#include "app/clock.h"
#include "app/job_end.h"
#include "app/paths.h"
#include "app/status.h"
#include "browser/driver_manager.h"
#include "browser/wd_start.h"
#include "marketplace/site.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string failure_details(const start_failure& f) {
    return f.code.empty() ? f.message : f.code + ": " + f.message;
}

// The message shown for a failed start with the driver manager's ChromeDriver.
std::string managed_failure_message(const start_failure& f) {
    if (f.kind == "WebDriverError" && f.code == "invalid argument")
        return "[エラー]設定のChromeID切り替えで\n他のIDを指定してください(s)";
    if (f.kind == "WebDriverError" && f.code == "session not created")
        return "[エラー]ツールとChromeのバージョンが\n最新か確認して下さい(s)";
    return "[エラー]不明なChrome起動エラー\n" + f.kind + "\n" + failure_details(f) +
           "\n管理者に問い合わせてください(s)" + glb_drivers_path;
}

// Source "z": the ChromeDriver shipped with the program.
chrome start_bundled(const chrome_options& options, fs::path& driver) {
    trace("内包ファイルからChrome起動します");
    driver = driver_bundled_path();
    start_result started = wd_start(driver, options);
    if (!started.session) {
        trace(started.failure.kind + ": " + failure_details(started.failure));
        echo("[エラー]Chrome起動に失敗しました\nChromeを全て閉じてリトライするか\n"
             "ザノキのアップデートを確認して下さい(z)");
    }
    return std::move(started.session);
}

// Source "s": the driver manager's ChromeDriver.
chrome start_managed(const chrome_options& options, fs::path& driver) {
    trace("外部ファイルからChrome起動します");
    const driver_lookup found = driver_manager_install(glb_drivers_path);
    start_result started{nullptr, {"DriverManagerError", "", found.failure}};
    if (!found.path.empty()) {
        driver = found.path;
        started = wd_start(driver, options);
    }
    if (!started.session) {
        trace(started.failure.kind);
        echo(managed_failure_message(started.failure));
    }
    return std::move(started.session);
}

// The second start after the profile changed: a failure ends the calling operation.
chrome start_again(const fs::path& driver, const chrome_options& options) {
    start_result started = wd_start(driver, options);
    if (!started.session)
        job_fail("[エラー]Chromeの再起動に失敗しました\n" + started.failure.kind + "\n" +
                 failure_details(started.failure));
    return std::move(started.session);
}

// The page shows the login: the sell page its submit button, any other page a member image.
bool login_holds(chrome_session& s, const std::string& url) {
    const bool sell_page =
        url.find(glb_market_domain + std::string(site_sell_path)) != std::string::npos;
    const std::string css =
        sell_page ? std::string(site_submit_button)
                  : "img[src*='" + glb_image_host + std::string(site_member_image_path) + "']";
    const std::vector<wd_element> found = wd_find_all(s, css);
    if (found.empty()) {
        trace("ログアウト状態");
        return false;
    }
    trace("ログイン状態");
    trace(std::to_string(found.size()));
    trace(wd_property(s, found.front(), "outerHTML").value_or(""));
    return true;
}

// Closes the window and ends the session, ChromeDriver and Chrome, so that the profile
// folder is free to copy.
void end_session(chrome& session) {
    wd_close_window(*session);
    session.reset();
}

} // namespace

chrome get_chrome(const std::string& url) {
    const chrome_options options = chrome_options_build();
    user_sleep();
    fs::path driver;
    chrome session =
        glb_cdriver_type == "z" ? start_bundled(options, driver) : start_managed(options, driver);
    if (!session || url.empty())
        return session;

    wd_get(*session, url);
    clock_sleep_seconds(5);
    if (url.find(glb_market_domain) == std::string::npos)
        return session;
    trace("mercari_url");
    const bool backup_exists = profile_backup_exists();
    if (login_holds(*session, url)) {
        if (backup_exists)
            return session;
        end_session(session);
        clock_sleep_seconds(3);
        profile_backup();
        clock_sleep_seconds(3);
    } else {
        if (!backup_exists)
            return session;
        end_session(session);
        clock_sleep_seconds(5);
        profile_replace("chrome_profile");
        clock_sleep_seconds(5);
    }

    session = start_again(driver, options);
    wd_get(*session, url);
    clock_sleep_seconds(5);
    return session;
}

bool elm_wait(chrome_session& driver, const std::string& cssq, int limit) {
    for (int test = 1; test <= limit; ++test) {
        if (!wd_find_all(driver, cssq).empty())
            return true;
        echo("[待機中(残り" + std::to_string(limit - test) + "秒)]要素を探しています");
        clock_sleep_seconds(1);
    }
    echo("[待機終了]要素が見つかりませんでした");
    return false;
}
