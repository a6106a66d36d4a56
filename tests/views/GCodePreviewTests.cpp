/*
 * Tests the parsing and building of the G-code preview. GetCoord picks out the text of one word of
 * a line, ParseCoordinate turns that text into a number, and DrawArc samples an arc into points.
 * BuildGCodePreview runs lines through these steps into cut segments of vertices, plus a list of
 * rapid moves. StartGCodePreview does the same build on another thread and keeps the program it
 * reads alive until the result is taken. The helpers copy segments out of the compact preview, so
 * expected polylines can be compared point by point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "views/GCodePreview.h"

namespace {

using Polyline = std::vector<TPreviewVertex>;

// Copies each segment out of the compact preview into its own vector, so tests can size and index
// the polylines without depending on how the preview stores them.
std::vector<Polyline> Segments(const TGCodePreview& Preview)
{
    std::vector<Polyline> Result;
    for (size_t I = 0; I < Preview.SegmentCount(); ++I) {
        auto S = Preview.Segment(I);
        Result.emplace_back(S.begin(), S.end());
    }
    return Result;
}

// Takes the lines by value, so the span handed to BuildGCodePreview points into storage that lives
// for the whole call.
TGCodePreviewResult Build(std::vector<std::string> Lines)
{
    return BuildGCodePreview(std::span<const std::string>(Lines));
}

// The 1e-4 tolerance allows for the single precision of preview vertices; the tests further down
// show that points beyond float range are not drawn.
void ExpectPoint(const TPreviewVertex& V, double X, double Y, double Z, const std::string& Where)
{
    EXPECT_NEAR(V.X, X, 1e-4) << Where;
    EXPECT_NEAR(V.Y, Y, 1e-4) << Where;
    EXPECT_NEAR(V.Z, Z, 1e-4) << Where;
}

void ExpectPolyline(const Polyline& Actual, const std::vector<TToolpathPoint3D>& Expected,
                    const std::string& Where)
{
    // ASSERT ends the helper on a size mismatch, so the loop below never indexes past the end of
    // Actual.
    ASSERT_EQ(Actual.size(), Expected.size()) << Where;
    for (size_t I = 0; I < Expected.size(); ++I)
        ExpectPoint(Actual[I], Expected[I].X, Expected[I].Y, Expected[I].Z,
                    Where + " point " + std::to_string(I));
}

// Each case gives the key letter and the text expected. A value ends at a blank or at a word
// letter such as J or M, while S, R, P and T do not end it. A missing key, or a key at the end of
// the line, gives the empty string.
TEST(GetCoord, TakesTheTextUpToTheNextWordLetterOrBlank)
{
    struct Case {
        const char* Line;
        const char* Key;
        const char* Expected;
    };
    const Case Cases[] = {
        {"G1 X10.5 Y2", "X", "10.5"},
        {"G1X-3F100", "X", "-3"},
        {"g1 x7y8", "Y", "8"}, // the line is upper-cased first
        {"G2 X1 I-2.5J3", "I", "-2.5"},
        {"X10S500", "X", "10S500"}, // S, R, P, T do not end a number
        {"G1 Y5", "X", ""},
        {"G1 X", "X", ""},
        {"G1 X1 X2", "X", "1"}, // the first occurrence counts
        {"G1 Z-1M3", "Z", "-1"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(GetCoord(C.Line, C.Key), C.Expected) << C.Line << " / " << C.Key;
}

TEST(ParseCoordinate, AcceptsOnlyWholeFiniteNumbersWithAPoint)
{
    struct Case {
        const char* Text;
        bool Converts;
        double Value;
    };
    const Case Cases[] = {
        {"10.5", true, 10.5},
        {"-0.25", true, -0.25},
        {"+5", true, 5.0},
        {".5", true, 0.5},
        {"1E3", true, 1000.0},
        {"", false, 0},
        {"-", false, 0},
        {"1,5", false, 0},
        {"10S500", false, 0},
        {"++5", false, 0},
        {"NAN", false, 0},
        {"INF", false, 0},
        {"1E999", false, 0},
        {"1.2.3", false, 0},
        {".", false, 0},
        {"5.", true, 5.0},
        {"-0.1", true, -0.1},
        {"123.456789012345", true, 123.456789012345},
        {"1234567890.1234567", true, 1234567890.1234567}, // more digits than the quick path takes
    };
    for (const Case& C : Cases) {
        // The output starts at 42, so each refused text can be seen to leave it untouched. Refused
        // texts include NAN, INF, overflow such as 1E999, and partial parses such as 1.2.3 and
        // 10S500.
        double Value = 42.0;
        EXPECT_EQ(ParseCoordinate(C.Text, Value), C.Converts) << C.Text;
        EXPECT_EQ(Value, C.Converts ? C.Value : 42.0) << C.Text;
    }
}

TEST(DrawArc, ClockwiseHalfCircleGoesOverTheTop)
{
    std::vector<TToolpathPoint3D> Points;
    // The test expects an arc from (0,0) to (10,0) about the centre (5,0) with radius 5, at Z
    // -1.5. It gives 31 points at angles pi - I*pi/30, so point 15, at angle pi/2, is the top
    // (5,5).
    DrawArc(0, 0, 10, 0, 5, 0, -1.5, true, Points);
    ASSERT_EQ(Points.size(), 31u);
    for (size_t I = 0; I < Points.size(); ++I) {
        const double A = std::numbers::pi - double(I) * std::numbers::pi / 30.0;
        EXPECT_NEAR(Points[I].X, 5 + 5 * std::cos(A), 1e-9);
        EXPECT_NEAR(Points[I].Y, 5 * std::sin(A), 1e-9);
        EXPECT_EQ(Points[I].Z, -1.5); // flat at the end height
    }
    EXPECT_NEAR(Points[15].X, 5.0, 1e-9);
    EXPECT_NEAR(Points[15].Y, 5.0, 1e-9);
}

TEST(DrawArc, EqualAnglesGiveAFullCircleInEitherDirection)
{
    for (const bool CW : {true, false}) {
        std::vector<TToolpathPoint3D> Points;
        // Start and end are both (0,0), so the arc is a whole circle. Point 15 is the opposite
        // side (10,0) and point 30 is back at the start. Point 7 lies near angle pi minus 0.47 pi
        // when clockwise (Y above zero) and pi plus 0.47 pi when counter-clockwise (Y below zero).
        DrawArc(0, 0, 0, 0, 5, 0, 0, CW, Points);
        ASSERT_EQ(Points.size(), 31u);
        EXPECT_NEAR(Points[15].X, 10.0, 1e-9) << CW; // the far side of the circle
        EXPECT_NEAR(Points[15].Y, 0.0, 1e-9) << CW;
        EXPECT_NEAR(Points[30].X, 0.0, 1e-9) << CW;
        EXPECT_NEAR(Points[30].Y, 0.0, 1e-9) << CW;
        // Counter-clockwise from the left of the centre goes down first.
        EXPECT_EQ(Points[7].Y < 0, !CW);
    }
}

TEST(BuildGCodePreview, RapidsSplitTheProgramIntoSegments)
{
    // Each G0 starts a new segment at its target. G0 X10 Y10 opens (10,10) and the two G1 lines
    // add two points, giving 3. G0 X0 Y0 opens the second segment, which takes 2 points, so there
    // are 5 points in all.
    const TGCodePreviewResult R = Build({"G0 X10 Y10", "G1 X20", "G1 Y20", "G0 X0 Y0", "G1 X5"});
    const auto S = Segments(R.Preview);
    ASSERT_EQ(S.size(), 2u);
    ExpectPolyline(S[0], {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}}, "first");
    ExpectPolyline(S[1], {{0, 0, 0}, {5, 0, 0}}, "second");
    EXPECT_EQ(FormatGCodePreviewSummary(R), "5 Zeilen geladen, 5 Punkte in 2 Abschnitten");
}

// The rapids are kept as straight moves from where the tool was to where the rapid goes.
TEST(BuildGCodePreview, RapidsAreKeptAsStraightMoves)
{
    const TGCodePreviewResult R = Build(
        {"G0 Z5", "G0 X10 Y10", "G1 Z-1 F100", "G1 X20", "G0 Z5", "G0 Z5", "G0 X1E39", "G0 X0 Y0", "G1 X5"});
    // Rapids are stored as from/to pairs: (0,0,0) to (0,0,5), (0,0,5) to (10,10,5), and (20,10,-1)
    // to (20,10,5).
    const std::vector<TToolpathPoint3D> Expected = {{0, 0, 0},   {0, 0, 5},    {0, 0, 5},
                                                    {10, 10, 5}, {20, 10, -1}, {20, 10, 5}};
    // A rapid going nowhere (the second G0 Z5) is left out, and so are the rapids to and from a
    // point beyond single precision.
    ExpectPolyline(R.Preview.RapidVertices, Expected, "rapids");
    // The cuts are as before: rapids still split them.
    const auto S = Segments(R.Preview);
    ASSERT_EQ(S.size(), 2u);
    // The first G0 Z5 opens a segment at (0,0,5) holding a single point. G0 X10 Y10 then replaces
    // it, so the cut begins at (10,10,5).
    ExpectPolyline(S[0], {{10, 10, 5}, {10, 10, -1}, {20, 10, -1}}, "first cut");
    ExpectPolyline(S[1], {{0, 0, 5}, {5, 0, 5}}, "second cut");
    // Clears a copy, so R keeps its preview; the rapids are emptied along with the cuts.
    TGCodePreview Cleared = R.Preview;
    Cleared.Clear();
    EXPECT_TRUE(Cleared.RapidVertices.empty());
}

TEST(BuildGCodePreview, LineRules)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        std::vector<std::vector<TToolpathPoint3D>> Expected;
    };
    // In the non-converting case, X10S500 fails, so X stays 0 while Y becomes 3; X1,5 fails too
    // and repeats (0,3,0). In the NAN case, neither X1E999 nor YINF converts, so (5,1,0) is
    // repeated. The 1E300 point is skipped without splitting its segment.
    const std::vector<Case> Cases = {
        {"first cut starts at the origin", {"G1 X10"}, {{{0, 0, 0}, {10, 0, 0}}}},
        {"a modal move after a rapid is a cut", {"G0 X10", "X20"}, {{{10, 0, 0}, {20, 0, 0}}}},
        {"G0X10 without a blank is no rapid", {"G0X10"}, {{{0, 0, 0}, {10, 0, 0}}}},
        {"G00 is a rapid", {"G00 X10", "G1 X12"}, {{{10, 0, 0}, {12, 0, 0}}}},
        {"a rapid in a later word is not a rapid", {"M3 G0 X4"}, {{{0, 0, 0}, {4, 0, 0}}}},
        {"lower case is read", {"g0 x1 y2", "g1 z-1"}, {{{1, 2, 0}, {1, 2, -1}}}},
        {"two rapids leave no lone point", {"G0 X1", "G0 X2", "G1 X3"}, {{{2, 0, 0}, {3, 0, 0}}}},
        {"a program of rapids has no segment", {"G0 X1", "G0 X2"}, {}},
        {"a word that does not convert keeps the coordinate",
         {"G1 X10S500 Y3", "G1 X1,5"},
         {{{0, 0, 0}, {0, 3, 0}, {0, 3, 0}}}},
        {"M and S lines repeat the position", {"G1 X1", "M5"}, {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}}},
        {"not-a-number and overflow keep the coordinate",
         {"G1 X5", "G1 XNAN Y1", "G1 X1E999 YINF"},
         {{{0, 0, 0}, {5, 0, 0}, {5, 1, 0}, {5, 1, 0}}}},
        {"a point beyond single precision is not drawn",
         {"G1 X1", "G1 X1E300", "G1 X2"},
         {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}},
    };
    for (const Case& C : Cases) {
        const auto S = Segments(Build(C.Lines).Preview);
        ASSERT_EQ(S.size(), C.Expected.size()) << C.Name;
        for (size_t I = 0; I < S.size(); ++I)
            ExpectPolyline(S[I], C.Expected[I], C.Name);
    }
}

TEST(BuildGCodePreview, ArcsAppend31PointsToTheRunningSegment)
{
    // G2 from the origin: the start point, then 31 arc points of which the first repeats it.
    const auto R = Build({"G2 X10 Y0 I5 J0", "G1 X10 Y-3"});
    const auto S = Segments(R.Preview);
    ASSERT_EQ(S.size(), 1u);
    // One start point, then 31 arc points, then one cut point. Arc point K sits at index K+1, so
    // index 16 is arc point 15, the top.
    ASSERT_EQ(S[0].size(), 1u + 31u + 1u);
    ExpectPoint(S[0][0], 0, 0, 0, "start");
    ExpectPoint(S[0][1], 0, 0, 0, "arc start");
    ExpectPoint(S[0][16], 5, 5, 0, "top of the arc");
    ExpectPoint(S[0][31], 10, 0, 0, "arc end");
    ExpectPoint(S[0][32], 10, -3, 0, "next cut");
    EXPECT_EQ(R.TotalPoints, 33u);

    // G3 with the end on the start is a full circle.
    const auto Full = Segments(Build({"G0 X0 Y0", "G3 X0 Y0 I5"}).Preview);
    ASSERT_EQ(Full.size(), 1u);
    // G0 X0 Y0 opens the segment at (0,0,0), and the 31 points of the full circle follow. That
    // makes 32 points, and arc point 15 at index 16 is the far side (10,0).
    ASSERT_EQ(Full[0].size(), 32u);
    ExpectPoint(Full[0][16], 10, 0, 0, "far side");
}

TEST(BuildGCodePreview, G21AndG28AreTakenAsZeroRadiusArcs)
{
    for (const char* Line : {"G21", "G28 Z5"}) {
        const auto S = Segments(Build({"G1 X3 Y4", Line}).Preview);
        ASSERT_EQ(S.size(), 1u) << Line;
        // The segment holds (0,0,0), then (3,4,0), then 31 copies of the current point. G28 Z5
        // also moves Z to 5, so its copies sit at Z 5.
        ASSERT_EQ(S[0].size(), 2u + 31u) << Line;
        const double Z = std::string(Line) == "G21" ? 0.0 : 5.0;
        for (size_t I = 2; I < S[0].size(); ++I)
            ExpectPoint(S[0][I], 3, 4, Z, Line);
    }
}

TEST(BuildGCodePreview, TakesStringViewsAndPassListsAlike)
{
    const std::vector<std::string_view> Lines = {"G0 X1", "G1 X2 Y2", "G0 X9", "G1 Y1"};
    const auto R = BuildGCodePreview(std::span<const std::string_view>(Lines));
    EXPECT_EQ(R.LineCount, 4u);
    // G0 X9 moves to (9,2,0), and G1 Y1 adds (9,1,0) to a second segment of 2 points; the first
    // segment is (1,0,0) and (2,2,0).
    EXPECT_EQ(FormatGCodePreviewSummary(R), "4 Zeilen geladen, 4 Punkte in 2 Abschnitten");

    // The compact form round-trips through a pass list and drops what cannot be drawn.
    TToolpathPassList Passes = R.Preview.ToPasses();
    Passes.push_back({{1, 1, 1}});                                // one point: not a polyline
    Passes.push_back({{0, 0, 0}, {NAN, 0, 0}, {INFINITY, 1, 1}}); // only one finite point
    // Non-finite points are dropped, and then any pass with fewer than two points left is dropped,
    // so only the two round-tripped segments remain.
    const TGCodePreview Back = TGCodePreview::FromPasses(Passes);
    EXPECT_EQ(Back.SegmentCount(), 2u);
    EXPECT_EQ(Back.PointCount(), 4u);
}

} // namespace

namespace {

// Lines stored back to back with their ends give exactly the preview of the same lines one by one.
TEST(BuildGCodePreview, LinesBackToBackGiveTheSamePreview)
{
    // The programs cover empty input, blank lines, lower case, both arc directions, overflow and a
    // zero-radius G21 arc.
    const std::vector<std::vector<std::string>> Programs = {
        {},
        {"G1 X1"},
        {"G0 X1 Y1", "G1 X2 Y2 Z-1", "", "G2 X4 Y2 I1 J0", "g3 x2 y2 i-1 j0", "G0 X9", "G1 Y1", "G1 Y2"},
        {"", "", "G1 X5"},
        {"G1 X1E400", "G1 X3 Y4", "G21", "G0 Z5", "G1 X-0.001"},
    };
    for (size_t P = 0; P < Programs.size(); ++P) {
        std::string Text;
        std::vector<size_t> Ends;
        for (const std::string& Line : Programs[P]) {
            Text += Line;
            // Each end is the offset one past its line's last character, with no separator between
            // lines. Line K spans from the previous end (0 for the first line) up to Ends[K].
            Ends.push_back(Text.size());
        }
        const auto Expected = BuildGCodePreview(std::span<const std::string>(Programs[P]));
        const auto Actual = BuildGCodePreview(Text, Ends);
        EXPECT_EQ(Actual.LineCount, Expected.LineCount) << "program " << P;
        EXPECT_EQ(Actual.TotalPoints, Expected.TotalPoints) << "program " << P;
        EXPECT_EQ(Actual.Preview.SegmentStarts, Expected.Preview.SegmentStarts) << "program " << P;
        EXPECT_EQ(Actual.Preview.RapidVertices.size(), Expected.Preview.RapidVertices.size())
            << "program " << P;
        ASSERT_EQ(Actual.Preview.Vertices.size(), Expected.Preview.Vertices.size()) << "program " << P;
        for (size_t I = 0; I < Expected.Preview.Vertices.size(); ++I) {
            const TPreviewVertex& A = Actual.Preview.Vertices[I];
            const TPreviewVertex& E = Expected.Preview.Vertices[I];
            // Exact equality, not a tolerance: both overloads must produce the very same floats.
            EXPECT_TRUE(A.X == E.X && A.Y == E.Y && A.Z == E.Z) << "program " << P << " point " << I;
        }
    }
}

} // namespace

namespace {

// Text and line ends share one owner, so a single shared_ptr keeps both valid for a build on
// another thread.
struct TStoredProgram {
    std::string Text;
    std::vector<size_t> Ends;
};

std::shared_ptr<TStoredProgram> StoredProgram(size_t Lines)
{
    auto Program = std::make_shared<TStoredProgram>();
    for (size_t I = 0; I < Lines; ++I) {
        Program->Text += I % 9 == 0   ? "G0 X" + std::to_string(I % 50) + " Z2"
                         : I % 4 == 0 ? "G2 X" + std::to_string(I % 70) + " Y3 I1 J1"
                                      : "G1 X" + std::to_string(I % 90) + ".25 Y-1";
        Program->Ends.push_back(Program->Text.size());
    }
    return Program;
}

// The build on its own thread gives the preview of the same lines built here, and the lines
// stay alive for it after the caller let go of them.
TEST(StartGCodePreview, BuildsTheSamePreviewWhileTheCallerLetsGo)
{
    for (size_t Lines : {size_t(0), size_t(1), size_t(200000)}) {
        auto Program = StoredProgram(Lines);
        const auto Expected = BuildGCodePreview(Program->Text, Program->Ends);
        auto Pending = StartGCodePreview(Program, Program->Text, Program->Ends);
        std::weak_ptr<TStoredProgram> Watch = Program;
        // This drops the test's only owner while the build may still read the text through its
        // views.
        Program.reset();
        const TGCodePreviewResult Actual = Pending.get();
        EXPECT_EQ(Actual.LineCount, Lines);
        EXPECT_EQ(Actual.TotalPoints, Expected.TotalPoints) << Lines;
        EXPECT_EQ(Actual.Preview.SegmentStarts, Expected.Preview.SegmentStarts) << Lines;
        ASSERT_EQ(Actual.Preview.Vertices.size(), Expected.Preview.Vertices.size()) << Lines;
        if (!Expected.Preview.Vertices.empty()) {
            // The vertices are compared byte for byte, so the threaded build must match the direct
            // one exactly.
            EXPECT_EQ(std::memcmp(Actual.Preview.Vertices.data(), Expected.Preview.Vertices.data(),
                                  Expected.Preview.Vertices.size() * sizeof(TPreviewVertex)),
                      0)
                << Lines;
        }
        // Releasing the pending result must release the build's hold on the program, so the weak
        // pointer then expires.
        Pending = {};
        EXPECT_TRUE(Watch.expired()) << "the lines outlive the build";
    }
}

TEST(StartGCodePreview, AnErrorOfTheBuildReachesTheCaller)
{
    // The ends 40 and 41 lie past the 5-character text. The build throws out_of_range on its
    // thread, and get() rethrows it here.
    auto Program = std::make_shared<TStoredProgram>(TStoredProgram{"G1 X1", {5, 40, 41}});
    auto Pending = StartGCodePreview(Program, Program->Text, Program->Ends);
    EXPECT_THROW(Pending.get(), std::out_of_range);
}

} // namespace
