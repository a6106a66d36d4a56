/*
 * Shared helpers and output sinks for every entity kind. They check that coordinates survive the
 * conversion to float, decide whether a downward extrusion mirrors an entity, and build the
 * entity's map from the block placement plus that mirroring. Finished points go to the store as
 * lines, to the contour list as loops, or to the piece joiner. Each sink adds its point count to
 * PlacedOutput while a block is being drawn.
 */
#include "dxf/DxfEntityOutput.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DxfEntities {

namespace {

// An extrusion whose X and Y stay below this is taken as the Z axis itself.
constexpr double kArbitraryAxisLimit = 1.0 / 64.0;

} // namespace

bool FitsSingle(double AValue)
{
    // A value passes when its float conversion is finite, so NaN and infinities are rejected.
    return std::isfinite(static_cast<float>(AValue));
}

bool AllFinite(const TContour& APoints)
{
    return std::all_of(APoints.begin(), APoints.end(),
                       [](const TPointF& p) { return std::isfinite(p.X) && std::isfinite(p.Y); });
}

TPointF MakePoint(double X, double Y)
{
    return TPointF{static_cast<float>(X), static_cast<float>(Y)};
}

bool TEntityOutput::Mirrored() const
{
    // For example, extrusion (0, 0, -1) mirrors, while (0.5, 0, -0.8) does not, because its X
    // exceeds 1/64.
    return FContext.Options.ApplyExtrusion && Extrusion.Z < 0.0 &&
           std::fabs(Extrusion.X) < kArbitraryAxisLimit && std::fabs(Extrusion.Y) < kArbitraryAxisLimit;
}

bool TEntityOutput::EntityTransform(bool AOwnPlane, TAffine& ATransform)
{
    const bool mirrored = AOwnPlane && Mirrored();
    if (mirrored) ++FContext.Report.MirroredEntities;
    if (!mirrored && !FTransformed) return false;
    // The mirroring scale is multiplied in on the right of the block map, next to the entity's own
    // coordinates.
    ATransform = mirrored ? FTransform * TAffine::Scaling(-1.0, 1.0) : FTransform;
    return true;
}

void TEntityOutput::CountPlaced(size_t AAmount)
{
    // Entities at the top level are not counted; only output made while at least one block is open
    // counts toward MaxPlacedOutput.
    if (!FContext.OpenBlocks.empty()) FContext.PlacedOutput += AAmount;
}

void TEntityOutput::AddLoop(TContour APoints, uint32_t AGroupID)
{
    CountPlaced(APoints.size());
    AddContour(FContext.Contours, std::move(APoints), true, AGroupID);
}

void TEntityOutput::AddPiece(const TContour& APoints)
{
    if (!FContext.Options.JoinPieces) return;
    CountPlaced(APoints.size());
    std::vector<TJoinPoint> piece;
    piece.reserve(APoints.size());
    for (const TPointF& p : APoints)
        piece.push_back({p.X, p.Y});
    FContext.Pieces.AddPiece(std::move(piece));
}

void TEntityOutput::AddStoreLines(const TContour& APoints, int32_t AColor, uint32_t AGroupID)
{
    CountPlaced(APoints.size());
    for (size_t k = 1; k < APoints.size(); ++k)
        FStore.AddLine(APoints[k - 1].X, APoints[k - 1].Y, APoints[k].X, APoints[k].Y, AColor, 1.0f,
                       AGroupID);
}

} // namespace DxfEntities
