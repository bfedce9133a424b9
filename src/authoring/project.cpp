#include "authoring/project.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "authoring/ansi_text.h"
#include "authoring/colour_table.h"
#include "authoring/cycle_area.h"
#include "authoring/dac_palette.h"
#include "authoring/end_screen.h"
#include "authoring/font_table.h"
#include "authoring/full_colour_image.h"
#include "authoring/glyph_map.h"
#include "authoring/indexed_image.h"
#include "authoring/path_shapes.h"
#include "authoring/picture_palette.h"
#include "authoring/reserve_table.h"
#include "authoring/script_check.h"
#include "authoring/script_markup.h"
#include "authoring/show_check.h"
#include "authoring/text_codec.h"
#include "authoring/toml_section.h"
#include "common/cp437.h"
#include "common/input_error.h"
#include "show/effect_table.h"
#include "showfile/script_walk.h"
#include "showfile/show_music.h"
#include "showfile/tile_orders.h"

namespace authoring {

namespace {

// Each band row can stand at most a screen's width further left or right than the one above.
constexpr double maxSlant = screenWidth;

struct Build {
    const ProjectFiles& files;
    TomlContext context;
    showfile::ShowImage& show;
    PalettePlan& plan;
    FontSheet font;
    std::string pictureFile;
    std::vector<uint8_t> pictureBytes;
    std::string scriptName;
    CompiledScript script;

