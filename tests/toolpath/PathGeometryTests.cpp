#include <gtest/gtest.h>

#include <cmath>

#include "toolpath/PathGeometry.h"

namespace {

const TContour Square10 = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(TessellateBulge, ArcsEndWhereTheyShouldAndBulgeToTheRightSide)
{
    struct Case {
        double Bulge;
        double MidX, MidY; // point halfway along the arc
        double CentreY;
        double Radius;
    };
    const Case cases[] = {
        {1.0, 5.0, -5.0, 0.0, 5.0},     // half circle, counter-clockwise, below the chord
        {-1.0, 5.0, 5.0, 0.0, 5.0},     // clockwise, above the chord
        {2.0, 5.0, -10.0, -3.75, 6.25}, // more than half a circle, still ends at (10, 0)
        {0.5, 5.0, -2.5, 3.75, 6.25},   // less than half: centre on the far side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bulge);
        const auto pts = TessellateBulge(0, 0, 10, 0, c.Bulge, 16);
        ASSERT_EQ(pts.size(), 17u);
        EXPECT_NEAR(pts.front().X, 0.0, 1e-4);
        EXPECT_NEAR(pts.front().Y, 0.0, 1e-4);
        EXPECT_NEAR(pts.back().X, 10.0, 1e-4);
        EXPECT_NEAR(pts.back().Y, 0.0, 1e-4);
        EXPECT_NEAR(pts[8].X, c.MidX, 1e-4);
        EXPECT_NEAR(pts[8].Y, c.MidY, 1e-4);
        // every point on one circle through both ends
        for (const auto& p : pts)
            EXPECT_NEAR(std::hypot(p.X - 5.0, p.Y - c.CentreY), c.Radius, 1e-3);
    }
}

TEST(TessellateBulge, DegenerateChordOrBulgeGivesTheTwoEndPoints)
{
    for (const auto& pts : {TessellateBulge(1, 2, 1, 2, 1.0, 16), TessellateBulge(1, 2, 5, 6, 0.0, 16),
                            TessellateBulge(1, 2, 5, 6, 1e-10, 16)}) {
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[0], (TPointF{1, 2}));
    }
}

TEST(PathFractions, NearestFractionOnTheSquare)
{
    struct Case {
        float PX, PY;
        double Fraction;
        float Distance;
    };
    const Case cases[] = {
        {5, -2, 0.125, 2},              // below the first side
        {-1, 5, 0.875, 1},              // beside the closing segment
        {0, 0, 0.0, 0},                 // the first point itself
        {12, 12, 0.5, std::sqrt(8.0f)}, // nearest to a corner: earlier segment wins, its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.PX << "," << c.PY);
        float distance = -1;
        EXPECT_NEAR(NearestFractionOnPath(Square10, c.PX, c.PY, distance), c.Fraction, 1e-9);
        EXPECT_NEAR(distance, c.Distance, 1e-5);
    }
}

TEST(PathFractions, NearestFractionDegeneratePaths)
{
    float distance = -1;
    EXPECT_EQ(NearestFractionOnPath({}, 3, 4, distance), 0.0);
    EXPECT_EQ(distance, 0.0f);
    distance = -1;
    EXPECT_EQ(NearestFractionOnPath({{1, 1}}, 3, 4, distance), 0.0);
    EXPECT_EQ(distance, 0.0f);
    // All points equal: zero length, fraction 0, but the distance is still measured.
    EXPECT_EQ(NearestFractionOnPath({{0, 0}, {0, 0}}, 3, 4, distance), 0.0);
    EXPECT_FLOAT_EQ(distance, 5.0f);
}

TEST(PathFractions, PointAtFractionWrapsRoundTheSquare)
{
    struct Case {
        double Fraction;
        float X, Y;
    };
    const Case cases[] = {{0.5, 10, 10}, {-0.25, 0, 10}, {1.0, 0, 0}, {0.125, 5, 0},
                          {0.875, 0, 5}, {2.75, 0, 10},  {0.0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fraction);
        const TPointF p = PointOnContourAtFraction(Square10, c.Fraction);
        EXPECT_NEAR(p.X, c.X, 1e-5);
        EXPECT_NEAR(p.Y, c.Y, 1e-5);
    }
}

TEST(PathFractions, PointAtFractionDegeneratePathsAndRepeatedClosingPoint)
{
    EXPECT_EQ(PointOnContourAtFraction({}, 0.3), (TPointF{0, 0}));
    EXPECT_EQ(PointOnContourAtFraction({{7, 8}}, 0.3), (TPointF{7, 8}));
    EXPECT_EQ(PointOnContourAtFraction({{7, 8}, {7, 8}, {7, 8}}, 0.3), (TPointF{7, 8}));
    EXPECT_EQ(PointOnContourAtFraction({{7, 8}, {9, 9}}, std::nan("")), (TPointF{7, 8}));
    // A repeated closing point adds a zero-length segment and changes nothing.
    TContour closed = Square10;
    closed.push_back(closed.front());
    for (double f : {0.1, 0.375, 0.6, 0.99}) {
        const TPointF a = PointOnContourAtFraction(Square10, f);
        const TPointF b = PointOnContourAtFraction(closed, f);
        EXPECT_NEAR(a.X, b.X, 1e-5);
        EXPECT_NEAR(a.Y, b.Y, 1e-5);
        float da = 0, db = 0;
        EXPECT_NEAR(NearestFractionOnPath(Square10, a.X, a.Y, da),
                    NearestFractionOnPath(closed, a.X, a.Y, db), 1e-6);
    }
}

} // namespace
