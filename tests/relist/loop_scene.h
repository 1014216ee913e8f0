#pragma once
// The scene of the relisting loop's browser tests: the browser scene with ChromeDriver
// shipped beside the program, the loop's pace in the window's fields, no random wait
// between rounds, the desktop notices kept, and the loop's browser logged in.
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "browser/session.h"
#include "tests/browser/browser_scene.h"

// The loop's pace: 15 minutes between rounds, no listing interval, the daily cap as given.
settings loop_fields(const char* cap = "100");

// An item bought from the seller, with its photo, as the loop relists it.
fake_item bought_item(const std::string& id, const std::string& title);

class loop_scene : public browser_scene {
  protected:
    wall_time start = clock_make_local(2026, 5, 1, 10, 0, 0);
    std::vector<std::pair<wall_time, std::string>> delivered; // notices on the desktop
    chrome browser;                                           // the loop's, logged in

    void SetUp() override;
    void TearDown() override;

    // Fresh status texts and no notice delivered yet, the fields as loop_fields().
    void fresh_window();
    // Runs the loop on the test's browser until the scene stops the clock; returns the
    // message the job ended with (empty: the program closing).
    std::string run_loop();
    // The titles of the listings the market received, in order.
    std::vector<std::string> listed_titles();
};
