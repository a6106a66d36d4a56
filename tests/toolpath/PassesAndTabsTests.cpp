/*
 * Tests how a cut depth is split into passes and where tabs go. ComputePassDepths turns a depth
 * and a step into negative Z levels, shallowest first, with the last one exactly at the depth.
 * TabCentres finds tab middles on a contour, either placed automatically by count or at fixed
 * fractions of the contour's length. BuildTabbedPath returns one pass as 3D points whose Z rises
 * to the tab top over each tab. Tabs change only passes below the tab top, and a zero count, width
 * or height leaves the plain path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "toolpath/PassesAndTabs.h"

namespace {

TEST(PassDepths, Table)
{
    struct Case {
        double Depth, Step;
        std::vector<double> Expected;
    };
    // Each pass goes one step below the previous one until the next step would pass the depth, and
    // the depth itself then becomes the last pass: 5 at 1.5 gives -1.5, -3, -4.5 and -5. A step of
    // zero, or one whose magnitude is 0.005 or less, gives the whole depth in a single pass.
    const Case cases[] = {
        {5, 1.5, {-1.5, -3, -4.5, -5}},
        {3, 1, {-1, -2, -3}},
        {3, 0.3, {-0.3, -0.6, -0.9, -1.2, -1.5, -1.8, -2.1, -2.4, -2.7, -3}}, // no duplicate final pass
        {2.1, 0.7, {-0.7, -1.4, -2.1}},
        {3, 0.005, {-3}},
        {3, 0, {-3}},
        {3, -0.005, {-3}},
        {3, -1, {-1, -2, -3}}, // a negative step counts by its magnitude
        {-4, 2, {-2, -4}},     // so does a negative depth
        {0, 1, {0}},
        {0, 0, {0}},
        {1, 5, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Depth << " / " << c.Step);
        const std::vector<double> depths = ComputePassDepths(c.Depth, c.Step);
        ASSERT_EQ(depths.size(), c.Expected.size());
        for (size_t i = 0; i < depths.size(); ++i)
            EXPECT_NEAR(depths[i], c.Expected[i], 1e-12) << i;
        // This is checked exactly, not within a tolerance, so rounding that builds up over ten
        // steps of 0.3 must not leave the last pass slightly off -3.
        EXPECT_EQ(depths.back(), c.Expected.back()); // the last pass is exactly the depth
    }
    // A depth of 0 gives +0, not -0.
    EXPECT_FALSE(std::signbit(ComputePassDepths(0, 1)[0]));
    // 1e9 at 0.01 per pass would mean 1e11 passes, and that is refused, as is an infinite depth.
    EXPECT_THROW(ComputePassDepths(1e9, 0.01), std::invalid_argument);
    EXPECT_THROW(ComputePassDepths(INFINITY, 1), std::invalid_argument);
}

const TContour Square100 = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

struct TExpectedPoint {
    double X, Y;
    bool Tab;
};

void ExpectPoints(const TToolpathPass& pts, const std::vector<TExpectedPoint>& expected, double normalZ,
                  double tabZ)
{
    ASSERT_EQ(pts.size(), expected.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(pts[i].X, expected[i].X, 1e-4) << i;
        EXPECT_NEAR(pts[i].Y, expected[i].Y, 1e-4) << i;
        // Z is compared exactly: each point is either at the pass depth or at the tab top, with
        // nothing in between.
        EXPECT_EQ(pts[i].Z, expected[i].Tab ? tabZ : normalZ) << i;
    }
}

// Where the tabs of a path have their middles, as the tabbed path lifts them.
TEST(TabCentres, AutomaticAndFixedAndNone)
{
    const struct {
        const char* Name;
        int Count;
        double Width, Height;
        std::vector<double> Fractions;
        std::vector<TPointF> Expected;
    } cases[] = {
        {"four automatic", 4, 6, 1.5, {}, {{50, 0}, {100, 50}, {50, 100}, {0, 50}}},
        {"fixed fractions win", 4, 6, 1.5, {0.125, 0.5}, {{50, 0}, {100, 100}}},
        {"no count, no fractions", 0, 6, 1.5, {}, {}},
        {"no width", 4, 0, 1.5, {}, {}},
        {"no height", 4, 6, 0, {}, {}},
    };
    for (const auto& c : cases) {
        // The square's edge is 400 long. Four automatic tabs land at fractions 1/8, 3/8, 5/8 and
        // 7/8, the middle of each side. The fixed fractions 0.125 and 0.5 give (50, 0) and the
        // corner (100, 100) and ignore the count of 4.
        const std::vector<TPointF> got = TabCentres(Square100, c.Count, c.Width, c.Height, c.Fractions);
        ASSERT_EQ(got.size(), c.Expected.size()) << c.Name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].X, c.Expected[i].X, 1e-4) << c.Name << " " << i;
            EXPECT_NEAR(got[i].Y, c.Expected[i].Y, 1e-4) << c.Name << " " << i;
        }
    }
    // A single point has no length to place tabs on.
    EXPECT_TRUE(TabCentres(TContour{{1, 1}}, 4, 6, 1.5, {}).empty());
    // The tabbed path is lifted around the same middles.
    const TToolpathPass pass = BuildTabbedPath(Square100, -5, -3.5, 4, 6, {});
    for (const TPointF& c : TabCentres(Square100, 4, 6, 1.5, {})) {
        bool lifted = false;
        for (const TToolpathPoint3D& p : pass)
            lifted = lifted || (std::hypot(p.X - c.X, p.Y - c.Y) <= 3.0 + 1e-6 && p.Z == -3.5);
        EXPECT_TRUE(lifted) << c.X << "," << c.Y;
    }
}

TEST(TabbedPath, FourAutomaticTabsSitInTheMiddleOfEachSide)
{
    const TToolpathPass pts = BuildTabbedPath(Square100, -5, -3.5, 4, 6, {});
    std::vector<TExpectedPoint> expected;
    const double corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // Each side gives five points: the corner at pass depth; the near tab edge 47 mm along, first
    // at pass depth and then at the tab top; the far edge 53 mm along, first at the tab top and
    // then back at pass depth. That makes 20 points in all.
    for (int side = 0; side < 4; ++side) {
        const double* a = corners[side];
        const double* b = corners[(side + 1) % 4];
        auto at = [&](double along, bool tab) {
            return TExpectedPoint{a[0] + (b[0] - a[0]) * along / 100, a[1] + (b[1] - a[1]) * along / 100,
                                  tab};
        };
        expected.push_back(at(0, false));
        expected.push_back(at(47, false));
        expected.push_back(at(47, true));
        expected.push_back(at(53, true));
        expected.push_back(at(53, false));
    }
    ExpectPoints(pts, expected, -5, -3.5);

    // A repeated closing point changes nothing but adds its own (zero-length) boundary.
    TContour closed = Square100;
    // The added closing segment has zero length, so it gets no tab and its end point stays at pass
    // depth.
    closed.push_back(closed.front());
    const TToolpathPass again = BuildTabbedPath(closed, -5, -3.5, 4, 6, {});
    ASSERT_EQ(again.size(), pts.size() + 1);
    EXPECT_EQ(again.back().Z, -5);
}

// A tab count no path can use (a damaged project, a typing error) is cut to one that covers the
// path: the same pass as the covering count gives, without gigabytes of tab centres.
TEST(TabbedPath, AnAbsurdTabCountLiftsTheWholePathAtOnce)
{
    const TToolpathPass absurd = BuildTabbedPath(Square100, -5, -3.5, 2000000000, 6, {});
    // The cut-down count is ceil(400 / 6) = 67 plus one, so two billion tabs must give the same
    // points as 68.
    const TToolpathPass covering = BuildTabbedPath(Square100, -5, -3.5, 68, 6, {}); // 400 / 6 rounded up, + 1
    ASSERT_FALSE(absurd.empty());
    ASSERT_EQ(absurd.size(), covering.size());
    for (std::size_t i = 0; i < absurd.size(); ++i) {
        EXPECT_EQ(absurd[i].X, covering[i].X);
        EXPECT_EQ(absurd[i].Y, covering[i].Y);
        // Every point sits at the tab top, so the whole path is lifted.
        EXPECT_EQ(absurd[i].Z, -3.5);
    }
}

TEST(TabbedPath, FixedFractionAtTheStartBeginsInsideTheTab)
{
    // The fixed fraction wins over the tab count.
    const TToolpathPass pts = BuildTabbedPath(Square100, -2, -1.5, 7, 6, {0.0});
    ExpectPoints(pts,
                 {{0, 0, true},
                  {3, 0, true},
                  {3, 0, false},
                  {100, 0, false},
                  {100, 100, false},
                  {0, 100, false},
                  {0, 3, false},
                  {0, 3, true}},
                 -2, -1.5);
}

TEST(TabbedPath, PassesAboveTheTabTopAndMissingTabsGiveThePlainPath)
{
    // Depth 5, tab height 1.5, 1 mm per pass: tab top at -3.5.
    const double tabZ = 1.5 - 5.0;
    // The passes are -1 to -5 and the tab top is -3.5, so only -4 and -5 get the 20 tabbed points;
    // the shallower passes keep the 4 plain corners.
    for (double z : ComputePassDepths(5, 1)) {
        const TToolpathPass pts = BuildTabbedPath(Square100, z, tabZ, 4, 6, {});
        EXPECT_EQ(pts.size(), z < tabZ ? 20u : 4u) << z;
    }
    EXPECT_EQ(BuildTabbedPath(Square100, -5, -3.5, 0, 6, {}).size(), 4u);
    EXPECT_EQ(BuildTabbedPath(Square100, -5, -3.5, 4, 0, {}).size(), 4u);
    EXPECT_TRUE(BuildTabbedPath({{1, 1}}, -5, -3.5, 4, 6, {}).empty());
    // Two equal points give a path of zero length: with tabs asked for the result is empty, and
    // without tabs the two points come back unchanged.
    EXPECT_TRUE(BuildTabbedPath({{1, 1}, {1, 1}}, -5, -3.5, 4, 6, {}).empty()); // zero length
    EXPECT_EQ(BuildTabbedPath({{1, 1}, {1, 1}}, -5, -3.5, 0, 6, {}).size(), 2u);
}

TEST(TabbedPath, TabWiderThanThePathLiftsEverything)
{
    // A width of 1000 is longer than the 400 mm perimeter.
    const TToolpathPass pts = BuildTabbedPath(Square100, -5, -3.5, 1, 1000, {});
    ASSERT_FALSE(pts.empty());
    for (const TToolpathPoint3D& p : pts)
        EXPECT_EQ(p.Z, -3.5);
}

} // namespace
