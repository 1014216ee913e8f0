#include "base/clock.h"

#include "base/config.h"
#include "base/job_end.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex glb_clock_mutex;
std::condition_variable glb_clock_wake;
std::atomic<bool> glb_clock_stop{false};
bool glb_clock_virtual = false;
wall_time glb_clock_virtual_now;
std::function<void(wall_time)> glb_clock_on_sleep;

// t moved forward by d: a negative d leaves it, and a d past the clock's end stops there
// rather than wrapping round to a time long ago.
wall_time later_by(wall_time t, std::chrono::microseconds d) {
    if (d <= std::chrono::microseconds::zero())
        return t;
    // d is positive here, so max() - d cannot overflow, while testing t + d against max() could.
    if (t > wall_time::max() - d)
        return wall_time::max();
    return t + d;
}

} // namespace

wall_time clock_now() {
    std::lock_guard lock(glb_clock_mutex);
    if (glb_clock_virtual)
        return glb_clock_virtual_now;
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

std::tm clock_local(wall_time t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &secs);
#else
    localtime_r(&secs, &out);
#endif
    return out;
}

std::string clock_text(const char* format, wall_time t) {
    std::tm local = clock_local(t);
    char buf[128];
    // strftime returns 0 when the text does not fit in buf, whose contents are then unspecified;
    // building the string from n gives an empty one.
    size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

std::string clock_day_text(wall_time t) {
    return clock_text("%Y%m%d", t);
}

void clock_sleep(std::chrono::microseconds d) {
    clock_end_job_if_stopping();
    std::unique_lock lock(glb_clock_mutex);
    if (glb_clock_virtual) {
        glb_clock_virtual_now = later_by(glb_clock_virtual_now, d);
        // Hook and time are copied so that the hook runs with the mutex released: it may call
        // clock_now or clock_advance, which would deadlock on a mutex still held.
        auto hook = glb_clock_on_sleep;
        auto now = glb_clock_virtual_now;
        lock.unlock();
        if (hook)
            hook(now);
        return;
    }
    // A deadline on the steady clock, whose nanoseconds hold the longest wait with room
    // to spare; the build's clock speed shortens it (the demo's).
    const auto wait = std::min<std::chrono::microseconds>(
        std::max(d, std::chrono::microseconds::zero()) / glb_clock_speed,
        std::chrono::duration_cast<std::chrono::microseconds>(clock_real_wait_longest));
    // The predicate sends a spurious wake-up back to waiting until the deadline, and a stop ends
    // the wait early.
    glb_clock_wake.wait_until(lock, std::chrono::steady_clock::now() + wait,
                              [] { return glb_clock_stop.load(); });
    lock.unlock();
    clock_end_job_if_stopping();
}

void clock_sleep_seconds(long long s) {
    // Above this many seconds the conversion to microseconds would overflow, so longer waits
    // become the longest one.
    constexpr long long longest = std::chrono::microseconds::max().count() / 1'000'000;
    if (s > longest)
        clock_sleep(std::chrono::microseconds::max());
    else
        clock_sleep(std::chrono::seconds(std::max(s, 0LL)));
}

void clock_sleep_real(std::chrono::microseconds d) {
    std::this_thread::sleep_for(d);
}

void clock_use_virtual(wall_time start, std::function<void(wall_time)> on_sleep) {
    std::lock_guard lock(glb_clock_mutex);
    glb_clock_virtual = true;
    glb_clock_virtual_now = start;
    glb_clock_on_sleep = std::move(on_sleep);
}

void clock_use_real() {
    std::lock_guard lock(glb_clock_mutex);
    glb_clock_virtual = false;
    glb_clock_on_sleep = nullptr;
}

void clock_advance(std::chrono::microseconds d) {
    std::lock_guard lock(glb_clock_mutex);
    glb_clock_virtual_now = later_by(glb_clock_virtual_now, d);
}

void clock_request_stop() {
    {
        // Setting the flag under the mutex keeps the notify from falling between a sleeper's test
        // of the flag and its wait, where it would be lost.
        std::lock_guard lock(glb_clock_mutex);
        glb_clock_stop = true;
    }
    glb_clock_wake.notify_all();
}

bool clock_stopping() {
    return glb_clock_stop;
}

void clock_end_job_if_stopping() {
    if (glb_clock_stop)
        throw job_end{};
}

void clock_clear_stop() {
    glb_clock_stop = false;
}

wall_time clock_make_local(int year, int month, int day, int hour, int minute, int second,
                           int microsecond) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies.
    fields.tm_isdst = -1;
    auto secs = std::chrono::system_clock::from_time_t(std::mktime(&fields));
    return std::chrono::time_point_cast<std::chrono::microseconds>(secs) +
           std::chrono::microseconds(microsecond);
}

std::string hold_interval_text(long long seconds) {
    // The largest unit that divides evenly is used: 7200 gives 2時間, 5400 gives 90分, 90 gives 90秒.
    if (seconds > 0 && seconds % 3600 == 0)
        return std::to_string(seconds / 3600) + "時間";
    if (seconds > 0 && seconds % 60 == 0)
        return std::to_string(seconds / 60) + "分";
    return std::to_string(seconds) + "秒";
}

long long growing_wait_seconds(int tries_in_row) {
    // Tries 1, 2 and 3 give 60, 120 and 240 seconds, up to the cap. Limiting the doublings to 30
    // keeps the shift within 64 bits.
    const int doublings = std::clamp(tries_in_row - 1, 0, 30);
    return std::min(60LL << doublings, std::max(glb_hold_recheck_seconds, 60LL));
}
