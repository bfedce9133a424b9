#pragma once
// `colours = { 10 = "#1a4c8a", "11-17" = ["#..", ...], "20-29" = "#000000..#ffffff" }` in
// show.toml: palette entries given their colours on purpose, whatever else takes them. In a
// full-colour project the entries the script cycles or copies, and those reserved, have no
// colour of the picture's, so without one from here they are black.
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "authoring/indexed_image.h"
#include "authoring/palette_plan.h"
#include "authoring/toml_section.h"

namespace authoring {

struct GivenColours {
    std::array<Rgb8, paletteEntries> colour{};
    PaletteEntries entries;
};

// "#RRGGBB", or nothing when the text is not one.
std::optional<Rgb8> parseColour(const std::string& text);

// "10" or "11-17": the first and the last entry, both 0-255.
std::optional<std::pair<unsigned, unsigned>> parseEntryRange(const std::string& text);

// Each key is an entry ("10") or an inclusive range ("11-17"); each value one colour for
// all of its entries, a list of one colour per entry, or a gradient "#from..#to". Each key
// becomes a claim of the plan named by its place in show.toml; `colours` may be absent.
GivenColours readColours(const toml::node* colours, const TomlContext& context, PalettePlan& plan);

// The colours' six-bit DAC values over `dac`.
void applyColours(const GivenColours& colours, uint8_t* dac);

}  // namespace authoring
