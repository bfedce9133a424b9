#pragma once
// Pictures as the show keeps them: one colour index per pixel and a palette of up to 256
// colours of eight bits per component, read from the formats pixel editors write.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace authoring {

struct Rgb8 {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb8&) const = default;
};

struct IndexedImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> pixels;  // rows top first, one index per pixel
    std::vector<Rgb8> palette;    // as many entries as the file holds, at most 256
};

// Reads indexed PNG, 256-colour PCX, 8-bit BMP or IFF PBM/ILBM, told apart by their first
// bytes. Faults are thrown as InputError naming `name`.
IndexedImage readIndexedImage(std::span<const uint8_t> bytes, const std::string& name);

// The indexed format the first bytes name; None for what readIndexedImage refuses.
enum class IndexedFormat { None, Png, Bmp, Iff, Pcx };
IndexedFormat indexedFormatOf(std::span<const uint8_t> bytes);

IndexedImage readPng(std::span<const uint8_t> bytes, const std::string& name);
IndexedImage readPcx(std::span<const uint8_t> bytes, const std::string& name);
IndexedImage readBmp(std::span<const uint8_t> bytes, const std::string& name);
IndexedImage readIff(std::span<const uint8_t> bytes, const std::string& name);

// An 8-bit indexed PNG with the image's palette.
std::vector<uint8_t> encodePng(const IndexedImage& image);

std::string colourText(const Rgb8& colour);

}  // namespace authoring
