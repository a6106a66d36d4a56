#include "toolpath/ArcFitting.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
// The largest turn between the chords of a flattened arc the reader makes (a bulge of a
// nearly full turn in 16 pieces), with room for single-precision noise.
constexpr double LargestFlatteningTurn = Pi / 8.0 + 1e-4;
// Circles larger than this are straight lines for any machine.
constexpr double LargestArcRadius = 1.0e4;

TPointD D(const TPointF& p)
{
    return TPointD{double(p.X), double(p.Y)};
}

double Distance(const TPointD& a, const TPointD& b)
{
    return std::hypot(b.X - a.X, b.Y - a.Y);
}

// The circle through three points; false when they are (nearly) on one line.
bool CircleThrough(const TPointD& a, const TPointD& b, const TPointD& c, TPointD& centre)
{
    const double bx = b.X - a.X, by = b.Y - a.Y;
    const double cx = c.X - a.X, cy = c.Y - a.Y;
    const double d = 2.0 * (bx * cy - by * cx);
    const double scale = (bx * bx + by * by) * (cx * cx + cy * cy);
    if (!(std::fabs(d) > 1e-12) || !(d * d > 1e-14 * scale)) return false;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    centre = TPointD{a.X + (cy * b2 - by * c2) / d, a.Y + (bx * c2 - cx * b2) / d};
    return std::isfinite(centre.X) && std::isfinite(centre.Y);
}

double WrapAngle(double a)
{
    while (a > Pi)
        a -= 2.0 * Pi;
    while (a <= -Pi)
        a += 2.0 * Pi;
    return a;
}

// Chords of an arc about `centre` from `from` turning by `sweep`, no further than `tolerance`
// from it: the points between the two ends.
std::vector<TPointF> InnerArcPoints(const TPointD& centre, const TPointD& from, double sweep, double radius,
                                    double tolerance)
{
    const double step = 2.0 * std::acos(std::max(0.0, 1.0 - tolerance / radius));
    const int count = std::max(1, int(std::ceil(std::fabs(sweep) / std::max(step, 1e-6))));
    const double start = std::atan2(from.Y - centre.Y, from.X - centre.X);
    std::vector<TPointF> points;
    for (int k = 1; k < count; ++k) {
        const double a = start + sweep * double(k) / double(count);
        points.push_back(
            TPointF{float(centre.X + radius * std::cos(a)), float(centre.Y + radius * std::sin(a))});
    }
    return points;
}

TContour RefineContour(const TContour& c, double tolerance, std::vector<TCircleD>* found)
{
    const size_t n = c.size();
    if (n < 4) return c;
    const size_t segments = n - 1;
    std::vector<double> length(segments), heading(segments);
    for (size_t i = 0; i < segments; ++i) {
        const TPointD a = D(c[i]), b = D(c[i + 1]);
        length[i] = Distance(a, b);
        heading[i] = std::atan2(b.Y - a.Y, b.X - a.X);
    }
    // The turn from segment i to i + 1.
    auto turn = [&](size_t i) { return WrapAngle(heading[i + 1] - heading[i]); };
    auto sameLength = [&](size_t i, size_t k) {
        return std::fabs(length[i] - length[k]) <= 1e-4 * length[i] + 5e-5;
    };
    auto sameTurn = [&](size_t i, size_t k) {
        const double noise = std::max(1e-3, 8e-5 / std::max(length[i], 1e-9));
        return std::fabs(turn(i) - turn(k)) <= noise;
    };

    TContour out;
    out.reserve(n);
    out.push_back(c[0]);
    size_t i = 0;
    while (i < segments) {
        // The longest run of segments i..j of one length that turn alike.
        size_t j = i;
        const double first = i + 1 < segments ? turn(i) : 0.0;
        const bool turning =
            std::fabs(first) > 1e-4 && std::fabs(first) <= LargestFlatteningTurn && length[i] > 1e-6;
        if (turning)
            while (j + 1 < segments && sameLength(i, j + 1) && sameTurn(i, j))
                ++j;
        if (turning && j >= i + 2) {
            // Points a third of the way apart: a full circle ends where it starts.
            const size_t run = j + 1 - i;
            const TPointD a = D(c[i]), m = D(c[i + run / 3]), b = D(c[i + 2 * run / 3]);
            TPointD centre;
            if (CircleThrough(a, m, b, centre)) {
                const double radius = Distance(centre, a);
                double sweep = 0.0;
                for (size_t k = i; k < j; ++k)
                    sweep += turn(k);
                sweep += sweep / double(j - i); // j - i turns between j - i + 1 equal chords
                if (radius > 1e-6 && radius <= LargestArcRadius) {
                    const std::vector<TPointF> inner = InnerArcPoints(centre, a, sweep, radius, tolerance);
                    out.insert(out.end(), inner.begin(), inner.end());
                    out.push_back(c[j + 1]);
                    if (found) found->push_back(TCircleD{centre, radius});
                    i = j + 1;
                    continue;
                }
            }
        }
        out.push_back(c[i + 1]);
        ++i;
    }
    return out;
}

