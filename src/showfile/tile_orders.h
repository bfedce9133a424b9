#pragma once
// Tile orders: 160 TileCodes, row in the high four bits, column in the low four.
#include <array>
#include <cstdint>

namespace showfile {

using TileOrder = std::array<uint8_t, 160>;

constexpr uint8_t tileCode(unsigned row, unsigned column) { return static_cast<uint8_t>(row << 4 | column); }

// The diagonals of equal (9 - row) + column from the bottom-left tile to the top-right
// one, each taken from its upper-left end down to its lower-right end.
TileOrder diagonalSweepFromBottomLeft();
// A clockwise spiral from row 4, column 5, running right first, out to the top-left tile.
TileOrder spiralFromCentre();

}  // namespace showfile