    ShowData& data() { return show.data(); }
    std::string scriptWhere(size_t index) const {
        const SourcePosition p = index < script.positions.size() ? script.positions[index] : script.end;
        return scriptName + ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
    }
};

std::vector<uint8_t> fixedText(const std::string& text, const TomlContext& context, const toml::node& node,
                               const char* what) {
    std::vector<uint8_t> bytes;
    for (char32_t c : decodeUtf8(text)) {
        const std::optional<uint8_t> b = c == '\n' || c == '\r' ? static_cast<uint8_t>(c) : cp437::fromUnicode(c);
        if (!b)
            context.fail(node, std::string(what) + " holds " + characterName(c) +
                                   ", a character that code page 437 does not have");
        bytes.push_back(*b);
    }
    return bytes;
}

void buildBanner(Build& build, TomlSection& top) {
    const std::optional<std::string> banner = top.text("banner");
    if (!banner) return;
    const std::vector<uint8_t> bytes = fixedText(*banner, build.context, *top.node("banner"), "banner");
    if (bytes.size() > sizeof build.data().banner) top.fail("banner", "longer than its 32 characters");
    std::memset(build.data().banner, ' ', sizeof build.data().banner);
    std::copy(bytes.begin(), bytes.end(), build.data().banner);
}

void readPictureFile(Build& build, const toml::table& root) {
    // The picture is read last, once the plan knows what else takes palette entries; its
    // table is looked for first, so that a project without one hears of that first.
    const toml::table* picture = root["picture"].as_table();
    if (!picture) throw InputError(build.context.file + ": no [picture] table: name the picture file");
    const toml::node* pictureFile = picture->get("file");
    if (!pictureFile) throw InputError(build.context.file + ": picture.file: missing: name the image file");
    if (!pictureFile->is_string()) build.context.fail(*pictureFile, "picture.file must be a string in quotes");
    build.pictureFile = pictureFile->as_string()->get();
    build.pictureBytes = build.files.readProjectPath("picture.file", build.pictureFile);
}

// The characters the script's first pass shows, each once, in the order they first stand.
std::u32string shownCharacters(const CompiledScript& script) {
    std::u32string characters;
    const std::span<const uint8_t> bytes(script.bytes);
    const size_t pass = showfile::scriptPassLength(bytes);
    for (size_t at = 0; at < pass; at = showfile::nextScriptRead(bytes, at))
        if (const char32_t c = script.characters[at]; c && characters.find(c) == std::u32string::npos) characters += c;
    return characters;
}

void readFont(Build& build, const toml::table& root) {
    TomlSection font(root["font"].as_table(), "font", build.context);
    if (!font.present()) throw InputError(build.context.file + ": no [font] table: name the font sheet and its glyphs");
    build.font = readFontTable(font, build.files, build.data(), shownCharacters(build.script));
}

// Every character of the script's first pass that the font has no glyph for: an error, or
// with a fallback glyph named in show.toml a warning, one for each character at the place
// it first stands.
void checkGlyphs(Build& build) {
    const std::span<const uint8_t> bytes(build.script.bytes);
    const size_t pass = showfile::scriptPassLength(bytes);
    std::vector<size_t> first;
    std::map<char32_t, size_t> places;
    for (size_t at = 0; at < pass; at = showfile::nextScriptRead(bytes, at)) {
        const char32_t c = build.script.characters[at];
        if (!c || build.font.glyphs[bytes[at]]) continue;
        if (places[c]++ == 0) first.push_back(at);
    }
    if (first.empty()) return;
    const std::string known = glyphCharacters(build.font.glyphs);
    std::string faults;
    for (size_t at : first) {
        const char32_t c = build.script.characters[at];
        const size_t more = places[c] - 1;
        const std::string also =
            more ? " (and " + std::to_string(more) + " more place" + (more > 1 ? "s" : "") + ")" : "";
        if (build.font.fallbackGiven) {
            build.context.warnings->push_back(build.scriptWhere(at) + ": warning: " + characterName(c) + also +
                                              " has no glyph of its own in the font and shows the fallback glyph");
            continue;
        }
        if (build.font.noRoom[bytes[at]]) {
            faults += (faults.empty() ? "" : "\n") + build.scriptWhere(at) + ": " + characterName(c) + also +
                      " finds no cell left on the sheet: the script shows more characters than its cells of " +
                      std::to_string(build.font.cellWidth) + " x " + std::to_string(build.font.cellHeight) +
                      " pixels hold; give a smaller size";
            continue;
        }
        faults += (faults.empty() ? "" : "\n") + build.scriptWhere(at) + ": " + characterName(c) + also +
                  " has no glyph in the font: the font's characters are " + known + "; " +
                  (build.font.drawn ? "add it to characters" : "give it a glyph with [[font.run]] or [[font.glyph]]") +
                  " or leave it out";
    }
    if (!faults.empty()) throw InputError(faults);
}

// In a full-colour project the entries a cycle rotates or a copy takes its colours from
// have no colour of the picture's: unless the font or show.toml gives them one, the cycle
// turns black into black and the copy paints black.
void warnBlackRanges(Build& build, const PaletteEntries& coloured) {
    const std::span<const uint8_t> script(build.data().scrollScript, scriptBytes);
    const size_t pass = showfile::scriptPassLength(script);
    for (size_t at = 0; at < pass; at = showfile::nextScriptRead(script, at)) {
        if (!showfile::takesNumbers(script[at]) || at + 3 >= script.size()) continue;
        const unsigned a = script[at + 1], b = script[at + 2];
        PaletteEntries range, black;
        for (unsigned i = a; i < b; ++i) {
            range.set(i);
            if (!coloured[i]) black.set(i);
        }
        if (black.none()) continue;
        const std::string code = (script[at] == CyclePush ? "{cycle " : "{copy ") + std::to_string(a) + " " +
                                 std::to_string(b) + " " + std::to_string(script[at + 3]) + "}";
        const std::string blackEntries = entryRanges(black);
        build.context.warnings->push_back(
            build.scriptWhere(at) + ": warning: " + code + (script[at] == CyclePush ? " cycles" : " copies") +
            " entries " + entryRanges(range) +
            (black == range ? ", which are black" : ", of which " + blackEntries + " are black") +
            ": give them colours in show.toml, e.g. colours = { \"" + blackEntries.substr(0, blackEntries.find(',')) +
            "\" = \"#102040..#80c0ff\" }");
    }
}

// Over a photo a black band cuts the picture in two; where nobody chose the glyphs' ground,
// it takes a dark colour of the photo's own palette from around the path: the darkest tenth
// of the dots the band covers, brought down to a fifth of full brightness if it is lighter.
void groundFromPhoto(Build& build, unsigned entry) {
    const ShowData& d = build.data();
    PictureBlock& block = build.show.picture();
    auto lightness = [&](uint8_t p) {
        const uint8_t* c = block.pictureDac + 3 * p;
        return c[0] * 299u + c[1] * 587u + c[2] * 114u;
    };
    std::vector<uint8_t> near;
    for (unsigned c = 0; c < d.pathWidth && c < maxPathWidth; ++c)
        for (unsigned row = 0; row < d.glyphHeight; ++row) {
            const size_t at = d.pathColumns[c] + size_t{row} * screenWidth;
            if (at < screenBytes) near.push_back(block.picturePixels[at]);
        }
    if (near.empty()) return;
    std::nth_element(near.begin(), near.begin() + near.size() / 10, near.end(),
                     [&](uint8_t a, uint8_t b) { return lightness(a) < lightness(b); });
    const uint8_t* dark = block.pictureDac + 3 * near[near.size() / 10];
    constexpr unsigned most = 63 * 1000 / 5;  // a fifth of white's lightness
    const unsigned light = lightness(near[near.size() / 10]);
    for (unsigned k = 0; k < 3; ++k)
        block.pictureDac[3 * entry + k] = static_cast<uint8_t>(light > most ? dark[k] * most / light : dark[k]);
}

// cycle_areas = [{ mask = "water.png", entries = "200-231", order = "mask" }] in [picture].
std::vector<CycleArea> readCycleAreas(Build& build, TomlSection& picture) {
    std::vector<CycleArea> areas;
    const toml::array* list = picture.array("cycle_areas");
    if (!list) return areas;
    for (const toml::node& node : *list) {
        TomlSection item(node.as_table(), "picture.cycle_areas", build.context);
        if (!item.present())
            build.context.fail(node,
                               "picture.cycle_areas: give each area as { mask = \"FILE\", entries = \"FIRST-LAST\" }");
        CycleArea area;
        const std::optional<std::string> mask = item.text("mask");
        if (!mask) item.fail("mask", "missing: name the picture that marks the area, white on black");
        const std::optional<std::string> entries = item.text("entries");
        const auto range = entries ? parseEntryRange(*entries) : std::nullopt;
        if (!range) item.fail("entries", "give the area's entries as \"FIRST-LAST\", e.g. \"200-231\"");
        if (const std::optional<std::string> order = item.text("order")) {
            if (*order == "mask")
                area.order = AreaOrder::Mask;
            else if (*order != "brightness")
                item.fail("order", "\"" + *order + "\" is no order; choose \"brightness\" or \"mask\"");
        }
        area.maskName = build.files.displayName(*mask);
        area.maskBytes = build.files.readProjectPath("picture.cycle_areas.mask", *mask);
        area.first = range->first;
        area.last = range->second;
        build.plan.claim("cycle area " + area.maskName + " at " +
                             build.context.at(node).substr(0, build.context.at(node).size() - 2),
                         area.first, area.last + 1);
        areas.push_back(std::move(area));
    }
    return areas;
}

void buildPalette(Build& build, const toml::table& root) {
    TomlSection section(root["picture"].as_table(), "picture", build.context);
    if (!section.present()) throw InputError(build.context.file + ": no [picture] table: name the picture file");
    section.text("file");
    const std::optional<std::string> fitName = section.text("fit");
    const std::optional<bool> dither = section.flag("dither");
    PictureSource source{build.files.displayName(build.pictureFile), std::move(build.pictureBytes), Fit::Cover,
                         dither.value_or(true)};
    if (fitName) {
        if (*fitName == "stretch") {
            source.fit = Fit::Stretch;
        } else if (*fitName == "contain") {
            source.fit = Fit::Contain;
        } else if (*fitName != "cover") {
            section.fail("fit", "\"" + *fitName + "\" is no fit; choose \"stretch\", \"cover\" or \"contain\"");
        }
    }
    claimScriptRanges(build.plan, std::span<const uint8_t>(build.data().scrollScript, scriptBytes),
                      [&](size_t index) { return build.scriptWhere(index); });
    claimReserved(root.get("reserve"), build.context, build.plan);
    source.areas = readCycleAreas(build, section);
    if (!source.areas.empty() && !isFullColourImage(source.bytes))
        section.fail("cycle_areas", "the areas are drawn from a picture in full colour; " + source.name +
                                        " is indexed: draw the area in a ramp of its own entries, or give the photo");
    const GivenColours given = readColours(root.get("colours"), build.context, build.plan);
    if (!isFullColourImage(source.bytes) && (fitName || dither))
        build.context.warnings->push_back(build.context.at(*section.node(fitName ? "fit" : "dither")) +
                                          "warning: fit and dither are for pictures in full colour; " + source.name +
                                          " is indexed and is taken as it is");
    const PaletteResult result = isFullColourImage(source.bytes) ? planFullColourPicture(source, build.font, build.plan)
                                                                 : planIndexedPicture(source, build.font, build.plan);
    PictureBlock& block = build.show.picture();
    std::memcpy(block.pictureDac, result.dac.data(), paletteBytes);
    std::memcpy(block.picturePixels, result.picture.data(), screenBytes);
    if (isFullColourImage(source.bytes) && build.font.defaultGround && !given.entries[*build.font.defaultGround])
        groundFromPhoto(build, *build.font.defaultGround);
    applyColours(given, block.pictureDac);
    PaletteEntries coloured = given.entries | build.font.entries;
    for (const CycleArea& area : source.areas)
        for (unsigned i = area.first; i <= area.last; ++i) coloured.set(i);
    if (isFullColourImage(source.bytes)) warnBlackRanges(build, coloured);
    std::memcpy(build.show.fontSheet().pixels, result.sheet.data(), screenBytes);
    for (const std::string& warning : result.warnings) build.context.warnings->push_back(warning);
}

void buildPath(Build& build, const toml::table& root) {
    ShowData& d = build.data();
    TomlSection path(root["path"].as_table(), "path", build.context);
    std::vector<uint16_t> columns;
    if (const toml::array* offsets = path.array("offsets")) {
        for (const toml::node& n : *offsets)
            columns.push_back(static_cast<uint16_t>(integerOf(n, build.context, "path.offsets", 0, 0xFFFF)));
    } else if (const std::optional<std::string> image = path.text("image")) {
        const std::string name = build.files.displayName(*image);
        const std::vector<uint8_t> bytes = build.files.readProjectPath("path.image", *image);
        columns = pathFromImage(
            isFullColourImage(bytes) ? blackOrNot(readFullColourImage(bytes, name)) : readIndexedImage(bytes, name),
            name);
    } else if (const toml::array* points = path.array("points")) {
        std::vector<PathPoint> shape;
        for (const toml::node& n : *points) {
            const toml::array* pair = n.as_array();
            if (!pair || pair->size() != 2 || !(*pair)[0].is_number() || !(*pair)[1].is_number())
                build.context.fail(n, "path.points: each point is [x, y]");
            shape.push_back({numberOf(*pair->get(0), build.context, "path.points: x", 0, screenWidth - 1),
                             numberOf(*pair->get(1), build.context, "path.points: y", 0, screenHeight - 1)});
        }
        if (shape.empty()) path.fail("points", "give at least one point");
        const bool smooth = path.flag("smooth").value_or(false);
        unsigned count = static_cast<unsigned>(path.integer("columns", 1, maxPathWidth).value_or(0));
        if (count == 0) {
            // One column per pixel of length; many points can draw a line longer than the
            // band can have columns.
            const double length = pathLength(shape, smooth);
            if (length >= maxPathWidth || pathColumnsFor(length) > maxPathWidth)
                path.fail("points", "the line is " + std::to_string(std::lround(length)) +
                                        " pixels long: a column for each pixel is more than the " +
                                        std::to_string(maxPathWidth) + " ShowData holds; give path.columns");
            count = pathColumnsFor(length);
        }
        columns = pathFromPoints(shape, smooth, count);
    } else if (path.present()) {
        throw InputError(build.context.file + ": [path] needs points, image or offsets");
    }
    if (!columns.empty()) {
        if (columns.size() > maxPathWidth)
            throw InputError(build.context.file + ": the path has " + std::to_string(columns.size()) +
                             " columns; ShowData holds " + std::to_string(maxPathWidth));
        d.pathWidth = static_cast<uint16_t>(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) d.pathColumns[c] = columns[c];
        for (size_t c = columns.size(); c < maxPathWidth; ++c) d.pathColumns[c] = 0;
    }
    TomlSection rows(root["rows"].as_table(), "rows", build.context);
    if (const toml::array* steps = rows.array("steps")) {
        if (steps->size() != rowStepCount) rows.fail("steps", "give all 50 steps");
        for (size_t r = 0; r < rowStepCount; ++r)
            d.rowSteps[r] = static_cast<uint16_t>(integerOf(*steps->get(r), build.context, "rows.steps", 0, 0xFFFF));
    } else {
        const auto upright = bandRowSteps(static_cast<unsigned>(rows.integer("below", 0, 199).value_or(0)),
                                          rows.number("slant", -maxSlant, maxSlant).value_or(0.0));
        for (size_t r = 0; r < rowStepCount; ++r) d.rowSteps[r] = upright[r];
    }
}

uint8_t effectCode(TomlSection& effects, const char* key, EffectLabels table, uint8_t fallback) {
    const toml::node* node = effects.node(key);
    if (!node) return fallback;
    if (node->is_integer()) return static_cast<uint8_t>(integerOf(*node, effects.context(), effects.name(key), 0, 255));
    const std::optional<std::string> name = effects.text(key);
    std::string choices;
    for (const EffectLabel& effect : table) {
        if (*name == effect.name) return effect.code;
        choices += std::string(choices.empty() ? "" : ", ") + "\"" + effect.name + "\"";
    }
    effects.fail(key, "\"" + *name + "\" is no effect; choose " + choices);
}

void buildTileOrder(TomlSection& effects, const char* key, uint32_t seed, uint8_t* order) {
    const toml::node* node = effects.node(key);
    if (!node) return;
    const TomlContext& context = effects.context();
    if (node->is_string()) {
        const std::string name = node->as_string()->get();
        const std::optional<showfile::TileOrder> named = showfile::namedTileOrder(name, seed);
        if (!named) {
            std::string known;
            for (const std::string& n : showfile::tileOrderNames()) known += (known.empty() ? "" : ", ") + n;
            effects.fail(key, "\"" + name + "\" is no tile order; the orders are " + known);
        }
        std::copy(named->begin(), named->end(), order);
        return;
    }
    const toml::array* list = effects.array(key);
    if (list->size() == tileCount) {
        for (size_t i = 0; i < tileCount; ++i)
            order[i] = static_cast<uint8_t>(integerOf(*list->get(i), context, effects.name(key), 0, 255));
        return;
    }
    // A grid of 10 rows of 16: the number in each tile is its place in the order, 0-159.
    if (list->size() != 10) effects.fail(key, "give a name, 160 tile codes, or a grid of 10 rows of 16 places");
    std::array<int, tileCount> tileAt;
    tileAt.fill(-1);
    for (unsigned row = 0; row < 10; ++row) {
        const toml::array* cells = list->get(row)->as_array();
        if (!cells || cells->size() != 16)
            context.fail(*list->get(row), effects.name(key) + ": each grid row holds 16 places");
        for (unsigned column = 0; column < 16; ++column) {
            const long long place = integerOf(*cells->get(column), context, effects.name(key), 0, tileCount - 1);
            if (tileAt[place] >= 0)
                context.fail(*cells->get(column),
                             effects.name(key) + ": place " + std::to_string(place) + " is given twice");
            tileAt[place] = static_cast<int>(showfile::tileCode(row, column));
        }
    }
    for (size_t i = 0; i < tileCount; ++i) order[i] = static_cast<uint8_t>(tileAt[i]);
}

void buildEffects(Build& build, const toml::table& root) {
    ShowData& d = build.data();
    TomlSection effects(root["effects"].as_table(), "effects", build.context);
    d.preEffect = effectCode(effects, "pre", preEffectLabels, d.preEffect);
    d.openEffect = effectCode(effects, "open", openEffectLabels, d.openEffect);
    d.closeEffect = effectCode(effects, "close", closeEffectLabels, d.closeEffect);
    const uint32_t seed = static_cast<uint32_t>(effects.integer("seed", 0, 0xFFFFFFFF).value_or(1));
    buildTileOrder(effects, "open_tiles", seed, d.openTileOrder);
    buildTileOrder(effects, "close_tiles", seed, d.closeTileOrder);
    if (auto step = effects.integer("slide_in_step", 0, 0xFFFF)) d.slideInStep = static_cast<uint16_t>(*step);
    if (auto step = effects.integer("slide_out_step", 0, 0xFFFF)) d.slideOutStep = static_cast<uint16_t>(*step);
}

void compileProjectScript(Build& build, const toml::table& root) {
    ShowData& d = build.data();
    TomlSection script(root["script"].as_table(), "script", build.context);
    if (auto speed = script.integer("speed", 0, 255)) d.scrollSpeed = static_cast<uint16_t>(*speed);
    const std::optional<std::string> file = script.text("file");
    if (!file) throw InputError(build.context.file + ": no [script] file: name the scroll text");
    const std::vector<uint8_t> read = build.files.readProjectPath("script.file", *file);
    const std::span<const uint8_t> bytes = withoutByteOrderMark(read);
    const std::string name = build.files.displayName(*file);
    build.script =
        compileScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name, d.scrollSpeed);
    build.scriptName = name;
}

// Once the font has set the glyph width, which the scroller's speeds depend on.
void buildScript(Build& build) {
    ShowData& d = build.data();
    const CompiledScript& compiled = build.script;
    auto where = [&](size_t index) { return build.scriptWhere(index) + ": "; };
    if (compiled.bytes.size() > scriptBytes)
        throw InputError(where(scriptBytes) + "the script is " + std::to_string(compiled.bytes.size()) +
                         " bytes from here on past the 4000 the show holds");
    std::memset(d.scrollScript, 0, scriptBytes);
    std::copy(compiled.bytes.begin(), compiled.bytes.end(), d.scrollScript);
    if (const auto fault = followScript(d.scrollScript, scriptSetting(d)))
        throw InputError(where(fault->index) + fault->message);
    for (const ScriptFault& stray : strayColumnSpeeds(d.scrollScript, scriptSetting(d)))
        build.context.warnings->push_back(build.scriptWhere(stray.index) + ": warning: " + stray.message);
}

void buildEnd(Build& build, const toml::table& root) {
    ShowData& d = build.data();
    TomlSection end(root["end"].as_table(), "end", build.context);
    const uint8_t attribute = static_cast<uint8_t>(end.integer("attribute", 0, 255).value_or(0x07));
    if (const std::optional<std::string> file = end.text("screen")) {
        const std::vector<uint8_t> read = build.files.readProjectPath("end.screen", *file);
        const std::string name = build.files.displayName(*file);
        std::string extension = std::filesystem::path(*file).extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A screen as text may start with a byte-order mark; one in cells is cells.
        const std::span<const uint8_t> bytes =
            extension == ".bin" ? std::span<const uint8_t>(read) : withoutByteOrderMark(read);
        EndScreen screen;
        if (extension == ".ans") {
            const AnsiText text = readAnsiText(bytes, name);
            for (const std::string& note : text.notes) build.context.warnings->push_back(note);
            screen = endScreenFromAnsi(text.bytes, attribute);
        } else {
            screen = extension == ".bin" ? endScreenFromBin(bytes, name) : endScreenFromText(bytes, name, attribute);
        }
        std::memcpy(d.endScreen, screen.data(), endScreenBytes);
    }
    if (auto length = end.integer("length", 0, endScreenBytes)) d.endScreenLength = static_cast<uint16_t>(*length);
    if (const std::optional<std::string> message = end.text("message")) {
        const std::vector<uint8_t> text = fixedText(*message, build.context, *end.node("message"), "end.message");
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '$') end.fail("message", "holds a \"$\", which ends the message for DOS");
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes.push_back('\r');
            bytes.push_back(text[i]);
        }
        bytes.push_back('$');
        if (bytes.size() > sizeof d.exitMessage)
            end.fail("message",
                     std::to_string(bytes.size() - 1) + " bytes with line breaks as CR LF; the message holds 49");
        std::memset(d.exitMessage, 0, sizeof d.exitMessage);
        std::memcpy(d.exitMessage, bytes.data(), bytes.size());
    }
}

