#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/MavlekTypes.h"

// One CAM operation: a milling operation (toolpaths cut in depth passes with holding
// tabs) or a drilling operation (hole centres). A new operation is all zero; the fields
// of the other kind stay zero or empty.
struct TOperationData {
    std::string Name;
    uint32_t GroupID = 0;
    TToolpathSet Toolpaths; // already in cutting direction
    double Depth = 0.0;     // mm, magnitude used; not above 0 means no G-code
    double DepthPerPass = 0.0;
    double FeedRate = 0.0;   // mm/min
    double PlungeRate = 0.0; // mm/min
    double ToolDiameter = 0.0;
    double StepOverPct = 0.0; // percent of the tool diameter
    int32_t TabCount = 0;
    double TabWidth = 0.0;
    double TabHeight = 0.0;
    std::string TabMode;              // only "Manual" selects the hand-placed fractions
    std::vector<double> TabFractions; // fractions of the path length
    int32_t SpindleSpeed = 0;         // rpm
    std::string OpKind;               // "Fraesen" or "Bohren"; anything but "Bohren" mills
    std::vector<TPointF> DrillPositions;
    double DrillDepth = 0.0; // mm, magnitude used; not above 0 means no G-code
    double DrillFeed = 0.0;
    double DrillDwell = 0.0; // s
    double DrillPeckStep = 0.0;
    double DrillRetract = 0.0;
    std::string CachedGCodeText;
    bool CachedGCodeValid = false;
};

inline bool IsDrillingOperation(const TOperationData& Operation)
{
    return Operation.OpKind == "Bohren";
}
