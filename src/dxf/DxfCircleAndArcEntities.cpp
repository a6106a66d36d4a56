/*
 * Turns the group codes of a DXF CIRCLE or ARC into output shapes. After Reset sets the defaults,
 * StoreValue fills the centre, the radius and, for arcs, the angles. FinishCircle or FinishArc
 * then checks that centre and radius were given and pass FitsSingle, applies any entity transform,
 * and writes to the store and the output. A transform that does not keep circles round turns
 * either shape into line segments through its mapped points.
 */
#include "dxf/DxfCircleAndArcEntities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace DxfEntities {

namespace {

constexpr int kCircleSegments = 32;

// The points of an arc, counter-clockwise from AStart (degrees) over ASweep, about 64 per turn.
TContour ArcPoints(double ACX, double ACY, double ARadius, double AStart, double ASweep,
                   const TAffine* ATransform = nullptr)
{
    // The count rounds up and is at least two, so an arc always has three or more points. The loop
    // runs k up to segments inclusive to reach the end angle.
    const int segments = std::max(2, int(std::ceil(ASweep / 360.0 * kEllipseSegments)));
    TContour points;
    points.reserve(size_t(segments) + 1);
    for (int k = 0; k <= segments; ++k) {
        const double angle = (AStart + ASweep * k / segments) * kTwoPi / 360.0;
        double x = ACX + ARadius * std::cos(angle), y = ACY + ARadius * std::sin(angle);
        // Each point is first placed on the untransformed circle and then mapped as a whole, which
        // bends an uneven transform's result into an ellipse.
        if (ATransform)
            ATransform->Apply(ACX + ARadius * std::cos(angle), ACY + ARadius * std::sin(angle), x, y);
        points.push_back(MakePoint(x, y));
    }
    return points;
}

// The counter-clockwise sweep from the start to the end angle, in (0, 360].
double ArcSweep(double AStart, double AEnd)
{
    // Example: start 350 and end 10 give fmod(-340) = -340, plus 360 is 20. Equal angles give 0,
    // which becomes a full 360 degree turn.
    const double sweep = std::fmod(AEnd - AStart, 360.0);
    return sweep <= 0.0 ? sweep + 360.0 : sweep;
}

double Degrees0To360(double ARadians)
{
    const double degrees = ARadians * 360.0 / kTwoPi;
    // atan2 gives -180 to 180 degrees, so -90 becomes 270 and the result lies in [0, 360).
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

} // namespace

void TCircleAndArcEntity::Reset()
{
    // The angles default to a full turn, 0 to 360, for an entity that gives none.
    FHaveCentreX = FHaveCentreY = FHaveRadius = false;
    FStartAngle = 0.0;
    FEndAngle = 360.0;
}

void TCircleAndArcEntity::StoreValue(int ACode, std::string_view AValue, bool AIsArc)
{
    auto read = [AValue](double& ATarget, bool& AHave) {
        ATarget = StrToFloatDXF(AValue);
        AHave = true;
    };
    if (ACode == 10) read(FCentreX, FHaveCentreX);
    if (ACode == 20) read(FCentreY, FHaveCentreY);
    if (ACode == 40) read(FRadius, FHaveRadius);
    if (ACode == 50 && AIsArc) FStartAngle = StrToFloatDXF(AValue);
    if (ACode == 51 && AIsArc) FEndAngle = StrToFloatDXF(AValue);
}

void TCircleAndArcEntity::FinishCircle(TEntityOutput& AOutput, uint32_t AGroupID) const
{
    if (!(FHaveCentreX && FHaveCentreY && FHaveRadius)) return;
    // These checks come before the float casts below, which store centre and radius as floats.
    if (!(FitsSingle(FCentreX) && FitsSingle(FCentreY) && FitsSingle(FRadius))) return;
    double cx = FCentreX, cy = FCentreY, radius = FRadius;
    TAffine transform;
    if (AOutput.EntityTransform(true, transform)) {
        if (!transform.Conformal()) {
            // Stretched unevenly, the circle is an ellipse: drawn as lines.
            TContour points = ArcPoints(FCentreX, FCentreY, FRadius, 0.0, 360.0, &transform);
            if (!AllFinite(points)) return;
            // The last point is set to the first so the loop closes exactly despite rounding at
            // the last angle.
            points.back() = points.front();
            AOutput.AddStoreLines(points, kColorRed, 0);
            AOutput.AddLoop(std::move(points), AGroupID);
            return;
        }
        transform.Apply(FCentreX, FCentreY, cx, cy);
        radius = FRadius * transform.LinearScale();
        // Checked again because scaling by the transform can push values past what FitsSingle
        // accepts.
        if (!(FitsSingle(cx) && FitsSingle(cy) && FitsSingle(radius))) return;
    }
    // Every circle uses the same 33 angles; work out their sines and cosines once.
    static const auto unitCircle = [] {
        std::array<std::pair<double, double>, kCircleSegments + 1> table{};
        for (int k = 0; k <= kCircleSegments; ++k) {
            const double angle = kTwoPi * k / kCircleSegments;
            table[size_t(k)] = {std::cos(angle), std::sin(angle)};
        }
        return table;
    }();
    TContour points;
    points.reserve(kCircleSegments + 1);
    for (const auto& [cosine, sine] : unitCircle)
        points.push_back(MakePoint(cx + radius * cosine, cy + radius * sine));
    if (!AllFinite(points)) return;
    AOutput.Store().AddCircle(float(cx), float(cy), float(radius), kColorRed, 1.0f, 0);
    AOutput.CountPlaced(1);
    AOutput.AddLoop(std::move(points), AGroupID);
}

void TCircleAndArcEntity::FinishArc(TEntityOutput& AOutput) const
{
    if (!(FHaveCentreX && FHaveCentreY && FHaveRadius)) return;
    if (!(FitsSingle(FCentreX) && FitsSingle(FCentreY) && FitsSingle(FRadius) && FitsSingle(FStartAngle) &&
          FitsSingle(FEndAngle)))
        return;
    double cx = FCentreX, cy = FCentreY, radius = FRadius, start = FStartAngle, end = FEndAngle;
    // The sweep comes from the file's angles before any transform; a conformal map keeps its size.
    const double sweep = ArcSweep(FStartAngle, FEndAngle);
    TAffine transform;
    if (AOutput.EntityTransform(true, transform)) {
        if (!transform.Conformal()) {
            TContour points = ArcPoints(FCentreX, FCentreY, FRadius, FStartAngle, sweep, &transform);
            if (!AllFinite(points)) return;
            AOutput.AddStoreLines(points, kColorYellow, 0);
            AOutput.AddPiece(points);
            return;
        }
        transform.Apply(FCentreX, FCentreY, cx, cy);
        radius = FRadius * transform.LinearScale();
        // A mirror turns the arc round: it now runs counter-clockwise from the old end.
        const double from = (transform.Determinant() < 0.0 ? FEndAngle : FStartAngle) * kTwoPi / 360.0;
        double dx = 0, dy = 0;
        transform.Turn(std::cos(from), std::sin(from), dx, dy);
        start = Degrees0To360(std::atan2(dy, dx));
        // A full turn keeps start + 360 so it does not collapse to an end equal to the start.
        // Example: start 300 with sweep 90 gives end 30.
        end = sweep < 360.0 ? std::fmod(start + sweep, 360.0) : start + 360.0;
        if (!(FitsSingle(cx) && FitsSingle(cy) && FitsSingle(radius) && FitsSingle(start) && FitsSingle(end)))
            return;
    }
    AOutput.Store().AddArc(float(cx), float(cy), float(radius), float(start), float(end), kColorYellow, 1.0f,
                           0);
    AOutput.CountPlaced(1);
    // The arc is sent as points only with JoinPieces, while the stretched case above always sends
    // its piece.
    if (AOutput.Options().JoinPieces) {
        const TContour points = ArcPoints(cx, cy, radius, start, sweep);
        if (AllFinite(points)) AOutput.AddPiece(points);
    }
}

} // namespace DxfEntities
