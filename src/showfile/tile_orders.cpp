#include "showfile/tile_orders.h"

namespace showfile {

TileOrder diagonalSweepFromBottomLeft() {
    TileOrder order{};
    unsigned next = 0;
    for (int diagonal = 0; diagonal <= 9 + 15; ++diagonal)
        for (int column = 0; column <= 15; ++column) {
            const int row = 9 - (diagonal - column);
            if (row >= 0 && row <= 9) order[next++] = tileCode(row, column);
        }
    return order;
}

TileOrder spiralFromCentre() {
    // Legs of a rectangular spiral: right, down, left, up, each pair one longer than the
    // last. A first leg of 6 is what makes the spiral fill the 16 x 10 grid exactly.
    TileOrder order{};
    int row = 4, column = 5;
    unsigned next = 0;
    order[next++] = tileCode(row, column);
    static constexpr int stepRow[4] = {0, 1, 0, -1};
    static constexpr int stepColumn[4] = {1, 0, -1, 0};
    int horizontal = 6, vertical = 1;
    for (unsigned leg = 0; next < order.size(); ++leg) {
        const unsigned direction = leg % 4;
        int& length = direction % 2 == 0 ? horizontal : vertical;
        for (int i = 0; i < length && next < order.size(); ++i) {
            row += stepRow[direction];
            column += stepColumn[direction];
            order[next++] = tileCode(row, column);
        }
        ++length;
    }
    return order;
}

}  // namespace showfile
