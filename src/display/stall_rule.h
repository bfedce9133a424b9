#pragma once
// What a live player does when the host comes late for the show, the same in the window,
// the terminal and the page. No retrace starts before its moment, so the show never runs
// ahead of its clock. A host that is late (a busy machine, a dropped animation frame) lets
// the show catch up, its retraces computed back to back until one is on time again. A host
// later than the stall limit (a suspended laptop, a background tab, a debugger) has not been
// watching: that time is let go, the clock moves on by the whole of it, and the show goes on
// from where it stood instead of racing through what was missed.
//
// The limit is a quarter of a second: up to 17 retraces caught up read as a hitch, where a
// longer catch-up would be seen as the show fast-forwarding.
#include <cstdint>

namespace display {

constexpr int64_t stallLimitNanoseconds = 250'000'000;

// How far the show's clock moves on for a host this late for a moment (nanoseconds; 0 or
// less when it was on time): all of the lateness beyond the limit, none within it.
constexpr int64_t stallShiftNanoseconds(int64_t latenessNanoseconds) {
    return latenessNanoseconds > stallLimitNanoseconds ? latenessNanoseconds : 0;
}

}  // namespace display
