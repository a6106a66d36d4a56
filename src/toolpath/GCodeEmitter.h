#pragma once

#include <string>
#include <vector>

#include "common/MavlekTypes.h"

// G-code programs of CAM operations, returned as lines without line ends. Numbers use
// a point as decimal separator whatever the locale.

// Milling: every toolpath cut in depth passes, lifted over holding tabs. Toolpaths of
// fewer than 2 points are skipped but still counted in the comment numbering.
std::vector<std::string> GenerateGCodeForToolpaths(const TToolpathSet& Toolpaths, double Depth,
                                                   double DepthPerPass, double SafeZ, double FeedRate,
                                                   double PlungeRate, int SpindleSpeed, int TabCount,
                                                   double TabWidth, double TabHeight,
                                                   const std::vector<double>& ATabFractions);

// Drilling: one plunge per hole, or pecks with a full retract between them.
std::vector<std::string> GenerateGCodeForDrilling(const std::vector<TPointF>& Positions, double Depth,
                                                  double Feed, double Dwell, double PeckStep, double RetractZ,
                                                  double SafeZ, int SpindleSpeed);

// A number with a fixed count of decimals and a point, independent of any locale.
std::string FormatFixed(double Value, int Decimals);
