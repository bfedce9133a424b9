#include "render/crt_look.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace render {

namespace {

// The beam's height, as the standard deviation of its profile in scan lines: a dark line is
// narrow enough to leave a gap to the next, a bright one wide enough to close it.
using display::darkBeam;
constexpr double brightBeam = 0.50;
// An edge along the line takes this share of a dot: the bandwidth of a VGA monitor's video
// amplifier at 25 MHz, gentle beside the crisp look.
constexpr double edgeWidth = 0.5;

struct Component {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// Light of a line of level c at distance d (in scan lines) from its centre, in 1/256 of a
// level: c at the centre, falling off faster for dark levels.
uint16_t beamLight(unsigned level, double distance) {
    const double sigma = darkBeam + (brightBeam - darkBeam) * level / 255.0;
    return static_cast<uint16_t>(std::lround(256.0 * level * std::exp(-distance * distance / (2 * sigma * sigma))));
}

// For each output row: the two scan lines around it and the light each gives at every level.
struct RowLight {
    unsigned above = 0;
    unsigned below = 0;
    std::array<uint16_t, 256> fromAbove{};
    std::array<uint16_t, 256> fromBelow{};
};

// The rows' light depends on the sizes alone, so it is worked out once for each.
const std::vector<RowLight>& rowLights(unsigned lines, unsigned height) {
    thread_local unsigned cachedLines = 0, cachedHeight = 0;
    thread_local std::vector<RowLight> rows;
    if (lines == cachedLines && height == cachedHeight) return rows;
    rows.assign(height, RowLight{});
    for (unsigned y = 0; y < height; ++y) {
        // Scan line centres at whole numbers, the first row on the first line's centre: so a
        // line's centre always has a row, and at 800 rows the row between falls in the gap.
        const double at = static_cast<double>(y) * lines / height;
        const double above = std::clamp(std::floor(at), 0.0, lines - 1.0);
        RowLight& row = rows[y];
        row.above = static_cast<unsigned>(above);
        row.below = std::min(row.above + 1, lines - 1);
        for (unsigned level = 0; level < 256; ++level) {
            row.fromAbove[level] = beamLight(level, at - above);
            row.fromBelow[level] = row.below == row.above ? 0 : beamLight(level, row.below - at);
        }
    }
    cachedLines = lines;
    cachedHeight = height;
    return rows;
}

// Each scan line along its width: a dot's colour up to the edge, then a smooth step to the
// next over edgeWidth of a dot.
void resampleLines(const pc::ScanOutImage& image, unsigned width, std::vector<Component>& lines) {
    std::vector<unsigned> left(width);
    std::vector<unsigned> mix(width);
    for (unsigned x = 0; x < width; ++x) {
        const double at = (x + 0.5) * image.width / width - 0.5;
        const double dot = std::clamp(std::floor(at), 0.0, image.width - 1.0);
        const double into = std::clamp((at - dot - (1 - edgeWidth) / 2) / edgeWidth, 0.0, 1.0);
        left[x] = static_cast<unsigned>(dot);
        mix[x] = static_cast<unsigned>(std::lround(256 * into * into * (3 - 2 * into)));
    }
    lines.resize(size_t{width} * image.height);
    for (unsigned line = 0; line < image.height; ++line) {
        const uint32_t* source = &image.pixels[size_t{line} * image.width];
        Component* out = &lines[size_t{line} * width];
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t a = source[left[x]];
            const uint32_t b = source[std::min(left[x] + 1, image.width - 1)];
            const unsigned t = mix[x];
            const auto blend = [t](uint32_t p, uint32_t q, int shift) {
                return static_cast<uint8_t>(((p >> shift & 0xFF) * (256 - t) + (q >> shift & 0xFF) * t + 128) >> 8);
            };
            out[x] = {blend(a, b, 16), blend(a, b, 8), blend(a, b, 0)};
        }
    }
}

}  // namespace

void drawCrtLook(const pc::ScanOutImage& image, unsigned width, unsigned height, std::vector<uint32_t>& rgb) {
    thread_local std::vector<Component> lines;
    resampleLines(image, width, lines);
    const std::vector<RowLight>& rows = rowLights(image.height, height);
    rgb.resize(size_t{width} * height);
    for (unsigned y = 0; y < height; ++y) {
        const RowLight& row = rows[y];
        const Component* above = &lines[size_t{row.above} * width];
        const Component* below = &lines[size_t{row.below} * width];
        uint32_t* out = &rgb[size_t{y} * width];
        for (unsigned x = 0; x < width; ++x) {
            const auto light = [&](uint8_t a, uint8_t b) {
                return std::min<unsigned>(255, (row.fromAbove[a] + row.fromBelow[b] + 128) >> 8);
            };
            out[x] = light(above[x].red, below[x].red) << 16 | light(above[x].green, below[x].green) << 8 |
                     light(above[x].blue, below[x].blue);
        }
    }
}

}  // namespace render
