#include "dxf/DxfSplineEvaluator.h"

TSplineEvaluator::TSplineEvaluator(const TDXFCtrlPoint* AControlPoints, int AControlCount,
                                   const double* AKnots, int ADegree)
    : FControlPoints(AControlPoints), FKnots(AKnots), FDegree(ADegree), FLast(AControlCount - 1),
      FSpan(ADegree), FHX(size_t(ADegree) + 1), FHY(size_t(ADegree) + 1), FHW(size_t(ADegree) + 1)
{
}

TPointF TSplineEvaluator::Eval(double t)
{
    const int p = FDegree;
    const int n = FLast;
    if (t < FKnots[p]) t = FKnots[p];
    if (t > FKnots[n + 1]) t = FKnots[n + 1];
    // The span only grows with t; start over when t went back.
    if (!(t >= FLastT)) FSpan = p;
    FLastT = t;
    while (FSpan < n && t >= FKnots[FSpan + 1])
        ++FSpan;
    const int span = FSpan;

    for (int j = 0; j <= p; ++j) {
        const TDXFCtrlPoint& c = FControlPoints[span - p + j];
        FHX[size_t(j)] = c.X * c.W;
        FHY[size_t(j)] = c.Y * c.W;
        FHW[size_t(j)] = c.W;
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const int i = span - p + j;
            const double denominator = FKnots[i + p - r + 1] - FKnots[i];
            if (denominator == 0.0) return Unusable();
            const double alpha = (t - FKnots[i]) / denominator;
            const size_t k = size_t(j);
            FHX[k] = (1.0 - alpha) * FHX[k - 1] + alpha * FHX[k];
            FHY[k] = (1.0 - alpha) * FHY[k - 1] + alpha * FHY[k];
            FHW[k] = (1.0 - alpha) * FHW[k - 1] + alpha * FHW[k];
        }
    }
    const size_t last = size_t(p);
    if (FHW[last] == 0.0) return TPointF{static_cast<float>(FHX[last]), static_cast<float>(FHY[last])};
    return TPointF{static_cast<float>(FHX[last] / FHW[last]), static_cast<float>(FHY[last] / FHW[last])};
}

TPointF BSplineEvalPoint(const std::vector<TDXFCtrlPoint>& CtrlPts, int CtrlCount,
                         const std::vector<double>& Knots, int Degree, double t)
{
    if (Degree < 0 || CtrlCount < 1 || Degree >= CtrlCount || size_t(CtrlCount) > CtrlPts.size() ||
        Knots.size() < size_t(CtrlCount) + size_t(Degree) + 1)
        return TSplineEvaluator::Unusable();
    TSplineEvaluator evaluator(CtrlPts.data(), CtrlCount, Knots.data(), Degree);
    return evaluator.Eval(t);
}
