#include "authoring/glyph_map.h"

#include <array>
#include <optional>

#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"

namespace authoring {

namespace {

uint8_t characterByte(const TomlContext& context, const toml::node& node, char32_t c) {
    const std::optional<uint8_t> b = cp437::fromUnicode(c);
    if (!b) context.fail(node, "a character that code page 437 does not have; map it with byte = N");
    return *b;
}

std::array<long long, 2> place(const TomlContext& context, const toml::node* node, const std::string& what) {
    const toml::array* pair = node ? node->as_array() : nullptr;
    if (!pair || pair->size() != 2) {
        if (node) context.fail(*node, what + " is [x, y]");
        throw InputError(context.file + ": " + what + " is missing: give the glyph's top-left pixel as [x, y]");
    }
    return {integerOf(*pair->get(0), context, what + " x", 0, screenWidth - 1),
            integerOf(*pair->get(1), context, what + " y", 0, screenHeight - 1)};
}

}  // namespace

void buildGlyphMap(TomlSection& font, ShowData& data) {
    const TomlContext& context = font.context();
    data.glyphWidth = static_cast<uint16_t>(font.integer("glyph_width", 1, 255).value_or(data.glyphWidth));
    data.glyphHeight = static_cast<uint16_t>(font.integer("glyph_height", 1, rowStepCount).value_or(data.glyphHeight));
    if (const toml::array* offsets = font.array("offsets")) {
        if (offsets->size() != 256) font.fail("offsets", "give all 256 offsets, one per byte value");
        for (size_t b = 0; b < 256; ++b)
            data.glyphOffsets[b] =
                static_cast<uint16_t>(integerOf(*offsets->get(b), context, "font.offsets", 0, 0xFFFF));
        return;
    }
    std::array<std::optional<uint16_t>, 256> mapped;
    auto map = [&](uint8_t b, long long x, long long y) { mapped[b] = static_cast<uint16_t>(y * screenWidth + x); };
    if (const toml::array* runs = font.array("run")) {
        for (const toml::node& node : *runs) {
            TomlSection run(node.as_table(), "font.run", context);
            if (!run.present()) context.fail(node, "write each run as a [[font.run]] table");
            const std::optional<std::string> characters = run.text("characters");
            if (!characters) run.fail("characters", "missing: the characters of the run, in sheet order");
            const auto start = place(context, run.node("at"), "font.run.at");
            std::array<long long, 2> step{data.glyphWidth, 0};
            if (const toml::node* s = run.node("step")) {
                const toml::array* pair = s->as_array();
                if (!pair || pair->size() != 2) context.fail(*s, "font.run.step is [dx, dy]");
                step = {integerOf(*pair->get(0), context, "font.run.step", -320, 320),
                        integerOf(*pair->get(1), context, "font.run.step", -200, 200)};
            }
            long long x = start[0], y = start[1];
            for (char32_t c : decodeUtf8(*characters)) {
                if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight)
                    context.fail(node, "font.run: the run steps off the sheet");
                map(characterByte(context, *run.node("characters"), c), x, y);
                x += step[0];
                y += step[1];
            }
        }
    }
    if (const toml::array* glyphs = font.array("glyph")) {
        for (const toml::node& node : *glyphs) {
            TomlSection glyph(node.as_table(), "font.glyph", context);
            if (!glyph.present()) context.fail(node, "write each glyph as a [[font.glyph]] table");
            const auto at = place(context, glyph.node("at"), "font.glyph.at");
            if (const auto b = glyph.integer("byte", 0, 255)) {
                map(static_cast<uint8_t>(*b), at[0], at[1]);
            } else if (const auto text = glyph.text("character")) {
                const std::u32string c = decodeUtf8(*text);
                if (c.size() != 1) glyph.fail("character", "give one character");
                map(characterByte(context, *glyph.node("character"), c[0]), at[0], at[1]);
            } else {
                context.fail(node, "font.glyph needs character = \"X\" or byte = N");
            }
        }
    }
    if (font.flag("lower_case").value_or(true))
        for (uint8_t b = 'a'; b <= 'z'; ++b)
            if (!mapped[b] && mapped[b - 32]) mapped[b] = mapped[b - 32];
    uint16_t fallback = 0;
    if (const auto text = font.text("fallback")) {
        const std::u32string c = decodeUtf8(*text);
        if (c.size() != 1) font.fail("fallback", "give one character whose glyph stands in for the rest");
        const uint8_t b = characterByte(context, *font.node("fallback"), c[0]);
        if (!mapped[b]) font.fail("fallback", "\"" + *text + "\" has no glyph of its own");
        fallback = *mapped[b];
    }
    for (size_t b = 0; b < 256; ++b) data.glyphOffsets[b] = mapped[b].value_or(fallback);
}

}  // namespace authoring
