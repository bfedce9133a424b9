#include "frontend/show_clock.h"

#include "pc/timing.h"

namespace frontend {

namespace {

using Wide = unsigned __int128;
constexpr uint64_t nanosecondsPerSecond = 1'000'000'000;

}  // namespace

uint64_t nanosecondsAtDot(uint64_t dot) {
    return static_cast<uint64_t>(Wide{dot} * nanosecondsPerSecond / pc::dotsPerSecond);
}

uint64_t retraceDueNanoseconds(uint64_t retrace) {
    return retrace == 0 ? 0 : nanosecondsAtDot(pc::retraceStartDot(retrace));
}

namespace {

class SteadyHostClock : public HostClock {
public:
    Clock::time_point now() const override { return Clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Clock::time_point due,
                   const std::function<bool()>& stop) override {
        changed.wait_until(lock, due, stop);
    }
};

}  // namespace

HostClock& steadyHostClock() {
    static SteadyHostClock clock;
    return clock;
}

}  // namespace frontend
