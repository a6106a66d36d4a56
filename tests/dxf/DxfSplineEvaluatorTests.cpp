#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DxfSnippetCases.h"
#include "dxf/DxfReader.h"

namespace {

TEST(DxfSplineEvaluator, BSplineEvalPoint)
{
    // A quarter of the unit circle as a rational quadratic: the middle weight is sqrt(2)/2.
    const std::vector<TDXFCtrlPoint> arc = {{1, 0, 1}, {1, 1, std::sqrt(0.5)}, {0, 1, 1}};
    const std::vector<double> knots = {0, 0, 0, 1, 1, 1};
    for (double t : {0.0, 0.3, 0.5, 0.8, 1.0}) {
        const TPointF p = BSplineEvalPoint(arc, 3, knots, 2, t);
        EXPECT_NEAR(std::hypot(p.X, p.Y), 1.0, 1e-6) << t;
    }
    ExpectPoint(BSplineEvalPoint(arc, 3, knots, 2, -5), 1, 0); // t is clamped to the knot range
    ExpectPoint(BSplineEvalPoint(arc, 3, knots, 2, 7), 0, 1);

    const TPointF degenerate = BSplineEvalPoint(arc, 3, {0, 0, 0, 0, 0, 0}, 2, 0);
    EXPECT_TRUE(std::isnan(degenerate.X));
    EXPECT_TRUE(std::isnan(BSplineEvalPoint(arc, 3, {0, 1}, 2, 0).X)) << "too few knots";
}

} // namespace
