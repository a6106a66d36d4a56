/*
 * Evaluates points of a rational B-spline by de Boor's algorithm on weighted coordinates.
 * TSplineEvaluator keeps its knot span between calls, so rising parameters only move the span
 * forward. BSplineEvalPoint checks the counts against the arrays, then evaluates one point with a
 * fresh evaluator.
 */
#include "dxf/DxfSplineEvaluator.h"

TSplineEvaluator::TSplineEvaluator(const TDXFCtrlPoint* AControlPoints, int AControlCount,
                                   const double* AKnots, int ADegree)
    : FControlPoints(AControlPoints), FKnots(AKnots), FDegree(ADegree), FLastControlIndex(AControlCount - 1),
      FSpan(ADegree), FHomogeneousX(size_t(ADegree) + 1), FHomogeneousY(size_t(ADegree) + 1),
      FHomogeneousW(size_t(ADegree) + 1)
{
}

TPointF TSplineEvaluator::PointAt(double t)
{
    const int p = FDegree;
    const int n = FLastControlIndex;
    // t is clamped to knots[p]..knots[n+1]. With degree 2, four points and knots {0,0,0,1,2,2,2},
    // that range is 0..2, and t = 1.5 stops the walk below at span 3.
    if (t < FKnots[p]) t = FKnots[p];
    if (t > FKnots[n + 1]) t = FKnots[n + 1];
    // The span only grows with t; start over when t went back.
    if (!(t >= FLastParameter)) FSpan = p;
    // A NaN t fails the test above and resets the span; stored here, it makes the next call reset
    // as well.
    FLastParameter = t;
    while (FSpan < n && t >= FKnots[FSpan + 1])
        ++FSpan;
    const int span = FSpan;

    // Loads the p + 1 control points span-p..span, each premultiplied by its weight.
    for (int j = 0; j <= p; ++j) {
        const TDXFCtrlPoint& c = FControlPoints[span - p + j];
        FHomogeneousX[size_t(j)] = c.X * c.W;
        FHomogeneousY[size_t(j)] = c.Y * c.W;
        FHomogeneousW[size_t(j)] = c.W;
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const int i = span - p + j;
            const double denominator = FKnots[i + p - r + 1] - FKnots[i];
            if (denominator == 0.0) return Unusable();
            const double alpha = (t - FKnots[i]) / denominator;
            const size_t k = size_t(j);
            FHomogeneousX[k] = (1.0 - alpha) * FHomogeneousX[k - 1] + alpha * FHomogeneousX[k];
            FHomogeneousY[k] = (1.0 - alpha) * FHomogeneousY[k - 1] + alpha * FHomogeneousY[k];
            FHomogeneousW[k] = (1.0 - alpha) * FHomogeneousW[k - 1] + alpha * FHomogeneousW[k];
        }
    }
    const size_t last = size_t(p);
    // A zero final weight leaves the weighted sums undivided.
    if (FHomogeneousW[last] == 0.0)
        return TPointF{static_cast<float>(FHomogeneousX[last]), static_cast<float>(FHomogeneousY[last])};
    return TPointF{static_cast<float>(FHomogeneousX[last] / FHomogeneousW[last]),
                   static_cast<float>(FHomogeneousY[last] / FHomogeneousW[last])};
}

TPointF BSplineEvalPoint(const std::vector<TDXFCtrlPoint>& CtrlPts, int CtrlCount,
                         const std::vector<double>& Knots, int Degree, double t)
{
    // The knot count must reach CtrlCount + Degree + 1 because the clamp reads knot n + 1 and the
    // triangle reads up to knot span + p.
    if (Degree < 0 || CtrlCount < 1 || Degree >= CtrlCount || size_t(CtrlCount) > CtrlPts.size() ||
        Knots.size() < size_t(CtrlCount) + size_t(Degree) + 1)
        return TSplineEvaluator::Unusable();
    TSplineEvaluator evaluator(CtrlPts.data(), CtrlCount, Knots.data(), Degree);
    return evaluator.PointAt(t);
}
