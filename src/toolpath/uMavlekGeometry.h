#pragma once

#include <vector>

#include "common/MavlekTypes.h"
#include "toolpath/PolygonClipping.h"

// Geometry of the CAM side: bulge flattening, offsets and pockets, pass depths,
// holding tabs and positions along closed paths. Paths are treated as closed
// wherever distances along them are measured: after the last point comes a
// segment back to the first.

// Points of a polyline arc from (X1, Y1) to (X2, Y2) with the given bulge
// (tan of a quarter of the sweep, positive counter-clockwise): Segments + 1 points,
// or the two end points when the chord or the bulge is negligible.
std::vector<TPointF> TessellateBulge(double X1, double Y1, double X2, double Y2, double Bulge, int Segments);

// Fraction (0..1) of the closed path's length nearest to (PX, PY); ADistance gets the
// distance from the point to the path. 0 (and ADistance 0) for fewer than 2 points.
double NearestFractionOnPath(const TContour& Path, float PX, float PY, float& ADistance);

// The point at a fraction of the closed path's length; the fraction wraps into [0, 1).
TPointF PointOnContourAtFraction(const TContour& Path, double Fraction);

TPathD ContourToPathD(const TContour& C);
TContour PathDToContour(const TPathD& P);

// One offset of the even-odd union of all contours: positive outward, negative inward,
// 0 keeps the boundary. Throws TCoordinateRangeError for coordinates outside the
// supported range.
TToolpathSet ComputeSingleOffsetToolpath(const TToolpathSet& Contours, double Offset);

// Concentric pocket rings, level by level from the outside in. LevelCount answers the
// number of levels made, never more than MaxLevels.
TToolpathSet ComputePocketToolpaths(const TToolpathSet& Contours, double ToolRadius, double StepOver,
                                    int& LevelCount, int MaxLevels);

// Z of every pass, shallowest first, the last exactly at -|Depth|.
std::vector<double> ComputePassDepths(double Depth, double DepthPerPass);

// One pass of a closed path at NormalZ, lifted to TabZ inside the tab zones. Holds no
// closing point; the G-code emitter makes the closing move.
TToolpathPass BuildTabbedPath(const TContour& Path, double NormalZ, double TabZ, int TabCount,
                              double TabWidth, const std::vector<double>& AFixedFractions);
