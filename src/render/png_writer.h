#pragma once
// PNG files of what the virtual PC shows.
#include <cstdint>
#include <filesystem>

#include "pc/scan_out_image.h"

namespace render {

// An image of 0x00RRGGBB dots as an 8-bit RGB PNG.
void writeRgbPng(const std::filesystem::path& file, unsigned width, unsigned height, const uint32_t* pixels);
// As an indexed PNG: with the DAC as palette in mode 0x13, with the colours the dots
// use in text mode.
void writeScanOutPng(const std::filesystem::path& file, const pc::ScanOutImage& image);
// Colour indices with a palette of 256 0x00RRGGBB colours.
void writePalettePng(const std::filesystem::path& file, unsigned width, unsigned height, const uint8_t* indices,
                     const uint32_t* palette);
// Colour indices with the DAC's 256 entries as the palette, widened from six bits to eight.
void writeIndexedPng(const std::filesystem::path& file, unsigned width, unsigned height, const uint8_t* indices,
                     const uint8_t* dac);

}  // namespace render
