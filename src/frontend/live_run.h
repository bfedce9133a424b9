#pragma once
// The show's side of a live run. The show runs on its own thread, and this observer paces
// it: each retrace waits for its moment on a monotonic clock (or, locked to the display,
// for the window's next refresh), then hands its image to the window and takes the keys
// pressed since. The window never slows the show down, and the show never waits for a
// present.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "display/frame.h"
#include "frontend/key_delivery.h"
#include "frontend/show_clock.h"
#include "pc/virtual_pc.h"

namespace frontend {

// Clock: the PC's own 25 175 000 / 359 200 Hz. Display: one retrace per refresh of the
// monitor, for perfectly smooth motion at the monitor's pace.
enum class Sync { Clock, Display };

class LiveRun : public pc::PcObserver {
public:
    using Clock = HostClock::Clock;

    // frameReady is called on the show's thread when a new frame waits and the last
    // call's frame has been taken. On the clock, a late host is met by the stall rule
    // (display/stall_rule.h).
    LiveRun(Sync sync, std::function<void()> frameReady, HostClock& clock = steadyHostClock());

    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override;

    // The window's side; any thread.
    void begin(Clock::time_point start);
    // Another pacing for the rest of the run: on the clock, from the moment the next retrace
    // is due now; locked to the display, from the retraces granted so far.
    void setSync(Sync sync);
    // The moment of the show's dot 0; a stall of the host moves it on.
    Clock::time_point clockStart() const;
    void queueKey(uint16_t key, KeyAction action);
    // Display sync: lets one more retrace start, or every retrace up to the given one.
    void grantRetrace();
    void grantRetracesTo(uint64_t retrace);
    uint64_t grantedRetraces() const;
    // Waits up to timeout for the frame of the given retrace or a later one.
    bool waitForFrame(uint64_t retrace, std::chrono::nanoseconds timeout);
    // Moves the newest frame into `frame` if it is newer than the one there.
    bool takeFrame(display::Frame& frame);
    // How late the show's thread was for the moment of the frame taken last (Clock sync).
    std::chrono::nanoseconds takenLateness() const;
    void stop();

private:
    void waitForMoment(std::unique_lock<std::mutex>& lock, uint64_t retrace);

    Sync sync_;
    const std::function<void()> frameReady_;
    HostClock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point start_;
    display::Frame newest_;
    std::chrono::nanoseconds newestLateness_{0};
    std::chrono::nanoseconds takenLateness_{0};
    bool fresh_ = false;
    bool announced_ = false;
    bool stopping_ = false;
    uint64_t granted_ = 1;
    // The latest retrace the show has reached.
    uint64_t reached_ = 0;
    std::deque<std::pair<uint16_t, KeyAction>> keys_;
};

}  // namespace frontend
