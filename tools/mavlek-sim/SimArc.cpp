/*
 * Builds a circular or spiral arc in one of three planes, from a centre offset or from a radius,
 * then measures it and samples points along it. FromRadius finds the centre and hands over to
 * FromOffsets, which stores the centre, start angle, both radii and a signed sweep that Length and
 * PointAt read.
 */
#include "SimArc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The plane's two axes and the one across it.
void PlaneAxes(int plane, int& axis0, int& axis1, int& linear)
{
    // 180 gives axes 2 then 0 with 1 linear, and 190 gives 1 then 2 with 0 linear; every other
    // value, 170 included, falls back to 0 then 1.
    if (plane == 180) {
        axis0 = 2, axis1 = 0, linear = 1;
    } else if (plane == 190) {
        axis0 = 1, axis1 = 2, linear = 0;
    } else {
        axis0 = 0, axis1 = 1, linear = 2;
    }
}

} // namespace

TSimArc TSimArc::FromOffsets(const TVector& start, const TVector& end, const TVector& offsets, bool clockwise,
                             int plane)
{
    TSimArc arc;
    arc.FStart = start;
    arc.FEnd = end;
    PlaneAxes(plane, arc.FAxis0, arc.FAxis1, arc.FLinear);
    const int a0 = arc.FAxis0, a1 = arc.FAxis1;
    arc.FCentre0 = start[a0] + offsets[a0];
    arc.FCentre1 = start[a1] + offsets[a1];
    const double r0 = start[a0] - arc.FCentre0, r1 = start[a1] - arc.FCentre1;
    const double t0 = end[a0] - arc.FCentre0, t1 = end[a1] - arc.FCentre1;
    arc.FStartAngle = std::atan2(r1, r0);
    arc.FStartRadius = std::hypot(r0, r1);
    arc.FEndRadius = std::hypot(t0, t1);
    // The turn from start to end, the full circle when they coincide.
    constexpr double Epsilon = 5e-7;
    // atan2 of cross and dot gives the signed turn in (-pi, pi]. The fix-up forces its sign to the
    // direction, so a clockwise arc from (1,0) to (0,1) about the origin becomes pi/2 - 2pi =
    // -3pi/2.
    double sweep = std::atan2(r0 * t1 - r1 * t0, r0 * t0 + r1 * t1);
    if (clockwise) {
        if (sweep >= -Epsilon) sweep -= 2.0 * std::numbers::pi;
    } else if (sweep <= Epsilon) {
        sweep += 2.0 * std::numbers::pi;
    }
    arc.FSweep = sweep;
    return arc;
}

int TSimArc::FromRadius(const TVector& start, const TVector& end, double radius, bool clockwise, int plane,
                        TSimArc& arc)
{
    int a0 = 0, a1 = 1, linear = 2;
    PlaneAxes(plane, a0, a1, linear);
    const double x = end[a0] - start[a0], y = end[a1] - start[a1];
    if (x == 0.0 && y == 0.0) return 33; // invalid target
    double h = 4.0 * radius * radius - x * x - y * y;
    if (h < 0.0) return 34; // the radius cannot reach the target
    // For start (0,0), end (2,0), R = sqrt2 clockwise: h = -2/2 = -1, offsets (1,-1), sweep -pi/2.
    // A negative R flips the centre to the chord's other side, so the longer way is taken.
    h = -std::sqrt(h) / std::hypot(x, y);
    if (!clockwise) h = -h;
    if (radius < 0.0) h = -h;
    TVector offsets{};
    offsets[a0] = 0.5 * (x - y * h);
    offsets[a1] = 0.5 * (y + x * h);
    arc = FromOffsets(start, end, offsets, clockwise, plane);
    return 0;
}

bool TSimArc::RadiiDisagree() const
{
    const double difference = std::fabs(FEndRadius - FStartRadius);
    // With a start radius of 10, a 0.008 mm gap passes, since it exceeds neither 0.5 nor 0.01.
    return difference > 0.005 && (difference > 0.5 || difference > 0.001 * FStartRadius);
}

double TSimArc::Length() const
{
    const double radius = 0.5 * (FStartRadius + FEndRadius);
    // The mean radius stands in for the spiral's changing one; hypot drops the sweep's sign.
    return std::hypot(radius * FSweep, FEnd[FLinear] - FStart[FLinear]);
}

TSimArc::TVector TSimArc::PointAt(double distance) const
{
    const double length = Length();
    // From the length on, the stored end is returned exactly rather than rebuilt through cos and
    // sin.
    if (length <= 0.0 || distance >= length) return FEnd;
    const double f = std::max(0.0, distance / length);
    const double angle = FStartAngle + FSweep * f;
    const double radius = FStartRadius + (FEndRadius - FStartRadius) * f;
    TVector point{};
    point[FAxis0] = FCentre0 + radius * std::cos(angle);
    point[FAxis1] = FCentre1 + radius * std::sin(angle);
    point[FLinear] = FStart[FLinear] + (FEnd[FLinear] - FStart[FLinear]) * f;
    return point;
}
