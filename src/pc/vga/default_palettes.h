#pragma once
// The palettes the video BIOS loads with a mode set.
#include <array>
#include <cstdint>

namespace pc {

using DacTable = std::array<uint8_t, 768>;

// Mode 0x13: 16 EGA colours, a 16-step grey ramp, the 216-entry hue wheel in three
// intensities and three saturations, and 8 blacks.
const DacTable& graphicsModeDefaultDac();
// Mode 0x03: the 64 EGA-compatible colours in entries 0-63, black beyond.
const DacTable& textModeDefaultDac();

// The attribute controller's palette registers as mode 0x03 sets them: the 16 text
// colours go to these DAC entries.
constexpr std::array<uint8_t, 16> textAttributePalette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                       0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace pc
