// Keys through the real interrupt 9 entry: on the runner the keyboard controller's IRQ 1
// goes into the DOS build as the processor takes it, through vector 9 to the player's
// filter, and from there on to the BIOS's handler or back to the interrupted code. Both
// builds must see the same keys end the show at the same retrace, and leave the same
// keystrokes and shift state behind.
#include <gtest/gtest.h>

#include "dos_fixture.h"

namespace {

struct KeyEvent {
    uint64_t retrace;
    uint16_t key;
    bool down;
};

struct KeyCase {
    const char* name;
    std::vector<KeyEvent> events;
    uint8_t openEffect = 1;
    uint8_t closeEffect = 1;
};

// Events at retrace 0 happen before the show starts, at the DOS prompt.
fixture::RunOptions pressing(const std::vector<KeyEvent>& events) {
    fixture::RunOptions options;
    options.maxRetraces = 900;
    const auto apply = [events](pc::VirtualPc& pc, uint64_t retrace) {
        for (const KeyEvent& e : events)
            if (e.retrace == retrace) e.down ? pc.keyboard().keyDown(e.key) : pc.keyboard().keyUp(e.key);
    };
    options.beforeRun = [apply](pc::VirtualPc& pc) { apply(pc, 0); };
    options.onRetrace = [apply](pc::VirtualPc& pc, const pc::ScanOutImage& image) { apply(pc, image.retrace); };
    return options;
}

constexpr uint16_t esc = 0x01, keypadMinus = 0x4A, keypadPlus = 0x4E, letterA = 0x1E, leftShift = 0x2A, leftCtrl = 0x1D,
                   space = 0x39;

TEST(DosKeyboardParity, KeysDuringOpeningFramesAndClosing) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    const std::vector<KeyCase> cases{
        {"Esc in the frames", {{20, esc, true}, {22, esc, false}}},
        {"keypad minus", {{20, keypadMinus, true}, {21, keypadMinus, false}}},
        {"keypad plus", {{20, keypadPlus, true}, {21, keypadPlus, false}}},
        {"letters and space are swallowed, then Esc",
         {{10, letterA, true}, {11, letterA, false}, {12, space, true}, {13, space, false}, {30, esc, true}}},
        {"Esc held: its repeats pass", {{10, esc, true}, {200, esc, false}}},
        {"Shift held with Esc", {{10, leftShift, true}, {15, esc, true}, {16, esc, false}, {17, leftShift, false}}},
        {"Ctrl held before the show and let go during it",
         {{0, leftCtrl, true}, {40, leftCtrl, false}, {60, esc, true}}},
        {"Ctrl-Alt-Del swallowed", {{10, leftCtrl, true}, {11, 0x38, true}, {12, 0xE053, true}, {40, esc, true}}},
        {"Pause swallowed", {{10, pc::pauseKey, true}, {12, pc::pauseKey, false}, {30, esc, true}}},
        {"Ctrl-Break swallowed",
         {{10, leftCtrl, true},
          {11, pc::pauseKey, true},
          {12, pc::pauseKey, false},
          {13, leftCtrl, false},
          {30, esc, true}}},
        {"Print Screen and the lock keys swallowed",
         {{10, pc::printScreenKey, true},
          {11, pc::printScreenKey, false},
          {12, 0x3A, true},
          {13, 0x3A, false},
          {14, 0x45, true},
          {15, 0x45, false},
          {16, 0x46, true},
          {17, 0x46, false},
          {30, esc, true}}},
        {"Caps Lock before the show toggles, during it not",
         {{0, 0x3A, true}, {0, 0x3A, false}, {20, 0x3A, true}, {21, 0x3A, false}, {40, esc, true}}},
        {"keypad plus during the tile opening", {{40, keypadPlus, true}, {41, keypadPlus, false}}, 3},
        {"Esc during the fade opening", {{20, esc, true}, {21, esc, false}}, 2},
        {"keys during the tile closing",
         {{20, esc, true}, {21, esc, false}, {60, letterA, true}, {61, letterA, false}, {70, esc, true}},
         1,
         3},
        {"keys during the slide closing", {{20, esc, true}, {21, esc, false}, {100, letterA, true}}, 4, 4},
    };
    for (const KeyCase& c : cases) {
        showfile::ShowImage show = fixture::plainShow();
        show.data().openEffect = c.openEffect;
        show.data().closeEffect = c.closeEffect;
        fixture::expectSameRun(show, pressing(c.events), c.name);
    }
}

}  // namespace
