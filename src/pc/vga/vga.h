#pragma once
// The VGA adapter's state: the DAC, the CRT controller and the mode the BIOS set.
#include <cstdint>

#include "pc/vga/crtc.h"
#include "pc/vga/dac.h"

namespace pc {

// The VGA's ports the show reaches.
constexpr uint16_t dacReadIndexPort = 0x3C7;
constexpr uint16_t dacWriteIndexPort = 0x3C8;
constexpr uint16_t dacDataPort = 0x3C9;
constexpr uint16_t crtcIndexPort = 0x3D4;
constexpr uint16_t crtcDataPort = 0x3D5;
// Input status 1: bit 3 is the vertical retrace.
constexpr uint16_t inputStatusPort = 0x3DA;

struct Vga {
    Dac dac;
    Crtc crtc;
    uint8_t mode = 0x03;
};

}  // namespace pc
