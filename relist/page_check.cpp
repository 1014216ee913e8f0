/*
 * Makes page checks on the loop's browser and turns their unmatched entries into report lines; a
 * request is a single flag that page_check_if_asked takes and answers with a check that can hold
 * the loop.
 */
#include "relist/page_check.h"

#include "marketplace/site_override.h"
#include "relist/hold.h"
#include "relist/report.h"

#include <atomic>

namespace {

std::atomic<bool> glb_page_check_asked{false};

void report_check(const site_check_result& result) {
    report_page_check made{result.at, site_check_summary(result), {}, result.pages_saved};
    for (const checked_entry& entry : result.entries)
        if (entry.mark == check_mark::ng)
            made.unmatched.push_back({entry.element.name, entry.element.css, entry.page,
                                      site_check_override_line(entry)});
    report_page_check_made(made);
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

// Reads and clears in one step: several requests before a take give one check, and one arriving
// just after it is kept.
bool page_check_take() {
    return glb_page_check_asked.exchange(false);
}

void page_check_if_asked(loop_browser& browser) {
    if (page_check_take())
        page_check_and_hold(browser);
}
