#pragma once

// What every entity kind of the reader shares: the colours and constants of the drawing, the
// state of one load, and the output an entity is finished into (the entity store, the contour
// list and the pieces waiting to be joined), with the placement that moves it there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/MavlekTypes.h"
#include "dxf/DxfDrawingSetup.h"
#include "dxf/DxfPieceJoiner.h"
#include "dxf/DxfReader.h"
#include "dxf/EntityStore.h"

namespace DxfEntities {

// Colours of the store, 0x00BBGGRR.
constexpr int32_t kColorWhite = 0x00FFFFFF;
constexpr int32_t kColorRed = 0x000000FF;
constexpr int32_t kColorYellow = 0x0000FFFF;
constexpr double kTwoPi = 6.283185307179586;
// Points of a full ellipse, and of a full turn of an arc drawn as lines.
constexpr int kEllipseSegments = 64;

// Values that do not fit a single-precision coordinate make an entity as unusable as a
// missing one: it is dropped like an incomplete entity.
bool FitsSingle(double AValue);
bool AllFinite(const TContour& APoints);
TPointF MakePoint(double X, double Y);

// What all loaders of one load share: the options, the report, the contours, the blocks, the
// group counter and the pieces waiting to be joined.
struct TLoadContext {
    TDXFReadOptions Options;
    TDXFReadReport Report;
    TDXFContourList Contours;
    TBlockTable Blocks;
    std::vector<std::string> OpenBlocks; // the blocks being drawn, outermost first
    size_t ExpandedPairs = 0;
    size_t PlacedOutput = 0; // see TDXFReadOptions::MaxPlacedOutput
    uint32_t NextGroupID = 1;
    TDXFPieceJoiner Pieces;
};

// The extrusion direction of the entity being read (groups 210, 220, 230).
struct TExtrusion {
    double X = 0.0;
    double Y = 0.0;
    double Z = 1.0;
};

// Where a finished entity goes, and the map from its own coordinates to the drawing's.
class TEntityOutput
{
  public:
    TEntityOutput(TEntityStore& AStore, TLoadContext& AContext) : FStore(AStore), FContext(AContext) {}
    // The output of the entities of a block, drawn through ATransform.
    TEntityOutput(TEntityStore& AStore, TLoadContext& AContext, const TAffine& ATransform)
        : FStore(AStore), FContext(AContext), FTransform(ATransform), FTransformed(true)
    {
    }

    void SetTransform(const TAffine& ATransform)
    {
        FTransform = ATransform;
        FTransformed = true;
    }

    TEntityStore& Store() { return FStore; }
    TLoadContext& Context() { return FContext; }
    const TDXFReadOptions& Options() const { return FContext.Options; }

    // The extrusion of the entity being read; a new entity starts with the Z axis.
    TExtrusion Extrusion;

    // An entity drawn with a downward extrusion lies in a plane seen from below: its own X
    // axis points to the world's -X.
    bool Mirrored() const;

    // The map from the entity's own coordinates to the world, and whether there is one at all.
    // Only entities given in their own plane (arcs, circles, polylines, placements) are mirrored.
    bool EntityTransform(bool AOwnPlane, TAffine& ATransform);

    // Counts what a block placement adds to the drawing, for MaxPlacedOutput.
    void CountPlaced(size_t AAmount);

    // A closed outline for the contour list.
    void AddLoop(TContour APoints, uint32_t AGroupID);
    // An open piece, kept for joining when the options ask for it.
    void AddPiece(const TContour& APoints);
    // The points joined by lines in the store.
    void AddStoreLines(const TContour& APoints, int32_t AColor, uint32_t AGroupID);

  private:
    TEntityStore& FStore;
    TLoadContext& FContext;
    TAffine FTransform;        // drawing units and block placement
    bool FTransformed = false; // false: coordinates are used as read
};

} // namespace DxfEntities
