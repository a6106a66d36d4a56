#pragma once

#include "common/MavlekTypes.h"
#include "toolpath/PolygonClipping.h"

// Offsets and pockets of closed contours, made through the clipping adapter.

// One offset of the even-odd union of all contours: positive outward, negative inward,
// 0 keeps the boundary. Throws TCoordinateRangeError for coordinates outside the
// supported range.
TToolpathSet ComputeSingleOffsetToolpath(const TToolpathSet& Contours, double Offset,
                                         TClippingPrecision Precision = TClippingPrecision::Standard);

// Concentric pocket rings, level by level from the outside in. LevelCount answers the
// number of levels made, never more than MaxLevels.
TToolpathSet ComputePocketToolpaths(const TToolpathSet& Contours, double ToolRadius, double StepOver,
                                    int& LevelCount, int MaxLevels,
                                    TClippingPrecision Precision = TClippingPrecision::Standard);
