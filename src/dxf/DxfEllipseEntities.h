#pragma once

#include <cstdint>
#include <string_view>

#include "dxf/DxfEntityOutput.h"

namespace DxfEntities {

// An ELLIPSE: centre (10, 20), end of the major axis relative to the centre (11, 21), ratio of
// the minor to the major axis (40) and the parameter range (41, 42), drawn as lines; a closed
// outline when the range is a full turn, a piece for joining otherwise.
class TEllipseEntity
{
  public:
    void Reset();
    void StoreValue(int ACode, std::string_view AValue);
    void Finish(TEntityOutput& AOutput, uint32_t AGroupID) const;

  private:
    double FCentreX = 0, FCentreY = 0, FMajorAxisX = 0, FMajorAxisY = 0;
    bool FHaveCentreX = false, FHaveCentreY = false, FHaveMajorAxisX = false, FHaveMajorAxisY = false;
    double FAxisRatio = 1.0, FStartParameter = 0, FEndParameter = kTwoPi;
};

} // namespace DxfEntities
