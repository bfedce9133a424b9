#pragma once
// A full-colour screen picture brought down to a palette of a given size by libimagequant.
#include <vector>

#include "authoring/full_colour_image.h"

namespace authoring {

struct QuantisedImage {
    std::vector<uint8_t> pixels;  // indices into palette, rows top first
    std::vector<Rgb8> palette;    // at most the colours asked for
};

// Colours are chosen at the DAC's 6 bits per component, so that none is lost on the way.
// With `dither`, error diffusion spreads what the palette cannot show over neighbours.
QuantisedImage quantise(const RgbImage& image, unsigned colours, bool dither);

}  // namespace authoring