void applyPatches(Build& build, const toml::table& root) {
    const toml::node* patches = root.get("patch");
    if (!patches) return;
    if (!patches->is_array_of_tables()) build.context.fail(*patches, "write each patch as a [[patch]] table");
    for (const toml::node& node : *patches->as_array()) {
        TomlSection patch(node.as_table(), "patch", build.context);
        const std::string block = patch.text("block").value_or("");
        const long long offset = patch.integer("offset", 0, screenBytes * 2).value_or(0);
        const std::string hex = patch.text("bytes").value_or("");
        uint8_t* base = block == "data"      ? reinterpret_cast<uint8_t*>(&build.data())
                        : block == "font"    ? build.show.fontSheet().pixels
                        : block == "picture" ? reinterpret_cast<uint8_t*>(&build.show.picture())
                                             : nullptr;
        const size_t size = block == "data" ? showDataBytes : block == "font" ? screenBytes : pictureBlockBytes;
        if (!base) patch.fail("block", "must be \"data\", \"font\" or \"picture\"");
        const std::vector<uint8_t> bytes = parseHex(hex);
        if (bytes.size() * 2 != hex.size()) patch.fail("bytes", "must be pairs of hex digits");
        if (size_t(offset) + bytes.size() > size) patch.fail("bytes", "run past the end of the block");
        std::copy(bytes.begin(), bytes.end(), base + offset);
    }
}

