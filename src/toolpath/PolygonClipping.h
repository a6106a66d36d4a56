#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

// The one place that talks to the polygon clipping library. Coordinates are
// millimetres in doubles here and hundredths of a millimetre as 64-bit integers
// inside the library; the scaling happens at this edge and nowhere else.

struct TPointD {
    double X = 0.0;
    double Y = 0.0;
};

using TPathD = std::vector<TPointD>;
using TPathsD = std::vector<TPathD>;

// Largest coordinate magnitude accepted, in millimetres. Scaled by 100 it stays below
// 2^30, where the library does all its arithmetic in 64-bit integers; offsets may add
// up to MaxOffsetMillimetres on top without leaving that range.
constexpr double MaxCoordinateMillimetres = 1.0e7;
constexpr double MaxOffsetMillimetres = 1.0e5;

// Raised for coordinates or offsets outside the supported range (or not finite).
class TCoordinateRangeError : public std::range_error
{
  public:
    using std::range_error::range_error;
};

// Throws TCoordinateRangeError naming the value when it lies outside the supported range.
void CheckCoordinateInRange(double Millimetres);

// How finely the library works. Standard: hundredths of a millimetre, the library's default
// arc tolerance for round joins and simplification at 0.01 mm. Fine: thousandths of a
// millimetre, round joins no further than 0.001 mm from the true arc and simplification at
// 0.001 mm, for paths whose curves are cut as arcs; coordinates must then lie within
// FineMaxCoordinateMillimetres.
enum class TClippingPrecision { Standard, Fine };
constexpr double FineMaxCoordinateMillimetres = 5.0e5;

// Union of all paths with the even-odd rule. Outer boundaries come back
// counter-clockwise (positive area), holes clockwise.
TPathsD UnionEvenOdd(const TPathsD& Paths, TClippingPrecision Precision = TClippingPrecision::Standard);

// Offset of closed polygons with round joins, miter limit 2 and the library's default
// arc tolerance for the delta. Positive grows outer boundaries.
TPathsD InflatePathsRound(const TPathsD& Paths, double Delta,
                          TClippingPrecision Precision = TClippingPrecision::Standard);

// Removes vertices closer than 0.01 mm to a neighbour and near-collinear ones; paths
// left with fewer than 3 points are dropped.
TPathsD SimplifyPaths(const TPathsD& Paths, TClippingPrecision Precision = TClippingPrecision::Standard);

// Offset followed by simplification, the step of every pocket level.
TPathsD InflateAndSimplify(const TPathsD& Paths, double Delta,
                           TClippingPrecision Precision = TClippingPrecision::Standard);

// Time spent inside the library calls since the last reset, for the benchmark's split
// between library and own code.
struct TClippingStatistics {
    std::uint64_t Calls = 0;
    std::uint64_t LibraryNanoseconds = 0;
};
TClippingStatistics GetClippingStatistics();
void ResetClippingStatistics();
