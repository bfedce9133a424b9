#include "authoring/dac_palette.h"

#include <map>

#include "common/input_error.h"
#include "pc/vga/dac_colour.h"

namespace authoring {

DacConversion toDac(const std::vector<Rgb8>& palette, const std::string& name) {
    DacConversion out;
    std::map<std::array<uint8_t, 3>, size_t> seen;
    std::vector<std::string> pairs;
    for (size_t i = 0; i < palette.size() && i < paletteEntries; ++i) {
        const std::array<uint8_t, 3> dac{pc::narrowToDacComponent(palette[i].red),
                                         pc::narrowToDacComponent(palette[i].green),
                                         pc::narrowToDacComponent(palette[i].blue)};
        std::copy(dac.begin(), dac.end(), out.dac.begin() + 3 * i);
        const auto [found, added] = seen.emplace(dac, i);
        if (!added && !(palette[found->second] == palette[i]))
            pairs.push_back(std::to_string(found->second) + " (" + colourText(palette[found->second]) + ") and " +
                            std::to_string(i) + " (" + colourText(palette[i]) + ") become the same DAC colour (" +
                            std::to_string(dac[0]) + ", " + std::to_string(dac[1]) + ", " + std::to_string(dac[2]) +
                            ")");
    }
    if (pairs.empty()) return out;
    // One warning for all of them: the cause and the fix are the same for every pair.
    constexpr size_t listed = 3;
    std::string text = name + ": warning: ";
    if (pairs.size() == 1) {
        text += "palette entries " + pairs[0];
    } else {
        text += std::to_string(pairs.size()) + " pairs of palette entries become one DAC colour each: entries ";
        for (size_t p = 0; p < pairs.size() && p < listed; ++p) text += (p ? "; " : "") + pairs[p];
        if (pairs.size() > listed) text += "; and " + std::to_string(pairs.size() - listed) + " more";
    }
    text +=
        ": the DAC keeps 6 bits of each component, so colours that differ by less than 4 in each look alike. "
        "Make such colours differ by 4 or more in a component, or give the picture in full colour and the build "
        "chooses colours the DAC can show";
    out.warnings.push_back(text);
    return out;
}

std::vector<Rgb8> fromDac(const uint8_t* dac) {
    std::vector<Rgb8> palette(paletteEntries);
    for (size_t i = 0; i < paletteEntries; ++i)
        palette[i] = Rgb8{pc::widenDacComponent(dac[3 * i]), pc::widenDacComponent(dac[3 * i + 1]),
                          pc::widenDacComponent(dac[3 * i + 2])};
    return palette;
}

std::optional<std::string> sheetColourFault(const IndexedImage& sheet, const uint8_t* pictureDac) {
    for (unsigned y = 0; y < sheet.height; ++y)
        for (unsigned x = 0; x < sheet.width; ++x) {
            const uint8_t index = sheet.pixels[size_t{y} * sheet.width + x];
            const Rgb8 colour = index < sheet.palette.size() ? sheet.palette[index] : Rgb8{};
            const uint8_t* want = pictureDac + 3 * index;
            if (pc::narrowToDacComponent(colour.red) == want[0] && pc::narrowToDacComponent(colour.green) == want[1] &&
                pc::narrowToDacComponent(colour.blue) == want[2])
                continue;
            const Rgb8 expected{pc::widenDacComponent(want[0]), pc::widenDacComponent(want[1]),
                                pc::widenDacComponent(want[2])};
            return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " + std::to_string(index) +
                   " " + colourText(colour) + ", but the picture's colour " + std::to_string(index) + " is " +
                   colourText(expected) + ": draw the font sheet with the picture's palette";
        }
    return std::nullopt;
}

void checkSheetColours(const IndexedImage& sheet, const uint8_t* pictureDac, const std::string& name) {
    if (const std::optional<std::string> fault = sheetColourFault(sheet, pictureDac)) throw InputError(name, *fault);
}

}  // namespace authoring
