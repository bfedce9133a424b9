#include "authoring/font_table.h"

#include <cctype>

#include "authoring/glyph_map.h"
#include "authoring/picture_palette.h"
#include "authoring/text_codec.h"
#include "authoring/truetype_font.h"
#include "common/input_error.h"

namespace authoring {

namespace {

std::optional<Rgb8> colourKey(TomlSection& font, const char* key) {
    const std::optional<std::string> text = font.text(key);
    if (!text) return std::nullopt;
    unsigned value = 0;
    bool good = text->size() == 7 && (*text)[0] == '#';
    for (size_t i = 1; good && i < 7; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>((*text)[i])));
        good = std::isxdigit(static_cast<unsigned char>(c));
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (!good) font.fail(key, "\"" + *text + "\" is no colour; write \"#RRGGBB\"");
    return Rgb8{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

FontSheet drawnFont(TomlSection& font, const ProjectFiles& files, ShowData& data, const std::string& file) {
    FontStyle style;
    style.size = static_cast<unsigned>(font.integer("size", 4, 200).value_or(16));
    style.glyphWidth = static_cast<unsigned>(font.integer("glyph_width", 1, 255).value_or(0));
    style.glyphHeight = static_cast<unsigned>(font.integer("glyph_height", 1, rowStepCount).value_or(0));
    style.levels = static_cast<unsigned>(font.integer("levels", 1, 64).value_or(8));
    style.first = static_cast<unsigned>(font.integer("first", 0, 254).value_or(0));
    style.ink = colourKey(font, "colour").value_or(style.ink);
    style.gradient = colourKey(font, "gradient");
    style.background = colourKey(font, "background").value_or(style.background);
    style.outline = colourKey(font, "outline");
    style.shadow = colourKey(font, "shadow");
    if (style.outline && style.shadow) font.fail("shadow", "give an outline or a shadow, not both");
    if (const std::optional<std::string> characters = font.text("characters")) {
        try {
            style.characters = decodeUtf8(*characters);
        } catch (const std::exception&) {
            font.fail("characters", "not UTF-8 text");
        }
    }
    const std::string name = files.displayName(file);
    RenderedFont rendered = renderFont(files.readProjectPath("font.file", file), name, style);
    data.glyphWidth = static_cast<uint16_t>(rendered.glyphWidth);
    data.glyphHeight = static_cast<uint16_t>(rendered.glyphHeight);
    for (unsigned b = 0; b < 256; ++b) data.glyphOffsets[b] = rendered.offsets[b];
    return {std::move(rendered.sheet), name, rendered.entries};
}

}  // namespace

FontSheet readFontTable(TomlSection& font, const ProjectFiles& files, ShowData& data) {
    if (const std::optional<std::string> file = font.text("file")) {
        if (font.has("sheet")) font.fail("sheet", "give a font file or a sheet, not both");
        return drawnFont(font, files, data, *file);
    }
    const std::optional<std::string> file = font.text("sheet");
    if (!file) font.fail("sheet", "missing: name the font sheet, or a font file with file = \"...\"");
    FontSheet out;
    out.name = files.displayName(*file);
    out.sheet = readIndexedImage(files.readProjectPath("font.sheet", *file), out.name);
    if (out.sheet.width != screenWidth || out.sheet.height != screenHeight)
        throw InputError(out.name, wrongSizeAdvice(out.sheet.width, out.sheet.height, false));
    for (uint8_t p : out.sheet.pixels) out.entries.set(p);
    buildGlyphMap(font, data);
    return out;
}

}  // namespace authoring
