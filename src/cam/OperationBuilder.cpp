/*
 * Builds milling and drilling operations from selected drawing contours and turns operations into
 * G-code. BuildMillingOperation collects the selection with whole groups and computes offsets or
 * pockets through ComputeMillingToolpaths. It orients the paths for the cut direction and stores
 * them along with the source contours. RecalculateToolpaths reruns that computation from the
 * stored contours. BuildDrillOperation reduces each selected contour to its bounding-box centre.
 * GenerateGCodeForOperation picks the drilling, shaped or plain emitter from the operation's
 * fields, optionally ordering holes and non-pocket paths first.
 */
#include "cam/OperationBuilder.h"

#include <algorithm>
#include <set>

#include "toolpath/ArcFitting.h"
#include "toolpath/CutOrder.h"
#include "toolpath/GCodeEmitter.h"
#include "toolpath/OffsetsAndPockets.h"
#include "toolpath/PolygonClipping.h"

namespace {

// FormatFixed writes a point; this swaps in the caller's separator, so 2.500 with ',' becomes
// 2,500.
std::string LocaleNumber(double value, int decimals, char decimalSeparator)
{
    std::string text = FormatFixed(value, decimals);
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

// How the shaped emitter cuts the operation: the circles of its drawing for the arcs, and the
// area it clears for a helix (pockets and inside contours only).
TCutShaping CutShapingOf(const TOperationData& op)
{
    TCutShaping shaping;
    shaping.ArcsAsArcs = op.ArcsAsArcs;
    shaping.Entry = op.Entry;
    shaping.RampAngleDegrees = op.RampAngle;
    shaping.ToolRadius = op.ToolDiameter / 2.0;
    // A percentage of the tool: a 6 mm tool at 50 % gives a 3 mm helix.
    shaping.HelixDiameter = op.ToolDiameter * op.HelixDiameterPct / 100.0;
    if (op.ArcsAsArcs) shaping.KnownCentres = KnownArcCentres(op.SourceContours);
    // Without a method the operation counts as OnPath here and so gets no helix region.
    const TMillingMethod method = op.Method.value_or(TMillingMethod::OnPath);
    if (op.Entry == TEntryMove::Helix &&
        (method == TMillingMethod::Pocket || method == TMillingMethod::Inside))
        shaping.HelixRegion = RefineFlattenedArcs(op.SourceContours, FineChordTolerance);
    return shaping;
}

// Out-of-range indices are ignored and duplicates collapse, so {1, 1, 9} on three contours marks
// only contour 1.
std::vector<bool> SelectionMask(size_t count, const std::vector<size_t>& selectedIndices)
{
    std::vector<bool> selected(count, false);
    for (size_t i : selectedIndices)
        if (i < count) selected[i] = true;
    return selected;
}

} // namespace

TToolpathSet CollectSelectedContours(const TDXFContourList& Contours,
                                     const std::vector<size_t>& SelectedIndices)
{
    const std::vector<bool> selected = SelectionMask(Contours.size(), SelectedIndices);
    // Group 0 means ungrouped; any other group of a selected contour pulls in all its members, in
    // drawing order.
    std::set<uint32_t> groups;
    for (size_t i = 0; i < Contours.size(); ++i)
        if (selected[i] && Contours[i].GroupID != 0) groups.insert(Contours[i].GroupID);

    TToolpathSet result;
    for (size_t i = 0; i < Contours.size(); ++i) {
        const TDXFContour& c = Contours[i];
        if (selected[i] || (c.GroupID != 0 && groups.count(c.GroupID) != 0)) result.push_back(c.Points);
    }
    return result;
}

double SignedArea(const TContour& C)
{
    // A shoelace sum in long double: positive means counter-clockwise, e.g. the unit square
    // (0,0),(1,0),(1,1),(0,1) sums to 2 and gives +1. An empty contour gives 0.
    long double sum = 0.0L;
    const size_t n = C.size();
    for (size_t i = 0; i < n; ++i) {
        const TPointF& a = C[i];
        // The modulo closes the last edge back to the first point, so contours need not repeat
        // their start.
        const TPointF& b = C[(i + 1) % n];
        sum += (long double)a.X * b.Y - (long double)b.X * a.Y;
    }
    return double(sum / 2.0L);
}

TContour ReverseContour(const TContour& C)
{
    return TContour(C.rbegin(), C.rend());
}

void OrientToolpaths(TToolpathSet& Paths, TMillingMethod Method, TCutDirection Direction)
{
    // Without Conventional, inside and pocket paths run clockwise and the others
    // counter-clockwise; Conventional swaps both.
    bool wantClockwise = Method == TMillingMethod::Inside || Method == TMillingMethod::Pocket;
    if (Direction == TCutDirection::Conventional) wantClockwise = !wantClockwise;
    for (TContour& path : Paths) {
        // Paths under three points have no area to judge and keep their order.
        if (path.size() < 3) continue;
        const bool clockwise = SignedArea(path) < 0.0;
        if (clockwise != wantClockwise) path = ReverseContour(path);
    }
}

TToolpathSet ComputeMillingToolpaths(const TToolpathSet& Source, TMillingMethod Method,
                                     TCutDirection Direction, double ToolDiameter, double StepOverPercent,
                                     int& LevelCount, std::vector<std::string>& Warnings,
                                     char ADecimalSeparator, bool FineCurves)
{
    const double toolRadius = ToolDiameter / 2.0;
    const double stepOver = ToolDiameter * (StepOverPercent / 100.0);
    // The negated comparison also throws for a NaN step-over, not only for one below the minimum.
    if (!(stepOver >= MinimumStepOverMillimetres))
        throw TOperationBuildError(
            "Stepover too small (" + LocaleNumber(stepOver, 3, ADecimalSeparator) +
            " mm)! This would generate thousands of toolpaths. Please check tool/stepover.");
    TToolpathSet paths;
    const TClippingPrecision precision = FineCurves ? TClippingPrecision::Fine : TClippingPrecision::Standard;
    // Fine curves refine the flattened arcs and clip at fine precision; otherwise the source is
    // used as given.
    const TToolpathSet refined =
        FineCurves ? RefineFlattenedArcs(Source, FineChordTolerance) : TToolpathSet{};
    const TToolpathSet& shapes = FineCurves ? refined : Source;
    if (Method != TMillingMethod::Pocket) {
        // A 6 mm tool offsets 3 mm inward for Inside and 3 mm outward for Outside; OnPath follows
        // the contour itself.
        const double offset = Method == TMillingMethod::Inside    ? -toolRadius
                              : Method == TMillingMethod::Outside ? toolRadius
                                                                  : 0.0;
        paths = ComputeSingleOffsetToolpath(shapes, offset, precision);
        LevelCount = int(paths.size());
    } else {
        paths = ComputePocketToolpaths(shapes, toolRadius, stepOver, LevelCount, PocketLevelLimit, precision);
        // Reaching the limit leaves the pocket possibly uncleared, reported as a warning rather
        // than an error.
        if (LevelCount >= PocketLevelLimit)
            Warnings.push_back("Safety limit of 2000 levels reached - result is incomplete! Please "
                               "increase the stepover.");
    }
    OrientToolpaths(paths, Method, Direction);
    return paths;
}

TOperationBuildResult BuildMillingOperation(const TDXFContourList& Contours,
                                            const std::vector<size_t>& SelectedIndices,
                                            const TMillingParameters& Parameters, int PartNumber,
                                            uint32_t GroupID, char ADecimalSeparator)
{
    if (SelectedIndices.empty())
        throw TOperationBuildError("Please select one or more contours first (click / Shift+click).");
    const TToolpathSet source = CollectSelectedContours(Contours, SelectedIndices);
    // All selected indices can be out of range, which leaves the source empty.
    if (source.empty()) throw TOperationBuildError("No matching contour data found.");

    const double toolDiameter = Parameters.ToolDiameter;
    const double stepOverFraction = Parameters.StepOverPercent / 100.0;
    const double stepOver = toolDiameter * stepOverFraction;
    const TMillingMethod method = Parameters.Method;
    TOperationBuildResult result;
    TToolpathSet paths = ComputeMillingToolpaths(source, method, Parameters.Direction, toolDiameter,
                                                 Parameters.StepOverPercent, result.LevelCount,
                                                 result.Warnings, ADecimalSeparator, Parameters.ArcsAsArcs);

    TOperationData& op = result.Operation;
    op.Name = "Part" + std::to_string(PartNumber) + " " + std::string(MillingMethodWord(method));
    op.GroupID = GroupID;
    op.Toolpaths = std::move(paths);
    op.ToolDiameter = toolDiameter;
    op.StepOverPct = stepOverFraction * 100.0;
    op.Depth = Parameters.Depth;
    op.DepthPerPass = Parameters.DepthPerPass;
    op.FeedRate = Parameters.FeedRate;
    op.PlungeRate = Parameters.PlungeRate;
    op.TabCount = Parameters.TabCount;
    op.TabWidth = Parameters.TabWidth;
    op.TabHeight = Parameters.TabHeight;
    op.TabMode = Parameters.TabMode;
    op.SpindleSpeed = Parameters.SpindleSpeed;
    op.Kind = TOperationKind::Milling;
    op.Method = method;
    op.Direction = Parameters.Direction;
    // The stored source contours let RecalculateToolpaths and the helix and arc shaping work later
    // without the drawing.
    op.SourceContours = source;
    op.ArcsAsArcs = Parameters.ArcsAsArcs;
    op.Entry = Parameters.Entry;
    op.RampAngle = Parameters.RampAngle;
    op.HelixDiameterPct = Parameters.HelixDiameterPct;

    result.SourceContourCount = int(source.size());
    // With 4 levels and a 6 mm tool at 40 % the report begins "4 toolpath levels (D 6.0mm,
    // stepover 2.40mm = 40%)".
    result.Report = std::to_string(result.LevelCount) + " toolpath levels (D " +
                    LocaleNumber(toolDiameter, 1, ADecimalSeparator) + "mm, stepover " +
                    LocaleNumber(stepOver, 2, ADecimalSeparator) +
                    "mm = " + LocaleNumber(stepOverFraction * 100.0, 0, ADecimalSeparator) + "%) from " +
                    std::to_string(source.size()) + " contours";
    return result;
}

TOperationBuildResult BuildDrillOperation(const TDXFContourList& Contours,
                                          const std::vector<size_t>& SelectedIndices,
                                          const TDrillParameters& Parameters, int PartNumber,
                                          uint32_t GroupID)
{
    const std::vector<bool> selected = SelectionMask(Contours.size(), SelectedIndices);
    std::vector<TPointF> holes;
    for (size_t i = 0; i < Contours.size(); ++i) {
        if (!selected[i]) continue;
        const TContour& points = Contours[i].Points;
        // An empty contour still yields a hole at the origin, so holes match selected contours one
        // to one.
        if (points.empty()) {
            holes.push_back(TPointF{});
            continue;
        }
        const auto [minX, maxX] = std::minmax_element(
            points.begin(), points.end(), [](const TPointF& a, const TPointF& b) { return a.X < b.X; });
        const auto [minY, maxY] = std::minmax_element(
            points.begin(), points.end(), [](const TPointF& a, const TPointF& b) { return a.Y < b.Y; });
        // The middle of the bounding box, with the X and Y extremes found separately; for a drawn
        // circle this is its centre.
        holes.push_back(
            TPointF{float((double(minX->X) + maxX->X) / 2.0), float((double(minY->Y) + maxY->Y) / 2.0)});
    }
    if (holes.empty()) throw TOperationBuildError("Please click one or more circles in the 3D view first.");
    // The same range as milling, so no program ever carries an endless or absurd coordinate.
    for (const TPointF& h : holes) {
        CheckCoordinateInRange(h.X);
        CheckCoordinateInRange(h.Y);
    }

    TOperationBuildResult result;
    TOperationData& op = result.Operation;
    op.Name = "Part" + std::to_string(PartNumber) + " Drilling (" + std::to_string(holes.size()) + " holes)";
    op.GroupID = GroupID;
    op.Kind = TOperationKind::Drilling;
    op.UnknownTabModeWord = std::string(); // a drilling operation stores no tab mode
    op.DrillPositions = std::move(holes);
    // Drilling always gets a spindle speed of 10000; the drill parameters do not set it.
    op.SpindleSpeed = 10000;
    op.ToolDiameter = Parameters.ToolDiameter;
    op.DrillDepth = Parameters.DrillDepth;
    op.DrillFeed = Parameters.DrillFeed;
    op.DrillDwell = Parameters.DrillDwell;
    op.DrillPeckStep = Parameters.DrillPeckStep;
    op.DrillRetract = Parameters.DrillRetract;
    result.SourceContourCount = int(op.DrillPositions.size());
    result.Report = "Drilling operation created with " + std::to_string(op.DrillPositions.size()) + " holes";
    return result;
}

bool CanRecalculateToolpaths(const TOperationData& Operation)
{
    return !IsDrillingOperation(Operation) && Operation.Method.has_value() &&
           !Operation.SourceContours.empty();
}

std::vector<std::string> RecalculateToolpaths(TOperationData& Operation, char ADecimalSeparator)
{
    if (!CanRecalculateToolpaths(Operation))
        throw TOperationBuildError("The contours of \"" + Operation.Name +
                                   "\" are not known (it was saved by an older version), so its "
                                   "toolpaths cannot follow a new tool, method or step-over. Please "
                                   "select its contours and calculate it anew.");
    int levels = 0;
    std::vector<std::string> warnings;
    Operation.Toolpaths = ComputeMillingToolpaths(
        Operation.SourceContours, *Operation.Method, Operation.Direction, Operation.ToolDiameter,
        Operation.StepOverPct, levels, warnings, ADecimalSeparator, Operation.ArcsAsArcs);
    // The G-code cache is cleared too, so the next request regenerates from the new paths.
    Operation.TabFractions.clear(); // hand-placed tabs belonged to the old path
    Operation.CachedGCodeValid = false;
    return warnings;
}

std::vector<std::string> GenerateGCodeForOperation(const TOperationData& Operation, bool OrderCuts)
{
    const TOperationData& op = Operation;
    // The caller, as the job program does, or the operation's own setting can ask for ordered
    // cuts.
    const bool ordered = OrderCuts || op.OrderCuts;
    if (IsDrillingOperation(op)) {
        if (!(op.DrillDepth > 0.0)) return {};
        std::vector<TPointF> holes = op.DrillPositions;
        if (ordered) {
            TToolpathSet points;
            // Each hole becomes a one-point contour, so holes are ordered by the same rule as
            // paths.
            for (const TPointF& hole : holes)
                points.push_back({hole});
            holes.clear();
            for (size_t i : OrderContoursForCutting(points))
                holes.push_back(points[i][0]);
        }
        return GenerateGCodeForDrilling(holes, op.DrillDepth, op.DrillFeed, op.DrillDwell, op.DrillPeckStep,
                                        op.DrillRetract, OperationSafeZ, op.SpindleSpeed);
    }
    if (!(op.Depth > 0.0)) return {};
    const std::vector<double> fractions =
        op.TabMode == TTabMode::Manual ? op.TabFractions : std::vector<double>{};
    // Arcs kept as arcs, or any entry other than a plain plunge, need the shaped emitter.
    if (op.ArcsAsArcs || op.Entry != TEntryMove::Plunge) {
        TToolpathSet paths;
        // Pockets, and operations without a method, keep their computed order.
        if (ordered && op.Method.value_or(TMillingMethod::Pocket) != TMillingMethod::Pocket)
            for (size_t i : OrderContoursForCutting(op.Toolpaths))
                paths.push_back(op.Toolpaths[i]);
        // An empty reordered set means no reordering was done, so the stored toolpaths are used.
        return GenerateShapedGCodeForToolpaths(paths.empty() ? op.Toolpaths : paths, op.Depth,
                                               op.DepthPerPass, OperationSafeZ, op.FeedRate, op.PlungeRate,
                                               op.SpindleSpeed, op.TabCount, op.TabWidth,
                                               EffectiveTabHeight(op), fractions, CutShapingOf(op));
    }
    if (ordered && op.Method.value_or(TMillingMethod::Pocket) != TMillingMethod::Pocket) {
        TToolpathSet paths;
        paths.reserve(op.Toolpaths.size());
        for (size_t i : OrderContoursForCutting(op.Toolpaths))
            paths.push_back(op.Toolpaths[i]);
        return GenerateGCodeForToolpaths(paths, op.Depth, op.DepthPerPass, OperationSafeZ, op.FeedRate,
                                         op.PlungeRate, op.SpindleSpeed, op.TabCount, op.TabWidth,
                                         EffectiveTabHeight(op), fractions);
    }
    return GenerateGCodeForToolpaths(op.Toolpaths, op.Depth, op.DepthPerPass, OperationSafeZ, op.FeedRate,
                                     op.PlungeRate, op.SpindleSpeed, op.TabCount, op.TabWidth,
                                     EffectiveTabHeight(op), fractions);
}