// A broken rule as the author can put it right: at the key of show.toml that sets the field
// (where it is given), never at the field's offset in the show.
std::string keyOfFinding(const Finding& finding, const toml::table& root, const TomlContext& context) {
    static const std::map<std::string, std::string> keys = {
        {"preEffect", "effects.pre"},
        {"openEffect", "effects.open"},
        {"closeEffect", "effects.close"},
        {"slideInStep", "effects.slide_in_step"},
        {"slideOutStep", "effects.slide_out_step"},
        {"openTileOrder", "effects.open_tiles"},
        {"closeTileOrder", "effects.close_tiles"},
        {"glyphWidth", "font.glyph_width"},
        {"glyphHeight", "font.glyph_height"},
        {"glyphOffsets", "font"},
        {"pathWidth", "path"},
        {"pathColumns", "path"},
        {"rowSteps", "rows"},
        {"endScreenLength", "end.length"},
        {"exitMessage", "end.message"},
        {"scrollScript", "script.file"},
    };
    const std::string field = finding.where.substr(0, finding.where.find_first_of(" [("));
    // "glyphOffsets[65]" keeps its index, which says which of the field's entries is wrong.
    std::string entry = finding.where.substr(0, finding.where.find(" ("));
    entry = entry == field ? "" : entry + ": ";
    const auto key = keys.find(field);
    if (key == keys.end()) return context.file + ": " + field + ": " + entry;
    const toml::node_view<const toml::node> node = root.at_path(key->second);
    return node ? context.at(*node.node()) + key->second + ": " + entry
                : context.file + ": " + key->second + " (not given, the default): " + entry;
}

}  // namespace

