#pragma once

#include <vector>

#include "common/MavlekTypes.h"

// Depth passes and holding tabs of closed paths. Distances along a path include the
// segment from its last point back to the first.

// Z of every pass, shallowest first, the last exactly at -|Depth|.
std::vector<double> ComputePassDepths(double Depth, double DepthPerPass);

// One pass of a closed path at NormalZ, lifted to TabZ inside the tab zones. Holds no
// closing point; the G-code emitter makes the closing move.
TToolpathPass BuildTabbedPath(const TContour& Path, double NormalZ, double TabZ, int TabCount,
                              double TabWidth, const std::vector<double>& AFixedFractions);
