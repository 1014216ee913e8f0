#include "relist/page_check.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/notice.h"
#include "base/status.h"
#include "marketplace/site_override.h"
#include "relist/hold.h"
#include "relist/report.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<bool> glb_page_check_asked{false};

// The entries' names as the status line lists them.
std::string listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

void report_check(const site_check_result& result) {
    report_page_check made{result.at, site_check_summary(result), {}, result.pages_saved};
    for (const checked_entry& entry : result.entries)
        if (entry.mark == check_mark::ng)
            made.unmatched.push_back({entry.element.name, entry.element.css, entry.page,
                                      site_check_override_line(entry)});
    report_page_check_made(made);
}

// Waits up to the recheck interval, a minute at a time: a changed page settings file or a
// check the window asks for ends the wait at once.
void wait_for_recheck() {
    for (long long waited = 0; waited < glb_hold_recheck_seconds; waited += 60) {
        clock_sleep_seconds(std::min<long long>(60, glb_hold_recheck_seconds - waited));
        if (site_override_refresh() || page_check_take())
            return;
    }
}

} // namespace

site_check_result page_check_run(chrome_session& driver) {
    site_override_refresh();
    site_check_result result = mercari_site_check(driver);
    report_check(result);
    return result;
}

void page_check_request() {
    glb_page_check_asked = true;
}

bool page_check_take() {
    return glb_page_check_asked.exchange(false);
}

void page_check_if_asked(loop_browser& browser) {
    if (page_check_take())
        page_check_and_hold(browser);
}

bool page_check_and_hold(loop_browser& browser) {
    std::vector<std::string> blockers = site_check_round_blockers(page_check_run(*browser.session));
    if (blockers.empty())
        return false;
    do {
        const std::string text =
            "メルカリのページ構成が変わったため出品を止めて待機します:見つからない要素 " +
            listed(blockers) +
            "\nレポートの「ページ構成チェック」を見て site_override.txt を直して下さい(" +
            hold_interval_text(glb_hold_recheck_seconds) +
            "ごとと、site_override.txtが変わった時に確認します)";
        notice_raise(notice_cause::page_changed, text);
        report_loop_state({.phase = loop_phase::holding,
                           .words = text,
                           .until = clock_now() + std::chrono::seconds(glb_hold_recheck_seconds),
                           .failed = false});
        wait_for_recheck();
        blockers = site_check_round_blockers(page_check_run(*browser.session));
    } while (!blockers.empty());
    notice_clear(notice_cause::page_changed);
    echo("ページ構成チェックで問題がなくなったため自動出品を再開します");
    return true;
}
