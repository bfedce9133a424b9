#include "authoring/extract.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "authoring/dac_palette.h"
#include "authoring/glyph_map.h"
#include "authoring/indexed_image.h"
#include "authoring/project.h"
#include "authoring/script_markup.h"
#include "authoring/show_check.h"
#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"
#include "show/effect_table.h"
#include "showfile/tile_orders.h"

namespace authoring {

namespace {

std::optional<std::u32string> printableText(const uint8_t* bytes, size_t length) {
    std::u32string text;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b == '\r' && i + 1 < length && bytes[i + 1] == '\n') {
            text += U'\n';
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F || b == 0xFF) return std::nullopt;
        text += cp437::toUnicode(b);
    }
    return text;
}

template <typename Value>
std::string numberList(const Value* values, size_t count, unsigned perLine) {
    std::string out = "[\n";
    for (size_t i = 0; i < count; ++i) {
        out += (i % perLine == 0 ? "  " : " ") + std::to_string(values[i]) + ",";
        if (i % perLine == perLine - 1 || i + 1 == count) out += "\n";
    }
    return out + "]";
}

std::string tileOrderValue(const uint8_t* order) {
    for (const std::string& name : showfile::tileOrderNames()) {
        if (name == "shuffle") continue;
        const auto named = showfile::namedTileOrder(name, 1);
        if (std::equal(named->begin(), named->end(), order)) return "\"" + name + "\"";
    }
    return numberList(order, tileCount, 16);
}

// A code no effect has is kept as its number, so that the show builds back byte for byte.
std::string effectValue(EffectLabels table, uint8_t code) {
    const EffectLabel* effect = table.find(code);
    return effect ? std::string("\"") + effect->name + "\"" : std::to_string(code);
}

enum class GlyphTable { Readable, Exact };

std::string projectText(const showfile::ShowImage& show, const std::string& from, GlyphTable readableGlyphs) {
    const ShowData& d = show.data();
    std::string t = "# Extracted by retrace from " + from +
                    ".\n# `retrace build FOLDER -o SHOW.EXE` builds it back to the same show.\n";
    uint16_t offsets[256], columns[maxPathWidth], steps[rowStepCount];
    for (size_t i = 0; i < 256; ++i) offsets[i] = d.glyphOffsets[i];
    for (size_t i = 0; i < d.pathWidth && i < maxPathWidth; ++i) columns[i] = d.pathColumns[i];
    for (size_t i = 0; i < rowStepCount; ++i) steps[i] = d.rowSteps[i];
    size_t bannerLength = sizeof d.banner;
    while (bannerLength > 0 && d.banner[bannerLength - 1] == ' ') --bannerLength;
    if (const auto banner = printableText(d.banner, bannerLength);
        banner && banner->find(U'\n') == std::u32string::npos)
        t += "banner = " + tomlString(*banner) + "\n";
    t += "\n[picture]\nfile = \"picture.png\"\n";
    t += "\n[font]\nsheet = \"font.png\"\nglyph_width = " + std::to_string(d.glyphWidth) +
         "\nglyph_height = " + std::to_string(d.glyphHeight) + "\n";
    const std::optional<std::string> map =
        readableGlyphs == GlyphTable::Readable ? describeGlyphMap(offsets) : std::nullopt;
    t += map ? *map
             : "# glyphOffsets, for byte values 0 to 255: y * 320 + x of each glyph's top-left pixel\noffsets = " +
                   numberList(offsets, 256, 16) + "\n";
    t += "\n[script]\nfile = \"script.txt\"\nspeed = " + std::to_string(d.scrollSpeed) + "\n";
    t += "\n[path]\n# pathColumns: y * 320 + x of each band column's top pixel\noffsets = " +
         numberList(columns, std::min<size_t>(d.pathWidth, maxPathWidth), 12) + "\n";
    t += "\n[rows]\nsteps = " + numberList(steps, rowStepCount, 10) + "\n";
    t += "\n[effects]\npre = " + effectValue(preEffectLabels, d.preEffect) +
         "\nopen = " + effectValue(openEffectLabels, d.openEffect) +
         "\nclose = " + effectValue(closeEffectLabels, d.closeEffect) +
         "\nopen_tiles = " + tileOrderValue(d.openTileOrder) + "\nclose_tiles = " + tileOrderValue(d.closeTileOrder) +
         "\nslide_in_step = " + std::to_string(d.slideInStep) + "\nslide_out_step = " + std::to_string(d.slideOutStep) +
         "\n";
    t += "\n[end]\nscreen = \"end.bin\"\nlength = " + std::to_string(d.endScreenLength) + "\n";
    const uint8_t* dollar = static_cast<const uint8_t*>(std::memchr(d.exitMessage, '$', sizeof d.exitMessage));
    if (dollar)
        if (const auto message = printableText(d.exitMessage, size_t(dollar - d.exitMessage)))
            t += "message = " + tomlString(*message) + "\n";
    return t;
}

