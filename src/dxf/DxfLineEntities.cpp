/*
 * Collects a LINE's start and end. Finish drops the line if any coordinate is missing or does not
 * fit a float, either as read or after the entity map. A surviving line is written white to the
 * store with group 0, counted as one placed item, and offered to the joiner as a two-point piece.
 */
#include "dxf/DxfLineEntities.h"

namespace DxfEntities {

void TLineEntity::Reset()
{
    FHaveStartX = FHaveStartY = FHaveEndX = FHaveEndY = false;
}

void TLineEntity::StoreValue(int ACode, std::string_view AValue)
{
    auto read = [AValue](double& ATarget, bool& AHave) {
        ATarget = StrToFloatDXF(AValue);
        AHave = true;
    };
    if (ACode == 10) read(FStartX, FHaveStartX);
    if (ACode == 20) read(FStartY, FHaveStartY);
    if (ACode == 11) read(FEndX, FHaveEndX);
    if (ACode == 21) read(FEndY, FHaveEndY);
}

void TLineEntity::Finish(TEntityOutput& AOutput) const
{
    if (!(FHaveStartX && FHaveStartY && FHaveEndX && FHaveEndY)) return;
    // Checking before the map keeps non-finite input out of the transform.
    if (!(FitsSingle(FStartX) && FitsSingle(FStartY) && FitsSingle(FEndX) && FitsSingle(FEndY))) return;
    double x1 = FStartX, y1 = FStartY, x2 = FEndX, y2 = FEndY;
    TAffine transform;
    if (AOutput.EntityTransform(false, transform)) {
        transform.Apply(FStartX, FStartY, x1, y1);
        transform.Apply(FEndX, FEndY, x2, y2);
        // A map can push finite coordinates out of float range, so they are checked again.
        if (!(FitsSingle(x1) && FitsSingle(y1) && FitsSingle(x2) && FitsSingle(y2))) return;
    }
    AOutput.Store().AddLine(float(x1), float(y1), float(x2), float(y2), kColorWhite, 1.0f, 0);
    AOutput.CountPlaced(1);
    AOutput.AddPiece({MakePoint(x1, y1), MakePoint(x2, y2)});
}

} // namespace DxfEntities
