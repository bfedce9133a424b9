#pragma once
// Text in the PC's own 8 x 16 font, for the timing overlay.
#include <cstdint>
#include <string_view>

namespace frontend {

constexpr int overlayGlyphWidth = 8;
constexpr int overlayGlyphHeight = 16;

// Draws text with its top-left corner at (x, y) into 32-bit pixels, clipped to the area.
void drawOverlayText(uint32_t* pixels, int width, int height, int x, int y, std::string_view text, uint32_t colour);

}  // namespace frontend
