#pragma once
// Font sheets drawn from TrueType and OpenType fonts by FreeType: each character in a cell
// of glyphWidth x glyphHeight pixels, in a run of palette entries the script can cycle.
#include <array>
#include <bitset>
#include <optional>
#include <span>
#include <string>

#include "authoring/indexed_image.h"
#include "authoring/palette_plan.h"

namespace authoring {

struct FontStyle {
    unsigned size = 16;  // pixels per em
    // 0: the median advance of ASCII, rounded up to a multiple of `speed`, and the line height
    unsigned glyphWidth = 0, glyphHeight = 0;
    unsigned speed = 2;  // the scroller's speed at the start, pixels a frame
    // Entry `first` is the background, the ramp follows it: `levels` shades of the ink from
    // the background up (1: a 1-bit font), or with a gradient `levels` colours from the top
    // of a glyph to its bottom. An outline or shadow takes the entry after the ramp.
    unsigned first = 0;
    unsigned levels = 8;
    Rgb8 ink{255, 255, 255};
    std::optional<Rgb8> gradient;  // the ink at the bottom of a glyph
    Rgb8 background{0, 0, 0};
    std::optional<Rgb8> outline;
    std::optional<Rgb8> shadow;  // one pixel right and down
    // Empty: the characters of scriptCharacters that the font has, then printable ASCII,
    // then what fits of code page 437.
    std::u32string characters;
    std::u32string scriptCharacters;
};

struct RenderedFont {
    IndexedImage sheet;  // 320 x 200, palette entries up to the last the font uses
    std::array<uint16_t, 256> offsets{};
    unsigned glyphWidth = 0, glyphHeight = 0;
    PaletteEntries entries;   // background, ramp and outline or shadow
    std::bitset<256> placed;  // the bytes with a glyph of their own
    std::bitset<256> noRoom;  // characters of the script the font has, for which no cell was left
};

// Faults (a broken font, a cell too large, too many characters) are InputError naming `name`.
RenderedFont renderFont(std::span<const uint8_t> bytes, const std::string& name, const FontStyle& style);

}  // namespace authoring
