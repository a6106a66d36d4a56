#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "cam/OperationData.h"
#include "common/MavlekTypes.h"

// Turns the contours picked in a drawing into milling and drilling operations. The CAM
// workspace and the command-line tool both build their operations here.

// A refusal to build an operation; the message is shown to the user as it is.
class TOperationBuildError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

constexpr int PocketLevelLimit = 2000;
constexpr double MinimumStepOverMillimetres = 0.05;
constexpr double OperationSafeZ = 5.0; // mm above the stock top, for both kinds

// Milling parameters in millimetres, as the workspace reads them from its grid.
struct TMillingParameters {
    TMillingMethod Method = TMillingMethod::Pocket;
    TCutDirection Direction = TCutDirection::Climb;
    double ToolDiameter = 1.0;
    double StepOverPercent = 80.0;
    double Depth = 0.0;
    double DepthPerPass = 1.5;
    double FeedRate = 500.0;
    double PlungeRate = 150.0;
    int32_t TabCount = 0;
    double TabWidth = 3.0;
    double TabHeight = 1.0;
    TTabMode TabMode = TTabMode::Automatic;
    int32_t SpindleSpeed = 10000;
    bool ArcsAsArcs = false;
    TEntryMove Entry = TEntryMove::Plunge;
    double RampAngle = DefaultRampAngle;
    double HelixDiameterPct = DefaultHelixDiameterPct;
};

struct TDrillParameters {
    double ToolDiameter = 3.0;
    double DrillDepth = 5.0;
    double DrillFeed = 150.0;
    double DrillDwell = 1.0;
    double DrillPeckStep = 0.0;
    double DrillRetract = 5.0;
};

struct TOperationBuildResult {
    TOperationData Operation;
    int LevelCount = 0;
    int SourceContourCount = 0;
    std::vector<std::string> Warnings; // the operation stands, but the user is told
    std::string Report;                // the line for the message list
};

// The contours to mill for a selection, in the order of the contour list: every selected
// contour, and every contour that shares a non-zero group id with a selected one. Group
// id 0 means "no group", so a selected circle does not bring along every other circle.
TToolpathSet CollectSelectedContours(const TDXFContourList& Contours,
                                     const std::vector<size_t>& SelectedIndices);

// Half the cross-product sum round the closed contour; positive is counter-clockwise.
double SignedArea(const TContour& C);
TContour ReverseContour(const TContour& C);

// Turns every path of 3 or more points into the cutting direction: clockwise for
// inside and pocket with climb milling, counter-clockwise otherwise; conventional milling
// inverts it.
void OrientToolpaths(TToolpathSet& Paths, TMillingMethod Method, TCutDirection Direction);

// The toolpaths of a milling method for the given contours, in cutting direction. Throws
// TOperationBuildError when the step-over is too small; warnings go to Warnings. With
// FineCurves the drawing's flattened arcs are flattened finely again and the offsets are made
// finely, so that the curves of the paths stay within 0.005 mm of the true ones.
TToolpathSet ComputeMillingToolpaths(const TToolpathSet& Source, TMillingMethod Method,
                                     TCutDirection Direction, double ToolDiameter, double StepOverPercent,
                                     int& LevelCount, std::vector<std::string>& Warnings,
                                     char ADecimalSeparator = '.', bool FineCurves = false);

// Whether the operation knows the contours and method its toolpaths come from.
bool CanRecalculateToolpaths(const TOperationData& Operation);
// Makes the toolpaths anew from the operation's contours, method, direction, diameter and
// step-over; hand-placed tabs are dropped, as they were placed on the old path. Throws
// TOperationBuildError when the operation cannot be recalculated; answers the warnings.
std::vector<std::string> RecalculateToolpaths(TOperationData& Operation, char ADecimalSeparator = '.');

// Builds a milling operation named "Part<PartNumber> <method word>". Throws
// TOperationBuildError with the user's message when nothing can be built. Numbers in
// messages use ADecimalSeparator.
TOperationBuildResult BuildMillingOperation(const TDXFContourList& Contours,
                                            const std::vector<size_t>& SelectedIndices,
                                            const TMillingParameters& Parameters, int PartNumber,
                                            uint32_t GroupID, char ADecimalSeparator = '.');

// Builds a drilling operation with one hole at the bounding-box centre of every selected
// contour, in the order of the contour list.
TOperationBuildResult BuildDrillOperation(const TDXFContourList& Contours,
                                          const std::vector<size_t>& SelectedIndices,
                                          const TDrillParameters& Parameters, int PartNumber,
                                          uint32_t GroupID);

// The operation's G-code lines, or none when its depth (or drill depth) is not above 0. With
// OrderCuts (or the operation's own option) the contours of an inside, outside or on-path
// operation are cut inside-out and nearest first, and holes nearest first.
std::vector<std::string> GenerateGCodeForOperation(const TOperationData& Operation, bool OrderCuts = false);
