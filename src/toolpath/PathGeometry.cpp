/*
 * Geometry helpers on float contours, computed in double: segment lengths, flattening of bulge
 * arcs into points, the nearest position along a closed path and the point at a fraction of its
 * length. It also converts between contours and the double paths of the clipping adapter. Every
 * measure along a path includes the closing segment from the last point back to the first.
 */
#include "toolpath/PathGeometry.h"

#include <algorithm>
#include <cmath>

double SegmentLength(const TPointF& A, const TPointF& B)
{
    // Each coordinate is widened to double before subtracting, so the difference of two large
    // floats keeps its precision.
    const double dx = double(B.X) - double(A.X);
    const double dy = double(B.Y) - double(A.Y);
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

// Total length of a closed path, closing segment included.
double ClosedLength(const TContour& Path)
{
    const size_t n = Path.size();
    double total = 0.0;
    for (size_t i = 0; i < n; ++i)
        total += SegmentLength(Path[i], Path[(i + 1) % n]);
    return total;
}

} // namespace

std::vector<TPointF> TessellateBulge(double X1, double Y1, double X2, double Y2, double Bulge, int Segments)
{
    const double dx = X2 - X1;
    const double dy = Y2 - Y1;
    const double chord = std::sqrt(dx * dx + dy * dy);
    // A NaN chord or bulge fails these tests too and yields just the two end points.
    if (!(chord >= 1e-9) || !(std::fabs(Bulge) >= 1e-9) || Segments < 1)
        return {TPointF{float(X1), float(Y1)}, TPointF{float(X2), float(Y2)}};

    // Bulge 1 gives a sweep of pi, a half circle. With a chord of 10 the radius is 10 / (2
    // sin(pi/2)) = 5, and h below is 0, so the centre is the chord's midpoint.
    const double sweep = 4.0 * std::atan(Bulge);
    const double radius = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
    const double midX = (X1 + X2) / 2.0;
    const double midY = (Y1 + Y2) / 2.0;
    const double normalX = -dy / chord;
    const double normalY = dx / chord;
    // h is the distance from the chord's midpoint to the centre; the max keeps rounding from
    // making the square root of a tiny negative value.
    const double h = std::sqrt(std::max(0.0, radius * radius - (chord / 2.0) * (chord / 2.0)));
    // The centre side makes the arc that starts at the first point and turns by the
    // sweep end at the second point.
    const bool leftSide = (Bulge > 0.0 && Bulge <= 1.0) || Bulge < -1.0;
    const double cx = leftSide ? midX + h * normalX : midX - h * normalX;
    const double cy = leftSide ? midY + h * normalY : midY - h * normalY;
    // The points step from this start angle by sweep / Segments. The first point lies on the start
    // point and the last near the end point, up to float rounding.
    const double a0 = std::atan2(Y1 - cy, X1 - cx);

    std::vector<TPointF> points;
    points.reserve(size_t(Segments) + 1);
    for (int i = 0; i <= Segments; ++i) {
        const double a = a0 + sweep * double(i) / double(Segments);
        points.push_back(TPointF{float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))});
    }
    return points;
}

// Each segment, the closing one included, gets its own projection of the point, clamped to the
// segment. The nearest foot is kept as a length along the path and divided by the total length.
// For the square (0,0) (10,0) (10,10) (0,10) and the point (5,-1), the foot lies at length 5 of
// 40, giving 0.125 with ADistance 1.
double NearestFractionOnPath(const TContour& Path, float PX, float PY, float& ADistance)
{
    ADistance = 0.0f;
    const size_t n = Path.size();
    if (n < 2) return 0.0;

    double total = 0.0;
    double best = -1.0;
    double bestPosition = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double ax = Path[i].X, ay = Path[i].Y;
        const double bx = Path[(i + 1) % n].X, by = Path[(i + 1) % n].Y;
        const double ex = bx - ax, ey = by - ay;
        const double length = std::sqrt(ex * ex + ey * ey);
        double t = 0.0;
        if (length >= 1e-9)
            t = std::clamp(((double(PX) - ax) * ex + (double(PY) - ay) * ey) / (length * length), 0.0, 1.0);
        const double qx = ax + t * ex - double(PX);
        const double qy = ay + t * ey - double(PY);
        const double distance = std::sqrt(qx * qx + qy * qy);
        // Strictly smaller: on equal distances the earlier segment keeps the point.
        if (best < 0.0 || distance < best) {
            best = distance;
            bestPosition = total + t * length;
        }
        total += length;
    }
    ADistance = float(best);
    // A path of zero length returns 0, but ADistance still holds the distance to its point.
    if (total <= 1e-6) return 0.0;
    return bestPosition / total;
}

TPointF PointOnContourAtFraction(const TContour& Path, double Fraction)
{
    const size_t n = Path.size();
    if (n == 0) return TPointF{};
    if (n == 1 || !std::isfinite(Fraction)) return Path[0];

    // Wraps the fraction into [0, 1): -0.25 becomes 0.75.
    Fraction -= std::floor(Fraction);
    if (Fraction >= 1.0) // floor of a tiny negative value can round up to 1
        Fraction = 0.0;

    const double total = ClosedLength(Path);
    if (total < 1e-6) return Path[0];
    const double target = Fraction * total;

    double before = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const TPointF& a = Path[i];
        const TPointF& b = Path[(i + 1) % n];
        const double length = SegmentLength(a, b);
        // The 1e-9 slack lets a target at a segment's end match that segment despite summing
        // errors. If rounding leaves the target past every segment, the first point is returned.
        if (before <= target && target <= before + length + 1e-9) {
            if (length < 1e-9) return a;
            const double t = (target - before) / length;
            return TPointF{float(a.X + t * (double(b.X) - a.X)), float(a.Y + t * (double(b.Y) - a.Y))};
        }
        before += length;
    }
    return Path[0];
}

TPathD ContourToPathD(const TContour& C)
{
    TPathD path;
    path.reserve(C.size());
    for (const TPointF& p : C)
        path.push_back(TPointD{p.X, p.Y});
    return path;
}

// Coordinates are narrowed from double to float.
TContour PathDToContour(const TPathD& P)
{
    TContour contour;
    contour.reserve(P.size());
    for (const TPointD& p : P)
        contour.push_back(TPointF{float(p.X), float(p.Y)});
    return contour;
}
