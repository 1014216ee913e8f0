#pragma once
// What the relisting loop does after a failure of its browser (Chrome or ChromeDriver
// gone, the marketplace unreachable): a loop that runs for weeks must outlive it. It
// ends that browser, waits, and goes on with a fresh one on the same profile.
#include <string>

#include "relist/hold.h"

// Fresh browsers in a row that may fail to start before the job ends.
inline constexpr int browser_starts_to_give_up = 5;

// Ends the loop's browser after failure (its message), says so, waits and starts a fresh
// browser; failures_in_row counts this failure. A browser that does not start is tried
// again after a longer wait, and browser_starts_to_give_up failed starts in a row end
// the job.
void browser_restart(loop_browser& browser, const std::string& failure, int failures_in_row);
