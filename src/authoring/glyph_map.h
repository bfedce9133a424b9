#pragma once
// Which glyph of the font sheet each byte of the script shows: runs of characters laid out
// along the sheet, single characters at given places, lower case following upper case
// unless mapped, and one fallback glyph for every byte left over.
#include "authoring/toml_section.h"
#include "show/show_data.h"

namespace authoring {

// Reads glyph_width, glyph_height, offsets, run, glyph, lower_case and fallback from [font]
// and writes glyphWidth, glyphHeight and glyphOffsets.
void buildGlyphMap(TomlSection& font, ShowData& data);

}  // namespace authoring
