// The BIOS's interrupt 9 handler on the virtual keyboard: what key sequences leave in the
// buffer, the shift flags and the lights, and what the BIOS does on its combinations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/key_names.h"
#include "pc/timing.h"
#include "pc/virtual_pc.h"

namespace {

using Keystrokes = std::vector<uint16_t>;

// Steps, one per word: "shift+a" taps the keys (down in order, up in reverse order),
// "down:ctrl" and "up:ctrl" press or release one key, "wait:600" lets 600 ms pass.
void play(pc::VirtualPc& pc, const std::string& steps) {
    std::istringstream words(steps);
    for (std::string word; words >> word;) {
        if (word.starts_with("wait:")) {
            pc.runUntilDot(pc.dots() + pc::dotsFromMicroseconds(std::stoull(word.substr(5)) * 1000));
        } else if (word.starts_with("down:") || word.starts_with("up:")) {
            const bool down = word[0] == 'd';
            for (uint16_t key : parseKeyPress(word.substr(down ? 5 : 3) + "@0", "step").keys)
                down ? pc.keyboard().keyDown(key) : pc.keyboard().keyUp(key);
        } else {
            KeyScript({parseKeyPress(word + "@0", "step")}).typeAhead(pc);
        }
        pc.serviceInterrupts();
    }
}

struct Expected {
    Keystrokes buffer;
    uint8_t shiftFlags = 0;
    uint8_t lights = 0;
    pc::BiosKeyboardEvents events{};
    bool rebooted = false;
};

TEST(BiosKeyboard, KeySequencesAndWhatTheBiosMakesOfThem) {
    struct Case {
        const char* steps;
        Expected expected;
    };
    const Case cases[] = {
        {"a b", {{0x1E61, 0x3062}}},
        {"shift+a right-shift+1", {{0x1E41, 0x0221}}},
        {"ctrl+c alt+x ctrl+2", {{0x2E03, 0x2D00, 0x0300}}},
        {"esc shift+esc enter kp-enter", {{0x011B, 0x011B, 0x1C0D, 0xE00D}}},
        {"f1 shift+f1 alt+f10 f11 f12", {{0x3B00, 0x5400, 0x7100, 0x8500, 0x8600}}},
        {"up kp-8 num-lock kp-8", {{0x48E0, 0x4800, 0x4838}, pc::numLockOn, pc::numLockLight}},
        {"caps-lock a shift+a", {{0x1E41, 0x1E61}, pc::capsLockOn, pc::capsLockLight}},
        {"caps-lock caps-lock scroll-lock", {{}, pc::scrollLockOn, pc::scrollLockLight}},
        // Held for a second, the lock repeats; only the press toggles.
        {"down:caps-lock wait:1000 up:caps-lock", {{}, pc::capsLockOn, pc::capsLockLight}},
        // Each typematic repeat is a keystroke of its own: 500 ms, then 10.9 a second.
        {"down:a wait:700 up:a", {{0x1E61, 0x1E61, 0x1E61, 0x1E61}}},
        {"down:ctrl", {{}, pc::ctrlDown}},
        {"down:right-ctrl down:ctrl up:ctrl", {{}, pc::ctrlDown}},
        {"down:alt down:shift", {{}, pc::altDown | pc::leftShiftDown}},
        {"insert insert", {{0x52E0, 0x52E0}}},
        {"insert", {{0x52E0}, pc::insertOn}},
        {"a a a a a a a a a a a a a a a b",
         {Keystrokes(15, 0x1E61), 0, 0, {.beeps = 1}}},  // 16 words hold 15 keystrokes
        {"a b ctrl+pause", {{0x0000}, 0, 0, {.ctrlBreaks = 1}}},
        {"a ctrl+scroll-lock", {{0x0000}, 0, 0, {.ctrlBreaks = 1}}},
        {"print-screen", {{}, 0, 0, {.printScreens = 1}}},
        {"shift+print-screen", {{}, 0, 0, {.printScreens = 1}}},
        {"sysreq alt+print-screen", {{}, 0, 0, {.sysReqPresses = 2, .sysReqReleases = 2}}},
        {"ctrl+alt+del", {{}, pc::ctrlDown | pc::altDown, 0, {}, true}},
        {"right-ctrl+right-alt+kp-dot", {{}, pc::ctrlDown | pc::altDown, 0, {}, true}},
        {"ctrl+del alt+del", {{0x93E0, 0xA300}}},
    };
    for (const Case& c : cases) {
        pc::VirtualPc pc;
        play(pc, c.steps);
        const Expected& e = c.expected;
        EXPECT_EQ(pc.biosKeyboard().bufferedKeystrokes(), e.buffer) << c.steps;
        EXPECT_EQ(pc.biosKeyboard().shiftFlags(), e.shiftFlags) << c.steps;
        EXPECT_EQ(pc.keyboard().lights(), e.lights) << c.steps;
        EXPECT_EQ(pc.memory().read8(pc::biosKeyboardLights) & 0x07, e.lights) << c.steps;
        EXPECT_EQ(pc.biosKeyboard().events(), e.events) << c.steps;
        EXPECT_EQ(pc.runEnd() == pc::RunEnd::Rebooted, e.rebooted) << c.steps;
    }
}

TEST(BiosKeyboard, CtrlBreakSetsTheBreakFlagAndCtrlAltDelAsksForAWarmStart) {
    pc::VirtualPc pc;
    play(pc, "ctrl+pause");
    EXPECT_EQ(pc.memory().read8(pc::biosBreakFlag) & 0x80, 0x80);
    play(pc, "ctrl+alt+del");
    EXPECT_EQ(pc.memory().read16(pc::biosResetFlag), 0x1234);
}

TEST(BiosKeyboard, PauseIsNotedUntilTheNextKey) {
    // With no program running nothing stands still; the BIOS notes the pause, and the next
    // key ends it and is gone with it.
    pc::VirtualPc pc;
    play(pc, "pause");
    EXPECT_TRUE(pc.biosKeyboard().paused());
    play(pc, "shift");
    EXPECT_TRUE(pc.biosKeyboard().paused()) << "Shift does not end a pause";
    play(pc, "a b");
    EXPECT_FALSE(pc.biosKeyboard().paused());
    EXPECT_EQ(pc.biosKeyboard().bufferedKeystrokes(), (Keystrokes{0x3062}));
    EXPECT_EQ(pc.biosKeyboard().events().pauses, 1u);
}

}  // namespace
