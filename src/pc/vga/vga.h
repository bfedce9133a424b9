#pragma once
// The VGA adapter's state: the DAC, the CRT controller and the mode the BIOS set.
#include <cstdint>

#include "pc/vga/crtc.h"
#include "pc/vga/dac.h"

namespace pc {

struct Vga {
    Dac dac;
    Crtc crtc;
    uint8_t mode = 0x03;
};

}  // namespace pc
