#pragma once

#include <cstdint>
#include <string_view>

#include "dxf/DxfEntityOutput.h"

namespace DxfEntities {

// A CIRCLE (a closed outline) or an ARC (a piece for joining): centre (10, 20), radius (40),
// and for an arc the start (50) and end (51) angles in degrees, counter-clockwise.
class TCircleAndArcEntity
{
  public:
    void Reset();
    void StoreValue(int ACode, std::string_view AValue, bool AIsArc);
    void FinishCircle(TEntityOutput& AOutput, uint32_t AGroupID) const;
    void FinishArc(TEntityOutput& AOutput) const;

  private:
    double FCentreX = 0, FCentreY = 0, FRadius = 0, FStartAngle = 0, FEndAngle = 360;
    bool FHaveCentreX = false, FHaveCentreY = false, FHaveRadius = false;
};

} // namespace DxfEntities
