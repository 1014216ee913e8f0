/*
 * Fixture code for tests with a real browser: it makes the folders, points the tool at the test
 * market, drives that market from the virtual clock, and at the end checks for leftover processes.
 */
#include "tests/browser/browser_scene.h"

#include "base/paths.h"
#include "browser/driver_manager.h"
#include "tests/browser/process_scan.h"

#include <vector>

browser_scene::browser_scene() : saved(glb_market, glb_program_dir) {
    startup_create_folders();
    fake_market_point_config(market);
}

void browser_scene::use_clock(wall_time from) {
    clock_use_virtual(from, [this](wall_time now) {
        // The market moves first, so on_sleep finds it already at the new time.
        market.clock_moved();
        if (on_sleep)
            on_sleep(now);
    });
}

void browser_scene::TearDown() {
    // The step may refer to locals of the test body, which are gone by now.
    on_sleep = nullptr;
    clock_use_real();
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}
