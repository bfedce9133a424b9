#pragma once
// The 8 x 16 text-mode font, in code page 437 order, read from the PSF font built in.
#include <array>
#include <cstdint>

namespace pc {

constexpr unsigned fontGlyphRows = 16;

struct TextFont {
    // Glyph c, row y: bit 7 is the leftmost dot.
    std::array<uint8_t, 256 * fontGlyphRows> rows{};

    uint8_t glyphRow(uint8_t character, unsigned row) const { return rows[character * fontGlyphRows + row]; }
};

const TextFont& textFont();

}  // namespace pc
