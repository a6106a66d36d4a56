#include <gtest/gtest.h>

#include <cmath>

#include "toolpath/CutOrder.h"

namespace {

// A square with its first point at the lower left corner.
TContour Square(float x, float y, float size)
{
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

TEST(CutOrder, InnerPathsFirstThenNearest)
{
    struct TCase {
        const char* Name;
        TToolpathSet Paths;
        std::vector<size_t> Order;
    };
    const TCase cases[] = {
        {"holes before the outline, the nearer hole first",
         {Square(0, 0, 100), Square(80, 80, 5), Square(10, 10, 5)},
         {2, 1, 0}},
        {"an island in a hole in an outline: deepest first",
         {Square(0, 0, 100), Square(20, 20, 60), Square(40, 40, 10)},
         {2, 1, 0}},
        {"two parts with a hole each: both holes, then both outlines, the one beside the last hole first",
         {Square(200, 0, 50), Square(210, 10, 5), Square(0, 0, 50), Square(10, 10, 5)},
         {3, 1, 0, 2}},
        {"separate paths taken nearest first from the origin",
         {Square(90, 0, 5), Square(30, 0, 5), Square(60, 0, 5), Square(0, 0, 5)},
         {3, 1, 2, 0}},
        {"no paths", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(OrderContoursForCutting(c.Paths), c.Order);
    }
}

TEST(CutOrder, RapidDistanceRunsFromStartToEachFirstPoint)
{
    const TToolpathSet paths = {Square(90, 0, 5), Square(30, 0, 5), Square(60, 0, 5), Square(0, 0, 5)};
    EXPECT_DOUBLE_EQ(RapidDistance(paths, {0, 1, 2, 3}), 90 + 60 + 30 + 60);
    EXPECT_DOUBLE_EQ(RapidDistance(paths, OrderContoursForCutting(paths)), 90);
    EXPECT_DOUBLE_EQ(RapidDistance(paths, {3}, 3, 4), 5);
}

} // namespace
