#pragma once
// The [font] table of show.toml, of either kind: a drawn sheet with its glyph map, or a
// TrueType or OpenType font with its size and style, drawn into a sheet.
#include <bitset>
#include <optional>
#include <string>

#include "authoring/indexed_image.h"
#include "authoring/palette_plan.h"
#include "authoring/project_files.h"
#include "authoring/toml_section.h"
#include "show/show_data.h"

namespace authoring {

struct FontSheet {
    IndexedImage sheet;
    std::string name;        // the file, as messages name it
    PaletteEntries entries;  // the entries the font keeps for itself
    // The byte values with a glyph of their own; a byte without one shows the fallback glyph.
    std::bitset<256> glyphs;
    // Whether show.toml names the fallback glyph, so that bytes without their own show it
    // by the author's choice.
    bool fallbackGiven = false;
    bool drawn = false;  // drawn from a TrueType or OpenType font, whose `characters` it holds
    // The entry of the glyphs' ground where nobody chose its colour (black by default): a
    // TrueType font without `background`, or a sheet whose entry 0 is black.
    std::optional<unsigned> defaultGround;
    // Characters the font has but the sheet had no cell left for.
    std::bitset<256> noRoom;
    unsigned cellWidth = 0, cellHeight = 0;
};

// Writes glyphWidth, glyphHeight and glyphOffsets. `scriptCharacters` are the characters the
// script shows: a TrueType font without a `characters` list draws those first.
FontSheet readFontTable(TomlSection& font, const ProjectFiles& files, ShowData& data,
                        const std::u32string& scriptCharacters);

// "A-Z a-z 0-9 ...": the characters of the bytes in `glyphs`, for messages.
std::string glyphCharacters(const std::bitset<256>& glyphs);

}  // namespace authoring
