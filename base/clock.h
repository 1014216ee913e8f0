#pragma once
// The one clock of the program: every read of the local time and every wait goes
// through here, so tests can swap in a virtual clock on which waits take no time.
#include <chrono>
#include <ctime>
#include <functional>
#include <string>

using wall_time = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

wall_time clock_now();

// Local broken-down time of t (thread-safe).
std::tm clock_local(wall_time t);
// strftime of the local time of t.
std::string clock_text(const char* format, wall_time t);
// The local date of t as "%Y%m%d": a day log's and a history record's date, the day that
// the daily cap counts.
std::string clock_day_text(wall_time t);

// Blocks for d. On the real clock it wakes at once when the program is closing; on
// either clock a wait during closing ends the running job (throws job_end). A wait never
// goes back in time (a negative d is no wait), and no length overflows: the virtual
// clock stops at the largest time it can hold, and a real wait lasts at most
// clock_real_wait_longest, which no run of the program reaches. A real wait is d divided
// by the build's clock speed (glb_clock_speed: 1, but in the demo).
void clock_sleep(std::chrono::microseconds d);
// s seconds; more than the microseconds the clock counts in is the longest wait, and a
// negative s none.
void clock_sleep_seconds(long long s);

inline constexpr std::chrono::years clock_real_wait_longest{100};

// Blocks for d of real time on either clock: a short wait for an outside program (a
// browser starting or ending) that runs in real time whatever clock the tool uses.
// Callers keep d short and test clock_stopping() themselves.
void clock_sleep_real(std::chrono::microseconds d);

// Tests: waits return at once and move the virtual time forward. on_sleep, when set,
// runs after each virtual wait with the new time (to change a field mid-wait, say).
void clock_use_virtual(wall_time start, std::function<void(wall_time)> on_sleep = {});
void clock_use_real();
// Moves the virtual clock forward without a wait (held at its largest time, as a wait).
void clock_advance(std::chrono::microseconds d);

// Program closing: wakes every wait; later waits end the job.
void clock_request_stop();
bool clock_stopping();
// Ends the running job (throws job_end) once the program is closing: for loops that
// wait on something other than the clock.
void clock_end_job_if_stopping();
void clock_clear_stop(); // tests only: a fresh start

// A local time given by its fields, for tests and the virtual clock's start.
wall_time clock_make_local(int year, int month, int day, int hour, int minute, int second,
                           int microsecond = 0);

// A length of wait as the messages give it: "1時間", "30分", "90秒".
std::string hold_interval_text(long long seconds);

// The wait before trying again after tries_in_row failures in a row (counted from 1) of
// something outside the program (the browser, the connection): one minute, doubled with
// each failure, at most the hold's recheck interval (glb_hold_recheck_seconds).
long long growing_wait_seconds(int tries_in_row);
