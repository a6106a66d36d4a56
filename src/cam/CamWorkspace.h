#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cam/OperationData.h"
#include "common/MavlekTypes.h"

// What the CAM workspace does with operations beyond building them: their passes for the 3D
// view, their cached G-code text, moving them with the drawing, and reading the values of its
// parameter grids. No GUI here; the CAM page calls it.

// The line that stands for the G-code of an operation whose depth (or drill depth) is not
// above 0.
inline constexpr const char* NoGCodePlaceholder =
    "(Noch kein gueltiger GCode - bitte Tiefe/Bohrtiefe > 0 eintragen)";

// The 3D passes of an operation: for milling, every depth level times every toolpath contour
// (depth-major) with its tabs; for drilling, a ring of 16 points at the top and one at the
// bottom of every hole.
TToolpathPassList BuildOperationPasses(const TOperationData& Operation);
// The middles of an operation's holding tabs on its toolpaths, hand-placed or automatic; none
// for a drilling operation or one without tabs.
std::vector<TPointF> OperationTabCentres(const TOperationData& Operation);

// The operation's G-code text (lines ending CR LF, or the placeholder line): generated when
// its cache is not valid, then cached. Answers whether it had to generate.
bool UpdateGCodeCache(TOperationData& Operation);

// Moves toolpaths and holes by the given distances (stored in single precision) and marks the
// G-code cache invalid.
void MoveOperation(TOperationData& Operation, double DeltaX, double DeltaY);

// Millimetres and inches: only the exact text "inch" means inches.
double ConvertBetweenUnits(double Value, std::string_view FromUnit, std::string_view ToUnit);

// A grid value read with a point decimal and no thousands separator, whatever the locale; the
// default when the text is not a whole number ("1,5", "abc", "", "inf").
double GridNumber(std::string_view Text, double Default);
// An integer grid value; the default when the text is not a whole integer ("2.5" is not).
int32_t GridInteger(std::string_view Text, int32_t Default);
// A number with the given decimals and a point, as the grids show them ("%.3f").
std::string GridText(double Value, int Decimals);
