#include "app/jobs.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/notice.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/ui.h"
#include "book/event_log.h"
#include "book/listing_book.h"
#include "browser/webdriver.h"
#include "marketplace/login.h"
#include "marketplace/site.h"
#include "relist/builder.h"
#include "relist/loop.h"
#include "relist/page_check.h"
#include "relist/report.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace {

std::mutex glb_jobs_mutex;
std::thread glb_command_thread;
std::atomic<bool> glb_command_running{false};
std::atomic<bool> glb_loop_running{false};
// The login check leaves its browser open for the seller; it is ended before the next
// command starts a browser on the same profile, and when the program ends.
chrome glb_login_check_browser;

// Shows why a job or command ended, unless the window is already gone.
void show_end(const std::string& message) {
    if (message.empty() || ui_closed())
        return;
    try {
        notice_raise(notice_cause::job_ended, message);
    } catch (const job_end&) {
    }
}

// Runs a step and turns every failure into a status message: nothing a job meets
// may end the program. The message, when there is one, is left in failure.
bool run_guarded(const std::function<void()>& step, std::string* failure = nullptr) {
    std::string message;
    try {
        step();
        return true;
    } catch (const job_end& end) {
        message = end.message;
    } catch (const std::exception& e) {
        message = std::string("[エラー]処理を中断しました\n") + e.what();
    }
    show_end(message);
    if (failure)
        *failure = message;
    return false;
}

// The end of every command: buttons back on, unless the window is gone.
void release_buttons() {
    run_guarded([] { ui_set_buttons_enabled(true); });
}

// Starts body on the command thread with the buttons disabled; a click while a
// command runs is discarded.
void start_command(std::function<void()> body) {
    std::lock_guard lock(glb_jobs_mutex);
    if (glb_command_running.exchange(true))
        return;
    notice_clear(notice_cause::job_ended);
    if (glb_command_thread.joinable())
        glb_command_thread.join();
    run_guarded([] { ui_set_buttons_enabled(false); });
    glb_command_thread = std::thread([body = std::move(body)] {
        body();
        glb_command_running = false;
    });
}

void end_login_check_browser() {
    chrome previous;
    {
        std::lock_guard lock(glb_jobs_mutex);
        previous = std::move(glb_login_check_browser);
    }
}

void run_job_body(job_mode mode) {
    switch (mode) {
    case job_mode::chromesave:
        profile_backup();
        return;
    case job_mode::crecsv:
        crecsv_job();
        return;
    case job_mode::auto_shuppin:
        auto_shuppin_job();
        return;
    }
}

} // namespace

void command_mercari_check() {
    start_command([] {
        run_guarded([] {
            end_login_check_browser();
            echo("メルカリにログインしているか確認して下さい");
            chrome browser = get_chrome(market_page(glb_site.mypage_path));
            std::lock_guard lock(glb_jobs_mutex);
            glb_login_check_browser = std::move(browser);
        });
        release_buttons();
    });
}

bool account_check() {
    chrome driver = get_chrome(market_page(glb_site.mypage_path));
    if (!driver)
        return false;
    if (!elm_wait(*driver, site_element(&site_table::account_name)))
        return false;
    auto header = wd_find(*driver, glb_site.account_name);
    if (!header)
        return false;
    user_mercari_name = wd_text(*driver, *header);
    chrome_end(driver);
    return true;
}

void command_mercari_auto(job_mode mode) {
    start_command([mode] {
        bool checked = false;
        run_guarded([&] {
            end_login_check_browser();
            checked = account_check();
            if (checked)
                command_info_save();
        });
        if (checked)
            th_mercari_do(mode);
        else
            release_buttons();
    });
}

void th_mercari_do(job_mode mode) {
    std::string failure;
    const bool ended_well = run_guarded(
        [&] {
            ui_set_buttons_enabled(false);
            if (const csv_hold hold = csv_hold_check(glb_shuppin_path); hold != csv_hold::none) {
                echo(csv_hold_text(hold, glb_shuppin_path));
                return;
            }
            glb_loop_running = mode == job_mode::auto_shuppin;
            run_job_body(mode);
        },
        &failure);
    glb_loop_running = false;
    // A job closed with the window is no failure; one that failed without words (a browser
    // that did not start) has said why on the status line.
    run_guarded([&] {
        if (!ended_well && !failure.empty())
            event_note(event_kind::job_failed, failure);
        report_after_job(ended_well || failure.empty() ? std::nullopt
                                                       : std::optional<std::string>(failure));
    });
    run_guarded([] { ui_set_title(win_title_default); });
    release_buttons();
}

void command_site_check() {
    if (glb_loop_running) {
        page_check_request();
        echo("ページ構成チェックを自動出品ループのブラウザで行います(今の処理の区切りで始めます)");
        return;
    }
    if (glb_command_running) {
        echo("他の処理の実行中はページ構成チェックを行えません。処理が終わってから押して下さい");
        return;
    }
    start_command([] {
        run_guarded([] {
            end_login_check_browser();
            chrome driver = get_chrome("");
            if (driver)
                page_check_run(*driver);
        });
        release_buttons();
    });
}

void command_report_open() {
    run_guarded([] {
        if (!report_open())
            echo("レポートを開けませんでした");
    });
}

bool jobs_busy() {
    return glb_command_running;
}

void jobs_shutdown() {
    ui_close();
    clock_request_stop();
    std::thread running;
    {
        std::lock_guard lock(glb_jobs_mutex);
        running = std::move(glb_command_thread);
    }
    if (running.joinable())
        running.join();
    end_login_check_browser();
}
