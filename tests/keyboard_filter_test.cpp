// The keyboard filter in a whole run: which keys end the show, what the BIOS sees while the
// filter is in, and what it sees before and after.
#include "machine/keyboard_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/key_names.h"
#include "show_fixture.h"

namespace {

using Keystrokes = std::vector<uint16_t>;

// Slow BIOS calls stretch the phases: the switch to mode 0x13 (before the hook) and the one
// back to text mode (after the unhook) take a second each, and OpenCut's palette load, the
// opening, one and a half.
pc::PcSettings slowBios() {
    return pc::PcSettings{.biosCosts = {.modeSetMicroseconds = 1'000'000, .dacBlockNanosecondsPerEntry = 6'000'000}};
}

enum class Phase { PreShow, Opening, Frames, Closing };

const char* phaseName(Phase phase) {
    static const char* const names[] = {"pre-show", "opening", "frames", "closing"};
    return names[static_cast<int>(phase)];
}

// The phase a retrace falls in, from what the PC shows: the filter in vector 9, the picture
// on the screen (the plain show's pixel 1 has colour 1; the opening's mode set cleared it).
Phase phaseOf(pc::VirtualPc& pc) {
    const bool hooked = pc.interruptVector(pc::keyboardVector) == host::keyboardFilterAddress;
    const bool picture = pc.vga().mode == 0x13 && pc.memory().read8(pc::frameMemoryLinear + 1) == 1;
    if (hooked) return picture ? Phase::Frames : Phase::Opening;
    return picture ? Phase::Closing : Phase::PreShow;
}

struct Timeline {
    // The PC's own start, in text mode, takes a mode set too: the run begins after it.
    uint64_t firstRetrace = 0;
    uint64_t firstHooked = 0;
    uint64_t firstFrame = 0;
};

// Where the phases of the plain show begin with the slow BIOS, from a run without keys.
const Timeline& timeline() {
    static const Timeline found = [] {
        Timeline t;
        fixture::RunOptions options{.maxRetraces = 400, .settings = slowBios()};
        options.onRetrace = [&t](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
            const Phase phase = phaseOf(pc);
            if (!t.firstRetrace) t.firstRetrace = image.retrace;
            if (phase == Phase::Opening && !t.firstHooked) t.firstHooked = image.retrace;
            if (phase == Phase::Frames && !t.firstFrame) t.firstFrame = image.retrace;
        };
        fixture::runShow(fixture::plainShow(), options);
        return t;
    }();
    return found;
}

// A moment of the run: a phase, and retraces counted from where it is sure to be under way
// (pre-show: its tenth retrace; opening: its fifth retrace; frames and closing: the first frame).
struct At {
    Phase phase;
    uint64_t offset = 0;
    uint64_t retrace() const {
        switch (phase) {
            case Phase::PreShow:
                return timeline().firstRetrace + 9 + offset;
            case Phase::Opening:
                return timeline().firstHooked + 4 + offset;
            default:
                return timeline().firstFrame + offset;
        }
    }
};

struct Press {
    At at;
    std::string keys;  // as --press names them
    std::optional<At> release;
};

struct Expected {
    pc::RunEnd end = pc::RunEnd::Exited;
    int frames = -1;  // frames the show ran; -1: not checked
    Keystrokes buffer;
    uint8_t shiftFlags = 0;
    uint8_t lights = 0;
    pc::BiosKeyboardEvents events{};
};

struct Row {
    const char* name;
    std::vector<Press> presses;
    Expected expected;
};

void checkRow(const Row& row) {
    SCOPED_TRACE(row.name);
    std::vector<KeyPress> presses;
    for (const Press& press : row.presses) {
        KeyPress keyPress = parseKeyPress(press.keys + "@" + std::to_string(press.at.retrace()), "row");
        if (press.release) keyPress.holdRetraces = press.release->retrace() - press.at.retrace();
        presses.push_back(keyPress);
    }
    KeyScript script(presses);
    int frames = 0;
    fixture::RunOptions options{.maxRetraces = timeline().firstFrame + 200, .settings = slowBios()};
    options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        const Phase phase = phaseOf(pc);
        if (phase == Phase::Frames) ++frames;
        for (const Press& press : row.presses) {
            if (press.at.retrace() == image.retrace) {
                EXPECT_EQ(phaseName(phase), phaseName(press.at.phase)) << press.keys << " at " << image.retrace;
            }
        }
        script.atRetrace(pc, image.retrace);
    };
    const fixture::Run run = fixture::runShow(fixture::plainShow(), options);
    const Expected& e = row.expected;
    EXPECT_EQ(static_cast<int>(run.outcome.end), static_cast<int>(e.end));
    if (e.frames >= 0) {
        EXPECT_EQ(frames, e.frames);
    }
    const pc::BiosKeyboard& bios = run.pc->biosKeyboard();
    EXPECT_EQ(bios.bufferedKeystrokes(), e.buffer);
    EXPECT_EQ(bios.shiftFlags(), e.shiftFlags);
    EXPECT_EQ(run.pc->keyboard().lights(), e.lights);
    EXPECT_EQ(bios.events(), e.events);
}

