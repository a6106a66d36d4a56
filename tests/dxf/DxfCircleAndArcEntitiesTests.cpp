/*
 * Lists the CIRCLE and ARC snippets for the shared DxfSnippet test. Each case gives its entity
 * pairs, the expected contour sizes and groups, the line, circle and arc counts in that order, and
 * an optional extra check.
 */
#include <gtest/gtest.h>

#include "DxfSnippetCases.h"

namespace {

std::vector<TSnippetCase> CircleAndArcCases()
{
    return {
        {"ArcWithoutAnglesIsFull",
         Pairs("0 ARC|10 1|20 2|40 5"),
         {},
         {},
         0,
         0,
         1,
         [](const TDXFContourList&, const TEntityStore& s) {
             EXPECT_FLOAT_EQ(s.GetArcByIndex(0).StartAngle, 0);
             // Without codes 50 and 51 the arc spans 0 to 360 but stays an arc in the store and
             // forms no contour.
             EXPECT_FLOAT_EQ(s.GetArcByIndex(0).EndAngle, 360);
         }},
        {"CircleHas33PointsCounterClockwise",
         Pairs("0 CIRCLE|10 0|20 0|40 10"),
         {33},
         {0},
         0,
         1,
         0,
         [](const TDXFContourList& c, const TEntityStore&) {
             ExpectPoint(c[0].Points[0], 10, 0);
             // 32 steps of 11.25 degrees: point 8 is a quarter turn on, and point 32 closes at the
             // start.
             ExpectPoint(c[0].Points[8], 0, 10);
             ExpectPoint(c[0].Points[32], 10, 0);
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(CirclesAndArcs, DxfSnippet, testing::ValuesIn(CircleAndArcCases()), SnippetName);

} // namespace
