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

uint64_t retracesStartedBy(uint64_t nanoseconds) {
    // The last dot whose moment, rounded down as above, has come: exactly the inverse of
    // retraceDueNanoseconds, so a retrace counts as started from its due nanosecond on.
    const uint64_t dot = static_cast<uint64_t>((Wide{nanoseconds + 1} * pc::dotsPerSecond - 1) / nanosecondsPerSecond);
    if (dot < pc::retraceStartDots) return 0;
    return (dot - pc::retraceStartDots) / pc::dotsPerFrame + 1;
}

}  // namespace frontend
