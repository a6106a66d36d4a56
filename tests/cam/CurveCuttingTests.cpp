// Curves cut as arcs and passes that enter the material on a ramp or a helix, judged by where
// the programs move the tool: against the true outlines of a drawing read from a DXF file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ProgramGeometry.h"
#include "cam/OperationBuilder.h"
#include "dxf/DxfReader.h"
#include "toolpath/PassesAndTabs.h"

using namespace ProgramGeometry;

namespace {

const std::string Curves = std::string(MAVLEK_TEST_SOURCE_DIR) + "/cam/fixtures/curves.dxf";

constexpr double ToolDiameter = 3.0;
constexpr double ToolRadius = 1.5;
constexpr double StepOver = 1.5; // 50 % of the tool

const char* MethodName(TMillingMethod m)
{
    return m == TMillingMethod::Inside ? "inside" : m == TMillingMethod::Outside ? "outside" : "pocket";
}

TOperationData Build(size_t contour, TMillingMethod method, const TMillingParameters& extra)
{
    static const TDXFContourList contours = ReadDXFFile(Curves).Contours;
    EXPECT_EQ(contours.size(), 4u);
    TMillingParameters p = extra;
    p.Method = method;
    p.ToolDiameter = ToolDiameter;
    p.StepOverPercent = 50.0;
    return BuildMillingOperation(contours, {contour}, p, 1, TOOLPATH_GROUP_BASE).Operation;
}

// The distances from the outline the tool centre keeps: the tool radius, and for a pocket
// every further step-over.
std::vector<double> Levels(TMillingMethod method)
{
    if (method != TMillingMethod::Pocket) return {ToolRadius};
    std::vector<double> levels;
    for (int k = 0; k < 80; ++k)
        levels.push_back(ToolRadius + k * StepOver);
    return levels;
}

double NearestLevelGap(double distance, const std::vector<double>& levels)
{
    double gap = 1e300;
    for (double level : levels)
        gap = std::fmin(gap, std::fabs(distance - level));
    return gap;
}

double DistanceToPaths(const TToolpathSet& paths, const TXY& p)
{
    double best = 1e300;
    for (const TContour& path : paths)
        for (size_t i = 0; i < path.size(); ++i) {
            const TPointF& a = path[i];
            const TPointF& b = path[(i + 1) % path.size()];
            const double ex = double(b.X) - a.X, ey = double(b.Y) - a.Y;
            const double length2 = ex * ex + ey * ey;
            const double t =
                length2 > 0.0
                    ? std::fmax(0.0, std::fmin(1.0, ((p.X - a.X) * ex + (p.Y - a.Y) * ey) / length2))
                    : 0.0;
            best = std::fmin(best, Distance(p, TXY{a.X + t * ex, a.Y + t * ey}));
        }
    return best;
}

bool Cutting(const TMove& m)
{
    return m.Motion != 0 && m.FromZ < 0.0 && m.ToZ < 0.0 && Distance(m.From, m.To) + std::fabs(m.Sweep) > 0.0;
}

struct TArcCase {
    size_t Contour;
    TMillingMethod Method;
    std::vector<TXY> Centres; // the true centres of every arc the path has
    double FirstRingSweepDegrees;
};

std::string CaseName(const TArcCase& c)
{
    static const char* shapes[] = {"circle", "slot", "rounded rectangle", "D"};
    return std::string(shapes[c.Contour]) + " " + MethodName(c.Method);
}

const std::vector<TXY> RectangleCorners{{454, 6}, {454, 34}, {406, 34}, {406, 6}};
const std::vector<TArcCase> ArcCases = {
    {0, TMillingMethod::Outside, {{0, 0}}, 360},
    {0, TMillingMethod::Inside, {{0, 0}}, 360},
    {0, TMillingMethod::Pocket, {{0, 0}}, 360},
    {1, TMillingMethod::Outside, {{300, 5}, {340, 5}}, 360},
    {1, TMillingMethod::Inside, {{300, 5}, {340, 5}}, 360},
    {1, TMillingMethod::Pocket, {{300, 5}, {340, 5}}, 360},
    {2, TMillingMethod::Outside, RectangleCorners, 360},
    {2, TMillingMethod::Inside, RectangleCorners, 360},
    {2, TMillingMethod::Pocket, RectangleCorners, 360},
    // The D's straight corners are sharp inside and rounded about the corner outside.
    {3, TMillingMethod::Outside, {{540, 20}, {500, 0}, {500, 40}}, 360},
    {3, TMillingMethod::Inside, {{540, 20}}, 180},
    {3, TMillingMethod::Pocket, {{540, 20}}, 180},
};

TEST(CurvesAsArcs, EveryArcAndChordFollowsTheTrueOutline)
{
    const std::vector<TOutline> outlines = CurvesDrawing();
    for (const TArcCase& c : ArcCases) {
        SCOPED_TRACE(CaseName(c));
        TMillingParameters p;
        p.ArcsAsArcs = true;
        p.Depth = 1.0;
        p.DepthPerPass = 1.0;
        const TOperationData op = Build(c.Contour, c.Method, p);
        const std::vector<TMove> moves = ReadMoves(GenerateGCodeForOperation(op));
        const TOutline& outline = outlines[c.Contour];
        const std::vector<double> levels = Levels(c.Method);
        size_t arcs = 0;
        double worst = 0.0;
        for (const TMove& m : moves) {
            if (!Cutting(m)) continue;
            if (m.Motion >= 2) {
                ++arcs;
                double nearest = 1e300;
                for (const TXY& centre : c.Centres)
                    nearest = std::fmin(nearest, Distance(m.Centre, centre));
                EXPECT_LE(nearest, 0.005) << "arc centre " << m.Centre.X << " " << m.Centre.Y;
                EXPECT_LE(NearestLevelGap(outline.DistanceTo(m.To), levels), 0.005)
                    << "arc end " << m.To.X << " " << m.To.Y;
            }
            for (int k = 0; k <= 40; ++k)
                worst = std::fmax(worst, NearestLevelGap(outline.DistanceTo(m.PointAt(k / 40.0)), levels));
        }
        EXPECT_GT(arcs, 0u);
        EXPECT_LE(worst, 0.005);

        // The turning of the first ring is done in arcs, and the straight moves are the
        // outline's straight sides (an arc may leave its last few hundredths of a millimetre,
        // within the tolerance, to the line it meets).
        double sweep = 0.0;
        size_t straight = 0;
        bool started = false;
        for (const TMove& m : moves) {
            if (Cutting(m)) started = true;
            if (started && m.Motion == 0) break;
            if (started && m.Motion >= 2) sweep += std::fabs(m.Sweep);
            if (started && Cutting(m) && m.Motion == 1) ++straight;
        }
        EXPECT_NEAR(sweep * 180.0 / Pi, c.FirstRingSweepDegrees, 5.0);
        EXPECT_LE(straight, outline.Lines.size() + 1);
    }
}

TEST(CurvesAsArcs, ALargeCircleIsAFewArcsInsteadOfChordsWithFlats)
{
    TMillingParameters p;
    p.Depth = 1.0;
    const TOperationData chords = Build(0, TMillingMethod::Outside, p);
    p.ArcsAsArcs = true;
    const TOperationData arcs = Build(0, TMillingMethod::Outside, p);
    size_t chordMoves = 0, arcMoves = 0, straightWithArcs = 0;
    double deepestFlat = 0.0;
    for (const TMove& m : ReadMoves(GenerateGCodeForOperation(chords)))
        if (Cutting(m)) {
            ++chordMoves;
            deepestFlat = std::fmax(deepestFlat, 101.5 - Distance(m.PointAt(0.5), TXY{0, 0}));
        }
    for (const TMove& m : ReadMoves(GenerateGCodeForOperation(arcs)))
        if (Cutting(m)) (m.Motion >= 2 ? arcMoves : straightWithArcs)++;
    EXPECT_GE(chordMoves, 32u);
    EXPECT_GT(deepestFlat, 0.4); // the chords of the flattened circle cut flats
    EXPECT_GE(arcMoves, 2u);
    EXPECT_LE(arcMoves, 4u);
    EXPECT_EQ(straightWithArcs, 0u);
}

// What a ramped or helical entry may do: never go down into the material more steeply than the
// angle, and never below the tabs where they stand.
struct TEntryCase {
    size_t Contour;
    TMillingMethod Method;
    TEntryMove Entry;
    bool Arcs;
    double HelixPct;
    bool ExpectHelix;
};

const std::vector<TEntryCase> EntryCases = {
    {0, TMillingMethod::Outside, TEntryMove::Ramp, false, 50, false},
    {1, TMillingMethod::Inside, TEntryMove::Ramp, true, 50, false},
    {2, TMillingMethod::Pocket, TEntryMove::Ramp, false, 50, false},
    {3, TMillingMethod::Outside, TEntryMove::Ramp, true, 50, false},
    {0, TMillingMethod::Pocket, TEntryMove::Helix, true, 50, true},
    {1, TMillingMethod::Inside, TEntryMove::Helix, false, 50, true},
    {2, TMillingMethod::Pocket, TEntryMove::Helix, false, 50, true},
    {3, TMillingMethod::Inside, TEntryMove::Helix, true, 50, true},
    // A helix wider than the slot does not fit: a ramp instead. Outside cuts never get one.
    {1, TMillingMethod::Inside, TEntryMove::Helix, true, 400, false},
    {2, TMillingMethod::Outside, TEntryMove::Helix, true, 50, false},
};

// Whether a point lies inside the outline (the drawing's shapes, written out).
bool InsideShape(size_t contour, const TXY& p)
{
    switch (contour) {
    case 0:
        return Distance(p, {0, 0}) < 100.0;
    case 1:
        return (p.X >= 300 && p.X <= 340 && p.Y > 0 && p.Y < 10) || Distance(p, {300, 5}) < 5.0 ||
               Distance(p, {340, 5}) < 5.0;
    case 2:
        return p.X > 400 && p.X < 460 && p.Y > 0 && p.Y < 40;
    default:
        return (p.X > 500 && p.X <= 540 && p.Y > 0 && p.Y < 40) || Distance(p, {540, 20}) < 20.0;
    }
}

TEST(RampedEntries, NoDescentIsSteeperThanTheAngleAndTabsStand)
{
    const std::vector<TOutline> outlines = CurvesDrawing();
    constexpr double Angle = 3.0;
    const double slope = std::tan(Angle * Pi / 180.0);
    for (const TEntryCase& c : EntryCases) {
        SCOPED_TRACE(std::string(MethodName(c.Method)) + " of contour " + std::to_string(c.Contour) +
                     (c.Entry == TEntryMove::Helix ? " helix " : " ramp ") + std::to_string(c.HelixPct));
        TMillingParameters p;
        p.ArcsAsArcs = c.Arcs;
        p.Entry = c.Entry;
        p.RampAngle = Angle;
        p.HelixDiameterPct = c.HelixPct;
        p.Depth = 3.0;
        p.DepthPerPass = 1.0;
        const bool tabbed = c.Method == TMillingMethod::Outside;
        if (tabbed) {
            p.TabCount = 3;
            p.TabWidth = 4.0;
            p.TabHeight = 1.0;
        }
        const TOperationData op = Build(c.Contour, c.Method, p);
        const std::vector<TMove> moves = ReadMoves(GenerateGCodeForOperation(op));
        ASSERT_FALSE(moves.empty());

        double deepest = 0.0;
        size_t helical = 0;
        for (const TMove& m : moves) {
            deepest = std::fmin(deepest, m.ToZ);
            // The part of a descent below the stock top.
            const double into = std::fmin(m.FromZ, 0.0) - m.ToZ;
            if (m.Motion != 0 && into > 1e-9) {
                const double run = m.Length() * (into / (m.FromZ - m.ToZ));
                EXPECT_LE(into, run * slope + 0.002)
                    << "descent of " << into << " over " << run << " to " << m.To.X << " " << m.To.Y;
            }
            const bool offThePath =
                NearestLevelGap(outlines[c.Contour].DistanceTo(m.PointAt(0.5)), Levels(c.Method)) > 0.05;
            if (m.Motion >= 2 && std::fabs(m.ToZ - m.FromZ) > 1e-9 && offThePath) {
                ++helical;
                // The helix and the tool round it stay inside the shape.
                for (int k = 0; k <= 40; ++k) {
                    const TXY q = m.PointAt(k / 40.0);
                    EXPECT_TRUE(InsideShape(c.Contour, q)) << q.X << " " << q.Y;
                    EXPECT_GE(outlines[c.Contour].DistanceTo(q), ToolRadius - 0.005) << q.X << " " << q.Y;
                }
            }
        }
        EXPECT_DOUBLE_EQ(deepest, -3.0);
        if (c.ExpectHelix)
            EXPECT_GE(helical, 6u); // two half turns per pass at least
        else
            EXPECT_EQ(helical, 0u);

        // Every cutting move but the helix follows the operation's paths (the ramp is on the
        // path, not beside it).
        for (const TMove& m : moves) {
            if (Cutting(m) && !(m.Motion >= 2 && std::fabs(m.ToZ - m.FromZ) > 1e-9)) {
                EXPECT_LE(DistanceToPaths(op.Toolpaths, m.PointAt(0.5)), 0.01);
            }
        }

        if (tabbed) {
            // Within half a tab width of each tab's middle the tool stays at the tab top; at the
            // middle it comes down to it.
            const double tabZ = -2.0;
            for (const TPointF& centre :
                 TabCentres(op.Toolpaths[0], p.TabCount, p.TabWidth, p.TabHeight, {})) {
                double lowestNear = 0.0;
                for (const TMove& m : moves) {
                    if (m.Motion == 0) continue;
                    for (int k = 0; k <= 200; ++k) {
                        const double t = k / 200.0;
                        const double gap = Distance(m.PointAt(t), TXY{centre.X, centre.Y});
                        if (gap < p.TabWidth / 2.0 - 0.05) {
                            EXPECT_GE(m.ZAt(t), tabZ - 1e-6);
                        }
                        if (gap < 0.1) lowestNear = std::fmin(lowestNear, m.ZAt(t));
                    }
                }
                EXPECT_NEAR(lowestNear, tabZ, 1e-3) << centre.X << " " << centre.Y;
            }
        }
    }
}

TEST(RampedEntries, EveryPassEntersOnItsOwnRamp)
{
    TMillingParameters p;
    p.Entry = TEntryMove::Ramp;
    p.RampAngle = 5.0;
    p.Depth = 2.0;
    p.DepthPerPass = 0.5;
    const std::vector<TMove> moves =
        ReadMoves(GenerateGCodeForOperation(Build(2, TMillingMethod::Outside, p)));
    // Four passes: each reaches its depth moving along the path, none goes straight down.
    for (double floor : {-0.5, -1.0, -1.5, -2.0}) {
        size_t ramps = 0;
        for (const TMove& m : moves)
            if (m.Motion != 0 && std::fabs(m.ToZ - floor) < 1e-9 && m.FromZ > floor + 1e-9 &&
                Distance(m.From, m.To) > 0.001)
                ++ramps;
        EXPECT_GE(ramps, 1u) << floor;
    }
    for (const TMove& m : moves)
        EXPECT_FALSE(m.Motion != 0 && m.ToZ < std::fmin(m.FromZ, 0.0) - 1e-9 && Distance(m.From, m.To) < 1e-9)
            << "straight plunge to " << m.ToZ;
}

} // namespace

