/*
 * Both slides first point the start address at empty memory, then step splitLine in the show data
 * and hand each value to setSplitLine. The opening clamps its line at 0, while the closing adjusts
 * its step once before the loop.
 */
#include "transitions/split_slides.h"

#include "machine/vga.h"
#include "show/picture.h"

namespace {

constexpr uint16_t belowTheScreen = 400;
constexpr int16_t closingEnd = 401;
// The first value past the closing's end test that a step of 1 or 2 reaches.
constexpr uint16_t pastTheClosingEnd = 402;

}  // namespace

uint16_t nextRisingSplitLine(uint16_t line, uint16_t step) {
    // A step of 150 gives 400, 250, 100 and then 0, where plain subtraction would wrap.
    if (step == 0 || step >= line) return 0;
    return static_cast<uint16_t>(line - step);
}

uint16_t fallingStep(uint16_t step) {
    if (step == 0 || static_cast<int16_t>(step) < 0) return pastTheClosingEnd;
    return step;
}

void OpenSlide() {
    ShowData RETRACE_SHOW& show = showData();
    setPictureDac();
    waitRetrace();
    setStartAddress(emptyStartAddress);
    copyPicture(AfterRetrace::Yes);
    show.splitLine = belowTheScreen;
    for (;;) {
        setSplitLine(show.splitLine);
        // Tested after the line is set, so that 0 itself reaches the display before the loop ends.
        if (show.splitLine == 0) break;
        show.splitLine = nextRisingSplitLine(show.splitLine, show.slideInStep);
    }
}

void CloseSlide() {
    ShowData RETRACE_SHOW& show = showData();
    waitRetrace();
    setStartAddress(emptyStartAddress);
    const uint16_t step = fallingStep(show.slideOutStep);
    show.splitLine = 0;
    do {
        show.splitLine = static_cast<uint16_t>(show.splitLine + step);
        setSplitLine(show.splitLine);
    } while (static_cast<int16_t>(show.splitLine) <= closingEnd);
}