struct Block {
    const char* name;
    const uint8_t* original;
    const uint8_t* built;
    size_t size;
};

std::string patchesFor(const Block& block) {
    std::string out;
    constexpr size_t joinGap = 16;
    for (size_t at = 0; at < block.size;) {
        if (block.original[at] == block.built[at]) {
            ++at;
            continue;
        }
        size_t end = at + 1, same = 0;
        for (size_t i = end; i < block.size && same <= joinGap; ++i) {
            if (block.original[i] != block.built[i]) {
                end = i + 1;
                same = 0;
            } else {
                ++same;
            }
        }
        out += "\n[[patch]]\nblock = \"" + std::string(block.name) + "\"\noffset = " + std::to_string(at) +
               "\nbytes = \"" + toHex(std::span<const uint8_t>(block.original + at, end - at)) + "\"\n";
        at = end;
    }
    return out;
}

std::vector<Block> blocksOf(const showfile::ShowImage& original, const showfile::ShowImage& built) {
    return {{"font", original.fontSheet().pixels, built.fontSheet().pixels, screenBytes},
            {"data", reinterpret_cast<const uint8_t*>(&original.data()),
             reinterpret_cast<const uint8_t*>(&built.data()), showDataBytes},
            {"picture", reinterpret_cast<const uint8_t*>(&original.picture()),
             reinterpret_cast<const uint8_t*>(&built.picture()), pictureBlockBytes}};
}

}  // namespace

MemoryFiles extractProject(const showfile::ShowImage& show, const std::string& from) {
    // A project has no way to say a show that breaks the rules; the show's own fields say
    // what is wrong, as `retrace check` does.
    if (const std::vector<Finding> findings = checkShow(show); !findings.empty()) {
        std::string message = "cannot be taken apart, as it breaks the rules of a show:";
        for (const Finding& f : findings) message += "\n  " + f.where + ": " + f.why;
        throw InputError(from, message);
    }
    MemoryFiles files;
    IndexedImage picture{screenWidth, screenHeight, {}, fromDac(show.picture().pictureDac)};
    picture.pixels.assign(show.picture().picturePixels, show.picture().picturePixels + screenBytes);
    files.files["picture.png"] = encodePng(picture);
    IndexedImage sheet = picture;
    sheet.pixels.assign(show.fontSheet().pixels, show.fontSheet().pixels + screenBytes);
    files.files["font.png"] = encodePng(sheet);
    files.put("script.txt", decompileScript(show.data().scrollScript, show.data().scrollSpeed));
    files.files["end.bin"].assign(show.data().endScreen, show.data().endScreen + endScreenBytes);
    // The music goes back as the block itself: the tune it was made from is not in the show,
    // and the block builds back byte for byte.
    const std::string music = show.music.empty() ? "" : musicTable(extractedMusicFile, MusicFileKind::Block);
    if (!show.music.empty()) files.files[extractedMusicFile] = show.music;
    std::string text = projectText(show, from, GlyphTable::Readable) + music;
    files.put(projectFileName, text);

    BuiltShow first;
    try {
        first = buildProject(files);
        // Runs and single glyphs say the map readably where they can; where they would
        // give another table, the exact one is written.
        if (std::memcmp(first.show.data().glyphOffsets, show.data().glyphOffsets, sizeof show.data().glyphOffsets)) {
            text = projectText(show, from, GlyphTable::Exact) + music;
            files.put(projectFileName, text);
            first = buildProject(files);
        }
    } catch (const InputError& error) {
        // The show passed the check, so the project written from it must build.
        throw std::logic_error(std::string("the extracted project does not build: ") + error.what());
    }
    if (first.show.music != show.music) throw std::logic_error("the extracted project does not rebuild the music");
    std::string patches;
    for (const Block& block : blocksOf(show, first.show)) patches += patchesFor(block);
    if (!patches.empty()) {
        files.put(projectFileName, text +
                                       "\n# Bytes the files above do not give: reserved bytes, working fields, a "
                                       "message or banner no text gives back.\n" +
                                       patches);
        const BuiltShow second = buildProject(files);
        for (const Block& block : blocksOf(show, second.show))
            if (std::memcmp(block.original, block.built, block.size) != 0)
                throw std::logic_error(std::string("the extracted project does not rebuild the ") + block.name +
                                       " block");
    }
    return files;
}

}  // namespace authoring
