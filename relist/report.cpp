/*
 * Keeps the loop's last state and page check in memory and rebuilds the whole report from them and
 * the tool's files. A new state or check is stored under the mutex, then the page is written.
 */
#include "relist/report.h"

#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "relist/builder.h"
#include "relist/desktop_open.h"

#include <mutex>

namespace {

// The loop's state as it last said it; the job thread sets it, any thread writes the
// report with it.
std::mutex glb_report_mutex;
report_state glb_report_state;
std::optional<report_page_check> glb_report_page_check;

report_state state_now() {
    std::lock_guard lock(glb_report_mutex);
    return glb_report_state;
}

} // namespace

void report_loop_state(const report_state& state) {
    {
        // The block frees the mutex before report_write locks it again; one thread must not lock a
        // std::mutex twice.
        std::lock_guard lock(glb_report_mutex);
        glb_report_state = state;
    }
    report_write();
}

void report_page_check_made(const report_page_check& check) {
    {
        std::lock_guard lock(glb_report_mutex);
        glb_report_page_check = check;
    }
    report_write();
}

void report_write() {
    report_data data = report_gather(state_now(), clock_now());
    {
        // report_gather leaves page_check empty and has already dropped repeated needs, so a need
        // added below is not compared with the others.
        std::lock_guard lock(glb_report_mutex);
        data.page_check = glb_report_page_check;
    }
    // Unless the loop holds for it, which the report says already.
    if (data.page_check && !data.page_check->unmatched.empty() &&
        data.state.phase != loop_phase::holding)
        data.needs.push_back(
            {data.page_check->summary,
             "メルカリのページが変わった可能性があります。下の「ページ構成チェック」"
             "を見て site_override.txt を直して下さい"});
    if (!write_whole_file(glb_data.report, report_html(data)))
        trace("レポートを書き込めませんでした:" + glb_data.report);
}

void report_after_job(const std::optional<std::string>& failure) {
    // Without a failure, words is empty and failed false, and report_gather then says only that no
    // loop runs.
    report_loop_state({.phase = loop_phase::stopped,
                       .words = failure.value_or(""),
                       .until = std::nullopt,
                       .failed = failure.has_value(),
                       .next_write = std::nullopt});
}

bool report_open() {
    // A failed write is only traced, so the open is tried regardless.
    report_write();
    return open_local(glb_data.report);
}
