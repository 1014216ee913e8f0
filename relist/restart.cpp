/*
 * Replaces the relisting loop's browser after a failure: the old one is ended first, then waits
 * and starts alternate until a session exists or the job ends. The caller goes on through the same
 * loop_browser, whose session is set again on return.
 */
#include "relist/restart.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/status.h"
#include "marketplace/login.h"
#include "relist/report.h"

namespace {

// Ends the browser the loop now uses, whoever owns it.
void end_loop_browser(loop_browser& browser) {
    // After an earlier restart, session points into restarted, so that browser is ended through
    // its owner, and just once.
    if (browser.restarted)
        chrome_end(browser.restarted);
    else if (browser.session)
        chrome_end(*browser.session);
    browser.session = nullptr;
}

} // namespace

void browser_restart(loop_browser& browser, const std::string& failure, int failures_in_row) {
    echo(failure);
    end_loop_browser(browser);
    for (int start = 1;; ++start) {
        // The wait carries on from the caller's count: with failures_in_row 2, the first start
        // uses 2 and the second 3.
        const long long wait = growing_wait_seconds(failures_in_row + start - 1);
        const std::string words = "ブラウザを終了しました。" + hold_interval_text(wait) +
                                  "後にブラウザを起動し直します(" +
                                  std::to_string(failures_in_row + start - 1) + "回続けての失敗)";
        echo(words);
        const wall_time until = clock_now() + std::chrono::seconds(wait);
        report_loop_state({.phase = loop_phase::waiting,
                           .words = words,
                           .until = until,
                           .failed = false,
                           .next_write = until + report_attempt_bound});
        clock_sleep_seconds(wait);
        browser.restarted = get_chrome("");
        browser.session = browser.restarted.get();
        if (browser.session) {
            echo("ブラウザを起動し直しました。次のループ処理から続けます");
            return;
        }
        // Tested after the start, so the fifth failure ends the job without another wait.
        if (start == browser_starts_to_give_up)
            job_fail("[エラー]ブラウザを" + std::to_string(start) +
                     "回続けて起動できなかったため自動出品を終了しました\n"
                     "Chromeを全て閉じてから自動出品をやり直して下さい");
    }
}
