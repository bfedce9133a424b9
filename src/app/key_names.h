#pragma once
// Keys as users name them on the command line: "esc", "space", "kp-plus", "a".
#include <cstdint>
#include <string>
#include <vector>

struct KeyPress {
    // BIOS keystrokes, scan code in the high byte and character in the low byte.
    std::vector<uint16_t> keystrokes;
    uint64_t retrace = 0;
};

// "KEY@RETRACE"; throws InputError naming `what` for a name or number it does not know.
KeyPress parseKeyPress(const std::string& text, const std::string& what);
std::string describeKeystroke(uint16_t keystroke);
