#pragma once
// The endless relisting loop: rounds one after another on one browser session, paced
// by the daily cap, the quiet hours and a random wait between rounds, each setting read
// from its window field at the moment of use.
#include <functional>

#include "browser/session.h"
#include "relist/round.h"

// The body of the "auto_shuppin" job: a browser without a page, then the loop, which
// checks the pages before its first round (page_check.h). Never
// returns; it ends only with the job (the program closing, or a failure).
[[noreturn]] void auto_shuppin_job();

// The loop on the session.
[[noreturn]] void mercari_auto_shuppin_ctrl(chrome_session& driver);

// Returns once the current hour is not one of the quiet hours.
void roop_stop_time();

// The random wait between rounds; each_second, when given, runs after each second of it
// (a page check the window asked for).
void user_sleep_loop(const std::function<void()>& each_second = {});

// Installs the draw of user_sleep_loop, uniform in [0, 1): tests install their own;
// none puts back the tool's own random draw.
void loop_random_install(std::function<double()> draw);
