#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dxf/DxfEntityOutput.h"

namespace DxfEntities {

// An LWPOLYLINE (its vertices in its own pairs) or a POLYLINE (its vertices in VERTEX records
// up to SEQEND): lines and bulged arcs, a closed outline when flag 1 of group 70 is set, a
// piece for joining otherwise.
class TPolylineEntity
{
  public:
    void Reset();
    // A VERTEX record of a POLYLINE begins.
    void StartVertex() { FHavePendingX = false; }
    // A pair of the POLYLINE record itself: only its flags count.
    void StoreHeaderValue(int ACode, std::string_view AValue);
    // A pair of a vertex: of an LWPOLYLINE, or of a VERTEX record.
    void StoreVertexValue(int ACode, std::string_view AValue);
    void Finish(TEntityOutput& AOutput, uint32_t AGroupID);

  private:
    std::vector<TDXFVertex> FVertices;
    double FPendingX = 0;
    bool FHavePendingX = false;
    bool FClosed = false;
};

} // namespace DxfEntities
