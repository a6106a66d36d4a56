#pragma once

#include <string>
#include <vector>

#include "common/MavlekTypes.h"
#include "toolpath/PolygonClipping.h"

// Milling programs whose curves are cut as arcs and whose passes enter the material on a ramp
// or a helix instead of a straight plunge. Every pass still ends where the next one starts and
// tabs are still left standing; with arcs off and a straight plunge the plain emitter is used.

enum class TEntryMove { Plunge, Ramp, Helix };
constexpr double DefaultRampAngle = 3.0;         // degrees
constexpr double DefaultHelixDiameterPct = 50.0; // percent of the tool diameter

struct TCutShaping {
    bool ArcsAsArcs = false;
    TEntryMove Entry = TEntryMove::Plunge;
    double RampAngleDegrees = DefaultRampAngle;
    double HelixDiameter = 0.0; // mm, the helix the tool centre follows
    double ToolRadius = 0.0;
    // The area the cut clears (even-odd of these contours): a helix must stay inside it, the
    // tool included. Empty: no helix (a ramp is used instead).
    TToolpathSet HelixRegion;
    // Centres the arcs of the paths are likely to turn about (see KnownArcCentres).
    std::vector<TPointD> KnownCentres;
};

// As GenerateGCodeForToolpaths, shaped as Shaping says. Each pass of a ramped path descends
// along the path at the ramp angle from where the last pass ended and then goes once round at
// its depth; a helix entry turns down about a centre inside the region at the ramp angle and
// ends at the path's start (or the middle of one of its longer pieces), falling back to a ramp
// where no helix fits. With a ramp or helix, the cut after a tab descends at the ramp angle.
std::vector<std::string> GenerateShapedGCodeForToolpaths(const TToolpathSet& Toolpaths, double Depth,
                                                         double DepthPerPass, double SafeZ, double FeedRate,
                                                         double PlungeRate, int SpindleSpeed, int TabCount,
                                                         double TabWidth, double TabHeight,
                                                         const std::vector<double>& ATabFractions,
                                                         const TCutShaping& Shaping);
