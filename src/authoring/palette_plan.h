#pragma once
// How the 256 palette entries are shared out: the font's colours, the ranges the script
// cycles and copies, the entries show.toml reserves, and the picture. A picture in full
// colour takes the entries nothing else claims; an indexed picture keeps its own.
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "show/show_data.h"

namespace authoring {

using PaletteEntries = std::bitset<paletteEntries>;

struct PaletteClaim {
    std::string what;  // "the font sheet", "{cycle 64 96 2} at script.txt:1:1", ...
    PaletteEntries entries;
};

struct PalettePlan {
    std::vector<PaletteClaim> claims;
    // What the picture takes, once it is known: its own entries when indexed, or those left.
    std::string picture;
    PaletteEntries pictureEntries;

    void claim(std::string what, unsigned first, unsigned end);
    PaletteEntries claimed() const;
    // One line per claim and one for the picture: "  the font sheet: 10 entries, 0-9".
    std::vector<std::string> describe() const;
    // "the font sheet takes 10 (0-9), {cycle 1 9 1} ... takes 8 (1-8)": for faults.
    std::string summary() const;
};

// "0-9, 12, 200-217"
std::string entryRanges(const PaletteEntries& entries);

// The ranges a script's first pass cycles and copies, each named with where it is written.
// `where(index)` names the place of the script's byte `index`.
void claimScriptRanges(PalettePlan& plan, std::span<const uint8_t> script,
                       const std::function<std::string(size_t)>& where);

// The plan as a built show shows it: the entries its font sheet's and picture's pixels use,
// and the ranges its script cycles and copies.
PalettePlan planOfShow(const FontSheet& sheet, const ShowData& data, const PictureBlock& picture);

}  // namespace authoring
