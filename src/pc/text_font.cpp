#include "pc/text_font.h"

#include <cstddef>
#include <stdexcept>

extern "C" const unsigned char retraceFontPsf[];
extern "C" const size_t retraceFontPsfSize;

namespace pc {

namespace {

// PSF version 1: magic 0x36 0x04, a mode byte, the bytes per glyph, then 256 glyphs
// (512 with mode bit 0) of one byte per row.
TextFont parsePsf1(const unsigned char* data, size_t size) {
    if (size < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != fontGlyphRows || size < 4 + 256 * fontGlyphRows)
        throw std::runtime_error("built-in text font is not an 8 x 16 PSF font");
    TextFont font;
    for (size_t i = 0; i < font.rows.size(); ++i) font.rows[i] = data[4 + i];
    return font;
}

}  // namespace

const TextFont& textFont() {
    static const TextFont font = parsePsf1(retraceFontPsf, retraceFontPsfSize);
    return font;
}

}  // namespace pc
