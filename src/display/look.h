#pragma once
// How the PC's picture is drawn: crisp pixels, or the VGA monitor the shows were made for,
// whose 400 scan lines were beams that leave a dark gap between them where they are dark and
// close it as they brighten.
#include <cmath>

namespace display {

enum class Look {
    // Crisp square pixels, each dot scaled by nearest neighbour.
    Sharp,
    // The monitor's scan lines and bandwidth.
    Crt,
};

// A dark scan line's beam, as the standard deviation of its profile in scan lines: narrow
// enough to leave a gap to the next line.
constexpr double darkBeam = 0.26;

// Of `rows` rows drawn for `lines` scan lines, the share of a dark line's light that row
// `row` gets: 1 on a line's centre (the first row lies on the first line's), falling off
// toward the gap halfway between two lines.
inline double darkLineLight(unsigned row, unsigned rows, unsigned lines) {
    const double at = static_cast<double>(row) * lines / rows;
    const double off = std::fmin(at - std::floor(at), std::ceil(at) - at);
    return std::exp(-off * off / (2 * darkBeam * darkBeam));
}

}  // namespace display
