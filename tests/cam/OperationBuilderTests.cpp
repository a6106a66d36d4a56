/*
 * Tests how selected drawing contours become milling and drilling operations, and how those
 * operations turn into programs. CollectSelectedContours expands a selection by group, and
 * BuildMillingOperation and BuildDrillOperation fill an operation record from it, then report or
 * refuse. GenerateGCodeForOperation writes the program lines, and RecalculateToolpaths rebuilds an
 * existing record's toolpaths from the contours it keeps. The helpers give closed rectangles,
 * 33-point circles and a milling setup of a 2 mm tool at 50 % stepover, so one step is 1 mm.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

#include "cam/OperationBuilder.h"
#include "toolpath/PolygonClipping.h"

namespace {

// Five points with the last repeating the first; counter-clockwise when x0 < x1 and y0 < y1.
TContour Rectangle(double x0, double y0, double x1, double y1)
{
    return {{float(x0), float(y0)},
            {float(x1), float(y0)},
            {float(x1), float(y1)},
            {float(x0), float(y1)},
            {float(x0), float(y0)}};
}

// k runs 0 to 32, so the 33rd point repeats the first and closes the counter-clockwise circle.
TContour Circle(double cx, double cy, double r)
{
    TContour c;
    for (int k = 0; k <= 32; ++k)
        c.push_back(
            {float(cx + r * std::cos(2 * M_PI * k / 32)), float(cy + r * std::sin(2 * M_PI * k / 32))});
    return c;
}

TDXFContour Contour(TContour points, uint32_t group)
{
    return TDXFContour{std::move(points), true, "", group};
}

// Two circles (group 0), a polyline group of two outlines and a lone polyline.
TDXFContourList Drawing()
{
    // Indices 0 and 2 are circles in group 0, 1 and 3 are rectangles of group 7 with 3 lying
    // inside 1, and 4 is the rectangle of group 9.
    return {Contour(Circle(20, 20, 5), 0), Contour(Rectangle(50, 0, 90, 30), 7),
            Contour(Circle(80, 80, 4), 0), Contour(Rectangle(60, 5, 70, 15), 7),
            Contour(Rectangle(0, 50, 30, 70), 9)};
}

TMillingParameters Milling(TMillingMethod method, TCutDirection direction)
{
    TMillingParameters p;
    p.Method = method;
    p.Direction = direction;
    p.ToolDiameter = 2.0;
    p.StepOverPercent = 50.0;
    p.Depth = 2.0;
    return p;
}

TEST(CollectSelectedContours, GroupZeroIsNoGroupOtherGroupsComeTogether)
{
    const TDXFContourList drawing = Drawing();
    // One circle selected: that circle only, not the other circle of group 0.
    const TToolpathSet one = CollectSelectedContours(drawing, {2});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].front(), drawing[2].Points.front());

    // A member of group 7 brings its partner; list order, not click order; each once.
    const TToolpathSet group = CollectSelectedContours(drawing, {3, 0, 1, 3, 42});
    // From {3, 0, 1, 3, 42}: 3 pulls in its partner 1 and 0 stands alone, while the repeated 3 and
    // the out-of-range 42 add nothing. That leaves indices 0, 1, 3 in list order.
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group[0].front(), drawing[0].Points.front());
    EXPECT_EQ(group[1].front(), drawing[1].Points.front());
    EXPECT_EQ(group[2].front(), drawing[3].Points.front());
}

TEST(BuildMillingOperation, OrientationForEveryMethodAndDirection)
{
    using enum TMillingMethod;
    using enum TCutDirection;
    struct Case {
        TMillingMethod Method;
        TCutDirection Direction;
        bool Clockwise;
        const char* Name;
    };
    // Climb cuts inside and pocket paths clockwise and outside and on-path paths
    // counter-clockwise; conventional reverses each. The name is "Part" plus the part number
    // passed in, then the method's word.
    const Case cases[] = {
        {Inside, Climb, true, "Part4 Inside"},          {Pocket, Climb, true, "Part4 Pocket"},
        {Outside, Climb, false, "Part4 Outside"},       {OnPath, Climb, false, "Part4 On path"},
        {Inside, Conventional, false, "Part4 Inside"},  {Pocket, Conventional, false, "Part4 Pocket"},
        {Outside, Conventional, true, "Part4 Outside"}, {OnPath, Conventional, true, "Part4 On path"},
    };
    // A rectangle with a circular island: outer boundaries and holes alike are turned.
    const TDXFContourList drawing = {Contour(Rectangle(0, 0, 40, 30), 3), Contour(Circle(20, 15, 5), 3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Name << " " << int(c.Direction));
        // Selecting only the rectangle brings along the circle of the same group 3. Hence there
        // are two source contours and at least two toolpaths, each of which must carry the
        // expected turn.
        const TOperationBuildResult r =
            BuildMillingOperation(drawing, {0}, Milling(c.Method, c.Direction), 4, 100007);
        ASSERT_GE(r.Operation.Toolpaths.size(), 2u);
        for (const TContour& path : r.Operation.Toolpaths)
            EXPECT_EQ(SignedArea(path) < 0.0, c.Clockwise);
        EXPECT_EQ(r.Operation.Name, c.Name);
        EXPECT_EQ(r.SourceContourCount, 2);
    }
    // Paths of fewer than 3 points are left alone.
    TToolpathSet shortPaths = {{{0, 0}, {1, 1}}};
    OrientToolpaths(shortPaths, Inside, Climb);
    EXPECT_EQ(shortPaths[0][0], (TPointF{0, 0}));
}

TEST(BuildMillingOperation, FillsTheRecordAndReports)
{
    TMillingParameters p = Milling(TMillingMethod::Pocket, TCutDirection::Climb);
    p.DepthPerPass = 0.5;
    p.FeedRate = 600;
    p.PlungeRate = 100;
    p.TabCount = 2;
    p.TabWidth = 4;
    p.TabHeight = 0.75;
    p.TabMode = TTabMode::Manual;
    p.SpindleSpeed = 18000;
    // The last argument is the decimal separator for the report, so 2.0 mm appears as "2,0mm";
    // only the group-0 circle at index 0 is used.
    const TOperationBuildResult r = BuildMillingOperation(Drawing(), {0}, p, 3, 100002, ',');
    const TOperationData& op = r.Operation;
    EXPECT_EQ(op.Kind, TOperationKind::Milling);
    EXPECT_EQ(op.GroupID, 100002u);
    EXPECT_EQ(op.Name, "Part3 Pocket");
    EXPECT_EQ(r.LevelCount, 4); // radius 5 circle, tool radius 1, step 1: rings at 4, 3, 2, 1
    EXPECT_EQ(op.Toolpaths.size(), 4u);
    EXPECT_DOUBLE_EQ(op.ToolDiameter, 2.0);
    EXPECT_DOUBLE_EQ(op.StepOverPct, 50.0);
    EXPECT_DOUBLE_EQ(op.Depth, 2.0);
    EXPECT_DOUBLE_EQ(op.DepthPerPass, 0.5);
    EXPECT_DOUBLE_EQ(op.FeedRate, 600);
    EXPECT_DOUBLE_EQ(op.PlungeRate, 100);
    EXPECT_EQ(op.TabCount, 2);
    EXPECT_DOUBLE_EQ(op.TabWidth, 4);
    EXPECT_DOUBLE_EQ(op.TabHeight, 0.75);
    EXPECT_EQ(op.TabMode, TTabMode::Manual);
    // Tab fractions start empty even in manual mode, and the record's cached program is marked
    // invalid.
    EXPECT_TRUE(op.TabFractions.empty());
    EXPECT_EQ(op.SpindleSpeed, 18000);
    EXPECT_TRUE(op.DrillPositions.empty());
    EXPECT_FALSE(op.CachedGCodeValid);
    EXPECT_TRUE(r.Warnings.empty());
    // The stepover in the report is diameter times percent: 2 mm × 50 % = 1,00 mm.
    EXPECT_EQ(r.Report, "4 toolpath levels (D 2,0mm, stepover 1,00mm = 50%) from 1 contours");
}

TEST(BuildMillingOperation, RefusalsCarryTheUsersMessage)
{
    const TDXFContourList drawing = Drawing();
    // Returns the refusal's text, or "(built)" when no TOperationBuildError is thrown, so success
    // and each refusal compare as strings.
    auto messageOf = [&](const std::vector<size_t>& selection, const TMillingParameters& p) {
        try {
            BuildMillingOperation(drawing, selection, p, 1, 100000);
        } catch (const TOperationBuildError& e) {
            return std::string(e.what());
        }
        return std::string("(built)");
    };
    TMillingParameters p = Milling(TMillingMethod::Pocket, TCutDirection::Climb);
    EXPECT_EQ(messageOf({}, p), "Please select one or more contours first (click / Shift+click).");
    // Index 99 is past the five contours, so nothing is found.
    EXPECT_EQ(messageOf({99}, p), "No matching contour data found.");

    p.ToolDiameter = 0.1;
    p.StepOverPercent = 49;
    // 0.1 mm × 49 % = 0.049 mm, which is below the 0.05 mm floor; the message gives the step to
    // three decimals.
    EXPECT_EQ(messageOf({0}, p), "Stepover too small (0.049 mm)! This would generate thousands of toolpaths. "
                                 "Please check tool/stepover.");
    p.StepOverPercent = 50; // exactly 0.05 mm is accepted
    p.Method = TMillingMethod::Inside;
    EXPECT_EQ(messageOf({0}, p), "(built)");
}

TEST(BuildMillingOperation, LevelLimitWarnsAndKeepsTheResult)
{
    // 0.05 mm steps across a 210 mm wide square need more than 2000 levels.
    const TDXFContourList drawing = {Contour(Rectangle(0, 0, 210, 210), 5)};
    TMillingParameters p = Milling(TMillingMethod::Pocket, TCutDirection::Climb);
    p.ToolDiameter = 0.1;
    p.StepOverPercent = 50;
    // With a tool radius of 0.05, about 105 mm remain from edge to middle, which at 0.05 mm per
    // ring is roughly 2100 rings. Building stops at 2000, keeps those rings and adds one warning
    // instead of throwing.
    const TOperationBuildResult r = BuildMillingOperation(drawing, {0}, p, 1, 100000);
    EXPECT_EQ(r.LevelCount, 2000);
    EXPECT_EQ(r.Operation.Toolpaths.size(), 2000u);
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_EQ(r.Warnings[0],
              "Safety limit of 2000 levels reached - result is incomplete! Please increase the stepover.");
}

TEST(BuildDrillOperation, HolesAtBoundingBoxCentresInListOrder)
{
    const TDXFContourList drawing = {Contour(Rectangle(10, 20, 30, 60), 4), Contour({}, 0),
                                     Contour(Circle(80, 80, 4), 0), Contour(Rectangle(0, 0, 1, 1), 4)};
    TDrillParameters p;
    p.DrillDepth = 3;
    p.DrillPeckStep = 1;
    // The selection is {2, 0, 1}, but holes come in list order 0, 1, 2. The centre of
    // (10,20)-(30,60) is (20,40), the empty contour gives (0,0), and the float circle's centre
    // lands within 1e-4 of (80,80).
    const TOperationBuildResult r = BuildDrillOperation(drawing, {2, 0, 1}, p, 6, 100005);
    const TOperationData& op = r.Operation;
    ASSERT_EQ(op.DrillPositions.size(), 3u); // the group partner of the rectangle is not drilled
    EXPECT_EQ(op.DrillPositions[0], (TPointF{20, 40}));
    EXPECT_EQ(op.DrillPositions[1], (TPointF{0, 0}));
    EXPECT_NEAR(op.DrillPositions[2].X, 80, 1e-4);
    EXPECT_NEAR(op.DrillPositions[2].Y, 80, 1e-4);
    EXPECT_EQ(op.Name, "Part6 Drilling (3 holes)");
    EXPECT_EQ(op.Kind, TOperationKind::Drilling);
    // SpindleSpeed is not set on p, so 10000 is the drill parameters' default carried into the
    // record.
    EXPECT_EQ(op.SpindleSpeed, 10000);
    EXPECT_DOUBLE_EQ(op.DrillPeckStep, 1);
    EXPECT_EQ(r.Report, "Drilling operation created with 3 holes");
    // An empty selection is refused here just as it is for milling.
    EXPECT_THROW(BuildDrillOperation(drawing, {}, p, 6, 1), TOperationBuildError);
    // One contour has an infinite coordinate and the other lies at 2e7; both are refused with
    // TCoordinateRangeError rather than a build error.
    const TDXFContourList far = {Contour({{0, 0}, {std::numeric_limits<float>::infinity(), 0}, {1, 1}}, 0),
                                 Contour(Rectangle(2e7, 0, 2e7 + 10, 10), 0)};
    EXPECT_THROW(BuildDrillOperation(far, {0}, p, 6, 1), TCoordinateRangeError);
    EXPECT_THROW(BuildDrillOperation(far, {1}, p, 6, 1), TCoordinateRangeError);
}

TEST(GenerateGCodeForOperation, NoProgramWithoutDepthAndManualTabsOnlyInManualMode)
{
    TOperationData op;
    op.Kind = TOperationKind::Milling;
    op.Toolpaths = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
    op.DepthPerPass = 2;
    op.FeedRate = 500;
    op.PlungeRate = 150;
    op.TabWidth = 6;
    op.TabHeight = 0.5;
    op.TabFractions = {0.0};
    op.SpindleSpeed = 10000;
    // Depth is not set yet, and without a depth no program is produced.
    EXPECT_TRUE(GenerateGCodeForOperation(op).empty());
    op.Depth = 2;
    op.TabMode = TTabMode::Automatic;
    const auto automatic = GenerateGCodeForOperation(op);
    EXPECT_EQ(automatic[8], "G1 Z-2.000 F150.0"); // the stored fraction is ignored
    op.TabMode = TTabMode::Manual;
    // Manual mode uses the stored fraction 0.0, a tab at the path start, so the first plunge stops
    // at the tab top: -2 + 0.5 = -1.5.
    EXPECT_EQ(GenerateGCodeForOperation(op)[8], "G1 Z-1.500 F150.0");

    TOperationData drill;
    drill.Kind = TOperationKind::Drilling;
    drill.DrillPositions = {{1, 2}};
    // Drilling is judged by DrillDepth, not Depth: zero gives no program, and 1 gives one that
    // starts with its header comment.
    EXPECT_TRUE(GenerateGCodeForOperation(drill).empty());
    drill.DrillDepth = 1;
    EXPECT_EQ(GenerateGCodeForOperation(drill).front(), "(Erzeugt von MavlekCAM - Bohren)");
}

// Tabs measured from the stock bottom: 1 mm tabs on a 6 mm cut through 5 mm stock are 1 mm of
// material (top at Z -4), not 1 mm above the bottom of the cut (Z -5, below the stock).
TEST(GenerateGCodeForOperation, TabsMeasuredFromTheStockBottom)
{
    TOperationData op;
    op.Kind = TOperationKind::Milling;
    op.Toolpaths = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}};
    op.Depth = 6;
    op.DepthPerPass = 3;
    op.FeedRate = 500;
    op.PlungeRate = 150;
    op.SpindleSpeed = 10000;
    op.TabCount = 2;
    op.TabWidth = 6;
    op.TabHeight = 1;
    const auto has = [](const std::vector<std::string>& lines, const std::string& z) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(z) != std::string::npos; });
    };
    // Without a stock thickness, the tab top is 1 mm above the cut bottom: -6 + 1 = -5.
    const std::vector<std::string> fromCut = GenerateGCodeForOperation(op);
    EXPECT_TRUE(has(fromCut, " Z-5.000"));
    EXPECT_FALSE(has(fromCut, " Z-4.000"));

    // With 5 mm stock, the tab top is 1 mm above the stock bottom: -5 + 1 = -4.
    op.TabStockThickness = 5;
    const std::vector<std::string> fromStock = GenerateGCodeForOperation(op);
    EXPECT_TRUE(has(fromStock, " Z-4.000"));
    EXPECT_FALSE(has(fromStock, " Z-5.000"));
    EXPECT_EQ(fromStock.size(), fromCut.size()) << "the same moves, only the tab height differs";

    // A cut that ends inside the stock leaves no tabs: the program of the same cut without any.
    op.Depth = 3;
    const std::vector<std::string> shallow = GenerateGCodeForOperation(op);
    op.TabCount = 0;
    // A 3 mm cut stays 2 mm above the bottom of the 5 mm stock, so the two tabs requested give the
    // same lines as zero tabs.
    EXPECT_EQ(shallow, GenerateGCodeForOperation(op));
}

} // namespace

namespace {

// Starts inverted at ±1e9 so the first point sets every bound; an empty set returns these starting
// values.
struct TBounds {
    double MinX = 1e9, MinY = 1e9, MaxX = -1e9, MaxY = -1e9;
};
TBounds BoundsOf(const TToolpathSet& paths)
{
    TBounds b;
    for (const TContour& c : paths)
        for (const TPointF& p : c) {
            b.MinX = std::min(b.MinX, double(p.X));
            b.MinY = std::min(b.MinY, double(p.Y));
            b.MaxX = std::max(b.MaxX, double(p.X));
            b.MaxY = std::max(b.MaxY, double(p.Y));
        }
    return b;
}

} // namespace

// An operation keeps what shaped its toolpaths; a new diameter, method or step-over gives the
// toolpaths a fresh calculation would give, never the old ones.
TEST(RecalculateToolpaths, FollowsEveryShapingValue)
{
    const TDXFContourList drawing = {Contour(Rectangle(0, 0, 40, 20), 0)};
    TMillingParameters p = Milling(TMillingMethod::Outside, TCutDirection::Climb);
    p.ToolDiameter = 1.0;
    // A 1 mm tool outside the 40 by 20 rectangle runs 0.5 mm beyond its edge, hence MinX -0.5.
    TOperationData op = BuildMillingOperation(drawing, {0}, p, 1, 100000).Operation;
    ASSERT_TRUE(CanRecalculateToolpaths(op));
    EXPECT_NEAR(BoundsOf(op.Toolpaths).MinX, -0.5, 0.01);
    // A tab fraction and a valid cache are planted so each step can check that recalculation
    // clears both.
    op.TabFractions = {0.25};
    op.CachedGCodeValid = true;

    struct TStep {
        const char* Name;
        double Diameter;
        TMillingMethod Method;
        double StepOver;
        double MinX, MaxX; // of all toolpaths
        size_t Paths;
    };
    // op is reused, so each step starts from the previous step's values. For the 4 mm pocket, the
    // 20 mm height allows rings inset 2, 4, 6 and 8 at 50 % (2 mm steps), four paths. At 100 % (4
    // mm steps) only insets 2 and 6 fit, two paths.
    const TStep steps[] = {
        {"outside, 3 mm", 3.0, TMillingMethod::Outside, 80, -1.5, 41.5, 1},
        {"inside, 3 mm", 3.0, TMillingMethod::Inside, 80, 1.5, 38.5, 1},
        {"on path", 3.0, TMillingMethod::OnPath, 80, 0.0, 40.0, 1},
        {"pocket, 4 mm, 50 %", 4.0, TMillingMethod::Pocket, 50, 2.0, 38.0, 4},
        {"pocket, 4 mm, 100 %", 4.0, TMillingMethod::Pocket, 100, 2.0, 38.0, 2},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        op.ToolDiameter = step.Diameter;
        op.Method = step.Method;
        op.StepOverPct = step.StepOver;
        EXPECT_TRUE(RecalculateToolpaths(op).empty());
        EXPECT_NEAR(BoundsOf(op.Toolpaths).MinX, step.MinX, 0.01);
        EXPECT_NEAR(BoundsOf(op.Toolpaths).MaxX, step.MaxX, 0.01);
        EXPECT_EQ(op.Toolpaths.size(), step.Paths);
        EXPECT_TRUE(op.TabFractions.empty()) << "tabs of the old path are dropped";
        EXPECT_FALSE(op.CachedGCodeValid);
    }
    // The direction turns the paths: conventional pocketing runs counter-clockwise.
    op.Direction = TCutDirection::Conventional;
    // The last step left a 100 % pocket, so this turns that pocket's rings; a positive signed area
    // means counter-clockwise.
    RecalculateToolpaths(op);
    EXPECT_GT(SignedArea(op.Toolpaths.front()), 0.0);

    // A step-over too small is refused and the toolpaths stay those of the last good values.
    const TToolpathSet before = op.Toolpaths;
    // 0.1 % of 4 mm is 0.004 mm, below the 0.05 mm floor, and the refusal must come before
    // op.Toolpaths is changed.
    op.StepOverPct = 0.1;
    EXPECT_THROW(RecalculateToolpaths(op), TOperationBuildError);
    EXPECT_EQ(op.Toolpaths, before);

    // Without its contours (a file of an older version) an operation cannot follow: it says so.
    TOperationData old = op;
    old.SourceContours.clear();
    EXPECT_FALSE(CanRecalculateToolpaths(old));
    EXPECT_THROW(RecalculateToolpaths(old), TOperationBuildError);
    old = op;
    // Method is optional; with no method, recalculation is refused as well.
    old.Method.reset();
    EXPECT_FALSE(CanRecalculateToolpaths(old));
}
