#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dxf/DxfEntityOutput.h"

namespace DxfEntities {

// A SPLINE: degree (71), knots (40), control points (10, 20) with their weights (41), drawn
// as lines; a closed outline when flag 1 of group 70 is set, a piece for joining otherwise.
class TSplineEntity
{
  public:
    void Reset();
    void StoreValue(int ACode, std::string_view AValue);
    void Finish(TEntityOutput& AOutput, uint32_t AGroupID);

  private:
    int FDegree = 3;
    bool FClosed = false;
    std::vector<double> FKnots;
    std::vector<TDXFCtrlPoint> FControlPoints;
    std::vector<double> FWeights; // every weight read, in file order
    double FPendingX = 0;
    bool FHavePendingX = false;
    double FPendingWeight = 1.0;
    bool FHavePendingWeight = false;
};

} // namespace DxfEntities
