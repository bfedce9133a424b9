#pragma once
// The keystroke words the BIOS stores for each key, by the shift state: scan code in the high
// byte, character in the low byte, as INT 16h returns them.
#include <cstdint>

namespace pc {

// The keystroke for a make code (extended: it came after 0xE0) under the shift flags of
// 40:17, or 0 when that combination gives none. Alt goes before Ctrl, Ctrl before Shift;
// Caps Lock shifts the letters, Num Lock the keypad's digits.
uint16_t translateKeystroke(uint8_t code, bool extended, uint8_t shiftFlags);

}  // namespace pc
