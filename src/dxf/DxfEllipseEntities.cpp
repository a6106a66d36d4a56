/*
 * Turns an ELLIPSE's group values into a polyline of kEllipseSegments + 1 points spread evenly
 * over its parameter range. StoreValue fills the fields between Reset calls, and Finish draws the
 * entity once its record ends. When there is no entity map and no mirroring, the points come from
 * the length and angle of the major axis. Otherwise the centre and both axis vectors are first
 * passed through the entity map. The points are stored as yellow lines, then handed on as a closed
 * loop for a full turn or as an open piece otherwise.
 */
#include "dxf/DxfEllipseEntities.h"

#include <cmath>
#include <utility>

namespace DxfEntities {

namespace {

constexpr double kFullEllipseSweep = 6.283184307179586; // 2 pi less a millionth

} // namespace

void TEllipseEntity::Reset()
{
    // Clearing all four flags means an ellipse that lacks any of groups 10, 20, 11 or 21 is
    // dropped in Finish, instead of reusing the previous ellipse's coordinates.
    FHaveCentreX = FHaveCentreY = FHaveMajorAxisX = FHaveMajorAxisY = false;
    FAxisRatio = 1.0;
    FStartParameter = 0.0;
    // Without groups 41 and 42 the range is a full turn, so a bare ELLIPSE record ends as a closed
    // loop.
    FEndParameter = kTwoPi;
}

void TEllipseEntity::StoreValue(int ACode, std::string_view AValue)
{
    auto read = [AValue](double& ATarget, bool& AHave) {
        ATarget = StrToFloatDXF(AValue);
        AHave = true;
    };
    if (ACode == 10) read(FCentreX, FHaveCentreX);
    if (ACode == 20) read(FCentreY, FHaveCentreY);
    if (ACode == 11) read(FMajorAxisX, FHaveMajorAxisX);
    if (ACode == 21) read(FMajorAxisY, FHaveMajorAxisY);
    if (ACode == 40) FAxisRatio = StrToFloatDXF(AValue);
    if (ACode == 41) FStartParameter = StrToFloatDXF(AValue);
    if (ACode == 42) FEndParameter = StrToFloatDXF(AValue);
}

void TEllipseEntity::Finish(TEntityOutput& AOutput, uint32_t AGroupID) const
{
    // An ellipse without its centre or major axis yields no output at all.
    if (!(FHaveCentreX && FHaveCentreY && FHaveMajorAxisX && FHaveMajorAxisY)) return;
    TContour points;
    points.reserve(kEllipseSegments + 1);
    TAffine transform;
    // Passing false keeps EntityTransform from mirroring or counting this entity, because the
    // mirrored case is counted just below and handled through side.
    const bool moved = AOutput.EntityTransform(false, transform);
    const bool mirrored = AOutput.Mirrored();
    if (!moved && !mirrored) {
        // For a major axis (3, 4) and ratio 0.5: the length is 5 and cos, sin of the angle are
        // 0.6, 0.8, so t = 0 gives centre + (3, 4) and t = pi/2 gives centre + (-2, 1.5).
        const double majorLength = std::hypot(FMajorAxisX, FMajorAxisY);
        const double angle = std::atan2(FMajorAxisY, FMajorAxisX);
        const double cosAngle = std::cos(angle);
        const double sinAngle = std::sin(angle);
        for (int k = 0; k <= kEllipseSegments; ++k) {
            const double t =
                FStartParameter + double(k) / kEllipseSegments * (FEndParameter - FStartParameter);
            const double cosT = std::cos(t);
            const double sinT = std::sin(t);
            points.push_back(MakePoint(
                FCentreX + majorLength * cosT * cosAngle - majorLength * FAxisRatio * sinT * sinAngle,
                FCentreY + majorLength * cosT * sinAngle + majorLength * FAxisRatio * sinT * cosAngle));
        }
    } else {
        // Centre and major axis are world coordinates; a downward extrusion turns the
        // minor axis round, so the parameter runs clockwise.
        if (mirrored) ++AOutput.Context().Report.MirroredEntities;
        // The minor axis is the major axis turned a quarter turn and scaled by the ratio, so (3,
        // 4) with ratio 0.5 gives (-2, 1.5), or (2, -1.5) when mirrored.
        const double side = mirrored ? -1.0 : 1.0;
        double cx = FCentreX, cy = FCentreY, ux = FMajorAxisX, uy = FMajorAxisY,
               vx = -FMajorAxisY * FAxisRatio * side, vy = FMajorAxisX * FAxisRatio * side;
        if (moved) {
            transform.Apply(FCentreX, FCentreY, cx, cy);
            transform.Turn(FMajorAxisX, FMajorAxisY, ux, uy);
            transform.Turn(-FMajorAxisY * FAxisRatio * side, FMajorAxisX * FAxisRatio * side, vx, vy);
        }
        for (int k = 0; k <= kEllipseSegments; ++k) {
            const double t =
                FStartParameter + double(k) / kEllipseSegments * (FEndParameter - FStartParameter);
            points.push_back(MakePoint(cx + ux * std::cos(t) + vx * std::sin(t),
                                       cy + uy * std::cos(t) + vy * std::sin(t)));
        }
    }
    // A non-finite coordinate drops the whole ellipse, as with a missing group.
    if (!AllFinite(points)) return;
    // This call comes before the loop, because AddLoop takes the points by move.
    AOutput.AddStoreLines(points, kColorYellow, AGroupID);
    // The threshold sits just below 2 pi, so a range written as 0 to 6.283185 still closes. A
    // range of 0 to pi gives a piece, and AddPiece keeps it only when joining is enabled.
    if (std::fabs(FEndParameter - FStartParameter) >= kFullEllipseSweep)
        AOutput.AddLoop(std::move(points), AGroupID);
    else
        AOutput.AddPiece(points);
}

} // namespace DxfEntities
