// The named tile orders: each names every tile once and starts where its name says.
#include <gtest/gtest.h>

#include <set>

#include "showfile/tile_orders.h"

namespace {

using showfile::tileCode;

TEST(NamedTileOrders, EachNamesEveryTileOnceFromItsStart) {
    struct Case {
        const char* name;
        uint8_t first;
        uint8_t last;
    };
    const std::vector<Case> cases{
        {"diagonal-bottom-left", tileCode(9, 0), tileCode(0, 15)},
        {"diagonal-bottom-right", tileCode(9, 15), tileCode(0, 0)},
        {"diagonal-top-left", tileCode(0, 0), tileCode(9, 15)},
        {"diagonal-top-right", tileCode(0, 15), tileCode(9, 0)},
        {"spiral-centre", tileCode(4, 5), tileCode(0, 0)},
        {"spiral-to-centre", tileCode(0, 0), tileCode(4, 5)},
        {"rows", tileCode(0, 0), tileCode(9, 15)},
        {"columns", tileCode(0, 0), tileCode(9, 15)},
    };
    ASSERT_EQ(showfile::tileOrderNames().size(), cases.size() + 1);
    for (const Case& c : cases) {
        const auto order = showfile::namedTileOrder(c.name, 1);
        ASSERT_TRUE(order) << c.name;
        EXPECT_EQ(std::set<uint8_t>(order->begin(), order->end()).size(), 160u) << c.name;
        for (uint8_t code : *order) EXPECT_LE(code >> 4, 9) << c.name;
        EXPECT_EQ(order->front(), c.first) << c.name;
        EXPECT_EQ(order->back(), c.last) << c.name;
    }
    EXPECT_EQ(showfile::diagonalSweep(showfile::Corner::BottomLeft), showfile::diagonalSweepFromBottomLeft());
    EXPECT_EQ((*showfile::namedTileOrder("columns", 0))[1], tileCode(1, 0));
    EXPECT_EQ((*showfile::namedTileOrder("rows", 0))[1], tileCode(0, 1));
    EXPECT_FALSE(showfile::namedTileOrder("zigzag", 0));
}

TEST(NamedTileOrders, ShuffleDependsOnTheSeedAlone) {
    const showfile::TileOrder a = showfile::shuffledTiles(7);
    EXPECT_EQ(a, showfile::shuffledTiles(7));
    EXPECT_NE(a, showfile::shuffledTiles(8));
    EXPECT_NE(a, showfile::rowByRow());
    EXPECT_EQ(std::set<uint8_t>(a.begin(), a.end()).size(), 160u);
    for (uint8_t code : a) EXPECT_LE(code >> 4, 9);
}

}  // namespace
