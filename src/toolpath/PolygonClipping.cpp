/*
 * Connects paths in double millimetres to ClipperLib's integer paths. Each call scales and
 * range-checks the coordinates, runs a union, a round-joined offset or a polygon cleaning, and
 * scales the result back. The precision sets the scale, 100 units per millimetre for standard and
 * 1000 for fine, and its own coordinate limit. Every library call is timed and counted in
 * process-wide atomic counters, which GetClippingStatistics reads and ResetClippingStatistics
 * clears.
 */
#include "toolpath/PolygonClipping.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

#include <clipper.hpp>

namespace {

// The scale, the largest coordinate and the simplification distance (in scaled units) of a
// precision; the standard one is hundredths of a millimetre.
struct TScaling {
    double Scale;
    double MaxCoordinate;
    double CleanDistance;
    // FineArcs makes InflateScaled use a fixed arc tolerance of one scaled unit instead of one
    // that grows with the offset.
    bool FineArcs;
};

TScaling ScalingOf(TClippingPrecision precision)
{
    if (precision == TClippingPrecision::Fine)
        return TScaling{1000.0, FineMaxCoordinateMillimetres, 1.0, true};
    return TScaling{100.0, MaxCoordinateMillimetres, 1.0, false};
}

// Atomic so that computations on several threads never race on the counters.
std::atomic<std::uint64_t> LibraryCalls{0};
// The calls and the time are updated separately, so a reading taken during a call may show one
// without the other.
std::atomic<std::uint64_t> LibraryNanoseconds{0};

// Measures the time spent inside one library call.
class TLibraryTimer
{
  public:
    // The destructor adds one call and the elapsed time, also when the timed library call throws,
    // since it runs during unwinding.
    TLibraryTimer() : FStart(std::chrono::steady_clock::now()) {}
    ~TLibraryTimer()
    {
        const auto elapsed = std::chrono::steady_clock::now() - FStart;
        LibraryCalls.fetch_add(1, std::memory_order_relaxed);
        LibraryNanoseconds.fetch_add(
            std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
            std::memory_order_relaxed);
    }
    // Not copyable, so each timed call is counted exactly once.
    TLibraryTimer(const TLibraryTimer&) = delete;
    TLibraryTimer& operator=(const TLibraryTimer&) = delete;

