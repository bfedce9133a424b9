#pragma once
// The virtual PC's time against the wall clock. The display runs at exactly
// 25 175 000 / 359 200 Hz; a retrace's moment is computed from its dot count as an exact
// fraction, never by adding up frame times, so an hour of show is an hour on the clock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace frontend {

// Nanoseconds from the start of the run (dot 0) to the given dot, rounded down.
uint64_t nanosecondsAtDot(uint64_t dot);
// The nanoseconds at which retrace n starts (n counted from 1).
uint64_t retraceDueNanoseconds(uint64_t retrace);

// The host's monotonic clock as a live run reads it and waits on it. A test's clock stands
// in for it, so that a run can be driven through stalls of any length at once.
class HostClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~HostClock() = default;
    virtual Clock::time_point now() const = 0;
    // Waits on `changed`, which `lock` guards, until `due` or until `stop` holds.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Clock::time_point due,
                           const std::function<bool()>& stop) = 0;
};

// std::chrono::steady_clock.
HostClock& steadyHostClock();

}  // namespace frontend
