#pragma once
// Runs of a show that measure its transitions in retraces.
#include <cstdint>

#include "show_fixture.h"

namespace transition_runs {

// Every BIOS call free of time, so that each retrace that passes is one of the show's own
// waits and can be counted.
pc::PcSettings freeBios();

// The retraces the show's opening takes, on a free BIOS: the show runs with CloseNone and a
// keystroke that ends it after its first frame, which costs one retrace more.
uint64_t openingRetraces(showfile::ShowImage show);
// The retraces the show's closing takes, on a free BIOS, after its opening and one frame.
uint64_t closingRetraces(const showfile::ShowImage& show);

}  // namespace transition_runs
