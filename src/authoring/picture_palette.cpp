#include "authoring/picture_palette.h"

#include <algorithm>

#include "authoring/dac_palette.h"
#include "authoring/quantise.h"
#include "common/input_error.h"

namespace authoring {

namespace {

PaletteEntries usedEntries(const std::vector<uint8_t>& pixels) {
    PaletteEntries used;
    for (uint8_t p : pixels) used.set(p);
    return used;
}

const char* fitName(Fit fit) {
    return fit == Fit::Stretch ? "stretch" : fit == Fit::Contain ? "contain" : "cover";
}

}  // namespace

std::string wrongSizeAdvice(unsigned width, unsigned height, bool picture) {
    std::string text = "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels; it must be 320 x 200, the size of the screen";
    if (picture)
        return text +
               ". Give the picture in full colour (a truecolour PNG or a JPEG of any size) and the build scales "
               "it ([picture] fit), or scale it yourself: `convert IN -resize '320x200!' -colors 256 "
               "PNG8:OUT.png` (the ! stretches a 4:3 picture to the screen, which shows at 4:3; a plain -resize "
               "320x200 keeps the shape and gives " +
               std::to_string(width * 200 >= height * 320 ? 320u : (width * 200 + height / 2) / height) + " x " +
               std::to_string(width * 200 >= height * 320 ? (height * 320 + width / 2) / width : 200u) + ")";
    return text +
           ". Glyphs keep their pixels: widen the canvas, not the glyphs: `convert IN -background black "
           "-extent 320x200 PNG8:OUT.png`";
}

PaletteResult planIndexedPicture(const PictureSource& source, const FontSheet& fontSheet, PalettePlan& plan) {
    const IndexedImage& sheet = fontSheet.sheet;
    const std::string& sheetName = fontSheet.name;
    // A picture may be more than the indexed images a font sheet may be.
    if (indexedFormatOf(source.bytes) == IndexedFormat::None)
        throw InputError(source.name,
                         "not a picture this tool reads: a PNG or a JPEG of any size up to 8192 x 8192, "
                         "or a 320 x 200 picture in 256 colours as PCX, 8-bit BMP or IFF PBM/ILBM");
    const IndexedImage image = readIndexedImage(source.bytes, source.name);
    if (image.width != screenWidth || image.height != screenHeight)
        throw InputError(source.name, wrongSizeAdvice(image.width, image.height, true));
    PaletteResult out;
    const DacConversion dac = toDac(image.palette, source.name);
    out.dac = dac.dac;
    out.warnings = dac.warnings;
    out.picture = image.pixels;
    out.sheet = sheet.pixels;
    const PaletteEntries pictureUsed = usedEntries(image.pixels);
    PaletteEntries font = fontSheet.entries;
    if (sheetColourFault(sheet, out.dac.data())) {
        // The sheet has colours of its own: each goes to its own index where the picture's
        // pixels leave that free, else to the lowest entry that neither the picture nor a
        // claim of the script or show.toml holds.
        PaletteEntries taken = pictureUsed | plan.claimed();
        std::array<uint8_t, paletteEntries> to{};
        const PaletteEntries wanted = font;
        font.reset();
        for (unsigned index = 0; index < paletteEntries; ++index) {
            if (!wanted[index]) continue;
            const Rgb8 colour = index < sheet.palette.size() ? sheet.palette[index] : Rgb8{};
            const DacConversion one = toDac({colour}, sheetName);
            // A colour that is the picture's own at its index stays there, shared.
            if (std::equal(one.dac.begin(), one.dac.begin() + 3, out.dac.begin() + 3 * index)) {
                to[index] = static_cast<uint8_t>(index);
                font.set(index);
                continue;
            }
            unsigned target = index;
            if (pictureUsed[index] || font[index]) {
                target = 0;
                while (target < paletteEntries && (taken[target] || font[target])) ++target;
            }
            if (target == paletteEntries)
                throw InputError(sheetName,
                                 "its colours are not the picture's, and the palette has no room for them: the font "
                                 "needs " +
                                     std::to_string(wanted.count()) + " entries, the picture's pixels use " +
                                     std::to_string(pictureUsed.count()) + (plan.claims.empty() ? "" : ", ") +
                                     plan.summary() +
                                     ". Draw the sheet with the picture's palette, or give the picture in full "
                                     "colour and the plan makes room");
            to[index] = static_cast<uint8_t>(target);
            font.set(target);
            taken.set(target);
            std::copy(one.dac.begin(), one.dac.begin() + 3, out.dac.begin() + 3 * target);
        }
        for (uint8_t& p : out.sheet) p = to[p];
        out.warnings.push_back(sheetName + ": warning: the sheet's colours are not the picture's; they take entries " +
                               entryRanges(font) + " of the palette (see the plan in `retrace info`)");
    }
    plan.claims.insert(plan.claims.begin(), {"the font (" + sheetName + ")", font});
    plan.picture = "the picture (" + source.name + ", indexed: its own entries)";
    plan.pictureEntries = pictureUsed;
    return out;
}

PaletteResult planFullColourPicture(const PictureSource& source, const FontSheet& fontSheet, PalettePlan& plan) {
    const IndexedImage& sheet = fontSheet.sheet;
    const std::string& sheetName = fontSheet.name;
    PaletteResult out;
    const PaletteEntries font = fontSheet.entries;
    plan.claims.insert(plan.claims.begin(), {"the font (" + sheetName + ")", font});
    for (const CycleArea& area : source.areas) {
        PaletteEntries shared;
        for (unsigned i = area.first; i <= area.last; ++i) shared[i] = font[i];
        if (shared.any())
            throw InputError(area.maskName, "the area's entries " + std::to_string(area.first) + "-" +
                                                std::to_string(area.last) + " hold the font's colours " +
                                                entryRanges(shared) + " (" + sheetName +
                                                "): give the area entries the font leaves");
    }
    const PaletteEntries free = ~plan.claimed();
    plan.picture = std::string("the picture (") + source.name + ", fit " + fitName(source.fit) +
                   (source.dither ? ", dithered" : "") + ")";
    plan.pictureEntries = free;
    if (free.none())
        throw InputError(source.name, "the palette plan leaves the picture no entry: " + plan.summary() +
                                          ". Cycle shorter ranges, reserve fewer entries, or use fewer font colours");
    if (free.count() < 64)
        out.warnings.push_back(source.name + ": warning: the palette plan leaves the picture " +
                               std::to_string(free.count()) + " of the 256 entries (" + plan.summary() +
                               "); a photo in so few colours shows in bands: cycle shorter ranges or reserve fewer");
    const RgbImage image = readFullColourImage(source.bytes, source.name);
    // Each screen pixel is at least this many of the picture's, across and down.
    const double enlarged = std::max(double(screenWidth) / image.width, double(screenHeight) / image.height);
    if (enlarged >= 2)
        out.warnings.push_back(source.name + ": warning: the picture is " + std::to_string(image.width) + " x " +
                               std::to_string(image.height) + " pixels, enlarged " +
                               std::to_string(static_cast<unsigned>(enlarged)) +
                               " times to fill the 320 x 200 screen, so it shows in blocks: give it at 320 x 200 or "
                               "larger");
    const RgbImage screen = fitToScreen(image, source.fit);
    const QuantisedImage quantised = quantise(screen, static_cast<unsigned>(free.count()), source.dither);
    std::vector<uint8_t> entryOf;
    for (unsigned i = 0; i < paletteEntries; ++i)
        if (free[i]) entryOf.push_back(static_cast<uint8_t>(i));
    std::vector<Rgb8> palette(paletteEntries);
    for (unsigned i = 0; i < paletteEntries; ++i)
        if (font[i] && i < sheet.palette.size()) palette[i] = sheet.palette[i];
    for (size_t k = 0; k < quantised.palette.size(); ++k) palette[entryOf[k]] = quantised.palette[k];
    out.picture.resize(quantised.pixels.size());
    for (size_t i = 0; i < quantised.pixels.size(); ++i) out.picture[i] = entryOf[quantised.pixels[i]];
    drawCycleAreas(source.areas, screen, source.fit, out.picture, palette);
    const DacConversion dac = toDac(palette, source.name);
    out.dac = dac.dac;
    out.sheet = sheet.pixels;
    return out;
}

}  // namespace authoring
