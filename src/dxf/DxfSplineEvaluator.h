#pragma once

#include <limits>
#include <vector>

#include "common/MavlekTypes.h"
#include "dxf/DxfReader.h"

// de Boor's algorithm for one rational spline. Points asked for in increasing t reuse the knot
// span found for the previous point, so sampling a spline walks its knots once. The control
// points and knots are not copied and must outlive the evaluator.
class TSplineEvaluator
{
  public:
    TSplineEvaluator(const TDXFCtrlPoint* AControlPoints, int AControlCount, const double* AKnots,
                     int ADegree);

    TPointF PointAt(double t);

    // The point answered when the knots give none (a zero knot difference).
    static TPointF Unusable()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return TPointF{nan, nan};
    }

  private:
    const TDXFCtrlPoint* FControlPoints;
    const double* FKnots;
    int FDegree;
    int FLastControlIndex;
    int FSpan;
    double FLastParameter = -std::numeric_limits<double>::infinity();
    // The homogeneous coordinates of de Boor's triangle.
    std::vector<double> FHomogeneousX, FHomogeneousY, FHomogeneousW;
};
