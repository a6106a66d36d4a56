/*
 * Feeds hand-written SPLINE pairs through the reader and checks the sampled contour and the lines
 * left in the store. SplineCases supplies parameter rows for the shared DxfSnippet test, and each
 * row gives the expected contour point counts, group ids and store counts. The last test writes a
 * whole drawing to a temporary folder to check how the number of samples grows with the control
 * count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DxfSnippetCases.h"
#include "DxfTestSupport.h"

namespace {

std::vector<TSnippetCase> SplineCases()
{
    // A degree 3 spline with four controls needs 4 + 3 + 1 = 8 knots, so the third case, with
    // seven, yields nothing; the planar degree 1 case still stores its 64 sampled lines but adds
    // no contour.
    return {
        {"ClosedSplineOfFourControls",
         Pairs("0 SPLINE|70 1|71 3|40 0|40 0|40 0|40 0|40 1|40 1|40 1|40 1|10 0|20 0|10 10|20 0|10 10|20 "
               "10|10 0|20 10"),
         {65},
         {0},
         64,
         0,
         0,
         [](const TDXFContourList& c, const TEntityStore&) {
             // 65 points means 64 sampled segments, and each segment is stored as a line.
             ExpectPoint(c[0].Points.front(), 0,
                         0); // a clamped spline runs from the first to the last control
             ExpectPoint(c[0].Points.back(), 0, 10);
             // Point 32 of 64 is t = 0.5, where (P0 + 3 P1 + 3 P2 + P3) / 8 gives x = (0 + 30 + 30
             // + 0) / 8 = 7.5 and y = (0 + 0 + 30 + 10) / 8 = 5.
             ExpectPoint(c[0].Points[32], 7.5, 5); // the middle of a cubic Bezier
         }},
        // A quarter circle as DXF writers put it: all weights in one run before the points.
        {"RationalSplineWeightsInFileOrder",
         Pairs("0 SPLINE|70 1|71 2|40 0|40 0|40 0|40 1|40 1|40 1|41 1|41 0.7071067811865476|41 1|10 1|20 "
               "0|10 1|20 "
               "1|10 0|20 1"),
         {65},
         {0},
         64,
         0,
         0,
         [](const TDXFContourList& c, const TEntityStore&) {
             // Every sample lies on the unit circle only if the weights pair with the controls in
             // file order.
             for (const TPointF& p : c[0].Points)
                 EXPECT_NEAR(std::hypot(p.X, p.Y), 1.0, 1e-6);
         }},
        {"SplineWithOneKnotShortIsDropped",
         Pairs("0 SPLINE|70 1|71 3|40 0|40 0|40 0|40 0|40 1|40 1|40 1|10 0|20 0|10 10|20 0|10 10|20 10|10 "
               "0|20 10"),
         {},
         {},
         0,
         0,
         0},
        {"OpenSplineGivesLinesOnly",
         Pairs("0 SPLINE|70 8|71 1|40 0|40 0|40 1|40 1|10 0|20 0|10 10|20 0"),
         {},
         {},
         64,
         0,
         0},
    };
}

INSTANTIATE_TEST_SUITE_P(Splines, DxfSnippet, testing::ValuesIn(SplineCases()), SnippetName);

TEST(DxfSplineEntities, SampleCountFollowsControlCount)
{
    // Degree 1 through 200 control points on a line: 3 x 200 is limited to 400 segments.
    std::string spline = "0 SPLINE|70 1|71 1|40 0";
    // The knots 0, 0 to 199, 199 make 202 values, which is 200 controls plus degree 1 plus one.
    for (int i = 0; i < 200; ++i)
        spline += "|40 " + std::to_string(i);
    spline += "|40 199";
    for (int i = 0; i < 200; ++i)
        spline += "|10 " + std::to_string(i) + "|20 0";
    TTempFolder folder;
    const TDXFDrawing drawing = ReadDXFFile(folder.Write("spline.dxf", Drawing(Pairs(spline))));
    const TEntityStore& store = drawing.Entities;
    const TDXFContourList& contours = drawing.Contours;
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0].Points.size(), 401u);
    EXPECT_EQ(store.LineCount(), 400);
    // Because each knot equals its control's x, position follows the parameter, so sample 200 of
    // 400 lands halfway along 0 to 199, at 99.5.
    ExpectPoint(contours[0].Points[200], 99.5, 0);
    ExpectPoint(contours[0].Points[400], 199, 0);
}

} // namespace
