#pragma once
// The virtual PC's time against the wall clock. The display runs at exactly
// 25 175 000 / 359 200 Hz; a retrace's moment is computed from its dot count as an exact
// fraction, never by adding up frame times, so an hour of show is an hour on the clock.
#include <cstdint>

namespace frontend {

// Nanoseconds from the start of the run (dot 0) to the given dot, rounded down.
uint64_t nanosecondsAtDot(uint64_t dot);
// The nanoseconds at which retrace n starts (n counted from 1).
uint64_t retraceDueNanoseconds(uint64_t retrace);

}  // namespace frontend
