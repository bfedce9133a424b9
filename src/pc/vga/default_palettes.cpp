#include "pc/vga/default_palettes.h"

namespace pc {

namespace {

void setEntry(DacTable& table, unsigned index, uint8_t red, uint8_t green, uint8_t blue) {
    table[index * 3] = red;
    table[index * 3 + 1] = green;
    table[index * 3 + 2] = blue;
}

// An EGA colour number rgbRGB: the capital bits weigh 42, the small ones 21.
void setEgaEntry(DacTable& table, unsigned index, unsigned ega) {
    auto component = [ega](unsigned primaryBit, unsigned secondaryBit) {
        return static_cast<uint8_t>(((ega >> primaryBit) & 1) * 42 + ((ega >> secondaryBit) & 1) * 21);
    };
    setEntry(table, index, component(2, 5), component(1, 4), component(0, 3));
}

// One 24-entry hue wheel from blue through magenta, red, yellow, green and cyan back
// towards blue, with the five levels the BIOS uses for one intensity and saturation.
void setHueWheel(DacTable& table, unsigned first, const std::array<uint8_t, 5>& level) {
    // Per step: the level index of red, green and blue.
    static constexpr uint8_t wheel[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                             {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                             {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                             {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    for (unsigned step = 0; step < 24; ++step)
        setEntry(table, first + step, level[wheel[step][0]], level[wheel[step][1]], level[wheel[step][2]]);
}

DacTable makeGraphicsModeDac() {
    DacTable table{};
    static constexpr uint8_t egaOrder[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (unsigned i = 0; i < 16; ++i) setEgaEntry(table, i, egaOrder[i]);
    static constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (unsigned i = 0; i < 16; ++i) setEntry(table, 16 + i, greys[i], greys[i], greys[i]);
    static constexpr std::array<std::array<uint8_t, 5>, 9> levels{{
        {0, 16, 31, 47, 63},
        {31, 39, 47, 55, 63},
        {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},
        {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},
        {8, 10, 12, 14, 16},
        {11, 12, 13, 15, 16},
    }};
    for (unsigned wheel = 0; wheel < levels.size(); ++wheel) setHueWheel(table, 32 + wheel * 24, levels[wheel]);
    return table;
}

DacTable makeTextModeDac() {
    DacTable table{};
    for (unsigned i = 0; i < 64; ++i) setEgaEntry(table, i, i);
    return table;
}

}  // namespace

const DacTable& graphicsModeDefaultDac() {
    static const DacTable table = makeGraphicsModeDac();
    return table;
}

const DacTable& textModeDefaultDac() {
    static const DacTable table = makeTextModeDac();
    return table;
}

}  // namespace pc
