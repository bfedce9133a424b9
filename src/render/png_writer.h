#pragma once
// PNG files of what the virtual PC shows, written into an output folder.
#include <cstdint>
#include <string>

#include "common/atomic_file.h"
#include "pc/scan_out_image.h"

namespace render {

// An image of 0x00RRGGBB dots as an 8-bit RGB PNG.
void writeRgbPng(const OutputFolder& folder, const std::string& file, unsigned width, unsigned height,
                 const uint32_t* pixels);
// As an indexed PNG: with the DAC as palette in mode 0x13, with the colours the dots
// use in text mode.
void writeScanOutPng(const OutputFolder& folder, const std::string& file, const pc::ScanOutImage& image);
// Colour indices with a palette of 256 0x00RRGGBB colours.
void writePalettePng(const OutputFolder& folder, const std::string& file, unsigned width, unsigned height,
                     const uint8_t* indices, const uint32_t* palette);
// Colour indices with the DAC's 256 entries as the palette, widened from six bits to eight.
void writeIndexedPng(const OutputFolder& folder, const std::string& file, unsigned width, unsigned height,
                     const uint8_t* indices, const uint8_t* dac);

}  // namespace render
