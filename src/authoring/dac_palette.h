#pragma once
// Image palettes of eight bits per component against the DAC's six. The rule, both ways,
// is pc::narrowToDacComponent / pc::widenDacComponent: a component keeps its top six bits,
// and a DAC value widens by repeating its top bits below, so a palette written from a show
// reads back to the same DAC values.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "authoring/indexed_image.h"
#include "show/show_data.h"

namespace authoring {

struct DacConversion {
    std::array<uint8_t, paletteBytes> dac{};  // entries past the image's palette are black
    std::vector<std::string> warnings;        // entries that were distinct and became one DAC colour
};

DacConversion toDac(const std::vector<Rgb8>& palette, const std::string& name);
std::vector<Rgb8> fromDac(const uint8_t* dac);

// The first pixel of the sheet whose colour is not the picture's colour of its index.
std::optional<std::string> sheetColourFault(const IndexedImage& sheet, const uint8_t* pictureDac);

// Every pixel of the sheet must show the colour the picture's palette gives its index.
void checkSheetColours(const IndexedImage& sheet, const uint8_t* pictureDac, const std::string& name);

}  // namespace authoring
