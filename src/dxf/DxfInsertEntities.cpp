/*
 * Holds the groups of one INSERT and, in Finish, expands the named block. It checks, in order,
 * that the block exists, that it is not already open further out and that the nesting is not too
 * deep. For each cell it then composes the outer map, the placement, the cell offset and the
 * block's scale and base shift. It calls ADrawBlock with the block's name on OpenBlocks, and
 * charges every cell against the expansion limits in the shared load context.
 */
#include "dxf/DxfInsertEntities.h"

#include <algorithm>

#include "dxf/DxfPairReader.h"

namespace DxfEntities {

namespace {

// Blocks placed inside blocks deeper than this are not drawn; drawings nest a few levels.
constexpr int kMaxBlockDepth = 16;

} // namespace

void TInsertEntity::Reset()
{
    FBlockName.clear();
    FPositionX = FPositionY = FRotation = FColumnSpacing = FRowSpacing = 0.0;
    FScaleX = FScaleY = 1.0;
    FColumns = FRows = 1;
}

void TInsertEntity::StoreValue(int ACode, std::string_view AValue)
{
    switch (ACode) {
    case 2:
        FBlockName.assign(AValue);
        break;
    case 10:
        FPositionX = StrToFloatDXF(AValue);
        break;
    case 20:
        FPositionY = StrToFloatDXF(AValue);
        break;
    case 41:
        FScaleX = StrToFloatDXF(AValue);
        break;
    case 42:
        FScaleY = StrToFloatDXF(AValue);
        break;
    case 50:
        FRotation = StrToFloatDXF(AValue);
        break;
    case 70:
        // A missing or unreadable count reads as 1.
        FColumns = DxfText::StrToIntDef(AValue, 1);
        break;
    case 71:
        FRows = DxfText::StrToIntDef(AValue, 1);
        break;
    case 44:
        FColumnSpacing = StrToFloatDXF(AValue);
        break;
    case 45:
        FRowSpacing = StrToFloatDXF(AValue);
        break;
    }
}

void TInsertEntity::Finish(TEntityOutput& AOutput, const TDrawBlock& ADrawBlock) const
{
    TLoadContext& context = AOutput.Context();
    // The block table is searched by the upper-case form of the name.
    const auto found = context.Blocks.find(UpperCase(FBlockName));
    if (found == context.Blocks.end()) {
        ++context.Report.BlocksMissing;
        return;
    }
    const std::string& name = found->first;
    // A block that is already being drawn further out would contain itself; the placement is
    // skipped and counted as a cycle.
    if (std::find(context.OpenBlocks.begin(), context.OpenBlocks.end(), name) != context.OpenBlocks.end()) {
        ++context.Report.BlockCycles;
        return;
    }
    const TBlockDefinition& block = found->second;
    // Counts below 1 are read as 1, so group 70 = 0 still gives one column.
    const int columns = std::max(1, FColumns);
    const int rows = std::max(1, FRows);
    TAffine outer;
    // True: an INSERT lies in its own plane, so a downward extrusion mirrors the whole placement.
    AOutput.EntityTransform(true, outer);
    const TAffine placed =
        outer * TAffine::Translation(FPositionX, FPositionY) * TAffine::Rotation(FRotation);
    const TAffine local =
        TAffine::Scaling(FScaleX, FScaleY) * TAffine::Translation(-block.BaseX, -block.BaseY);
    // The depth is checked before any cell is drawn, so a placement that is too deep draws
    // nothing.
    if (int(context.OpenBlocks.size()) >= kMaxBlockDepth) {
        ++context.Report.BlocksTooDeep;
        return;
    }
    const size_t cells = size_t(columns) * size_t(rows);
    size_t done = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Every cell costs at least one, so huge arrays of empty blocks end as well.
            const size_t cost = block.Pairs.size() + 1;
            // When a limit is reached, every cell not yet drawn is added to BlocksTooDeep. For
            // example, with 3 by 4 cells and 5 done, 7 are added.
            if (context.ExpandedPairs + cost > context.Options.MaxExpandedPairs ||
                context.PlacedOutput >= context.Options.MaxPlacedOutput) {
                context.Report.BlocksTooDeep += cells - done;
                return;
            }
            ++done;
            context.ExpandedPairs += cost;
            ++context.Report.BlockReferences;
            const TAffine cell =
                placed * TAffine::Translation(column * FColumnSpacing, row * FRowSpacing) * local;
            // The name stays on OpenBlocks only while the cell is drawn. This lets nested INSERTs
            // see it for the cycle and depth checks, and lets CountPlaced count their output.
            context.OpenBlocks.push_back(name);
            ADrawBlock(block, cell);
            context.OpenBlocks.pop_back();
        }
    }
}

} // namespace DxfEntities
