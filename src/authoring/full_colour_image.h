#pragma once
// Pictures in full colour, as cameras and painting programs write them: truecolour or
// greyscale PNG and JPEG, brought to the screen's 320 x 200 pixels.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/indexed_image.h"

namespace authoring {

struct RgbImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<Rgb8> pixels;  // rows top first
};

// True for a PNG that is not indexed, and for a JPEG: the files readFullColourImage reads.
bool isFullColourImage(std::span<const uint8_t> bytes);

// Transparent pixels are laid over black. Faults are thrown as InputError naming `name`.
RgbImage readFullColourImage(std::span<const uint8_t> bytes, const std::string& name);

// How a picture of another shape fills the screen. The screen shows its 320 x 200 pixels
// at 4:3, so a 4:3 picture fills it whole in every mode.
//   Stretch: the whole picture over the whole screen, shapes distorted if need be.
//   Cover:   the whole screen, the picture cut at two edges to keep its shape.
//   Contain: the whole picture, black bars at two edges to keep its shape.
enum class Fit { Stretch, Cover, Contain };

// Each screen pixel is the area-weighted mean of the picture pixels it covers.
RgbImage fitToScreen(const RgbImage& image, Fit fit);

// For images where only "colour 0 or not" counts (a drawn path): black is 0, the rest 1.
IndexedImage blackOrNot(const RgbImage& image);

}  // namespace authoring
