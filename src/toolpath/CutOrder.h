#pragma once

#include <cstddef>
#include <vector>

#include "common/MavlekTypes.h"

// The order closed toolpaths are cut in. A path lying inside another is cut before it, so a
// part's holes are cut while the outline still holds it; paths of one nesting level are taken
// nearest first (each path is entered at its first point and left there), to shorten the
// rapid moves. Starts from (StartX, StartY).
std::vector<size_t> OrderContoursForCutting(const TToolpathSet& Paths, double StartX = 0.0,
                                            double StartY = 0.0);

// The length of the rapid moves between the paths in the given order: from the start to the
// first point of the first path, and from each path's first point to the next one's.
double RapidDistance(const TToolpathSet& Paths, const std::vector<size_t>& Order, double StartX = 0.0,
                     double StartY = 0.0);
