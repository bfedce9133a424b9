#pragma once
// Composing what the monitor shows from video memory, the DAC and the CRTC.
#include <cstdint>

#include "pc/memory.h"
#include "pc/scan_out_image.h"
#include "pc/vga/vga.h"

namespace pc {

// Mode 0x13: 400 scan lines, two per pixel row. Scan lines 0 to the line compare value
// show video memory from the start address, counted in groups of four pixels; the scan
// line after restarts at the first byte of video memory.
void composeGraphicsImage(const Memory& memory, const Vga& vga, ScanOutImage& image);
// Where in the adapter's memory scan line `line` of mode 0x13 starts, for a frame that
// latched `startAddress` (in groups of four pixels) with the line compare value given.
uint32_t graphicsRowStart(unsigned line, uint32_t startAddress, unsigned lineCompare);
// The 320 indices of the pixel row at `rowStart`.
void composeGraphicsLine(const Memory& memory, uint32_t rowStart, uint8_t* indices);
// The image's dots from its indices through the DAC as it stands; sets its size.
void colourGraphicsImage(const Vga& vga, ScanOutImage& image);
// Mode 0x03: 80 x 25 cells of 9 x 16 dots; attribute bit 7 blinks, and so does the cursor.
void composeTextImage(const Memory& memory, const Vga& vga, uint64_t retrace, ScanOutImage& image);

}  // namespace pc
