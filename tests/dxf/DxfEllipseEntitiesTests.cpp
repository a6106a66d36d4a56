/*
 * Lists ELLIPSE snippets for the shared DxfSnippet test. In every case the store receives 64
 * lines; a full ellipse also becomes a closed 65-point contour, while a half ellipse gives the
 * lines alone.
 */
#include <gtest/gtest.h>

#include "DxfSnippetCases.h"

namespace {

std::vector<TSnippetCase> EllipseCases()
{
    return {
        {"FullEllipse",
         Pairs("0 ELLIPSE|10 1|20 2|11 10|21 0|40 0.5"),
         {65},
         {0},
         64,
         0,
         0,
         [](const TDXFContourList& c, const TEntityStore&) {
             ExpectPoint(c[0].Points[0], 11, 2);
             // Centre (1, 2), major axis (10, 0) and ratio 0.5 give a minor radius of 5. So point
             // 0 is (11, 2), and point 16 of 64, a quarter turn, is (1, 7).
             ExpectPoint(c[0].Points[16], 1, 7);
         }},
        {"HalfEllipseGivesLinesOnly",
         Pairs("0 ELLIPSE|10 0|20 0|11 10|21 0|40 0.5|41 0|42 3.141592653589793"),
         {},
         {},
         64,
         0,
         0},
        {"EllipseWithRatioZero",
         Pairs("0 ELLIPSE|10 0|20 0|11 0|21 10|40 0"),
         {65},
         {0},
         64,
         0,
         0,
         [](const TDXFContourList& c, const TEntityStore&) {
             // Ratio 0 flattens the ellipse onto its major axis, which lies along Y, so every X is
             // 0.
             for (const TPointF& p : c[0].Points)
                 EXPECT_NEAR(p.X, 0, 1e-5);
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Ellipses, DxfSnippet, testing::ValuesIn(EllipseCases()), SnippetName);

} // namespace
