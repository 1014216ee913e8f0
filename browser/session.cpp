// Starting the browser session with the driver source, and the element wait.
#include "browser/session.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"
#include "browser/chrome_version.h"
#include "browser/driver_manager.h"
#include "browser/run_folder.h"
#include "browser/wd_start.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The failure's own words: ChromeDriver's message, which names its error code first
// ("session not created: Chrome instance exited...") unless it leaves it out.
std::string failure_details(const start_failure& f) {
    if (f.code.empty() || f.message.starts_with(f.code))
        return f.message;
    return f.code + ": " + f.message;
}

// The message shown for a failed start with the driver manager's ChromeDriver. Chrome's
// refusals carry the driver's reason: "session not created" is as often a Chrome that
// could not run at all (as root without --no-sandbox, a display missing) as a version. A
// download that found no secure connection is no unknown failure: most often something on
// the seller's side (an antivirus that scans HTTPS, a company's network) stands between.
std::string managed_failure_message(const start_failure& f) {
    switch (f.kind) {
    case start_failure_kind::webdriver_error:
        if (f.code == "invalid argument")
            return "[エラー]設定のChromeID切り替えで\n他のIDを指定してください(s)\n" +
                   failure_details(f);
        if (f.code == "session not created")
            return "[エラー]ツールとChromeのバージョンが\n最新か確認して下さい(s)\n" +
                   failure_details(f);
        break;
    case start_failure_kind::profile_in_use:
        return f.message;
    case start_failure_kind::tls_error:
        return "[エラー]ChromeDriverのダウンロードで安全な接続(TLS)を確立できません(s)\n" +
               failure_details(f);
    case start_failure_kind::driver_start_error:
    case start_failure_kind::connection_error:
    case start_failure_kind::driver_manager_error:
        break;
    }
    return "[エラー]不明なChrome起動エラー\n" + std::string(start_failure_kind_name(f.kind)) +
           "\n" + failure_details(f) + "\n管理者に問い合わせてください(s)" + glb_drivers_path;
}

// The message shown for a failed start with the bundled ChromeDriver, the failure's own
// words after it: a profile held by another Chrome is named as such, as with the driver
// manager's.
std::string bundled_failure_message(const start_failure& f) {
    if (f.kind == start_failure_kind::profile_in_use)
        return f.message;
    return "[エラー]Chrome起動に失敗しました\nChromeを全て閉じてリトライするか\n"
           "ザノキのアップデートを確認して下さい(z)\n" +
           failure_details(f);
}

// Source "z": the ChromeDriver shipped with the program.
chrome start_bundled(const chrome_options& options, fs::path& driver) {
    trace("内包ファイルからChrome起動します");
    driver = driver_bundled_path();
    start_result started = wd_start(driver, options);
    if (!started.session) {
        trace(std::string(start_failure_kind_name(started.failure.kind)) + ": " +
              failure_details(started.failure));
        echo(bundled_failure_message(started.failure));
    }
    return std::move(started.session);
}

start_result lookup_failure(const driver_lookup& found) {
    return {nullptr,
            {found.tls_failed ? start_failure_kind::tls_error
                              : start_failure_kind::driver_manager_error,
             "", found.failure}};
}

// Source "s": the driver manager's ChromeDriver. A version read before Chrome's update
// took effect gives a driver that refuses the browser, naming the browser's version: the
// driver for that version gets one more start.
chrome start_managed(const chrome_options& options, fs::path& driver) {
    trace("外部ファイルからChrome起動します");
    const driver_lookup found = driver_manager_install(glb_drivers_path);
    start_result started = lookup_failure(found);
    if (!found.path.empty()) {
        driver = found.path;
        started = wd_start(driver, options);
    }
    const auto current = started.session || started.failure.code != "session not created"
                             ? std::nullopt
                             : refused_browser_version(started.failure.message);
    if (current) {
        trace("ChromeDriverがChrome " + *current + "に合わないため、合うものに替えて起動します");
        const driver_lookup matching = driver_manager_install(glb_drivers_path, current);
        if (matching.path.empty())
            started = lookup_failure(matching);
        else if (matching.path != driver) {
            driver = matching.path;
            started = wd_start(driver, options);
        }
    }
    if (!started.session) {
        trace(std::string(start_failure_kind_name(started.failure.kind)) + ": " +
              failure_details(started.failure));
        echo(managed_failure_message(started.failure));
    }
    return std::move(started.session);
}

} // namespace

chrome chrome_start(const chrome_options& options, std::filesystem::path& driver) {
    user_sleep();
    // Every program the start runs (Chrome's version, ChromeDriver) writes its output
    // there: without it nothing can start, and the seller is told which folder to mend
    // rather than a Chrome or driver failure that would follow.
    if (!run_folder()) {
        echo("[エラー]実行用フォルダ(" + glb_data.run +
             ")を使えないためChromeを起動できません\n"
             "他のユーザーのフォルダか、フォルダでないもの(リンクなど)があります。"
             "このフォルダを削除してからやり直して下さい");
        return nullptr;
    }
    chrome session;
    switch (glb_cdriver_type) {
    case driver_source::bundled:
        session = start_bundled(options, driver);
        break;
    case driver_source::manager:
        session = start_managed(options, driver);
        break;
    }
    return session;
}

// The second start after the profile changed: a failure ends the calling operation.
chrome chrome_start_again(const fs::path& driver, const chrome_options& options) {
    start_result started = wd_start(driver, options);
    if (!started.session)
        job_fail_browser("[エラー]Chromeの再起動に失敗しました\n" +
                         std::string(start_failure_kind_name(started.failure.kind)) + "\n" +
                         failure_details(started.failure));
    return std::move(started.session);
}

// Closes the window and ends the session, ChromeDriver and Chrome, so that the profile
// folder is free to copy. A close that fails (Chrome already gone, or gone before it
// answered) is only traced: ending the session ends the browser all the same.
void chrome_end(chrome_session& session) {
    try {
        wd_close_window(session);
    } catch (const job_end& failed) {
        trace(failed.message);
    }
    wd_quit(session);
}

chrome chrome_restart_restored(chrome_session& session, fs::path driver,
                               const chrome_options& options) {
    chrome_end(session);
    clock_sleep_seconds(5);
    profile_replace();
    clock_sleep_seconds(5);
    return chrome_start_again(driver, options);
}

void chrome_end(chrome& session) {
    if (session)
        chrome_end(*session);
    session.reset();
}

std::string current_page_path(chrome_session& driver) {
    std::string url;
    try {
        url = wd_current_url(driver);
    } catch (const job_end& failed) {
        trace(failed.message);
        return "";
    }
    // Past the scheme's "//", the path begins at the first "/".
    const size_t scheme = url.find("//");
    const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 2);
    return path == std::string::npos ? url : url.substr(path);
}

std::string element_missing_text(const page_element& element, const std::string& page_path) {
    return "見つからない要素:" + element.name + "(" + element.css +
           ") ページ:" + (page_path.empty() ? "不明" : page_path);
}

void element_missing(chrome_session& driver, const page_element& element) {
    echo(element_missing_text(element, current_page_path(driver)));
}

bool elm_wait(chrome_session& driver, const page_element& element, int limit) {
    for (int test = 1; test <= limit; ++test) {
        if (!wd_find_all(driver, element.css).empty())
            return true;
        echo("[待機中(残り" + std::to_string(limit - test) + "秒)]要素を探しています");
        clock_sleep_seconds(1);
    }
    echo("[待機終了]要素が見つかりませんでした");
    element_missing(driver, element);
    return false;
}
