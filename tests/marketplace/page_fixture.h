#pragma once
// What the tests of the marketplace's pages share: one real headless Chromium per test,
// logged in to the test marketplace, on the virtual clock; a fresh test marketplace for
// each case, on the same browser (the login cookie holds for every port of 127.0.0.1).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/config.h"
#include "browser/session.h"
#include "tests/browser/test_env.h"
#include "tests/fake_market/fake_market.h"
#include "tests/support/saved_values.h"
#include "tests/support/workdir.h"

class PageTest : public testing::Test {
  protected:
    scoped_workdir workdir;
    scoped_env args{"ZANOKI_CHROME_ARGS", headless_chromium_args};
    scoped_env binary{"ZANOKI_CHROME_BINARY", "/usr/bin/chromium"};
    saved_values<market_target> saved{glb_market};
    std::unique_ptr<fake_market> market;
    chrome browser;
    wall_time last = clock_make_local(2024, 5, 1, 10, 0, 0);

    void SetUp() override;
    void TearDown() override;

    // A fresh, empty test marketplace that the tool and the clock now point at.
    fake_market& open_market();
    // Begins a phase: fresh status texts and wait count.
    void phase();
    // Virtual seconds since the last call (or phase).
    long long waited();
};

// An item with the id and status and the defaults of fake_item otherwise.
fake_item item_of(const std::string& id, fake_status status = fake_status::on_sale);

// The element wait's messages for a selector that never shows at limit.
std::vector<std::string> wait_messages(int limit);