BuiltShow buildProject(const ProjectFiles& files, RuleCheck rules) {
    BuiltShow built{showfile::blankShow(), {}};
    const std::vector<uint8_t> bytes = files.read(projectFileName);
    const std::string file = files.displayName(projectFileName);
    toml::table root;
    try {
        root = toml::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file);
    } catch (const toml::parse_error& error) {
        throw InputError(
            tomlParseFault(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file, error));
    }
    Build build{files, TomlContext{file, &built.warnings}, built.show, built.plan, {}, {}, {}, {}, {}};
    checkKnownKeys(root, build.context);
    {
        TomlSection top(&root, "", build.context);
        for (const char* key :
             {"picture", "font", "script", "path", "rows", "effects", "end", "patch", "reserve", "colours", "music"})
            top.node(key);
        buildBanner(build, top);
    }
    readPictureFile(build, root);
    compileProjectScript(build, root);
    readFont(build, root);
    checkGlyphs(build);
    buildPath(build, root);
    buildEffects(build, root);
    buildScript(build);
    // The palette comes last of the three blocks: it shares the entries out among the font,
    // the script's ranges and the picture.
    buildPalette(build, root);
    buildEnd(build, root);
    applyPatches(build, root);
    if (std::optional<ProjectMusic> music = buildProjectMusic(root.get("music"), files, build.context)) {
        built.show.music = std::move(music->block);
        built.music = std::move(music->source);
        showfile::checkMusicFits(built.show, built.music->file);
    }
    const std::vector<Finding> findings = rules == RuleCheck::Enforce ? checkShow(built.show) : std::vector<Finding>{};
    if (!findings.empty()) {
        std::string message;
        for (const Finding& f : findings)
            message += (message.empty() ? "" : "\n") + keyOfFinding(f, root, build.context) + f.why;
        throw InputError(message);
    }
    return built;
}

std::filesystem::path projectFolder(const std::filesystem::path& path) {
    std::error_code error;
    if (path.filename() != projectFileName || !std::filesystem::is_regular_file(path, error)) return path;
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

bool isProjectFolder(const std::filesystem::path& path) {
    const std::filesystem::path folder = projectFolder(path);
    std::error_code error;
    return std::filesystem::is_directory(folder, error) &&
           std::filesystem::is_regular_file(folder / projectFileName, error);
}

}  // namespace authoring
