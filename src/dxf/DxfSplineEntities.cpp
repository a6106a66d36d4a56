#include "dxf/DxfSplineEntities.h"

#include <algorithm>
#include <utility>

#include "dxf/DxfPairReader.h"
#include "dxf/DxfSplineEvaluator.h"

namespace DxfEntities {

namespace {

constexpr int kMinSplineSegments = 64;
constexpr int kMaxSplineSegments = 400;
// Evaluating a spline costs degree squared per point; real drawings stay far below this,
// and a larger degree from a damaged file would only make the reader crawl.
constexpr int kMaxSplineDegree = 25;

} // namespace

void TSplineEntity::Reset()
{
    FDegree = 3;
    FClosed = false;
    FKnots.clear();
    FControlPoints.clear();
    FWeights.clear();
    FPendingX = 0.0;
    FHavePendingX = false;
    FPendingWeight = 1.0;
    FHavePendingWeight = false;
}

void TSplineEntity::StoreValue(int ACode, std::string_view AValue)
{
    switch (ACode) {
    case 10:
        FPendingX = StrToFloatDXF(AValue);
        FHavePendingX = true;
        break;
    case 20:
        if (FHavePendingX) {
            const double w = FHavePendingWeight ? FPendingWeight : 1.0;
            FControlPoints.push_back(TDXFCtrlPoint{FPendingX, StrToFloatDXF(AValue), w});
            FHavePendingX = false;
            FHavePendingWeight = false;
            FPendingWeight = 1.0;
        }
        break;
    case 40:
        FKnots.push_back(StrToFloatDXF(AValue));
        break;
    case 41:
        FPendingWeight = StrToFloatDXF(AValue);
        FHavePendingWeight = true;
        FWeights.push_back(FPendingWeight);
        break;
    case 70:
        FClosed = (DxfText::StrToIntDef(AValue, 0) & 1) != 0;
        break;
    case 71:
        FDegree = DxfText::StrToIntDef(AValue, 3);
        break;
    }
}

void TSplineEntity::Finish(TEntityOutput& AOutput, uint32_t AGroupID)
{
    const size_t controlCount = FControlPoints.size();
    const int degree = FDegree;
    // A degree of at least the control-point count would reach past the control points.
    if (controlCount < 2 || degree < 0 || degree > kMaxSplineDegree || size_t(degree) >= controlCount) return;
    if (FKnots.size() != controlCount + size_t(degree) + 1) return;

    // DXF writers put all weights in one run before the control points; a weight held
    // for the next point would give the last weight to the first point and 1 to the rest.
    // One weight per control point is taken in order, whatever the layout.
    if (FWeights.size() == controlCount)
        for (size_t i = 0; i < controlCount; ++i)
            FControlPoints[i].W = FWeights[i];
    // A spline's shape follows its control points through any affine map.
    TAffine transform;
    if (AOutput.EntityTransform(false, transform))
        for (TDXFCtrlPoint& c : FControlPoints) {
            double x = 0, y = 0;
            transform.Apply(c.X, c.Y, x, y);
            c.X = x;
            c.Y = y;
        }

    const double tStart = FKnots[size_t(degree)];
    const double tEnd = FKnots[controlCount];
    const int segments = int(std::clamp<size_t>(3 * controlCount, kMinSplineSegments, kMaxSplineSegments));
    TSplineEvaluator evaluator(FControlPoints.data(), int(controlCount), FKnots.data(), degree);
    TContour points(size_t(segments) + 1);
    // Sample in the order of growing t so the evaluator walks the knots once.
    const bool forward = tEnd >= tStart;
    for (int step = 0; step <= segments; ++step) {
        const int k = forward ? step : segments - step;
        points[size_t(k)] = evaluator.PointAt(tStart + double(k) / segments * (tEnd - tStart));
    }
    // A zero knot difference (a degenerate knot vector) gives no usable curve.
    if (!AllFinite(points)) return;

    AOutput.AddStoreLines(points, kColorYellow, AGroupID);
    if (FClosed)
        AOutput.AddLoop(std::move(points), AGroupID);
    else
        AOutput.AddPiece(points);
}

} // namespace DxfEntities
