/*
 * Checks OrderContoursForCutting and RapidDistance. The table fixes the expected order for small
 * cases: more deeply nested paths come first, and within each depth the next path is the one whose
 * first point is nearest the previous first point, starting from the origin. The large test
 * compares the function on a seeded random drawing of 1740 paths with OrderByPlainSearch, a slow
 * reference that states those rules directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "toolpath/CutOrder.h"

namespace {

// A square with its first point at the lower left corner.
TContour Square(float x, float y, float size)
{
    // The first point, which the ordering uses as the path's position, is the lower left corner
    // (x, y).
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

TEST(CutOrder, InnerPathsFirstThenNearest)
{
    struct TCase {
        const char* Name;
        TToolpathSet Paths;
        std::vector<size_t> Order;
    };
    // In the third case, hole 3 at (10,10) is nearer the origin than hole 1. From (210,10),
    // outline 0 at (200,0) is nearer than outline 2 at (0,0), which gives {3,1,0,2}.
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
        {"equally near paths: the one made first",
         {Square(0, 10, 1), Square(10, 0, 1), Square(-10, 0, 1), Square(0, -10, 1)},
         {0, 1, 3, 2}},
        {"paths without points come last in their level, in the order made",
         {TContour{}, Square(50, 0, 5), TContour{}, Square(20, 0, 5)},
         {3, 1, 0, 2}},
        {"a start far from every path", {Square(1e6f + 20, 1e6f, 5), Square(1e6f, 1e6f, 5)}, {1, 0}},
        {"no paths", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(OrderContoursForCutting(c.Paths), c.Order);
    }
}

// The order stated plainly: the nesting depth of each path from testing it against every other
// path, then at each level the nearest remaining path by a search over all of them.
std::vector<size_t> OrderByPlainSearch(const TToolpathSet& paths)
{
    // The shoelace formula with its absolute value, so winding direction does not matter; only a
    // larger path can hold another.
    auto area = [](const TContour& p) {
        double sum = 0.0;
        for (size_t i = 0; i < p.size(); ++i) {
            const TPointF& a = p[i];
            const TPointF& b = p[(i + 1) % p.size()];
            sum += double(a.X) * b.Y - double(b.X) * a.Y;
        }
        return std::fabs(sum) / 2.0;
    };
    // A cheap filter: every point of `inner` must lie within the bounding box of `outer`.
    auto holdsBox = [](const TContour& outer, const TContour& inner) {
        float oMinX = outer[0].X, oMaxX = outer[0].X, oMinY = outer[0].Y, oMaxY = outer[0].Y;
        for (const TPointF& p : outer) {
            oMinX = std::min(oMinX, p.X), oMaxX = std::max(oMaxX, p.X);
            oMinY = std::min(oMinY, p.Y), oMaxY = std::max(oMaxY, p.Y);
        }
        for (const TPointF& p : inner)
            if (p.X < oMinX || p.X > oMaxX || p.Y < oMinY || p.Y > oMaxY) return false;
        return true;
    };
    // Even-odd ray casting: each edge crossing the horizontal line to the right of (x,y) flips the
    // result. j starts at the last point so the closing edge counts, and the crossing condition
    // guarantees yi differs from yj before the division.
    auto contains = [](const TContour& p, double x, double y) {
        bool inside = false;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            const double xi = p[i].X, yi = p[i].Y, xj = p[j].X, yj = p[j].Y;
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        return inside;
    };
    std::vector<double> areas;
    for (const TContour& p : paths)
        areas.push_back(area(p));
    std::vector<int> depth(paths.size(), 0);
    // A path's depth is the number of larger paths holding it, so an island in a hole in an
    // outline gets 2.
    for (size_t i = 0; i < paths.size(); ++i)
        for (size_t j = 0; j < paths.size(); ++j)
            if (j != i && areas[j] > areas[i] && holdsBox(paths[j], paths[i]) &&
                contains(paths[j], paths[i][0].X, paths[i][0].Y))
                ++depth[i];
    std::vector<size_t> order;
    double x = 0.0, y = 0.0;
    // The position (x,y) carries over from level to level, so each level starts with the path
    // nearest the last one cut in the deeper level.
    for (int level = *std::max_element(depth.begin(), depth.end()); level >= 0; --level) {
        std::vector<bool> taken(paths.size(), false);
        for (;;) {
            size_t best = paths.size();
            double bestDistance = 0.0;
            for (size_t i = 0; i < paths.size(); ++i) {
                if (depth[i] != level || taken[i]) continue;
                const double dx = double(paths[i][0].X) - x, dy = double(paths[i][0].Y) - y;
                // The strict comparison keeps the lower index on a tie, as in the "made first"
                // case.
                if (best == paths.size() || dx * dx + dy * dy < bestDistance) {
                    best = i;
                    bestDistance = dx * dx + dy * dy;
                }
            }
            if (best == paths.size()) break;
            taken[best] = true;
            order.push_back(best);
            x = paths[best][0].X;
            y = paths[best][0].Y;
        }
    }
    return order;
}

// A drawing of many parts: a lattice of small squares (many equally near), random squares
// with holes, and long round outlines (hundreds of points) holding some of them, scattered
// over a field, so the order is long and full of near ties.
TToolpathSet ManyParts()
{
    // A fixed seed makes the drawing the same on every run.
    std::mt19937 random(31);
    std::uniform_real_distribution<float> field(0.0f, 1000.0f);
    TToolpathSet paths;
    // A 30 by 30 lattice with spacing 7 gives many equal distances.
    for (int row = 0; row < 30; ++row)
        for (int column = 0; column < 30; ++column)
            paths.push_back(Square(float(column) * 7.0f, float(row) * 7.0f, 2.0f));
    for (int k = 0; k < 600; ++k) {
        const float x = field(random), y = field(random);
        paths.push_back(Square(x, y, 20.0f));
        // Every third random square gets a 4-unit hole 5 units in from its corner.
        if (k % 3 == 0) paths.push_back(Square(x + 5.0f, y + 5.0f, 4.0f));
    }
    for (int k = 0; k < 40; ++k) {
        const float cx = field(random), cy = field(random), radius = 30.0f + float(k % 7) * 10.0f;
        TContour circle;
        // Circles of radius 30 to 90 with 300 points each, starting at an angle of 0.3 radians.
        for (int i = 0; i < 300; ++i) {
            const double a = 2.0 * 3.14159265358979 * i / 300.0 + 0.3;
            circle.push_back({cx + radius * float(std::cos(a)), cy + radius * float(std::sin(a))});
        }
        paths.push_back(circle);
    }
    return paths;
}

TEST(CutOrder, ManyPartsInTheOrderOfAPlainSearch)
{
    const TToolpathSet paths = ManyParts();
    const std::vector<size_t> order = OrderContoursForCutting(paths);
    // The size is checked first, so a dropped or repeated path fails before the long comparison.
    ASSERT_EQ(order.size(), paths.size());
    EXPECT_EQ(order, OrderByPlainSearch(paths));
}

TEST(CutOrder, RapidDistanceRunsFromStartToEachFirstPoint)
{
    const TToolpathSet paths = {Square(90, 0, 5), Square(30, 0, 5), Square(60, 0, 5), Square(0, 0, 5)};
    // In the given order: 90 from the origin, then 60, 30 and 60, for 240. The cutting order
    // {3,1,2,0} gives 0 + 30 + 30 + 30 = 90.
    EXPECT_DOUBLE_EQ(RapidDistance(paths, {0, 1, 2, 3}), 90 + 60 + 30 + 60);
    EXPECT_DOUBLE_EQ(RapidDistance(paths, OrderContoursForCutting(paths)), 90);
    // Starting from (3,4), the rapid move to (0,0) is 5.
    EXPECT_DOUBLE_EQ(RapidDistance(paths, {3}, 3, 4), 5);
}

} // namespace
