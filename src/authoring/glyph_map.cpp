#include "authoring/glyph_map.h"

#include <array>
#include <optional>
#include <vector>

#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"

namespace authoring {

namespace {

uint8_t characterByte(const TomlContext& context, const toml::node& node, char32_t c) {
    const std::optional<uint8_t> b = cp437::fromUnicode(c);
    if (!b)
        context.fail(node, characterName(c) + " is a character that code page 437 does not have; map it with byte = N");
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

GlyphMap buildGlyphMap(TomlSection& font, ShowData& data) {
    const TomlContext& context = font.context();
    data.glyphWidth = static_cast<uint16_t>(font.integer("glyph_width", 1, 255).value_or(data.glyphWidth));
    data.glyphHeight = static_cast<uint16_t>(font.integer("glyph_height", 1, rowStepCount).value_or(data.glyphHeight));
    if (const toml::array* offsets = font.array("offsets")) {
        if (offsets->size() != 256) font.fail("offsets", "give all 256 offsets, one per byte value");
        for (size_t b = 0; b < 256; ++b)
            data.glyphOffsets[b] =
                static_cast<uint16_t>(integerOf(*offsets->get(b), context, "font.offsets", 0, 0xFFFF));
        return {std::bitset<256>().set(), false};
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
    GlyphMap out;
    for (size_t b = 0; b < 256; ++b) out.glyphs[b] = mapped[b].has_value();
    uint16_t fallback = 0;
    if (const auto text = font.text("fallback")) {
        out.fallbackGiven = true;
        const std::u32string c = decodeUtf8(*text);
        if (c.size() != 1) font.fail("fallback", "give one character whose glyph stands in for the rest");
        const uint8_t b = characterByte(context, *font.node("fallback"), c[0]);
        if (!mapped[b]) font.fail("fallback", "\"" + *text + "\" has no glyph of its own");
        fallback = *mapped[b];
    }
    for (size_t b = 0; b < 256; ++b) data.glyphOffsets[b] = mapped[b].value_or(fallback);
    return out;
}

namespace {

bool nameable(uint8_t b) {
    return b != 0 && b != 0xFF && cp437::fromUnicode(cp437::toUnicode(b)) == b;
}

std::string placeText(uint16_t offset) {
    return "[" + std::to_string(offset % screenWidth) + ", " + std::to_string(offset / screenWidth) + "]";
}

}  // namespace

std::optional<std::string> describeGlyphMap(const uint16_t* offsets) {
    std::vector<unsigned> uses(65536, 0);
    for (size_t b = 0; b < 256; ++b) ++uses[offsets[b]];
    uint16_t fallback = 0;
    for (size_t b = 0; b < 256; ++b)
        if (uses[offsets[b]] > uses[fallback]) fallback = offsets[b];
    int fallbackByte = offsets[' '] == fallback ? ' ' : -1;
    for (size_t b = 0; b < 256 && fallbackByte < 0; ++b)
        if (offsets[b] == fallback && nameable(static_cast<uint8_t>(b))) fallbackByte = static_cast<int>(b);
    if (fallbackByte < 0) return std::nullopt;
    const std::u32string fallbackText(1, cp437::toUnicode(static_cast<uint8_t>(fallbackByte)));
    std::string out = "fallback = " + tomlString(fallbackText) + "\nlower_case = false\n";
    std::string single;
    for (size_t b = 0; b < 256;) {
        const bool own = offsets[b] != fallback || static_cast<int>(b) == fallbackByte;
        if (!own) {
            ++b;
            continue;
        }
        if (!nameable(static_cast<uint8_t>(b))) {
            single += "\n[[font.glyph]]\nbyte = " + std::to_string(b) + "\nat = " + placeText(offsets[b]) + "\n";
            ++b;
            continue;
        }
        // A run: nameable bytes of their own whose glyphs stand one fixed step apart.
        const int dx = b + 1 < 256 ? int(offsets[b + 1] % screenWidth) - int(offsets[b] % screenWidth) : 0;
        const int dy = b + 1 < 256 ? int(offsets[b + 1] / screenWidth) - int(offsets[b] / screenWidth) : 0;
        size_t end = b + 1;
        while (end < 256 && offsets[end] != fallback && nameable(static_cast<uint8_t>(end)) &&
               int(offsets[end] % screenWidth) - int(offsets[end - 1] % screenWidth) == dx &&
               int(offsets[end] / screenWidth) - int(offsets[end - 1] / screenWidth) == dy)
            ++end;
        std::u32string characters;
        for (size_t c = b; c < end; ++c) characters += cp437::toUnicode(static_cast<uint8_t>(c));
        if (characters.size() == 1)
            single +=
                "\n[[font.glyph]]\ncharacter = " + tomlString(characters) + "\nat = " + placeText(offsets[b]) + "\n";
        else
            out += "\n[[font.run]]\ncharacters = " + tomlString(characters) + "\nat = " + placeText(offsets[b]) +
                   "\nstep = [" + std::to_string(dx) + ", " + std::to_string(dy) + "]\n";
        b = end;
    }
    return out + single;
}

}  // namespace authoring
