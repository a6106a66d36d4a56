#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/DxfCircleAndArcEntities.h"
#include "dxf/DxfEllipseEntities.h"
#include "dxf/DxfEntityOutput.h"
#include "dxf/DxfInsertEntities.h"
#include "dxf/DxfLineEntities.h"
#include "dxf/DxfPolylineEntities.h"
#include "dxf/DxfSplineEntities.h"

namespace DxfEntities {

enum class TEntityKind { Other, Line, Circle, Arc, LwPolyline, Polyline, Spline, Ellipse, Insert };

// One pass over the pairs of a drawing (or of a block definition): hands each pair to the
// entity being read and finishes the entity when the next record begins.
class TEntityLoader
{
  public:
    TEntityLoader(TEntityStore& AStore, TLoadContext& AContext) : FOutput(AStore, AContext)
    {
        ResetEntities();
    }
    // A loader for the entities of a block, drawn through ATransform.
    TEntityLoader(TEntityStore& AStore, TLoadContext& AContext, const TAffine& ATransform)
        : FOutput(AStore, AContext, ATransform)
    {
        ResetEntities();
    }

    void SetTransform(const TAffine& ATransform) { FOutput.SetTransform(ATransform); }

    // The pairs of the ENTITIES section of a whole drawing.
    void Run(std::string_view AText);
    // The pairs of a block definition, read as an ENTITIES section.
    void RunBlock(const std::vector<std::pair<int, std::string_view>>& APairs);

  private:
    void ResetEntities();
    void SetEntityType(std::string_view AValue);
    void StartRecord(std::string_view AValue);
    void StoreValue(int ACode, std::string_view AValue);
    void FinishEntity();

    TEntityOutput FOutput;
    bool FInEntities = false;
    bool FInPolyline = false;
    bool FInVertex = false;
    TEntityKind FKind = TEntityKind::Other;
    uint32_t FCurrentGroupID = 0;

    TLineEntity FLine;
    TCircleAndArcEntity FCircleOrArc;
    TPolylineEntity FPolyline;
    TSplineEntity FSpline;
    TEllipseEntity FEllipse;
    TInsertEntity FInsert;
};

} // namespace DxfEntities
