#include "frontend/live_run.h"

#include <algorithm>

#include "display/stall_rule.h"
#include "pc/screen_sizes.h"

namespace frontend {

LiveRun::LiveRun(Sync sync, std::function<void()> frameReady, HostClock& clock)
    : sync_(sync), frameReady_(std::move(frameReady)), clock_(clock) {}

void LiveRun::begin(Clock::time_point start) {
    std::lock_guard lock(mutex_);
    start_ = start;
}

void LiveRun::setSync(Sync sync) {
    std::lock_guard lock(mutex_);
    if (sync == sync_) return;
    if (sync == Sync::Clock) {
        start_ = clock_.now() - std::chrono::nanoseconds(retraceDueNanoseconds(reached_ + 1));
    } else {
        granted_ = reached_ + 1;
    }
    sync_ = sync;
    changed_.notify_all();
}

LiveRun::Clock::time_point LiveRun::clockStart() const {
    std::lock_guard lock(mutex_);
    return start_;
}

void LiveRun::waitForMoment(std::unique_lock<std::mutex>& lock, uint64_t retrace) {
    if (sync_ == Sync::Display) {
        changed_.wait(lock, [&] { return stopping_ || sync_ != Sync::Display || granted_ >= retrace; });
        if (sync_ == Sync::Display) return;
    }
    const Clock::time_point due = start_ + std::chrono::nanoseconds(retraceDueNanoseconds(retrace));
    clock_.waitUntil(lock, changed_, due, [&] { return stopping_; });
    const auto late = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now() - due);
    newestLateness_ = std::max(late, std::chrono::nanoseconds::zero());
    start_ += std::chrono::nanoseconds(display::stallShiftNanoseconds(late.count()));
}

void LiveRun::retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) {
    std::unique_lock lock(mutex_);
    waitForMoment(lock, image.retrace);
    if (stopping_) {
        pc.requestStop();
        return;
    }
    display::composeFrame(pc, image, newest_);
    reached_ = image.retrace;
    fresh_ = true;
    changed_.notify_all();
    const bool announce = !announced_;
    announced_ = true;
    auto keys = std::move(keys_);
    keys_.clear();
    lock.unlock();
    if (announce) frameReady_();
    for (const auto& [key, action] : keys) deliverKey(pc, key, action);
}

void LiveRun::queueKey(uint16_t key, KeyAction action) {
    std::lock_guard lock(mutex_);
    keys_.emplace_back(key, action);
}

void LiveRun::grantRetrace() {
    std::lock_guard lock(mutex_);
    ++granted_;
    changed_.notify_all();
}

void LiveRun::grantRetracesTo(uint64_t retrace) {
    std::lock_guard lock(mutex_);
    if (retrace <= granted_) return;
    granted_ = retrace;
    changed_.notify_all();
}

uint64_t LiveRun::grantedRetraces() const {
    std::lock_guard lock(mutex_);
    return granted_;
}

bool LiveRun::waitForFrame(uint64_t retrace, std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stopping_ || newest_.retrace >= retrace; });
}

bool LiveRun::takeFrame(display::Frame& frame) {
    std::lock_guard lock(mutex_);
    announced_ = false;
    if (!fresh_) return false;
    std::swap(frame, newest_);
    takenLateness_ = newestLateness_;
    fresh_ = false;
    return true;
}

std::chrono::nanoseconds LiveRun::takenLateness() const {
    std::lock_guard lock(mutex_);
    return takenLateness_;
}

void LiveRun::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

}  // namespace frontend
