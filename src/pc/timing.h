#pragma once
// The display timing of modes 0x03 and 0x13 as the virtual PC keeps it: a 25.175 MHz
// dot clock, 800 dots per line, 449 lines per frame, so 70.086 frames a second. All of
// the PC's time is counted in dots of that clock.
#include <cstdint>

namespace pc {

constexpr uint64_t dotsPerSecond = 25'175'000;
constexpr uint64_t dotsPerLine = 800;
constexpr uint64_t linesPerFrame = 449;
constexpr uint64_t dotsPerFrame = dotsPerLine * linesPerFrame;  // 359 200
// The vertical retrace signal: lines 412 and 413 of each frame, after 400 displayed lines
// and 12 lines of border and blanking.
constexpr uint64_t retraceStartLine = 412;
constexpr uint64_t retraceLines = 2;
constexpr uint64_t retraceStartDots = retraceStartLine * dotsPerLine;
constexpr uint64_t retraceDots = retraceLines * dotsPerLine;

// Exact for every duration a run can reach, whole seconds apart so that the product cannot
// overflow; beyond 2^64 dots (23 000 years) the count stops at its largest value.
constexpr uint64_t dotsFromMicroseconds(uint64_t microseconds) {
    constexpr uint64_t largest = ~uint64_t{0};
    const uint64_t seconds = microseconds / 1'000'000;
    const uint64_t fraction = microseconds % 1'000'000 * dotsPerSecond / 1'000'000;
    if (seconds > (largest - fraction) / dotsPerSecond) return largest;
    return seconds * dotsPerSecond + fraction;
}

// The start of retrace number n, counted from 1 at the first retrace of the run.
constexpr uint64_t retraceStartDot(uint64_t retrace) {
    return (retrace - 1) * dotsPerFrame + retraceStartDots;
}

}  // namespace pc
