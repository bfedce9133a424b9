#pragma once
// The 80 x 25 text screen for a terminal, as DOS left it on the PC's display.
#include <cstdint>
#include <string>

namespace render {

// Code page 437 in UTF-8, each cell's attribute as ANSI colours (bright foregrounds as
// 90-97, bit 7 as blink), and the terminal's cursor moved back to the given cell of the
// screen just printed. Blanks on black at the end of a row are left out, so the screen
// also reads in a terminal narrower than 80 columns.
std::string textScreenAsAnsi(const uint8_t* cells, unsigned cursorRow, unsigned cursorColumn);

}  // namespace render
