#include "display/refresh_tracker.h"

namespace display {

namespace {

constexpr int64_t nanosecondsPerSecond = 1'000'000'000;
// As long as the show's clock lets the host stall before it starts again from where it stood.
constexpr int64_t stallNanoseconds = nanosecondsPerSecond;
// The phase moves an eighth of each error: a present's own jitter hardly moves it, a screen
// whose rate SDL rounds (70 for 70.086 Hz) is followed within a few dozen refreshes.
constexpr int64_t phaseGain = 8;
// The measured rate is published every second, from the last 5 to 10 seconds of gaps.
constexpr int64_t measuredSpan = 5 * nanosecondsPerSecond;

}  // namespace

int64_t RefreshTracker::period() const {
    const RefreshRate& rate = schedule_.rate;
    if (schedule_.choice.pacing == Pacing::VariableRefresh || !rate.known()) return 0;
    return static_cast<int64_t>(nanosecondsPerSecond * rate.denominator / rate.numerator);
}

uint64_t RefreshTracker::nextRefresh(int64_t now) {
    uint64_t refresh = firstRefreshAtOrAfter(schedule_, now - period() / 4);
    if (lastRefresh_ && refresh <= *lastRefresh_) refresh = *lastRefresh_ + 1;
    if (lastRefresh_ && period() > 0) {
        const int64_t missed =
            refreshNanoseconds(schedule_, refresh) - refreshNanoseconds(schedule_, *lastRefresh_ + 1);
        if (missed > stallNanoseconds) {
            schedule_.phaseNanoseconds += missed;
            refresh = *lastRefresh_ + 1;
        }
    }
    lastRefresh_ = refresh;
    return refresh;
}

void RefreshTracker::presented(uint64_t refresh, int64_t called, int64_t returned) {
    const int64_t step = period();
    if (step == 0) return;
    if (returned - called < step / 4) {
        lastReturn_ = 0;
        return;
    }
    // How far the screen's refresh lies from where the schedule has it, within half a period
    // either way (a stall of the host moves the show's clock by any amount).
    int64_t error = (returned - (refreshNanoseconds(schedule_, refresh) + step * 3 / 4)) % step;
    if (error >= step / 2) error -= step;
    if (error < -step / 2) error += step;
    schedule_.phaseNanoseconds += error / phaseGain;
    // Each gap between two held-back returns is a whole number of the screen's periods.
    if (lastReturn_ != 0) {
        const int64_t gap = returned - lastReturn_;
        const int64_t periods = (gap + step / 2) / step;
        if (periods >= 1 && periods <= 4) {
            measuredNanoseconds_ += gap;
            measuredPeriods_ += periods;
        }
        if (measuredNanoseconds_ - publishedAt_ >= nanosecondsPerSecond) {
            measuredHertz_ = static_cast<double>(earlierPeriods_ + measuredPeriods_) * 1e9 /
                             static_cast<double>(earlierNanoseconds_ + measuredNanoseconds_);
            publishedAt_ = measuredNanoseconds_;
        }
        if (measuredNanoseconds_ >= measuredSpan) {
            earlierNanoseconds_ = measuredNanoseconds_;
            earlierPeriods_ = measuredPeriods_;
            measuredNanoseconds_ = 0;
            measuredPeriods_ = 0;
            publishedAt_ = 0;
        }
    }
    lastReturn_ = returned;
}

}  // namespace display
