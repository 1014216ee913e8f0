/*
 * Runs the relisting loop against the test marketplace with a real browser, on a clock the test
 * sets. SetUp prepares the driver, clock and logged-in browser; a test then fills the market and
 * book, sets on_sleep to cause faults or request a stop, and calls run_loop.
 */
#include "tests/relist/loop_scene.h"

#include "base/job_end.h"
#include "base/notice.h"
#include "base/paths.h"
#include "book/history.h"
#include "browser/driver_manager.h"
#include "browser/webdriver.h"
#include "marketplace/login.h"
#include "relist/loop.h"
#include "tests/support/headless_ui.h"

#include <filesystem>

settings loop_fields(const char* cap) {
    settings s;
    s.nspan = "900";
    s.nyuragi = "0";
    s.roop_stoph = "";
    s.sspan = "0";
    s.smax = cap;
    return s;
}

fake_item bought_item(const std::string& id, const std::string& title) {
    return item_of(id, title, "¥3,000", fake_status::in_progress);
}

void loop_scene::SetUp() {
    startup_create_files(); // the history, which the scene's folders leave to the book
    glb_cdriver_type = driver_source::bundled;
    glb_program_dir = path_text(workdir.dir / "program");
    // A private copy, so a test can rename or remove the driver without touching the installed
    // one.
    copy_executable("/usr/bin/chromedriver",
                    std::filesystem::path(glb_program_dir) / "chromedriver");
    loop_random_install([] { return 0.0; });
    use_clock(start);
    fresh_window();
    browser = get_chrome("");
    ASSERT_NE(browser, nullptr);
    wd_get(*browser, market.url(fake_login_path)); // the seller logs in by hand
}

void loop_scene::TearDown() {
    browser.reset();
    loop_random_install({});
    browser_scene::TearDown();
}

void loop_scene::fresh_window() {
    delivered.clear();
    headless_ui_install(loop_fields());
    notice_install([this](const std::string& text) { delivered.emplace_back(clock_now(), text); });
}

std::string loop_scene::run_loop() {
    // Stays "returned" only if the loop comes back without a job_end, so an empty message still
    // means the job was ended.
    std::string message = "returned";
    try {
        mercari_auto_shuppin_ctrl(*browser);
    } catch (const job_end& end) {
        message = end.message;
    }
    // The hook may capture a test's locals by reference, and a stop left pending would reach the
    // next run.
    on_sleep = nullptr;
    clock_clear_stop();
    return message;
}

std::vector<std::string> loop_scene::listed_titles() {
    std::vector<std::string> titles;
    // Covers the market's whole listing record, so a test running several cases must skip the
    // earlier titles.
    for (const fake_listing& l : market.listings())
        titles.push_back(l.title);
    return titles;
}