  private:
    std::chrono::steady_clock::time_point FStart;
};

[[noreturn]] void ThrowOutOfRange(const char* what, double value, double limit)
{
    char number[64];
    // The value is written in shortest form and the limit as a whole number, both with a point as
    // decimal separator whatever the locale.
    const auto written = std::to_chars(number, number + sizeof number, value); // shortest form, point decimal
    char range[64];
    const auto rangeEnd = std::to_chars(range, range + sizeof range, limit, std::chars_format::fixed, 0);
    throw TCoordinateRangeError(std::string(what) + " " + std::string(number, written.ptr) +
                                " mm is outside the supported range of -" + std::string(range, rangeEnd.ptr) +
                                " to " + std::string(range, rangeEnd.ptr) + " mm");
}

ClipperLib::cInt ToScaled(double millimetres, const TScaling& scaling)
{
    // Written as a negated <= so that NaN is also rejected. A value in range is rounded to the
    // nearest scaled unit: 12.3456 mm at standard precision becomes 1235.
    if (!(std::fabs(millimetres) <= scaling.MaxCoordinate))
        ThrowOutOfRange("Coordinate", millimetres, scaling.MaxCoordinate);
    return ClipperLib::cInt(std::llround(millimetres * scaling.Scale));
}

ClipperLib::Paths ToLibrary(const TPathsD& paths, const TScaling& scaling)
{
    ClipperLib::Paths out;
    out.reserve(paths.size());
    for (const TPathD& path : paths) {
        ClipperLib::Path& scaled = out.emplace_back();
        scaled.reserve(path.size());
        for (const TPointD& p : path)
            scaled.emplace_back(ToScaled(p.X, scaling), ToScaled(p.Y, scaling));
    }
    return out;
}

TPathsD FromLibrary(const ClipperLib::Paths& paths, const TScaling& scaling)
{
    TPathsD out;
    out.reserve(paths.size());
    for (const ClipperLib::Path& path : paths) {
        // Empty result paths are dropped and not passed on.
        if (path.empty()) continue;
        TPathD& p = out.emplace_back();
        p.reserve(path.size());
        for (const ClipperLib::IntPoint& q : path)
            p.push_back(TPointD{double(q.X) / scaling.Scale, double(q.Y) / scaling.Scale});
    }
    return out;
}

ClipperLib::Paths UnionScaled(const ClipperLib::Paths& subject)
{
    TLibraryTimer timer;
    ClipperLib::Clipper clipper;
    // Paths the library cannot use (fewer than 3 distinct points) are refused by
    // AddPath and simply left out.
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    // Even-odd filling on both sides means nested contours alternate between solid and hole.
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return solution;
}

ClipperLib::Paths InflateScaled(const ClipperLib::Paths& paths, double delta, const TScaling& scaling)
{
    // The offset is checked in millimetres before scaling, and NaN is rejected as well.
    if (!(std::fabs(delta) <= MaxOffsetMillimetres)) ThrowOutOfRange("Offset", delta, MaxOffsetMillimetres);
    const double scaledDelta = delta * scaling.Scale;
    // The same rounding of arcs as the library's own default for a given delta; fine arcs stay
    // within one scaled unit (0.001 mm) of the true arc.
    const double arcTolerance = scaling.FineArcs ? 1.0 : std::log10(2.0 + std::fabs(scaledDelta)) * 0.25;
    TLibraryTimer timer;
    ClipperLib::ClipperOffset offset(2.0, arcTolerance);
    offset.AddPaths(paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    offset.Execute(solution, scaledDelta);
    return solution;
}

void SimplifyScaled(ClipperLib::Paths& paths, const TScaling& scaling)
{
    TLibraryTimer timer;
    // Cleans the paths in place in scaled units, so the distance is one unit of the active
    // precision.
    ClipperLib::CleanPolygons(paths, scaling.CleanDistance); // 0.01 mm, fine 0.001 mm
}

} // namespace

TPathsD UnionEvenOdd(const TPathsD& Paths, TClippingPrecision Precision)
{
    const TScaling scaling = ScalingOf(Precision);
    // Both directions use the same scaling, so the coordinates come back in millimetres.
    return FromLibrary(UnionScaled(ToLibrary(Paths, scaling)), scaling);
}

TPathsD InflatePathsRound(const TPathsD& Paths, double Delta, TClippingPrecision Precision)
{
    const TScaling scaling = ScalingOf(Precision);
    return FromLibrary(InflateScaled(ToLibrary(Paths, scaling), Delta, scaling), scaling);
}

TPathsD SimplifyPaths(const TPathsD& Paths, TClippingPrecision Precision)
{
    const TScaling scaling = ScalingOf(Precision);
    ClipperLib::Paths scaled = ToLibrary(Paths, scaling);
    SimplifyScaled(scaled, scaling);
    return FromLibrary(scaled, scaling);
}

TPathsD InflateAndSimplify(const TPathsD& Paths, double Delta, TClippingPrecision Precision)
{
    const TScaling scaling = ScalingOf(Precision);
    // The offset result is cleaned while still in scaled units, avoiding a second conversion to
    // millimetres and back.
    ClipperLib::Paths scaled = InflateScaled(ToLibrary(Paths, scaling), Delta, scaling);
    SimplifyScaled(scaled, scaling);
    return FromLibrary(scaled, scaling);
}

TClippingStatistics GetClippingStatistics()
{
    return TClippingStatistics{LibraryCalls.load(std::memory_order_relaxed),
                               LibraryNanoseconds.load(std::memory_order_relaxed)};
}

// Checks against the standard precision's limit, whatever precision a later call uses.
void CheckCoordinateInRange(double Millimetres)
{
    if (!(std::fabs(Millimetres) <= MaxCoordinateMillimetres))
        ThrowOutOfRange("Coordinate", Millimetres, MaxCoordinateMillimetres);
}

void ResetClippingStatistics()
{
    // The two counters are cleared one after the other, so a call that ends in between can leave a
    // count without its time or the reverse.
    LibraryCalls.store(0, std::memory_order_relaxed);
    LibraryNanoseconds.store(0, std::memory_order_relaxed);
}
