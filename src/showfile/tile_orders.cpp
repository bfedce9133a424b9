#include "showfile/tile_orders.h"

#include <algorithm>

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

TileOrder diagonalSweep(Corner corner) {
    const bool fromBottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
    const bool fromRight = corner == Corner::TopRight || corner == Corner::BottomRight;
    TileOrder order{};
    unsigned next = 0;
    for (int diagonal = 0; diagonal <= 9 + 15; ++diagonal)
        for (int column = 0; column <= 15; ++column) {
            const int across = fromRight ? 15 - column : column;
            const int down = diagonal - across;
            const int row = fromBottom ? 9 - down : down;
            if (down >= 0 && row >= 0 && row <= 9) order[next++] = tileCode(row, column);
        }
    return order;
}

TileOrder spiralToCentre() {
    TileOrder order = spiralFromCentre();
    std::reverse(order.begin(), order.end());
    return order;
}

TileOrder rowByRow() {
    TileOrder order{};
    for (unsigned i = 0; i < order.size(); ++i) order[i] = tileCode(i / 16, i % 16);
    return order;
}

TileOrder columnByColumn() {
    TileOrder order{};
    for (unsigned i = 0; i < order.size(); ++i) order[i] = tileCode(i % 10, i / 10);
    return order;
}

TileOrder shuffledTiles(uint32_t seed) {
    // A fixed generator (xorshift32) and a Fisher-Yates shuffle of our own, so that one
    // seed gives one order on every machine and with every standard library.
    TileOrder order = rowByRow();
    uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    if (state == 0) state = 1;
    for (unsigned i = order.size() - 1; i > 0; --i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::swap(order[i], order[state % (i + 1)]);
    }
    return order;
}

const std::vector<std::string>& tileOrderNames() {
    static const std::vector<std::string> names{"diagonal-bottom-left",
                                                "diagonal-bottom-right",
                                                "diagonal-top-left",
                                                "diagonal-top-right",
                                                "spiral-centre",
                                                "spiral-to-centre",
                                                "rows",
                                                "columns",
                                                "shuffle"};
    return names;
}

std::optional<TileOrder> namedTileOrder(const std::string& name, uint32_t seed) {
    if (name == "diagonal-bottom-left") return diagonalSweep(Corner::BottomLeft);
    if (name == "diagonal-bottom-right") return diagonalSweep(Corner::BottomRight);
    if (name == "diagonal-top-left") return diagonalSweep(Corner::TopLeft);
    if (name == "diagonal-top-right") return diagonalSweep(Corner::TopRight);
    if (name == "spiral-centre") return spiralFromCentre();
    if (name == "spiral-to-centre") return spiralToCentre();
    if (name == "rows") return rowByRow();
    if (name == "columns") return columnByColumn();
    if (name == "shuffle") return shuffledTiles(seed);
    return std::nullopt;
}

}  // namespace showfile