constexpr Phase preShow = Phase::PreShow, opening = Phase::Opening, frames = Phase::Frames, closing = Phase::Closing;
const Keystrokes fourEscs(4, 0x011B);
const Keystrokes sixEscs(6, 0x011B);

TEST(KeyboardFilter, KeySequencesAndWhatTheBiosEndsUpWith) {
    const Row rows[] = {
        // The three keys end the show, and nothing else does.
        {"esc ends the show", {{{frames, 3}, "esc"}}, {.frames = 4}},
        {"keypad minus ends the show", {{{frames, 3}, "kp-minus"}}, {.frames = 4}},
        {"keypad plus in the long opening ends it after exactly one frame", {{{opening, 0}, "kp-plus"}}, {.frames = 1}},
        {"no other key ends the show",
         {{{frames, 1}, "a"},
          {{frames, 2}, "z"},
          {{frames, 3}, "1"},
          {{frames, 4}, "space"},
          {{frames, 5}, "enter"},
          {{frames, 6}, "f1"},
          {{frames, 7}, "f12"},
          {{frames, 8}, "shift+f1"},
          {{frames, 9}, "alt+x"},
          {{frames, 10}, "up"},
          {{frames, 11}, "kp-enter"},
          {{frames, 12}, "kp-5"},
          {{frames, 13}, "kp-star"},
          {{frames, 14}, "del"},
          {{frames, 15}, "right-ctrl+right-alt"},
          {{frames, 16}, "raw:81,ca,ce"},
          {{frames, 17}, "raw:e0,e1,fa,fe,00,ff,aa"}},
         {.end = pc::RunEnd::Stopped}},
        // The combinations the BIOS acts on do nothing while the filter is in...
        {"ctrl-alt-del does not reboot", {{{frames, 1}, "ctrl+alt+del"}, {{frames, 4}, "esc"}}, {.frames = 5}},
        {"ctrl-break does not break",
         {{{frames, 1}, "ctrl+pause"}, {{frames, 2}, "ctrl+scroll-lock"}, {{frames, 4}, "esc"}},
         {.frames = 5}},
        {"pause does not hold the show", {{{frames, 1}, "pause"}, {{frames, 4}, "esc"}}, {.frames = 5}},
        {"print screen and sysreq do nothing",
         {{{frames, 1}, "print-screen"},
          {{frames, 2}, "sysreq"},
          {{frames, 3}, "alt+print-screen"},
          {{frames, 4}, "esc"}},
         {.frames = 5}},
        {"the lock keys do not toggle and the lights stay dark",
         {{{frames, 1}, "caps-lock"},
          {{frames, 2}, "num-lock"},
          {{frames, 3}, "scroll-lock"},
          {{frames, 4}, "insert"},
          {{frames, 6}, "esc"}},
         {.frames = 7}},
        // ... and all of them work before the filter goes in.
        {"ctrl-alt-del before the hook reboots",
         {{{preShow, 0}, "ctrl+alt+del"}},
         {.end = pc::RunEnd::Rebooted, .frames = 0, .shiftFlags = pc::ctrlDown | pc::altDown}},
        {"ctrl-break before the hook breaks, and its empty keystroke ends the show",
         {{{preShow, 0}, "ctrl+pause"}},
         {.frames = 1, .events = {.ctrlBreaks = 1}}},
        {"print screen and sysreq before the hook",
         {{{preShow, 0}, "print-screen"}, {{preShow, 1}, "sysreq"}, {{frames, 2}, "esc"}},
         {.frames = 3, .events = {.printScreens = 1, .sysReqPresses = 1, .sysReqReleases = 1}}},
        {"caps lock before the hook toggles",
         {{{preShow, 0}, "caps-lock"}, {{frames, 2}, "esc"}},
         {.frames = 3, .shiftFlags = pc::capsLockOn, .lights = pc::capsLockLight}},
        // The shift state stays as it was when the filter went in.
        {"a ctrl held at the hook still counts as held after the unhook",
         {{{preShow, 0}, "ctrl", At{frames, 2}}, {{frames, 4}, "esc"}},
         {.frames = 5, .shiftFlags = pc::ctrlDown}},
        {"until it is pressed and released again",
         {{{preShow, 0}, "ctrl", At{frames, 2}}, {{frames, 4}, "esc"}, {{closing, 20}, "ctrl"}},
         {.frames = 5}},
        // Esc goes down at frame 3 and stays down through the closing's second; the BIOS,
        // which never saw the Shift (or Alt) go down, takes its repeats (at 500, 592, 683,
        // 775, 867 and 958 ms) as plain Esc.
        {"shift held with esc gives a plain esc",
         {{{frames, 1}, "shift", At{frames, 150}}, {{frames, 3}, "esc", At{frames, 150}}},
         {.frames = 4, .buffer = sixEscs}},
        {"alt held with esc gives a plain esc, not alt-esc",
         {{{frames, 1}, "alt", At{frames, 150}}, {{frames, 3}, "esc", At{frames, 150}}},
         {.frames = 4, .buffer = sixEscs}},
        // Esc held for 60 retraces (856 ms) in the opening: the press and its repeats at 500,
        // 592, 683 and 775 ms all pass; the show takes one keystroke and leaves the rest.
        {"a held esc leaves several keystrokes, of which the show takes one",
         {{{opening, 0}, "esc", At{opening, 60}}},
         {.frames = 1, .buffer = fourEscs}},
        // Before the hook and after the unhook every key reaches the BIOS.
        {"keys before the hook reach the BIOS: the first ends the show, the others stay",
         {{{preShow, 0}, "a"}, {{preShow, 1}, "shift+b"}},
         {.frames = 1, .buffer = {0x3042}}},
        {"keys after the unhook reach the BIOS",
         {{{frames, 2}, "esc"}, {{closing, 20}, "c"}, {{closing, 21}, "ctrl+right-shift"}},
         {.frames = 3, .buffer = {0x2E63}}},
    };
    for (const Row& row : rows) checkRow(row);
}

