#pragma once
// Waiting in a test for what another thread or process does: the condition is looked at
// again and again until it holds or its deadline passes, so a loaded machine only makes the
// wait longer, never the test wrong.
#include <chrono>
#include <thread>

// Whether `condition` held before `timeout` passed; it is looked at every `every`, and once
// more at the deadline.
template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(every);
    }
}
