#pragma once
// Keys as users name them on the command line, and the presses they make on the virtual
// keyboard:
//   esc@300              Esc pressed at retrace 300 and let go at once
//   ctrl+alt+del@300     Ctrl, Alt and Del pressed in that order, let go in reverse order
//   esc@300:700ms        held for 700 ms (rounded up to whole retraces), so that it repeats
//   esc@300+50           held for 50 retraces
//   raw:e1,1d,45@300     scan-code bytes as the keyboard would send them
// Retrace 0 is before the show starts: the keys are typed ahead at the DOS prompt.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/virtual_pc.h"

struct KeyPress {
    // Keys in the order they go down (see pc/keyboard_controller.h), or raw bytes.
    std::vector<uint16_t> keys;
    std::vector<uint8_t> bytes;
    uint64_t retrace = 0;
    uint64_t holdRetraces = 0;
};

// Throws InputError naming `what` for a form, name or number it does not know.
KeyPress parseKeyPress(const std::string& text, const std::string& what);
// A keystroke word as INT 16h returns it, readably: "esc", "a", "A", "ctrl+c", "f1",
// "shift+f1", "up"; with its word in hex when the name alone leaves it open.
std::string describeKeystroke(uint16_t keystroke);

// Presses and releases keys on a PC as their retraces come.
class KeyScript {
public:
    explicit KeyScript(std::vector<KeyPress> presses) : presses_(std::move(presses)) {}

    // Before the run: the presses at retrace 0, handled at the DOS prompt.
    void typeAhead(pc::VirtualPc& pc);
    // At the start of each retrace.
    void atRetrace(pc::VirtualPc& pc, uint64_t retrace);

private:
    std::vector<KeyPress> presses_;
};
