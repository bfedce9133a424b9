// The live run's pacing, without a window: the show thread waits for each retrace's moment
// or grant, hands over its frames and takes the keys queued for it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "frontend/live_run.h"
#include "frontend/show_clock.h"
#include "machine/host/host_machine.h"
#include "pc/timing.h"
#include "show_fixture.h"

namespace {

using namespace std::chrono_literals;
using frontend::LiveRun;

struct LiveShow {
    explicit LiveShow(frontend::Sync sync) : live(sync, [this] { ++announcements; }) {}
    ~LiveShow() {
        live.stop();
        if (thread.joinable()) thread.join();
    }
    void start() {
        live.begin(LiveRun::Clock::now());
        thread = std::thread([this] { outcome = machine.run(); });
    }

    showfile::ShowImage show = fixture::plainShow();
    pc::VirtualPc pc;
    host::HostMachine machine{pc, show.runnableImage()};
    std::atomic<int> announcements = 0;
    LiveRun live;
    const pc::ObserverRegistration watching = pc.addObserver(live);
    host::RunOutcome outcome;
    std::thread thread;
};

TEST(PlayerLiveRun, LockedToTheDisplayTheShowRunsOnlyTheGrantedRetraces) {
    LiveShow run(frontend::Sync::Display);
    run.start();
    for (int i = 0; i < 4; ++i) run.live.grantRetrace();
    ASSERT_TRUE(run.live.waitForFrame(5, 5s));
    display::Frame frame;
    ASSERT_TRUE(run.live.takeFrame(frame));
    EXPECT_EQ(frame.retrace, 5u);
    EXPECT_EQ(frame.width(), 320u);
    EXPECT_EQ(frame.height(), 400u);
    EXPECT_EQ(frame.image.pixels.size(), 320u * 400u);
    EXPECT_EQ(frame.dot, pc::retraceStartDot(5));
    // Nothing new until the next grant: the show waits at retrace 6.
    EXPECT_FALSE(run.live.waitForFrame(6, 50ms));
    EXPECT_FALSE(run.live.takeFrame(frame));
    EXPECT_GE(run.announcements, 1);

    // Esc, queued now, reaches the PC at the next retrace and ends the show.
    run.live.queueKey(0x01, frontend::KeyAction::Press);
    run.live.queueKey(0x01, frontend::KeyAction::Release);
    for (int i = 0; i < 1000 && run.thread.joinable(); ++i) run.live.grantRetrace();
    run.thread.join();
    EXPECT_EQ(run.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(run.outcome.exitCode, 0);
}

TEST(PlayerLiveRun, OnTheClockNoRetraceComesBeforeItsMoment) {
    LiveShow run(frontend::Sync::Clock);
    const auto start = LiveRun::Clock::now();
    run.start();
    ASSERT_TRUE(run.live.waitForFrame(8, 5s));
    const auto elapsed = LiveRun::Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::nanoseconds(frontend::retraceDueNanoseconds(8)));
}

// A screen of another rate mid-run: from the display's grants to the clock the show goes on
// from where it stood, at the clock's pace; back to the grants it waits for the next one.
TEST(PlayerLiveRun, ChangesItsPacingMidRun) {
    LiveShow run(frontend::Sync::Display);
    run.start();
    run.live.grantRetracesTo(5);
    ASSERT_TRUE(run.live.waitForFrame(5, 5s));
    const auto switched = LiveRun::Clock::now();
    run.live.setSync(frontend::Sync::Clock);
    ASSERT_TRUE(run.live.waitForFrame(20, 5s));
    const auto elapsed = LiveRun::Clock::now() - switched;
    const auto fourteen =
        std::chrono::nanoseconds(frontend::retraceDueNanoseconds(20) - frontend::retraceDueNanoseconds(6));
    EXPECT_GE(elapsed, fourteen);
    run.live.setSync(frontend::Sync::Display);
    display::Frame frame;
    run.live.takeFrame(frame);
    const uint64_t reached = frame.retrace;
    // At most the retrace that was under way when the grants came back, then nothing.
    EXPECT_FALSE(run.live.waitForFrame(reached + 2, 100ms));
    run.live.grantRetracesTo(reached + 5);
    EXPECT_TRUE(run.live.waitForFrame(reached + 5, 5s));
}

TEST(PlayerLiveRun, StoppingEndsARunThatWaitsForItsMoment) {
    LiveShow run(frontend::Sync::Display);
    run.start();
    ASSERT_TRUE(run.live.waitForFrame(1, 5s));
    run.live.stop();
    run.thread.join();
    EXPECT_EQ(run.outcome.end, pc::RunEnd::Stopped);
}

}  // namespace
