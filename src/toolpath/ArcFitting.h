#pragma once

#include <vector>

#include "common/MavlekTypes.h"
#include "toolpath/PolygonClipping.h"

// Curves of closed paths cut as arcs: the circles a drawing's flattened arcs came from are
// found and flattened finely again before offsetting, and the offset paths are turned back
// into lines and arcs afterwards.

// How far a curve cut with arcs may stray from the true curve, and how close the fine
// flattening keeps its chords to it.
constexpr double ArcPathTolerance = 0.005;
constexpr double FineChordTolerance = 0.0005;
// How far the points of a path (and the middles of its chords) may lie from a circle for the
// run to be cut as an arc of it.
constexpr double ArcFitTolerance = 0.002;

struct TCircleD {
    TPointD Centre;
    double Radius = 0.0;
};

// One piece of a path: a line or an arc from the end of the piece before to End.
struct TPathSegment {
    TPointD End;
    bool Arc = false;
    TPointD Centre; // arcs only
    bool Clockwise = false;
};

// A closed path as lines and arcs from Start; the last segment ends at Start.
struct TSegmentPath {
    TPointD Start;
    std::vector<TPathSegment> Segments;
};

// Replaces every run of 3 or more segments of equal length that turn by the same angle of at
// most 22.5 degrees (the way the drawing reader flattens circles, arcs and bulges) by chords
// no further than ChordTolerance from that circle; the run's end points stay. The circles
// found are appended to AFound when it is given. A regular polygon of 16 or more sides is
// taken as the circle it stands for.
TToolpathSet RefineFlattenedArcs(const TToolpathSet& Contours, double ChordTolerance,
                                 std::vector<TCircleD>* AFound = nullptr);

// The centres the arcs of an offset of these contours turn about: the centres of the circles
// in them and their corners (round joins turn about the corner they go round).
std::vector<TPointD> KnownArcCentres(const TToolpathSet& SourceContours);

// The closed path as lines and arcs. A run of at least 4 points that lie, with the middles of
// the chords between them, within Tolerance of one circle, turning one way by at most 180
// degrees, becomes an arc; a centre of KnownCentres that fits is taken before a fitted one.
// The path starts at its first point; a last point equal to the first is dropped.
TSegmentPath FitArcs(const TContour& Path, double Tolerance, const std::vector<TPointD>& KnownCentres);

// A path of lines only, one for each point.
TSegmentPath LinesOf(const TContour& Path);
