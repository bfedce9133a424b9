#include "transition_runs.h"

#include <gtest/gtest.h>

namespace transition_runs {

pc::PcSettings freeBios() {
    pc::PcSettings settings;
    settings.biosCosts = pc::BiosCosts{.modeSetMicroseconds = 0,
                                       .dacBlockNanosecondsPerEntry = 0,
                                       .keyboardServiceMicroseconds = 0,
                                       .dosServiceMicroseconds = 0};
    return settings;
}

namespace {

// A keystroke stored at retrace 1 waits in the BIOS buffer until the first frame's test.
uint64_t retracesOfARunEndedAfterOneFrame(const showfile::ShowImage& show) {
    const fixture::Run run = fixture::runShow(
        show, {.maxRetraces = 100000, .keystrokesAt = {{1, fixture::escKeystroke}}, .settings = freeBios()});
    EXPECT_EQ(run.outcome.end, pc::RunEnd::Exited);
    return run.outcome.retraces;
}

}  // namespace

uint64_t openingRetraces(showfile::ShowImage show) {
    show.data().closeEffect = 1;
    return retracesOfARunEndedAfterOneFrame(show) - 1;
}

uint64_t closingRetraces(const showfile::ShowImage& show) {
    return retracesOfARunEndedAfterOneFrame(show) - openingRetraces(show) - 1;
}

}  // namespace transition_runs
