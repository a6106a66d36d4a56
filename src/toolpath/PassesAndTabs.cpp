#include "toolpath/PassesAndTabs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "toolpath/PathGeometry.h"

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

std::vector<double> TabCentreDistances(double total, int TabCount, double TabWidth,
                                       const std::vector<double>& AFixedFractions)
{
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
    return centres;
}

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

    const std::vector<double> centres = TabCentreDistances(total, TabCount, TabWidth, AFixedFractions);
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

std::vector<TPointF> TabCentres(const TContour& Path, int TabCount, double TabWidth, double TabHeight,
                                const std::vector<double>& AFixedFractions)
{
    std::vector<TPointF> points;
    if ((TabCount <= 0 && AFixedFractions.empty()) || !(TabWidth > 0.0) || !(TabHeight > 0.0) ||
        Path.size() < 2)
        return points;
    double total = 0.0;
    for (size_t i = 0; i < Path.size(); ++i)
        total += SegmentLength(Path[i], Path[(i + 1) % Path.size()]);
    if (!(total >= 1e-6) || !std::isfinite(total)) return points;
    for (const double distance : TabCentreDistances(total, TabCount, TabWidth, AFixedFractions))
        points.push_back(PointOnContourAtFraction(Path, distance / total));
    return points;
}
