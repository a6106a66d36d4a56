#pragma once

#include <vector>

#include "common/MavlekTypes.h"
#include "toolpath/PolygonClipping.h"

// Path helpers of the CAM side: bulge flattening, positions along closed paths and the
// conversion between contours and the clipping adapter's paths. Paths are treated as
// closed wherever distances along them are measured: after the last point comes a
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

// Length of the straight segment from A to B, computed in double precision.
double SegmentLength(const TPointF& A, const TPointF& B);

TPathD ContourToPathD(const TContour& C);
TContour PathDToContour(const TPathD& P);
