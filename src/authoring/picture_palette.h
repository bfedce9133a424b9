#pragma once
// The picture and the font sheet put into one palette by the plan: an indexed picture keeps
// its colours where they are, a full-colour one is quantised into the entries left free.
#include <array>
#include <string>
#include <vector>

#include "authoring/cycle_area.h"
#include "authoring/font_table.h"
#include "authoring/full_colour_image.h"
#include "authoring/palette_plan.h"

namespace authoring {

struct PictureSource {
    std::string name;
    std::vector<uint8_t> bytes;
    Fit fit = Fit::Cover;
    bool dither = true;
    // Regions drawn in entries of their own, which the plan holds as claims already.
    std::vector<CycleArea> areas;
};

struct PaletteResult {
    std::array<uint8_t, paletteBytes> dac{};
    std::vector<uint8_t> picture;  // 64000 pixels
    std::vector<uint8_t> sheet;    // 64000 pixels
    std::vector<std::string> warnings;
};

// `plan` holds the script's and show.toml's claims; the font's claim and the picture's share
// are added. A plan that leaves the picture or the font too few entries is an InputError
// that says what takes how many.
PaletteResult planIndexedPicture(const PictureSource& source, const FontSheet& font, PalettePlan& plan);
PaletteResult planFullColourPicture(const PictureSource& source, const FontSheet& font, PalettePlan& plan);

// Why an indexed picture or sheet of this size cannot be used, and how to make it right.
std::string wrongSizeAdvice(unsigned width, unsigned height, bool picture);

}  // namespace authoring
