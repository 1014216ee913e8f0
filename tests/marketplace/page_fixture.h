#pragma once
// What the tests of the marketplace's pages share: one real headless Chromium per test,
// logged in to the test marketplace, on the virtual clock; a fresh test marketplace for
// each case, on the same browser (the login cookie holds for every port of 127.0.0.1).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "browser/session.h"
#include "tests/browser/browser_scene.h"
#include "tests/support/headless_ui.h"

class PageTest : public browser_scene {
  protected:
    std::unique_ptr<fake_market> opened;   // the market of open_market, when there is one
    fake_market* current_market = &market; // the market the tool and the clock point at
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

// The element wait's messages for a selector that never shows at limit, ending with
// missing, the message that names the element and the page.
std::vector<std::string> wait_messages(int limit, const std::string& missing);
