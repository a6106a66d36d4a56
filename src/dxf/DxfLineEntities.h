#pragma once

#include <string_view>

#include "dxf/DxfEntityOutput.h"

namespace DxfEntities {

// A LINE: a segment from its start (10, 20) to its end (11, 21), a piece for joining.
class TLineEntity
{
  public:
    void Reset();
    void StoreValue(int ACode, std::string_view AValue);
    void Finish(TEntityOutput& AOutput) const;

  private:
    double FStartX = 0, FStartY = 0, FEndX = 0, FEndY = 0;
    bool FHaveStartX = false, FHaveStartY = false, FHaveEndX = false, FHaveEndY = false;
};

} // namespace DxfEntities
