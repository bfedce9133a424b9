#include "authoring/cycle_area.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "authoring/quantise.h"
#include "common/input_error.h"

namespace authoring {

namespace {

unsigned lightness(Rgb8 c) {
    return (c.red * 299u + c.green * 587u + c.blue * 114u + 500u) / 1000u;
}

// As the DAC shows the colour: its top six bits.
unsigned shownLightness(Rgb8 c) {
    return (c.red >> 2) * 299u + (c.green >> 2) * 587u + (c.blue >> 2) * 114u;
}

// Entries of the ramp that no dot's colour landed on take the colours between their
// neighbours that did, so that the cycle moves smoothly through them.
void fillGaps(std::vector<Rgb8>& ramp, const std::vector<bool>& filled) {
    std::vector<size_t> known;
    for (size_t k = 0; k < ramp.size(); ++k)
        if (filled[k]) known.push_back(k);
    for (size_t k = 0; k < ramp.size(); ++k) {
        if (filled[k]) continue;
        const auto after = std::lower_bound(known.begin(), known.end(), k);
        if (after == known.begin()) {
            ramp[k] = ramp[*after];
        } else if (after == known.end()) {
            ramp[k] = ramp[known.back()];
        } else {
            const size_t a = *(after - 1), b = *after;
            const double t = double(k - a) / double(b - a);
            auto mix = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (y - x) * t + 0.5); };
            ramp[k] = {mix(ramp[a].red, ramp[b].red), mix(ramp[a].green, ramp[b].green),
                       mix(ramp[a].blue, ramp[b].blue)};
        }
    }
}

}  // namespace

void drawCycleAreas(const std::vector<CycleArea>& areas, const RgbImage& screen, Fit fit, std::vector<uint8_t>& pixels,
                    std::vector<Rgb8>& palette) {
    for (const CycleArea& area : areas) {
        const RgbImage mask = fitToScreen(readFullColourImage(area.maskBytes, area.maskName), fit);
        const unsigned count = area.last - area.first + 1;
        std::vector<size_t> dots;
        std::vector<unsigned> levels;
        for (size_t i = 0; i < mask.pixels.size(); ++i) {
            const unsigned level = lightness(mask.pixels[i]);
            // By brightness the mask is a shape: its light half. Along the mask every dot
            // that is not black belongs, its grey level its place in the ramp.
            if (area.order == AreaOrder::Mask ? level > 0 : level >= 128) {
                dots.push_back(i);
                levels.push_back(level);
            }
        }
        if (dots.empty())
            throw InputError(area.maskName, "the mask marks no dot of the picture: paint the area white on black");
        std::vector<Rgb8> ramp(count);
        std::vector<bool> filled(count, false);
        if (area.order == AreaOrder::Mask) {
            std::vector<std::array<unsigned long, 4>> sums(count, {0, 0, 0, 0});
            for (size_t d = 0; d < dots.size(); ++d) {
                const unsigned k = (levels[d] - 1) * count / 255;
                const Rgb8 c = screen.pixels[dots[d]];
                sums[k][0] += c.red, sums[k][1] += c.green, sums[k][2] += c.blue, ++sums[k][3];
                pixels[dots[d]] = static_cast<uint8_t>(area.first + k);
            }
            for (unsigned k = 0; k < count; ++k) {
                if (!sums[k][3]) continue;
                const unsigned long n = sums[k][3];
                ramp[k] = {uint8_t(sums[k][0] / n), uint8_t(sums[k][1] / n), uint8_t(sums[k][2] / n)};
                filled[k] = true;
            }
        } else {
            RgbImage row{static_cast<unsigned>(dots.size()), 1, {}};
            for (size_t i : dots) row.pixels.push_back(screen.pixels[i]);
            const QuantisedImage quantised = quantise(row, count, false);
            // The quantiser's colours, darkest first, spread over the whole ramp.
            std::vector<size_t> rank(quantised.palette.size());
            std::iota(rank.begin(), rank.end(), 0);
            std::stable_sort(rank.begin(), rank.end(), [&](size_t a, size_t b) {
                return shownLightness(quantised.palette[a]) < shownLightness(quantised.palette[b]);
            });
            std::vector<unsigned> entryOf(quantised.palette.size());
            const size_t colours = quantised.palette.size();
            for (size_t r = 0; r < colours; ++r) {
                const unsigned k =
                    colours > 1 ? static_cast<unsigned>((r * (count - 1) + (colours - 1) / 2) / (colours - 1)) : 0;
                entryOf[rank[r]] = k;
                ramp[k] = quantised.palette[rank[r]];
                filled[k] = true;
            }
            for (size_t d = 0; d < dots.size(); ++d)
                pixels[dots[d]] = static_cast<uint8_t>(area.first + entryOf[quantised.pixels[d]]);
        }
        fillGaps(ramp, filled);
        for (unsigned k = 0; k < count; ++k) palette[area.first + k] = ramp[k];
    }
}

}  // namespace authoring
