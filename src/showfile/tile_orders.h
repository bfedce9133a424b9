#pragma once
// Tile orders: 160 TileCodes, row in the high four bits, column in the low four.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace showfile {

using TileOrder = std::array<uint8_t, 160>;

constexpr uint8_t tileCode(unsigned row, unsigned column) {
    return static_cast<uint8_t>(row << 4 | column);
}

// The diagonals of equal (9 - row) + column from the bottom-left tile to the top-right
// one, each taken from its upper-left end down to its lower-right end.
TileOrder diagonalSweepFromBottomLeft();
// A clockwise spiral from row 4, column 5, running right first, out to the top-left tile.
TileOrder spiralFromCentre();

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };
// Diagonals of equal distance from the corner tile, nearest first, each taken from its
// leftmost tile to its rightmost.
TileOrder diagonalSweep(Corner corner);
// The clockwise spiral from the centre, walked backwards: from the top-left tile inward.
TileOrder spiralToCentre();
// Row by row from the top, each left to right; column by column from the left, each top down.
TileOrder rowByRow();
TileOrder columnByColumn();
// Every tile once, in an order that depends only on its seed number.
TileOrder shuffledTiles(uint32_t seed);

// "diagonal-bottom-left", "spiral-centre", "rows", "shuffle", ...; nothing for an unknown name.
std::optional<TileOrder> namedTileOrder(const std::string& name, uint32_t seed);
const std::vector<std::string>& tileOrderNames();

}  // namespace showfile
