#include "common/TextGrid.h"

#include <gtest/gtest.h>

TEST(TextGrid, BoundsKeepCellsAndRefuseOutOfRange) {
    TextGrid g(0, 3);
    EXPECT_EQ(g.rowBound(), 0);
    EXPECT_EQ(g.colBound(), 3);
    const int r = g.appendRow();
    EXPECT_EQ(r, 1);
    g.set(1, 3, "x");
    g.redim(2, 3);
    EXPECT_EQ(g.at(1, 3), "x");
    EXPECT_THROW(g.at(3, 0), OutOfBoundsException);
    EXPECT_THROW(g.at(0, 4), OutOfBoundsException);
    g.removeRow(1);
    EXPECT_EQ(g.rowBound(), 1);
    EXPECT_EQ(g.at(1, 3), "");
}