// The tile opening spends 160 retraces, one per tile; a keypad plus pressed in it is in the
// BIOS buffer when the first frame tests for a keystroke, so the show runs that one frame.
TEST(KeyboardFilter, AKeypadPlusDuringTheTileOpeningEndsTheShowAfterOneFrame) {
    showfile::ShowImage show = fixture::plainShow();
    show.data().openEffect = 3;
    KeyScript script({parseKeyPress("kp-plus@50", "t")});
    uint64_t hookedRetraces = 0;
    fixture::RunOptions options{.maxRetraces = 400, .settings = {.biosCosts = {.dacBlockNanosecondsPerEntry = 0}}};
    options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        hookedRetraces += pc.interruptVector(pc::keyboardVector) == host::keyboardFilterAddress;
        script.atRetrace(pc, image.retrace);
    };
    const fixture::Run run = fixture::runShow(show, options);
    EXPECT_EQ(run.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(hookedRetraces, 160u + 1u) << "the opening's retraces and one frame's";
    EXPECT_EQ(run.outcome.retraces, 161u);
}

TEST(KeyboardFilter, TheTimelineHasItsPhases) {
    EXPECT_GT(timeline().firstHooked, timeline().firstRetrace + 60) << "the mode set takes a second before the hook";
    EXPECT_GT(timeline().firstFrame, timeline().firstHooked + 100) << "the opening takes one and a half";
}

