#pragma once
// Which glyph of the font sheet each byte of the script shows: runs of characters laid out
// along the sheet, single characters at given places, lower case following upper case
// unless mapped, and one fallback glyph for every byte left over.
#include <bitset>
#include <optional>
#include <string>

#include "authoring/toml_section.h"
#include "show/show_data.h"

namespace authoring {

struct GlyphMap {
    std::bitset<256> glyphs;  // the bytes with a glyph of their own; all when offsets are given
    bool fallbackGiven = false;
};

// Reads glyph_width, glyph_height, offsets, run, glyph, lower_case and fallback from [font]
// and writes glyphWidth, glyphHeight and glyphOffsets.
GlyphMap buildGlyphMap(TomlSection& font, ShowData& data);

// The keys and [[font.run]] / [[font.glyph]] tables that give `offsets` back: the most common
// offset as the fallback, runs of characters one step apart, the rest one by one. Nothing
// when the fallback's glyph has no character to name it.
std::optional<std::string> describeGlyphMap(const uint16_t* offsets);

}  // namespace authoring
