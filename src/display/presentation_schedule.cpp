#include "display/presentation_schedule.h"

#include <cmath>

#include "pc/timing.h"

namespace display {

namespace {

using Wide = __int128;
constexpr Wide nanosecondsPerSecond = 1'000'000'000;
// 280 Hz, four refreshes a retrace, is as fast as screens go.
constexpr unsigned largestMultiple = 4;
// A screen reports its rate in whole hertz: 70 for 70.086, 140 for 140.17, both well within
// 0.4 % of their multiple, where 69, 71 and 72 are not.
constexpr double multipleTolerance = 0.004;

// Floor of a / b for b > 0 and any sign of a.
Wide floorDivide(Wide a, Wide b) {
    const Wide quotient = a / b;
    return quotient * b > a ? quotient - 1 : quotient;
}

// Ceiling of a / b for b > 0 and any sign of a.
Wide ceilDivide(Wide a, Wide b) {
    return -floorDivide(-a, b);
}

// The latest retrace that starts at or before the given moment, given as the fraction
// numerator / denominator of nanoseconds; 0 before the first. Retrace k starts at dot
// retraceStartDot(k), which is at retraceStartDot(k) * 10^9 / dotsPerSecond nanoseconds.
uint64_t latestRetraceAt(Wide numerator, Wide denominator) {
    // In dots: numerator * dotsPerSecond / (denominator * 10^9).
    const Wide dotNumerator = numerator * Wide{pc::dotsPerSecond};
    const Wide dotDenominator = denominator * nanosecondsPerSecond;
    const Wide sinceFirst = dotNumerator - Wide{pc::retraceStartDots} * dotDenominator;
    if (sinceFirst < 0) return 0;
    return static_cast<uint64_t>(sinceFirst / (Wide{pc::dotsPerFrame} * dotDenominator)) + 1;
}

int64_t retraceNanoseconds(uint64_t retrace) {
    return static_cast<int64_t>(Wide{pc::retraceStartDot(retrace)} * nanosecondsPerSecond / pc::dotsPerSecond);
}

unsigned shortestHold(const Schedule& schedule) {
    const PacingChoice& choice = schedule.choice;
    if (choice.blackFrames) return 1;
    switch (choice.pacing) {
        case Pacing::Exact:
            return choice.refreshesPerRetrace;
        case Pacing::Clock: {
            if (!schedule.rate.known()) return 1;
            // Refreshes per retrace, rounded down: 1 at 120 Hz (held for 1 or 2), 2 at 144.
            const RefreshRate show = showRate();
            const Wide hold =
                Wide{schedule.rate.numerator} * show.denominator / (Wide{schedule.rate.denominator} * show.numerator);
            return hold < 1 ? 1u : static_cast<unsigned>(hold);
        }
        case Pacing::VariableRefresh:
        case Pacing::Display:
            return 1;
    }
    return 1;
}

}  // namespace

RefreshRate showRate() {
    return {pc::dotsPerSecond / 200, pc::dotsPerFrame / 200};
}

unsigned multipleOfShowRate(RefreshRate rate) {
    if (!rate.known()) return 0;
    const double show = showRate().hertz();
    const auto multiple = static_cast<unsigned>(std::lround(rate.hertz() / show));
    if (multiple < 1 || multiple > largestMultiple) return 0;
    return std::abs(rate.hertz() / multiple - show) <= show * multipleTolerance ? multiple : 0;
}

PacingChoice choosePacing(SyncRequest request, RefreshRate rate, bool blackFramesWanted) {
    PacingChoice choice;
    const unsigned multiple = multipleOfShowRate(rate);
    switch (request) {
        case SyncRequest::Auto:
            choice.pacing = multiple ? Pacing::Exact : Pacing::Clock;
            break;
        case SyncRequest::Exact:
            choice.pacing = multiple ? Pacing::Exact : Pacing::VariableRefresh;
            break;
        case SyncRequest::Clock:
            choice.pacing = Pacing::Clock;
            break;
        case SyncRequest::Display:
            choice.pacing = Pacing::Display;
            break;
    }
    if (choice.pacing == Pacing::Exact) choice.refreshesPerRetrace = multiple;
    if (blackFramesWanted) {
        // One refresh of picture and at least one of black for every retrace: on the clock, at
        // least twice the show's rate, or two retraces would now and then fall on neighbours.
        const bool roomForBlack = (choice.pacing == Pacing::Exact && multiple >= 2) ||
                                  (choice.pacing == Pacing::Clock && rate.hertz() >= 2 * showRate().hertz());
        choice.blackFrames = roomForBlack;
        choice.blackFramesRefused = !roomForBlack;
    }
    return choice;
}

int64_t refreshNanoseconds(const Schedule& schedule, uint64_t refresh) {
    if (schedule.choice.pacing == Pacing::VariableRefresh || !schedule.rate.known())
        return retraceNanoseconds(schedule.firstRetrace + refresh);
    const Wide period = Wide{refresh} * nanosecondsPerSecond * schedule.rate.denominator;
    return schedule.phaseNanoseconds + static_cast<int64_t>(floorDivide(period, schedule.rate.numerator));
}

uint64_t firstRefreshAtOrAfter(const Schedule& schedule, int64_t nanoseconds) {
    if (schedule.choice.pacing == Pacing::VariableRefresh || !schedule.rate.known()) {
        // Refresh k is retrace firstRetrace + k: the count of retraces from firstRetrace on that
        // start before the moment.
        if (nanoseconds <= 0) return 0;
        const Wide lastDot = ceilDivide(Wide{nanoseconds} * pc::dotsPerSecond, nanosecondsPerSecond) - 1;
        if (lastDot < Wide{pc::retraceStartDots}) return 0;
        const uint64_t before = static_cast<uint64_t>((lastDot - pc::retraceStartDots) / pc::dotsPerFrame) + 1;
        return before >= schedule.firstRetrace ? before - schedule.firstRetrace + 1 : 0;
    }
    // The least n with phase + floor(n * 10^9 * d / r) >= t, that is n * 10^9 * d / r >= t - phase.
    const Wide since = Wide{nanoseconds} - schedule.phaseNanoseconds;
    if (since <= 0) return 0;
    return static_cast<uint64_t>(
        ceilDivide(since * schedule.rate.numerator, nanosecondsPerSecond * schedule.rate.denominator));
}

Presentation presentationAt(const Schedule& schedule, uint64_t refresh) {
    const PacingChoice& choice = schedule.choice;
    Presentation shown;
    shown.nanoseconds = refreshNanoseconds(schedule, refresh);
    switch (choice.pacing) {
        case Pacing::Exact:
            shown.retrace = schedule.firstRetrace + refresh / choice.refreshesPerRetrace;
            shown.black = choice.blackFrames && refresh % choice.refreshesPerRetrace != 0;
            break;
        case Pacing::VariableRefresh:
        case Pacing::Display:
            shown.retrace = schedule.firstRetrace + refresh;
            break;
        case Pacing::Clock: {
            if (!schedule.rate.known()) {
                shown.retrace = schedule.firstRetrace + refresh;
                break;
            }
            // Exactly at the refresh's moment: phase + refresh * 10^9 * d / r nanoseconds.
            const auto at = [&](uint64_t n) {
                const Wide numerator = Wide{schedule.phaseNanoseconds} * schedule.rate.numerator +
                                       Wide{n} * nanosecondsPerSecond * schedule.rate.denominator;
                return latestRetraceAt(numerator, schedule.rate.numerator);
            };
            shown.retrace = at(refresh);
            // Black unless this refresh is the first that the retrace is due for.
            shown.black =
                choice.blackFrames && (shown.retrace == 0 || (refresh > 0 && at(refresh - 1) == shown.retrace));
            break;
        }
    }
    return shown;
}

FrameTally::FrameTally(const Schedule& schedule) : shortestHold_(shortestHold(schedule)) {}

void FrameTally::follow(const Schedule& schedule) {
    shortestHold_ = shortestHold(schedule);
    started_ = false;
    hold_ = 0;
}

void FrameTally::shown(uint64_t refresh, uint64_t retrace, bool black) {
    if (started_ && refresh > lastRefresh_ + 1 && hold_ > 0) {
        // The refreshes left out held the picture that was on screen.
        const uint64_t missed = refresh - lastRefresh_ - 1;
        if (hold_ >= shortestHold_) {
            doubled_ += missed;
        } else if (hold_ + missed > shortestHold_) {
            doubled_ += hold_ + missed - shortestHold_;
        }
        hold_ += static_cast<unsigned>(missed);
    }
    if (started_ && refresh <= lastRefresh_) return;
    started_ = true;
    lastRefresh_ = refresh;
    if (black) {
        hold_ = 0;
        return;
    }
    if (retrace == 0) return;
    if (retrace == lastRetrace_) {
        if (++hold_ > shortestHold_) ++doubled_;
        return;
    }
    if (retrace > lastRetrace_ + 1 && lastRetrace_ != 0) dropped_ += retrace - lastRetrace_ - 1;
    lastRetrace_ = retrace;
    hold_ = 1;
}

}  // namespace display
