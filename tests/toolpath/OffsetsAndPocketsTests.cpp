/*
 * Tests the polygon offset and pocketing routines on rectangles and 33-point circles, judging
 * results by signed area, bounding box and mean radius instead of exact vertices. A single offset
 * moves outer boundaries out by a positive distance and moves holes in, and area that overlapping
 * inputs cover twice drops out. Pocketing returns inward rings grouped by level and reports how
 * many levels it made, stopping when the region vanishes or the level limit is reached. The last
 * tests pin the empty results for degenerate input and the TCoordinateRangeError thrown for
 * non-finite or out-of-range values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "toolpath/OffsetsAndPockets.h"

namespace {

// Shoelace sum over the ring, with the last point wrapping to the first. Counter-clockwise rings
// come out positive and clockwise holes negative, and a repeated closing point adds a zero term.
// For example, Rectangle(0, 0, 10, 10) gives +100.
double Area(const TContour& c)
{
    double sum = 0.0;
    for (size_t i = 0; i < c.size(); ++i) {
        const TPointF& a = c[i];
        const TPointF& b = c[(i + 1) % c.size()];
        sum += double(a.X) * b.Y - double(b.X) * a.Y;
    }
    return sum / 2.0;
}

struct TBox {
    double MinX, MinY, MaxX, MaxY;
};

TBox Bounds(const TContour& c)
{
    // The ±1e30 start values let the first point set every side; an empty contour keeps them.
    TBox b{1e30, 1e30, -1e30, -1e30};
    for (const TPointF& p : c) {
        b.MinX = std::min(b.MinX, double(p.X));
        b.MinY = std::min(b.MinY, double(p.Y));
        b.MaxX = std::max(b.MaxX, double(p.X));
        b.MaxY = std::max(b.MaxY, double(p.Y));
    }
    return b;
}

// Corners run counter-clockwise from (x0, y0), and the first corner is repeated as a fifth point,
// like a closed polyline.
TContour Rectangle(double x0, double y0, double x1, double y1)
{
    return {{float(x0), float(y0)},
            {float(x1), float(y0)},
            {float(x1), float(y1)},
            {float(x0), float(y1)},
            {float(x0), float(y0)}};
}

// A circle as the DXF reader makes it: 33 points, the last repeating the first.
TContour Circle(double cx, double cy, double r)
{
    TContour c;
    // k goes up to 32, so the 33rd point at angle 2π lands on the first point up to float
    // rounding.
    for (int k = 0; k <= 32; ++k) {
        const double a = 2.0 * M_PI * k / 32.0;
        c.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
    }
    return c;
}

// Mean distance of the ring's points from a centre.
double MeanRadius(const TContour& c, double cx, double cy)
{
    double sum = 0.0;
    for (const TPointF& p : c)
        sum += std::hypot(p.X - cx, p.Y - cy);
    // The repeated closing point is counted too, so it carries twice the weight of the other
    // points.
    return sum / double(c.size());
}

TEST(SingleOffset, SquareOutsideGetsRoundCornersInsideStaysSharp)
{
    const TToolpathSet square = {Rectangle(0, 0, 10, 10)};

    // An offset of +1 pushes every side out 1 mm, and the corners become quarter circles. The area
    // is then 10·10 + 4·10·1 + π·1² ≈ 143.14.
    const TToolpathSet outside = ComputeSingleOffsetToolpath(square, 1.0);
    ASSERT_EQ(outside.size(), 1u);
    const TBox o = Bounds(outside[0]);
    EXPECT_NEAR(o.MinX, -1.0, 0.011);
    EXPECT_NEAR(o.MaxY, 11.0, 0.011);
    EXPECT_GT(outside[0].size(), 12u); // rounded corners carry extra vertices
    // quarter circles of radius 1, flattened a little by the 0.01 mm simplification
    EXPECT_NEAR(Area(outside[0]), 100.0 + 40.0 + M_PI, 0.3);
    EXPECT_GT(Area(outside[0]), 0.0); // outer boundary counter-clockwise

    // Moving in by 1 gives the 8 by 8 square with its four corners kept sharp, so the area is
    // exactly 64.
    const TToolpathSet inside = ComputeSingleOffsetToolpath(square, -1.0);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].size(), 4u);
    EXPECT_NEAR(Area(inside[0]), 64.0, 1e-6);
    const TBox i = Bounds(inside[0]);
    EXPECT_NEAR(i.MinX, 1.0, 1e-6);
    EXPECT_NEAR(i.MaxX, 9.0, 1e-6);

    // On the path: the boundary itself, without the repeated closing point.
    const TToolpathSet onPath = ComputeSingleOffsetToolpath(square, 0.0);
    ASSERT_EQ(onPath.size(), 1u);
    EXPECT_EQ(onPath[0].size(), 4u);
    EXPECT_NEAR(Area(onPath[0]), 100.0, 1e-6);
}

TEST(SingleOffset, OverlappingContoursKeepOnlyTheAreaCoveredOnce)
{
    const TToolpathSet two = {Rectangle(0, 0, 10, 10), Rectangle(5, 5, 15, 15)};
    // The squares share a 5 by 5 area; it counts as covered twice and drops out.
    const TToolpathSet result = ComputeSingleOffsetToolpath(two, 0.0);
    ASSERT_FALSE(result.empty());
    double sum = 0.0;
    for (const TContour& c : result)
        sum += Area(c);
    EXPECT_NEAR(sum, 150.0, 1e-6); // 100 + 100 - 2 * 25 overlap
}

TEST(SingleOffset, NestedCircleIsAHoleThatShrinksWhileTheOutlineGrows)
{
    // The circle lies inside the rectangle, so it becomes a hole. An offset of 1 moves the outline
    // out to -1..41 and pulls the hole's edge in from radius 5 to 4. Outline and hole are told
    // apart by the sign of their area.
    const TToolpathSet shapes = {Rectangle(0, 0, 40, 30), Circle(20, 15, 5)};
    const TToolpathSet result = ComputeSingleOffsetToolpath(shapes, 1.0);
    ASSERT_EQ(result.size(), 2u);
    const auto outer =
        std::find_if(result.begin(), result.end(), [](const TContour& c) { return Area(c) > 0; });
    const auto hole =
        std::find_if(result.begin(), result.end(), [](const TContour& c) { return Area(c) < 0; });
    ASSERT_NE(outer, result.end());
    ASSERT_NE(hole, result.end());
    EXPECT_NEAR(Bounds(*outer).MinX, -1.0, 0.011);
    EXPECT_NEAR(Bounds(*outer).MaxX, 41.0, 0.011);
    EXPECT_NEAR(MeanRadius(*hole, 20, 15), 4.0, 0.1);
}

TEST(Pocket, CircleGivesRingsOfRadiusSevenFourAndOne)
{
    // It starts at -1 so the check shows the call writes the level count.
    int levels = -1;
    // The first ring lies 3 mm inside radius 10 and each further ring 3 mm further in, giving 7, 4
    // and 1; a next ring at -2 would be empty.
    const TToolpathSet rings = ComputePocketToolpaths({Circle(0, 0, 10)}, 3.0, 3.0, levels, 2000);
    EXPECT_EQ(levels, 3);
    ASSERT_EQ(rings.size(), 3u);
    const double expected[] = {7.0, 4.0, 1.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(MeanRadius(rings[i], 0, 0), expected[i], 0.1) << i;
        EXPECT_GT(Area(rings[i]), 0.0);
    }

    // The limit stops the loop and leaves the remaining rings unmade.
    const TToolpathSet first = ComputePocketToolpaths({Circle(0, 0, 10)}, 3.0, 3.0, levels, 1);
    EXPECT_EQ(levels, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NEAR(MeanRadius(first[0], 0, 0), 7.0, 0.1);
}

TEST(Pocket, RingsAreListedLevelByLevelAcrossSeparateRegions)
{
    const TToolpathSet squares = {Rectangle(0, 0, 20, 20), Rectangle(30, 0, 50, 20)};
    int levels = 0;
    // Each 20 mm square loses 1 mm per side for the first ring and 2 mm per side for each level
    // after that, so its width shrinks by 4 per level from 18 down to 2.
    const TToolpathSet rings = ComputePocketToolpaths(squares, 1.0, 2.0, levels, 2000);
    EXPECT_EQ(levels, 5); // 18, 14, 10, 6, 2 mm wide
    ASSERT_EQ(rings.size(), 10u);
    for (size_t level = 0; level < 5; ++level) {
        const double side = 18.0 - 4.0 * double(level);
        for (size_t j = 0; j < 2; ++j)
            EXPECT_NEAR(Area(rings[2 * level + j]), side * side, 1e-3) << level;
        // one ring of each square per level
        EXPECT_NE(Bounds(rings[2 * level]).MinX < 25, Bounds(rings[2 * level + 1]).MinX < 25);
    }
}

TEST(Pocket, IslandRingsGrowAroundTheHole)
{
    int levels = 0;
    const TToolpathSet rings =
        ComputePocketToolpaths({Rectangle(0, 0, 40, 40), Circle(20, 20, 5)}, 1.0, 2.0, levels, 2000);
    ASSERT_GE(rings.size(), 2u);
    // The ring around the island is the one with negative area.
    const auto hole = std::find_if(rings.begin(), rings.end(), [](const TContour& c) { return Area(c) < 0; });
    ASSERT_NE(hole, rings.end());
    EXPECT_NEAR(MeanRadius(*hole, 20, 20), 6.0, 0.1); // one tool radius outside the island
}

TEST(Pocket, DegenerateInputGivesNothing)
{
    // Each case gives no rings and no offset: an empty set, one point, two points, collinear
    // points enclosing zero area, an empty contour, and a radius-10 circle against a tool of 11.
    const TToolpathSet cases[] = {
        {},   {{{1, 1}}},         {{{1, 1}, {5, 5}}}, {{{0, 0}, {5, 5}, {10, 10}, {0, 0}}}, // zero area
        {{}}, {Circle(0, 0, 10)}, // with the tool below: wider than the region
    };
    for (const TToolpathSet& contours : cases) {
        // Set to -1 first, so the check below shows that an empty result resets it to 0.
        int levels = -1;
        EXPECT_TRUE(ComputePocketToolpaths(contours, 11.0, 1.0, levels, 2000).empty());
        EXPECT_EQ(levels, 0);
        EXPECT_TRUE(ComputeSingleOffsetToolpath(contours, -11.0).empty());
    }
}

TEST(CoordinateRange, LargestSupportedCoordinatesWorkBeyondThemAreRefused)
{
    const double edge = MaxCoordinateMillimetres;
    // A 100 mm square whose far corner sits exactly on the largest supported coordinate still gets
    // its inward offset.
    const TToolpathSet farAway = {Rectangle(edge - 100, edge - 100, edge, edge)};
    const TToolpathSet inside = ComputeSingleOffsetToolpath(farAway, -2.0);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_NEAR(Bounds(inside[0]).MaxX, edge - 2.0, 1.0); // single precision: 1 mm steps up here

    const TToolpathSet beyond = {Rectangle(2e7, 0, 2e7 + 100, 100)};
    EXPECT_THROW(ComputeSingleOffsetToolpath(beyond, 1.0), TCoordinateRangeError);
    int levels = 0;
    EXPECT_THROW(ComputePocketToolpaths(beyond, 1.0, 1.0, levels, 10), TCoordinateRangeError);
    // A NaN coordinate is refused in the same way as an out-of-range one, and so is an offset
    // distance of 1e9, even on a small square.
    const TToolpathSet notANumber = {{{0, 0}, {std::nanf(""), 0}, {5, 5}}};
    EXPECT_THROW(ComputeSingleOffsetToolpath(notANumber, 1.0), TCoordinateRangeError);
    EXPECT_THROW(ComputeSingleOffsetToolpath({Rectangle(0, 0, 10, 10)}, 1e9), TCoordinateRangeError);
    // The thrown message has to name the supported range.
    try {
        ComputeSingleOffsetToolpath(beyond, 1.0);
    } catch (const TCoordinateRangeError& e) {
        EXPECT_NE(std::string(e.what()).find("supported range"), std::string::npos) << e.what();
    }
}

} // namespace
