// Picture files as pixel editors, or anyone, write them: indexed PNG, PCX, BMP, IFF. Each
// is read or refused with an InputError; a picture that is read, and whose pixels all name
// a colour of its palette, survives a trip through the PNG the show project keeps. Truecolour
// and greyscale PNG and JPEG are read or refused too, and fitted to the screen when read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "authoring/full_colour_image.h"
#include "authoring/indexed_image.h"
#include "common/input_error.h"

namespace {

void fitFullColour(const uint8_t* data, size_t size) {
    try {
        const authoring::RgbImage image = authoring::readFullColourImage({data, size}, "photo");
        if (image.pixels.size() != size_t{image.width} * image.height) {
            std::fprintf(stderr, "a %u x %u photo with %zu pixels\n", image.width, image.height, image.pixels.size());
            std::abort();
        }
        for (authoring::Fit fit : {authoring::Fit::Stretch, authoring::Fit::Cover, authoring::Fit::Contain})
            if (authoring::fitToScreen(image, fit).pixels.size() != 64000) std::abort();
    } catch (const InputError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (authoring::isFullColourImage({data, size})) {
        fitFullColour(data, size);
        return 0;
    }
    authoring::IndexedImage image;
    try {
        image = authoring::readIndexedImage({data, size}, "picture");
    } catch (const InputError&) {
        return 0;
    }
    if (image.pixels.size() != size_t{image.width} * image.height || image.palette.size() > 256) {
        std::fprintf(stderr, "a %u x %u picture with %zu pixels and %zu colours\n", image.width, image.height,
                     image.pixels.size(), image.palette.size());
        std::abort();
    }
    if (image.palette.empty() || image.width == 0 || image.height == 0) return 0;
    // Files may use indices past their palette (the show's DAC has 256 entries either way);
    // an indexed PNG cannot hold such pixels.
    if (*std::max_element(image.pixels.begin(), image.pixels.end()) >= image.palette.size()) return 0;
    const authoring::IndexedImage again = authoring::readPng(authoring::encodePng(image), "again.png");
    if (again.width != image.width || again.height != image.height || again.pixels != image.pixels ||
        again.palette != image.palette) {
        std::fprintf(stderr, "the picture changed on its way through PNG\n");
        std::abort();
    }
    return 0;
}
