/*
 * Polls on the calling thread against a steady-clock deadline, testing the condition first, so
 * even a zero limit tries once.
 */
#include "tests/support/wait_until.h"

#include <thread>

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