// Points by X, for the look-up of the centres near a point.
class TCentreIndex
{
  public:
    explicit TCentreIndex(const std::vector<TPointD>& centres) : FCentres(centres)
    {
        std::sort(FCentres.begin(), FCentres.end(),
                  [](const TPointD& a, const TPointD& b) { return a.X < b.X; });
    }

    template <typename F> void ForEachNear(const TPointD& p, double reach, F&& visit) const
    {
        auto it = std::lower_bound(FCentres.begin(), FCentres.end(), p.X - reach,
                                   [](const TPointD& a, double x) { return a.X < x; });
        for (; it != FCentres.end() && it->X <= p.X + reach; ++it)
            if (std::fabs(it->Y - p.Y) <= reach) visit(*it);
    }

  private:
    std::vector<TPointD> FCentres;
};

// A circle that fits the points first..last of a closed path (indices taken round it).
struct TArcFit {
    TPointD Centre;
    double Radius = 0.0;
    bool Clockwise = false;
    bool Known = false; // the centre is one of the known ones
};

class TArcFitter
{
  public:
    TArcFitter(const std::vector<TPointD>& points, double tolerance, const TCentreIndex& known)
        : FPoints(points), FTolerance(tolerance), FKnown(known)
    {
    }

    const TPointD& At(size_t k) const { return FPoints[k % FPoints.size()]; }

    // Whether points first..last all lie within the tolerance of the circle about centre,
    // with the middles of their chords, turning one way by at most half a turn.
    bool Fits(size_t first, size_t last, const TPointD& centre, TArcFit& fit) const
    {
        // The radius halfway between the nearest and the farthest of the points and chord
        // middles strays least from them.
        // The controller refuses an arc whose ends lie more than 0.005 mm apart in radius (for
        // radii below 5 mm); the program's three decimals may add 0.0014 mm to the difference.
        if (std::fabs(Distance(centre, At(first)) - Distance(centre, At(last))) > 0.0035) return false;
        double nearest = 1e300, farthest = 0.0;
        double sweep = 0.0;
        int side = 0;
        for (size_t k = first; k <= last; ++k) {
            const TPointD& p = At(k);
            const double d = Distance(centre, p);
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
            if (k == last) break;
            const TPointD& q = At(k + 1);
            const double m = Distance(centre, TPointD{(p.X + q.X) / 2.0, (p.Y + q.Y) / 2.0});
            nearest = std::min(nearest, m);
            farthest = std::max(farthest, m);
            if (farthest - nearest > 2.0 * FTolerance) return false;
            const double step = WrapAngle(std::atan2(q.Y - centre.Y, q.X - centre.X) -
                                          std::atan2(p.Y - centre.Y, p.X - centre.X));
            if (std::fabs(step) >= Pi / 2.0) return false;
            // A step along the circle of less than the grid the offsets are made on turns
            // neither way.
            if (std::fabs(step) * d > 0.0015) {
                const int stepSide = step > 0.0 ? 1 : -1;
                if (side != 0 && stepSide != side) return false;
                side = stepSide;
            }
            sweep += std::fabs(step);
            if (sweep > Pi + 1e-9) return false;
        }
        const double radius = (nearest + farthest) / 2.0;
        if (farthest - nearest > 2.0 * FTolerance || !(radius > 1e-4) || radius > LargestArcRadius)
            return false;
        fit = TArcFit{centre, radius, side < 0};
        return true;
    }

    // The best circle for points first..last: a known centre that fits, else the least-squares
    // circle, else the one through the first, middle and last point.
    bool Fit(size_t first, size_t last, TArcFit& fit) const
    {
        TPointD rough;
        if (!CircleThrough(At(first), At((first + last) / 2), At(last), rough)) return false;
        TPointD fitted = rough;
        const bool leastSquares = LeastSquaresCentre(first, last, fitted);
        // A short run pins its centre down poorly: known centres are looked for farther away
        // the larger the circle.
        const double radius = Distance(fitted, At(first));
        const double reach = std::clamp(0.1 * radius, 0.05, 20.0);
        bool found = false;
        double bestGap = 0.0;
        bool nearKnown = false;
        FKnown.ForEachNear(fitted, reach, [&](const TPointD& centre) {
            const double gap = Distance(centre, fitted);
            if (gap <= 0.1) nearKnown = true;
            TArcFit candidate;
            if (!Fits(first, last, centre, candidate)) return;
            candidate.Known = true;
            if (!found || gap < bestGap) {
                fit = candidate;
                bestGap = gap;
                found = true;
            }
        });
        if (found) return true;
        // A fitted centre close to a known one that does not fit belongs to a run that takes in
        // a piece of something else (the start of a tangent line): the arc starts later.
        if (nearKnown) return false;
        if (leastSquares && Fits(first, last, fitted, fit)) return true;
        return Fits(first, last, rough, fit);
    }

