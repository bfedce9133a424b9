#include "authoring/font_table.h"

#include "authoring/colour_table.h"
#include "authoring/glyph_map.h"
#include "authoring/picture_palette.h"
#include "authoring/text_codec.h"
#include "authoring/truetype_font.h"
#include "common/cp437.h"
#include "common/input_error.h"
#include "common/utf8.h"

namespace authoring {

namespace {

std::optional<Rgb8> colourKey(TomlSection& font, const char* key) {
    const std::optional<std::string> text = font.text(key);
    if (!text) return std::nullopt;
    const std::optional<Rgb8> colour = parseColour(*text);
    if (!colour) font.fail(key, "\"" + *text + "\" is no colour; write \"#RRGGBB\"");
    return colour;
}

FontSheet drawnFont(TomlSection& font, const ProjectFiles& files, ShowData& data, const std::string& file,
                    const std::u32string& scriptCharacters) {
    FontStyle style;
    style.scriptCharacters = scriptCharacters;
    style.speed = data.scrollSpeed;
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
    FontSheet out{std::move(rendered.sheet), name, rendered.entries, rendered.placed, false, true, std::nullopt};
    if (!font.has("background")) out.defaultGround = style.first;
    out.noRoom = rendered.noRoom;
    out.cellWidth = rendered.glyphWidth;
    out.cellHeight = rendered.glyphHeight;
    return out;
}

}  // namespace

FontSheet readFontTable(TomlSection& font, const ProjectFiles& files, ShowData& data,
                        const std::u32string& scriptCharacters) {
    if (const std::optional<std::string> file = font.text("file")) {
        if (font.has("sheet")) font.fail("sheet", "give a font file or a sheet, not both");
        return drawnFont(font, files, data, *file, scriptCharacters);
    }
    const std::optional<std::string> file = font.text("sheet");
    if (!file) font.fail("sheet", "missing: name the font sheet, or a font file with file = \"...\"");
    FontSheet out;
    out.name = files.displayName(*file);
    out.sheet = readIndexedImage(files.readProjectPath("font.sheet", *file), out.name);
    if (out.sheet.width != screenWidth || out.sheet.height != screenHeight)
        throw InputError(out.name, wrongSizeAdvice(out.sheet.width, out.sheet.height, false));
    for (uint8_t p : out.sheet.pixels) out.entries.set(p);
    if (out.entries[0] && !out.sheet.palette.empty() && out.sheet.palette[0] == Rgb8{}) out.defaultGround = 0;
    const GlyphMap map = buildGlyphMap(font, data);
    out.glyphs = map.glyphs;
    out.fallbackGiven = map.fallbackGiven;
    return out;
}

std::string glyphCharacters(const std::bitset<256>& glyphs) {
    std::string text;
    for (unsigned b = 0; b < 256; ++b) {
        if (!glyphs[b]) continue;
        // A run of three or more bytes one after another is written first-last.
        unsigned last = b;
        while (last + 1 < 256 && glyphs[last + 1] && cp437::toUnicode(uint8_t(last + 1)) >= 0x20) ++last;
        const char32_t c = cp437::toUnicode(static_cast<uint8_t>(b));
        if (c < 0x20 || c == 0x7F) {
            text += (text.empty() ? "" : " ") + std::string("{byte ") + std::to_string(b) + "}";
            continue;
        }
        text += (text.empty() ? "" : " ") + (c == ' ' ? std::string("space") : common::utf8(c));
        if (last >= b + 2) {
            text += "-" + common::utf8(cp437::toUnicode(static_cast<uint8_t>(last)));
            b = last;
        }
    }
    return text.empty() ? "none" : text;
}

}  // namespace authoring
