#pragma once
// The [font] table of show.toml, of either kind: a drawn sheet with its glyph map, or a
// TrueType or OpenType font with its size and style, drawn into a sheet.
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
};

// Writes glyphWidth, glyphHeight and glyphOffsets.
FontSheet readFontTable(TomlSection& font, const ProjectFiles& files, ShowData& data);

}  // namespace authoring
