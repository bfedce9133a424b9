// How a live run meets a host that comes late: within the stall limit the show catches up,
// beyond it the clock lets the time go. Driven by a clock of the test's own, one retrace at a
// time, so that a stall of seconds takes none.
#include <gtest/gtest.h>

#include "display/stall_rule.h"
#include "frontend/live_run.h"
#include "frontend/show_clock.h"
#include "pc/virtual_pc.h"

namespace {

using namespace std::chrono_literals;
using frontend::HostClock;
using std::chrono::nanoseconds;

// A clock whose waits end at once, at their moment or later by the delay set for the next.
class TestClock : public HostClock {
public:
    explicit TestClock(Clock::time_point start) : now_(start) {}
    Clock::time_point now() const override { return now_; }
    void waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, Clock::time_point due,
                   const std::function<bool()>&) override {
        now_ = std::max(now_, due) + delay_;
        delay_ = {};
    }
    void delayNextWait(nanoseconds delay) { delay_ = delay; }

private:
    Clock::time_point now_;
    nanoseconds delay_{};
};

TEST(PlayerStallRule, ShiftsTheClockOnlyBeyondTheLimit) {
    struct Case {
        int64_t lateness;
        int64_t shift;
    };
    const int64_t limit = display::stallLimitNanoseconds;
    const Case cases[] = {
        {-5'000'000, 0}, {0, 0}, {14'000'000, 0}, {limit, 0}, {limit + 1, limit + 1}, {3'000'000'000, 3'000'000'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display::stallShiftNanoseconds(c.lateness), c.shift) << "late by " << c.lateness << " ns";
}

// Each row is one retrace in order, the host late for it by `hostDelay` past the moment the
// show's thread would have woken.
TEST(PlayerStallRule, ALiveRunCatchesUpWithinTheLimitAndLetsALongerStallGo) {
    struct Case {
        const char* name;
        uint64_t retrace;
        nanoseconds hostDelay;
        nanoseconds lateness;
        // How far the clock's start has moved on since the run began.
        nanoseconds clockMoved;
    };
    const nanoseconds limit{display::stallLimitNanoseconds};
    const nanoseconds period{frontend::retraceDueNanoseconds(2) - frontend::retraceDueNanoseconds(1)};
    const Case cases[] = {
        {"on time", 1, 0ms, 0ms, 0ms},
        {"a little late", 2, 10ms, 10ms, 0ms},
        {"the next comes on time", 3, 0ms, 0ms, 0ms},
        {"late by the limit exactly: caught up", 10, limit, limit, 0ms},
        {"the retrace after it is still late", 11, 0ms, limit - period, 0ms},
        {"late by a frame more than the limit: let go", 40, limit + period, limit + period, limit + period},
        {"the retrace after a stall let go is on time", 41, 0ms, 0ms, limit + period},
        {"a suspended laptop", 100, 30s, 30s, limit + period + 30s},
        {"on time again", 101, 0ms, 0ms, limit + period + 30s},
    };
    const HostClock::Clock::time_point start{1h};
    TestClock clock(start);
    frontend::LiveRun live(frontend::Sync::Clock, [] {}, clock);
    live.begin(start);
    pc::VirtualPc pc;
    for (const Case& c : cases) {
        pc::ScanOutImage image;
        image.retrace = c.retrace;
        clock.delayNextWait(c.hostDelay);
        live.retraceStarted(pc, image);
        display::Frame frame;
        ASSERT_TRUE(live.takeFrame(frame)) << c.name;
        EXPECT_EQ(frame.retrace, c.retrace) << c.name;
        EXPECT_EQ(live.takenLateness(), c.lateness) << c.name;
        EXPECT_EQ(live.clockStart() - start, c.clockMoved) << c.name;
    }
}

}  // namespace
