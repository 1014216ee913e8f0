// Waits of any length: a whole number of seconds up to the largest the settings can hold
// never wraps round to a short wait or a time long ago.
#include "base/clock.h"
#include "base/job_end.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

struct Clock : testing::Test {
    const wall_time start = clock_make_local(2026, 12, 15, 9, 0, 0);
};

TEST_F(Clock, AHugeVirtualWaitMovesTimeToTheClocksEnd) {
    // Each count overflows a signed 64-bit number of microseconds. The third is the smallest that
    // does: 9,223,372,036,855 × 1,000,000 is just above 9,223,372,036,854,775,807.
    const long long huge[] = {LLONG_MAX, 9'200'000'000'000'000'000, 9'223'372'036'855,
                              1'000'000'000'000'000};
    for (long long s : huge) {
        clock_use_virtual(start);
        clock_sleep_seconds(s);
        EXPECT_EQ(clock_now(), wall_time::max()) << s;
        clock_sleep_seconds(s); // at the end it stays there
        EXPECT_EQ(clock_now(), wall_time::max()) << s;
    }

    clock_use_virtual(start);
    clock_advance(microseconds::max());
    EXPECT_EQ(clock_now(), wall_time::max());
}

TEST_F(Clock, VirtualWaitsBelowTheEndAreExactAndNeverGoBack) {
    clock_use_virtual(start);
    clock_sleep_seconds(1'000'000'000'000); // some 31,700 years
    // 10^12 seconds are 10^18 microseconds, below the limit of about 9.22 × 10^18, so nothing may
    // be clamped.
    EXPECT_EQ(clock_now() - start, seconds(1'000'000'000'000));

    clock_use_virtual(start);
    // Negative waits count as none. LLONG_MIN would overflow when converted to a finer unit, so
    // its sign has to matter first.
    clock_sleep_seconds(-5);
    clock_sleep_seconds(LLONG_MIN);
    clock_sleep(-hours(1));
    clock_advance(-hours(1));
    EXPECT_EQ(clock_now(), start);
}

TEST_F(Clock, AHugeRealWaitWaitsUntilTheProgramCloses) {
    // Even the smallest, 10^10 seconds, overflows 64 bits as nanoseconds; a wrapped value would
    // end the wait at once.
    const long long huge[] = {LLONG_MAX, 9'200'000'000'000'000'000, 9'223'372'036'855,
                              10'000'000'000};
    std::atomic<std::size_t> ended{0};
    std::vector<std::thread> waiters;
    for (long long s : huge)
        waiters.emplace_back([&ended, s] {
            // An exception leaving a thread's function would terminate the program, so job_end is
            // caught and the waiter counted as ended either way.
            try {
                clock_sleep_seconds(s);
            } catch (const job_end&) {
            }
            ++ended;
        });
    EXPECT_FALSE(wait_until([&] { return ended > 0; }, milliseconds(150)));
    clock_request_stop();
    EXPECT_TRUE(wait_until([&] { return ended == std::size(huge); }));
    for (auto& waiter : waiters)
        waiter.join();
}

} // namespace