  private:
    // The centre of the circle whose squared distances to the points fit best (the algebraic fit).
    bool LeastSquaresCentre(size_t first, size_t last, TPointD& centre) const
    {
        const TPointD origin = At(first);
        double sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0, sx = 0, sy = 0, sz = 0;
        double count = 0;
        for (size_t k = first; k <= last; ++k) {
            const double x = At(k).X - origin.X, y = At(k).Y - origin.Y, z = x * x + y * y;
            sxx += x * x;
            sxy += x * y;
            syy += y * y;
            sxz += x * z;
            syz += y * z;
            sx += x;
            sy += y;
            sz += z;
            count += 1;
        }
        // Solve for x^2 + y^2 + D x + E y + F = 0.
        const double a[3][4] = {{sxx, sxy, sx, -sxz}, {sxy, syy, sy, -syz}, {sx, sy, count, -sz}};
        double m[3][4];
        std::copy(&a[0][0], &a[0][0] + 12, &m[0][0]);
        for (int col = 0; col < 3; ++col) {
            int pivot = col;
            for (int row = col + 1; row < 3; ++row)
                if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
            if (!(std::fabs(m[pivot][col]) > 1e-18)) return false;
            for (int k = 0; k < 4; ++k)
                std::swap(m[col][k], m[pivot][k]);
            for (int row = 0; row < 3; ++row) {
                if (row == col) continue;
                const double f = m[row][col] / m[col][col];
                for (int k = col; k < 4; ++k)
                    m[row][k] -= f * m[col][k];
            }
        }
        const double dCoefficient = m[0][3] / m[0][0], eCoefficient = m[1][3] / m[1][1];
        centre = TPointD{origin.X - dCoefficient / 2.0, origin.Y - eCoefficient / 2.0};
        return std::isfinite(centre.X) && std::isfinite(centre.Y);
    }

    const std::vector<TPointD>& FPoints;
    double FTolerance;
    const TCentreIndex& FKnown;
};

} // namespace

TToolpathSet RefineFlattenedArcs(const TToolpathSet& Contours, double ChordTolerance,
                                 std::vector<TCircleD>* AFound)
{
    TToolpathSet out;
    out.reserve(Contours.size());
    for (const TContour& c : Contours)
        out.push_back(RefineContour(c, ChordTolerance, AFound));
    return out;
}

std::vector<TPointD> KnownArcCentres(const TToolpathSet& SourceContours)
{
    std::vector<TCircleD> circles;
    RefineFlattenedArcs(SourceContours, FineChordTolerance, &circles);
    std::vector<TPointD> centres;
    for (const TCircleD& circle : circles)
        centres.push_back(circle.Centre);
    for (const TContour& c : SourceContours)
        for (const TPointF& p : c)
            centres.push_back(D(p));
    return centres;
}

TSegmentPath LinesOf(const TContour& Path)
{
    TSegmentPath path;
    if (Path.empty()) return path;
    path.Start = D(Path[0]);
    size_t n = Path.size();
    if (n > 1 && Path[n - 1] == Path[0]) --n;
    for (size_t k = 1; k <= n; ++k)
        path.Segments.push_back(TPathSegment{D(Path[k % n]), false, {}, false});
    return path;
}

TSegmentPath FitArcs(const TContour& Path, double Tolerance, const std::vector<TPointD>& KnownCentres)
{
    size_t n = Path.size();
    if (n > 1 && Path[n - 1] == Path[0]) --n;
    if (n < 4) return LinesOf(Path);
    std::vector<TPointD> points;
    points.reserve(n);
    for (size_t k = 0; k < n; ++k)
        points.push_back(D(Path[k]));
    const TCentreIndex known(KnownCentres);
    const TArcFitter fitter(points, Tolerance, known);

    TSegmentPath path;
    path.Start = points[0];
    size_t i = 0;
    while (i < n) {
        // Grows the arc from point i as long as the points still fit one circle; the path
        // closes at point n, the first point again. Once a known centre fits, the arc keeps it
        // and ends where it stops fitting, rather than drifting to a fitted centre that also
        // takes in the start of a tangent line.
        TArcFit best;
        size_t bestEnd = 0;
        for (size_t j = i + 3; j <= n; ++j) {
            TArcFit fit;
            if (best.Known) {
                if (!fitter.Fits(i, j, best.Centre, fit)) break;
                fit.Known = true;
            } else if (!fitter.Fit(i, j, fit)) {
                break;
            }
            best = fit;
            bestEnd = j;
        }
        // Points left over where an arc had to end (half a turn, or the path's start) go on
        // about the same centre.
        if (bestEnd == 0 && !path.Segments.empty() && path.Segments.back().Arc) {
            const TPathSegment& before = path.Segments.back();
            for (size_t j = i + 1; j <= n && j < i + 4; ++j) {
                TArcFit fit;
                if (!fitter.Fits(i, j, before.Centre, fit) || fit.Clockwise != before.Clockwise) break;
                best = fit;
                bestEnd = j;
            }
        }
        if (bestEnd != 0) {
            path.Segments.push_back(TPathSegment{fitter.At(bestEnd), true, best.Centre, best.Clockwise});
            i = bestEnd;
        } else {
            path.Segments.push_back(TPathSegment{fitter.At(i + 1), false, {}, false});
            ++i;
        }
    }
    return path;
}
