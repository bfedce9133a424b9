#include "transitions/split_slides.h"

#include "machine/vga.h"
#include "show/picture.h"

namespace {

constexpr uint16_t belowTheScreen = 400;
constexpr int16_t closingEnd = 401;
// The first value past the closing's end test that a step of 1 or 2 reaches.
constexpr uint16_t pastTheClosingEnd = 402;

// A rise that does not divide 400 would step over 0 and wrap to the top of the 16-bit
// range, and a rise of 0 never moves: the last step is cut short at 0, so every opening
// ends there, and a rise of 0 shows the picture whole at once, as one of 400 does.
uint16_t nextRisingSplitLine(uint16_t line, uint16_t step) {
    if (step == 0 || step >= line) return 0;
    return static_cast<uint16_t>(line - step);
}

// A fall of 0 never reaches the end test, and one above 32767 is negative in it: the line
// would pass it only after its 16-bit value wrapped, if ever. Both take the picture off the
// screen in one step, to the value where the shipped closing ends.
uint16_t fallingStep(uint16_t step) {
    if (step == 0 || static_cast<int16_t>(step) < 0) return pastTheClosingEnd;
    return step;
}

}  // namespace

void OpenSlide() {
    ShowData RETRACE_SHOW& show = showData();
    setPictureDac();
    waitRetrace();
    setStartAddress(emptyStartAddress);
    copyPicture(AfterRetrace::Yes);
    show.splitLine = belowTheScreen;
    for (;;) {
        setSplitLine(show.splitLine);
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
