#pragma once
// Waits in real time for something another thread or process does: tests condition
// every 10 ms until it holds or limit has passed, and returns whether it held.
#include <chrono>
#include <functional>

bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