// The simulator runs the programs and its tool follows the arcs, not their chords.
#include "SimClientSession.h"
#include "SimMachine.h"

namespace {

size_t OkCount(const std::string& answers)
{
    size_t count = 0;
    for (size_t at = answers.find("ok\r\n"); at != std::string::npos; at = answers.find("ok\r\n", at + 1))
        ++count;
    return count;
}

TEST(CurvesAsArcs, TheSimulatorRunsTheProgramAlongTheTrueCurves)
{
    const std::vector<TOutline> outlines = CurvesDrawing();
    for (const auto& [contour, entry] : std::vector<std::pair<size_t, TEntryMove>>{
             {0, TEntryMove::Plunge}, {3, TEntryMove::Ramp}, {1, TEntryMove::Helix}}) {
        SCOPED_TRACE("contour " + std::to_string(contour));
        TMillingParameters p;
        p.ArcsAsArcs = true;
        p.Entry = entry;
        p.Depth = 1.0;
        p.DepthPerPass = 1.0;
        p.FeedRate = 3000.0;
        const TMillingMethod method =
            entry == TEntryMove::Helix ? TMillingMethod::Inside : TMillingMethod::Outside;
        const std::vector<std::string> program = GenerateGCodeForOperation(Build(contour, method, p));
        size_t arcLines = 0;
        std::string text;
        for (const std::string& line : program) {
            text += line + "\n";
            arcLines += line.starts_with("G2 ") || line.starts_with("G3 ");
        }
        ASSERT_GT(arcLines, 0u);

        TSimMachine machine{TSimMachineOptions{}};
        TSimClientSession session(1, machine, TSimFaults{});
        session.Feed(text);
        std::string answers = session.TakeOutput();
        double worst = 0.0;
        size_t samples = 0;
        for (int step = 0; step < 200000; ++step) {
            for (const TSimMessage& message : machine.Advance(0.002))
                if (message.Client < 0 || message.Client == 1) session.Deliver(message.Line);
            session.Pump();
            answers += session.TakeOutput();
            const std::array<double, 3> at = machine.WorkPosition();
            // At full depth the tool is on its path; a helix turns inside it.
            if (at[2] < -1.0 + 1e-9) {
                ++samples;
                worst =
                    std::fmax(worst, std::fabs(outlines[contour].DistanceTo(TXY{at[0], at[1]}) - ToolRadius));
            }
            if (machine.StateName() == "Idle" && OkCount(answers) >= program.size()) break;
        }
        EXPECT_EQ(answers.find("error"), std::string::npos) << answers;
        EXPECT_EQ(OkCount(answers), program.size());
        EXPECT_GT(samples, 100u);
        EXPECT_LE(worst, 0.006);
    }
}

} // namespace
