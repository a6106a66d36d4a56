#include "toolpath/uMavlekGeometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

double SegmentLength(const TPointF& A, const TPointF& B)
{
    const double dx = double(B.X) - double(A.X);
    const double dy = double(B.Y) - double(A.Y);
    return std::sqrt(dx * dx + dy * dy);
}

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
    if (!(chord >= 1e-9) || !(std::fabs(Bulge) >= 1e-9) || Segments < 1)
        return {TPointF{float(X1), float(Y1)}, TPointF{float(X2), float(Y2)}};

    const double sweep = 4.0 * std::atan(Bulge);
    const double radius = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
    const double midX = (X1 + X2) / 2.0;
    const double midY = (Y1 + Y2) / 2.0;
    const double normalX = -dy / chord;
    const double normalY = dx / chord;
    const double h = std::sqrt(std::max(0.0, radius * radius - (chord / 2.0) * (chord / 2.0)));
    // The centre side makes the arc that starts at the first point and turns by the
    // sweep end at the second point.
    const bool leftSide = (Bulge > 0.0 && Bulge <= 1.0) || Bulge < -1.0;
    const double cx = leftSide ? midX + h * normalX : midX - h * normalX;
    const double cy = leftSide ? midY + h * normalY : midY - h * normalY;
    const double a0 = std::atan2(Y1 - cy, X1 - cx);

    std::vector<TPointF> points;
    points.reserve(size_t(Segments) + 1);
    for (int i = 0; i <= Segments; ++i) {
        const double a = a0 + sweep * double(i) / double(Segments);
        points.push_back(TPointF{float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))});
    }
    return points;
}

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
    if (total <= 1e-6) return 0.0;
    return bestPosition / total;
}

