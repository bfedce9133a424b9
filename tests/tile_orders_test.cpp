// The tile orders a blank show carries: the opening's diagonal sweep from the bottom-left
// and the closing's spiral from the centre. That every order names each tile once is
// tested with the named orders.
#include "showfile/tile_orders.h"

#include <gtest/gtest.h>

namespace {

TEST(TileOrders, DiagonalSweepRunsFromBottomLeftToTopRight) {
    const auto order = showfile::diagonalSweepFromBottomLeft();
    EXPECT_EQ(order[0], 0x90);
    EXPECT_EQ(order[1], 0x80) << "the second diagonal from its upper-left end";
    EXPECT_EQ(order[2], 0x91);
    EXPECT_EQ(order[159], 0x0F);
}

TEST(TileOrders, SpiralStartsAtRowFourColumnFiveRunningRight) {
    const auto order = showfile::spiralFromCentre();
    EXPECT_EQ(order[0], 0x45);
    EXPECT_EQ(order[1], 0x46);
    EXPECT_EQ(order[6], 0x4B);
    EXPECT_EQ(order[7], 0x5B) << "then down, clockwise";
    EXPECT_EQ(order[159], 0x00);
}

}  // namespace
