#pragma once
// Composing what the monitor shows from video memory, the DAC and the CRTC.
#include <cstdint>

#include "pc/memory.h"
#include "pc/scan_out_image.h"
#include "pc/vga/vga.h"

namespace pc {

// Mode 0x13: 400 scan lines, two per pixel row. Scan lines 0 to the line compare value
// show video memory from the latched start address, counted in groups of four pixels and
// wrapping within the 64 KB the processor sees; the scan line after restarts at the first
// byte of video memory.
void composeGraphicsImage(const Memory& memory, const Vga& vga, ScanOutImage& image);
// The CRTC's memory address counter at the start of scan line `line` of mode 0x13, for a
// frame that latched `startAddress`: character rows counted from the start address down to
// the scan line that equals the line compare value, where the counter and the row scan
// restart at 0, so that the next scan line shows the first row of memory from its top.
uint16_t graphicsLineCounter(const Crtc& crtc, unsigned line, uint16_t startAddress, unsigned lineCompare);
// The 320 indices of the scan line that starts at counter value `counter`: each count
// fetches one byte of each of the four planes, four pixels.
void composeGraphicsLine(const Memory& memory, const Crtc& crtc, uint16_t counter, uint8_t* indices);
// The image's dots from its indices through the DAC as it stands; sets its size.
void colourGraphicsImage(const Vga& vga, ScanOutImage& image);
// Mode 0x03: 80 x 25 cells of 9 x 16 dots; attribute bit 7 blinks, and so does the cursor.
void composeTextImage(const Memory& memory, const Vga& vga, uint64_t retrace, ScanOutImage& image);

// Which of text mode's blinking parts show at a retrace: the characters of attribute bit 7
// change every 16 frames, the cursor every 8, and the cursor only where it is enabled.
struct TextBlinkPhase {
    bool charactersOn = true;
    bool cursorOn = true;
};
TextBlinkPhase textBlinkPhase(const Vga& vga, uint64_t retrace);
// The 16 colours of text attributes, 0x00RRGGBB, through the attribute palette and the DAC.
void textAttributeColours(const Vga& vga, uint32_t (&colours)[16]);

}  // namespace pc
