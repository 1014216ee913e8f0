#pragma once
// The scene of a test that drives real headless Chromium: a fresh working folder, the test
// marketplace that the tool is pointed at, the virtual clock that moves the market on
// after every wait, and, once the test has ended its browsers, no process of the test
// left running.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/clock.h"
#include "base/config.h"
#include "tests/browser/test_env.h"
#include "tests/fake_market/fake_market.h"
#include "tests/support/saved_values.h"
#include "tests/support/workdir.h"

class browser_scene : public testing::Test {
  protected:
    scoped_workdir workdir;
    scoped_env args{"ZANOKI_CHROME_ARGS", headless_chromium_args};
    scoped_env binary{"ZANOKI_CHROME_BINARY", "/usr/bin/chromium"};
    saved_values<market_target, std::string> saved;
    fake_market market;
    std::function<void(wall_time)> on_sleep; // the test's own step after each wait

    // Makes the data folder and points the tool at the market.
    browser_scene();
    // The virtual clock from `from`, moving the market on and taking the test's step.
    void use_clock(wall_time from);
    // Call last, once the test's browsers are ended: no step after it, and no process of
    // the working folder still running.
    void TearDown() override;
};