TPointF PointOnContourAtFraction(const TContour& Path, double Fraction)
{
    const size_t n = Path.size();
    if (n == 0) return TPointF{};
    if (n == 1 || !std::isfinite(Fraction)) return Path[0];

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

TContour PathDToContour(const TPathD& P)
{
    TContour contour;
    contour.reserve(P.size());
    for (const TPointD& p : P)
        contour.push_back(TPointF{float(p.X), float(p.Y)});
    return contour;
}

namespace {

TPathsD ToPaths(const TToolpathSet& contours)
{
    TPathsD paths;
    paths.reserve(contours.size());
    for (const TContour& c : contours)
        paths.push_back(ContourToPathD(c));
    return paths;
}

void AppendContours(TToolpathSet& result, const TPathsD& paths)
{
    for (const TPathD& p : paths)
        result.push_back(PathDToContour(p));
}

} // namespace

TToolpathSet ComputeSingleOffsetToolpath(const TToolpathSet& Contours, double Offset)
{
    const TPathsD merged = UnionEvenOdd(ToPaths(Contours));
    const TPathsD offset =
        std::fabs(Offset) < 1e-9 ? SimplifyPaths(merged) : InflateAndSimplify(merged, Offset);
    TToolpathSet result;
    result.reserve(offset.size());
    AppendContours(result, offset);
    return result;
}

TToolpathSet ComputePocketToolpaths(const TToolpathSet& Contours, double ToolRadius, double StepOver,
                                    int& LevelCount, int MaxLevels)
{
    LevelCount = 0;
    TToolpathSet result;
    const TPathsD merged = UnionEvenOdd(ToPaths(Contours));
    if (merged.empty() || MaxLevels <= 0) return result;
    TPathsD current = InflateAndSimplify(merged, -ToolRadius);
    while (!current.empty() && LevelCount < MaxLevels) {
        AppendContours(result, current);
        ++LevelCount;
        // The next level is not made once the limit is reached.
        if (LevelCount < MaxLevels) current = InflateAndSimplify(current, -StepOver);
    }
    return result;
}

std::vector<double> ComputePassDepths(double Depth, double DepthPerPass)
{
    // Guards the memory a runaway pass count would take.
    constexpr double MaxPassCount = 1.0e6;

    const double a = std::fabs(Depth);
    double s = std::fabs(DepthPerPass);
    if (!std::isfinite(a)) throw std::invalid_argument("The depth is not a finite number");
    if (!(s >= 0.01)) s = a;

    double count = 0.0;
    if (s > 0.0) {
        const double quotient = a / s;
        const double whole = std::round(quotient);
        // A quotient that misses a whole number only by rounding counts as that number,
        // so 3 / 0.3 makes 10 passes and not a duplicate final pass.
        count = std::fabs(quotient - whole) <= 1e-9 * whole ? whole : std::ceil(quotient);
    }
    if (count <= 0.0) count = 1.0;
    if (count > MaxPassCount)
        throw std::invalid_argument("The depth per pass is too small for the depth: too many passes");

    const size_t n = size_t(count);
    std::vector<double> depths(n);
    for (size_t i = 0; i < n; ++i) {
        const double z = std::min(a, double(i + 1) * s);
        depths[i] = z == 0.0 ? 0.0 : -z; // no negative zero in the output
    }
    depths.back() = a == 0.0 ? 0.0 : -a;
    return depths;
}

namespace {

// Brings a distance into [0, total).
double WrapDistance(double d, double total)
{
    d -= std::floor(d / total) * total;
    if (d >= total || d < 0.0) d = 0.0;
    return d;
}

} // namespace

TToolpathPass BuildTabbedPath(const TContour& Path, double NormalZ, double TabZ, int TabCount,
                              double TabWidth, const std::vector<double>& AFixedFractions)
{
    const size_t n = Path.size();
    TToolpathPass out;
    if (n < 2) return out;

    const bool noTabs = (TabCount <= 0 && AFixedFractions.empty()) || !(TabWidth > 0.0) || NormalZ >= TabZ;
    if (noTabs) {
        out.reserve(n);
        for (const TPointF& p : Path)
            out.push_back(TToolpathPoint3D{p.X, p.Y, NormalZ});
        return out;
    }

    std::vector<double> cum(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        cum[i + 1] = cum[i] + SegmentLength(Path[i], Path[(i + 1) % n]);
    const double total = cum[n];
    if (!(total >= 1e-6) || !std::isfinite(total)) return out;

    std::vector<double> centres;
    if (!AFixedFractions.empty()) {
        for (double f : AFixedFractions)
            if (std::isfinite(f)) centres.push_back(WrapDistance(f * total, total));
    } else {
        // An absurd count (a typing error, a damaged project) would take gigabytes. Tabs spaced
        // closer than their width already lift the whole path, so such a count is cut to one
        // that covers it, and never beyond a count no path can use. Counts up to that stay.
        constexpr double LargeTabCount = 100000;
        int count = TabCount;
        if (count > LargeTabCount)
            count = int(std::min({double(count), std::ceil(total / TabWidth) + 1.0, LargeTabCount}));
        for (int k = 0; k < count; ++k)
            centres.push_back((k + 0.5) * total / count);
    }
    const double half = TabWidth / 2.0;

    std::vector<double> bounds(cum.begin(), cum.begin() + ptrdiff_t(n));
    bounds.reserve(n + 2 * centres.size());
    for (double c : centres) {
        bounds.push_back(WrapDistance(c - half, total));
        bounds.push_back(WrapDistance(c + half, total));
    }
    std::sort(bounds.begin(), bounds.end());

    // Distance round the closed path to the nearest tab centre, within half a width.
    auto inTab = [&](double d) {
        d = WrapDistance(d, total);
        for (double c : centres) {
            double gap = std::fabs(d - c);
            if (gap > total / 2.0) gap = total - gap;
            if (gap <= half) return true;
        }
        return false;
    };

    // The segment holding a distance: the first one whose end reaches it. The
    // cumulative distances are sorted, so a binary search finds the same segment a
    // walk from the start would.
    auto pointAt = [&](double d) {
        d = WrapDistance(d, total);
        const auto it = std::lower_bound(cum.begin() + 1, cum.end(), d - 1e-9);
        if (it == cum.end()) return Path[0];
        const size_t i = size_t(it - cum.begin()) - 1;
        const TPointF& a = Path[i];
        const TPointF& b = Path[(i + 1) % n];
        const double length = cum[i + 1] - cum[i];
        if (length < 1e-9) return a;
        const double t = (d - cum[i]) / length;
        return TPointF{float(a.X + t * (double(b.X) - a.X)), float(a.Y + t * (double(b.Y) - a.Y))};
    };

    bool inside = inTab((bounds.back() - total + bounds.front()) / 2.0);
    out.reserve(bounds.size() + 2 * centres.size());
    for (double d : bounds) {
        const TPointF p = pointAt(d);
        const bool next = inTab(d + 1e-6);
        if (next != inside) out.push_back(TToolpathPoint3D{p.X, p.Y, inside ? TabZ : NormalZ});
        out.push_back(TToolpathPoint3D{p.X, p.Y, next ? TabZ : NormalZ});
        inside = next;
    }
    return out;
}
