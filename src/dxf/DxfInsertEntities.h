#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dxf/DxfEntityOutput.h"

namespace DxfEntities {

// An INSERT (or MINSERT, an array of them): places the block named in group 2 at (10, 20),
// scaled (41, 42) and turned (50), in columns (70) and rows (71) spaced by (44, 45). Blocks
// that would contain themselves, nest too deep or exceed the limits of the options are
// skipped and counted in the report.
class TInsertEntity
{
  public:
    // Draws the entities of a block through the map of one cell.
    using TDrawBlock = std::function<void(const TBlockDefinition& ABlock, const TAffine& ACell)>;

    void Reset();
    void StoreValue(int ACode, std::string_view AValue);
    void Finish(TEntityOutput& AOutput, const TDrawBlock& ADrawBlock) const;

  private:
    std::string FBlockName;
    double FPositionX = 0, FPositionY = 0, FScaleX = 1, FScaleY = 1, FRotation = 0;
    int FColumns = 1, FRows = 1;
    double FColumnSpacing = 0, FRowSpacing = 0;
};

} // namespace DxfEntities
