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

// The distances along a closed path of total length `total` where the tabs have their middles.
std::vector<double> TabCentreDistances(double total, int TabCount, double TabWidth,
                                       const std::vector<double>& AFixedFractions);

// Where BuildTabbedPath puts the middles of its tabs on a path: at the fixed fractions of its
// length when there are any, else TabCount evenly spaced. Empty when it makes no tabs (no
// count and no fractions, a width or a height that is not above 0, a path of no length).
std::vector<TPointF> TabCentres(const TContour& Path, int TabCount, double TabWidth, double TabHeight,
                                const std::vector<double>& AFixedFractions);