TEST(KeyboardFilter, OnlyTheThreeKeyPressesPass) {
    for (unsigned byte = 0; byte < 256; ++byte)
        EXPECT_EQ(keyboardFilterPasses(static_cast<uint8_t>(byte)), byte == 0x01 || byte == 0x4A || byte == 0x4E)
            << byte;
}

// A dropped byte is served as the hardware needs it: the keyboard acknowledged (so it sends
// the next byte), the other bits of port 0x61 given back as they were, the interrupt ended
// (so the next one comes); and the previous handler is what vector 9 held before the hook.
TEST(KeyboardFilter, ADroppedByteIsAcknowledgedAndItsInterruptEnded) {
    std::optional<pc::FarAddress> previous;
    fixture::RunOptions options{.maxRetraces = 100};
    options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        if (image.retrace == 3) {
            previous = pc::FarAddress{previousKeyboardHandler.offset, previousKeyboardHandler.segment};
            pc.out8(pc::systemControlPort, 0x03);  // the speaker's gate and data bits
            pc.keyboard().sendBytes(std::vector<uint8_t>{0x1E, 0x9E, 0x2A, 0xE0, 0x01});
        }
    };
    const fixture::Run run = fixture::runShow(fixture::plainShow(), options);
    EXPECT_EQ(run.outcome.end, pc::RunEnd::Exited) << "the Esc after four dropped bytes came through";
    EXPECT_EQ(run.outcome.retraces, 3u);
    EXPECT_EQ(run.pc->in8(pc::systemControlPort), 0x03);
    EXPECT_EQ(run.pc->interruptController().inService, 0);
    EXPECT_EQ(run.pc->interruptsTaken(), 5u);
    EXPECT_EQ(run.pc->biosKeyboard().shiftFlags(), 0) << "the Shift press never reached the BIOS";
    EXPECT_EQ(previous, pc::biosKeyboardHandlerAddress);
    EXPECT_EQ(run.pc->interruptVector(pc::keyboardVector), pc::biosKeyboardHandlerAddress) << "unhooked";
}

// Outside the filter the BIOS's Pause holds the show: the program stands still, the display
// goes on, until a key ends the pause.
TEST(KeyboardFilter, PauseBeforeTheHookHoldsTheShowUntilAKey) {
    const auto hookRetraceWith = [](std::vector<KeyPress> presses) {
        KeyScript script(std::move(presses));
        uint64_t hooked = 0;
        fixture::RunOptions options{.maxRetraces = 600, .settings = slowBios()};
        options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
            if (!hooked && phaseOf(pc) == Phase::Opening) hooked = image.retrace;
            script.atRetrace(pc, image.retrace);
        };
        const fixture::Run run = fixture::runShow(fixture::plainShow(), options);
        EXPECT_EQ(run.pc->biosKeyboard().bufferedKeystrokes(), Keystrokes{}) << "the key that ended it is gone";
        return hooked;
    };
    EXPECT_EQ(hookRetraceWith({}), timeline().firstHooked);
    const uint64_t pause = At{Phase::PreShow}.retrace();
    const uint64_t resume = pause + 200;
    EXPECT_EQ(hookRetraceWith({parseKeyPress("pause@" + std::to_string(pause), "t"),
                               parseKeyPress("x@" + std::to_string(resume), "t")}),
              resume + 1)
        << "the mode set's time ran out during the pause; the hook follows the key at once";
}

}  // namespace
