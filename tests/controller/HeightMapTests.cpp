// The probed surface: interpolation, its file, and programs bent to it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controller/GCodeProgram.h"
#include "controller/HeightMap.h"
#include "controller/HeightMapBending.h"

namespace {

// A plane over 0..10 x 0..10: Z = 0.1 X + 0.2 Y at the four corners.
THeightMap TiltedMap()
{
    // SetZ takes the X index first; with points only at X 0, 10 and Y 0, 10, these corners give
    // 0.1 × 10 = 1 and 0.2 × 10 = 2.
    THeightMap map(0.0, 0.0, 10.0, 10.0, 2, 2);
    map.SetZ(0, 0, 0.0);
    map.SetZ(1, 0, 1.0);
    map.SetZ(0, 1, 2.0);
    map.SetZ(1, 1, 3.0);
    return map;
}

// The lines go in as they are, through Append, with no cleaning; the line numbers later read back
// through FileLine count from 1 in this order.
TGCodeProgram ProgramOf(const std::vector<std::string>& lines)
{
    TGCodeProgram program;
    for (const std::string& line : lines)
        program.Append(line);
    return program;
}

std::vector<std::string> LinesOf(const TGCodeProgram& program)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < program.Count(); ++i)
        lines.emplace_back(program.Line(i));
    return lines;
}

TEST(HeightMap, InterpolatesInsideAndTakesTheNearestEdgeOutside)
{
    // A 3 x 2 grid with a ridge in the middle column.
    THeightMap map(0.0, 0.0, 20.0, 10.0, 3, 2);
    // Rows by Y index, so heights[j][i] is the point at X 10 × i, Y 10 × j.
    const double heights[2][3] = {{0.0, 1.0, 0.0}, {0.5, 2.0, 0.5}};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            map.SetZ(i, j, heights[j][i]);
    struct TCase {
        double X, Y, Z;
        bool Outside;
    };
    // Inside, interpolation is bilinear: at 5, 5 the four corners 0, 1, 0.5, 2 average to 0.875;
    // at 15, 2.5 the rows give 0.5 and 1.25, and a quarter of the way between them is 0.6875.
    // Outside, X and Y are clamped to the rectangle, so 10, 14 reads the point at 10, 10, which is
    // 2, and the sample is flagged as outside.
    const TCase cases[] = {
        {0.0, 0.0, 0.0, false},     {10.0, 0.0, 1.0, false}, {20.0, 10.0, 0.5, false},
        {5.0, 0.0, 0.5, false},     {10.0, 5.0, 1.5, false}, {5.0, 5.0, 0.875, false},
        {15.0, 2.5, 0.6875, false}, {-3.0, 0.0, 0.0, true},  {25.0, 10.0, 0.5, true},
        {10.0, -4.0, 1.0, true},    {10.0, 14.0, 2.0, true}, {30.0, 30.0, 0.5, true},
    };
    for (const TCase& c : cases) {
        const THeightMap::TSample sample = map.ValueAt(c.X, c.Y);
        EXPECT_NEAR(sample.Z, c.Z, 1e-12) << c.X << "," << c.Y;
        EXPECT_EQ(sample.Outside, c.Outside) << c.X << "," << c.Y;
    }
    // Minimum and maximum are taken over the points, and the spread is their difference.
    EXPECT_DOUBLE_EQ(map.MinZ(), 0.0);
    EXPECT_DOUBLE_EQ(map.MaxZ(), 2.0);
    EXPECT_DOUBLE_EQ(map.Spread(), 2.0);
}

TEST(HeightMap, SpacingGivesEnoughPointsAndBadGridsAreRefused)
{
    // The gap count is the extent divided by the spacing, rounded up: 100 / 10 = 10 gaps gives 11
    // points, and 45 / 10 = 4.5 rounds to 5 gaps of 9 mm, giving 6 points.
    const THeightMap map = THeightMap::WithSpacing(0.0, 0.0, 100.0, 45.0, 10.0);
    EXPECT_EQ(map.CountX(), 11);
    EXPECT_EQ(map.CountY(), 6); // 45 mm needs 5 gaps of at most 10 mm
    EXPECT_DOUBLE_EQ(map.PointY(5), 45.0);
    EXPECT_DOUBLE_EQ(map.PointY(1), 9.0);
    // The constructor refuses one point on an axis, more than 1000 points, a rectangle of zero
    // width, and a spacing of zero.
    EXPECT_THROW(THeightMap(0, 0, 10, 10, 1, 5), std::invalid_argument);
    EXPECT_THROW(THeightMap(0, 0, 10, 10, 5, 1001), std::invalid_argument);
    EXPECT_THROW(THeightMap(10, 0, 10, 10, 5, 5), std::invalid_argument);
    EXPECT_THROW(THeightMap::WithSpacing(0, 0, 10, 10, 0.0), std::invalid_argument);
}

TEST(HeightMap, AMapFromAnotherZeroIsRefusedOrShiftedOnRequest)
{
    THeightMap map = TiltedMap();
    map.SetWorkOffset({-100.0, -50.0, -20.0});
    EXPECT_NO_THROW(map.CheckWorkOffset({-100.0, -50.0, -20.0}));
    try {
        // Any axis that differs is refused, here 1 mm in X and, below, 0.5 mm in Z; the message
        // gives both offsets to three decimals.
        map.CheckWorkOffset({-99.0, -50.0, -20.0});
        FAIL() << "a moved zero was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the height map was probed at another work zero (work offset -100.000, "
                                   "-50.000, -20.000; now -99.000, -50.000, -20.000)");
    }
    EXPECT_THROW(map.CheckWorkOffset({-100.0, -50.0, -20.5}), std::runtime_error);

    // Zero moved 1 mm to +X and 0.5 mm down: the same machine point reads 1 mm less in X and
    // 0.5 mm higher in Z.
    const THeightMap shifted = map.ShiftedTo({-99.0, -50.0, -20.5});
    // Shifting moves the rectangle and every height by the change of zero, so the grid stays over
    // the same machine points: 0 .. 10 becomes -1 .. 9.
    EXPECT_DOUBLE_EQ(shifted.X0(), -1.0);
    EXPECT_DOUBLE_EQ(shifted.X1(), 9.0);
    EXPECT_DOUBLE_EQ(shifted.Y0(), 0.0);
    EXPECT_DOUBLE_EQ(shifted.ValueAt(4.0, 5.0).Z, 2.0); // machine X -95: 0.5 + 1.0 before, + 0.5
    EXPECT_NO_THROW(shifted.CheckWorkOffset({-99.0, -50.0, -20.5}));
}

class HeightMapFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A folder named from the process id and the test name, so concurrent runs and tests never
        // share files; TearDown removes it.
        FDir = std::filesystem::temp_directory_path() /
               ("mavlek_heightmap_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }
    std::filesystem::path FDir;
};

TEST_F(HeightMapFile, RoundTripKeepsEveryValueExactly)
{
    // The bounds and offset are exact in binary while thirds are not, so comparing with EXPECT_EQ
    // shows the saved text gives back the very same doubles.
    THeightMap map(-12.5, 3.0, 87.25, 40.0, 4, 3);
    map.SetWorkOffset({-210.125, -95.5, -31.0625});
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            map.SetZ(i, j, 0.1 * i - 0.3 * j + 1.0 / 3.0);
    const std::string path = (FDir / "board.hmap").string();
    SaveHeightMap(path, map);
    std::ifstream in(path, std::ios::binary);
    std::string firstLines[3];
    for (std::string& line : firstLines)
        std::getline(in, line);
    EXPECT_EQ(firstLines[0], "mavlek-heightmap,1");
    // Numbers are written in their shortest form, so 3.0 appears as "3".
    EXPECT_EQ(firstLines[1], "grid,-12.5,3,87.25,40,4,3");
    EXPECT_EQ(firstLines[2], "work-offset,-210.125,-95.5,-31.0625");

    const THeightMap back = LoadHeightMap(path);
    ASSERT_EQ(back.CountX(), 4);
    ASSERT_EQ(back.CountY(), 3);
    EXPECT_EQ(back.X0(), -12.5);
    EXPECT_EQ(back.X1(), 87.25);
    EXPECT_EQ(back.Y0(), 3.0);
    EXPECT_EQ(back.Y1(), 40.0);
    EXPECT_EQ(back.WorkOffset(), map.WorkOffset());
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(back.Z(i, j), map.Z(i, j)) << i << "," << j;
    // Nothing but the map is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir), std::filesystem::directory_iterator()),
              1);
}

TEST_F(HeightMapFile, DamagedFilesNameTheLineAndWhatIsWrong)
{
    const std::string head = "mavlek-heightmap,1\ngrid,0,0,10,10,2,2\nwork-offset,0,0,0\n";
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {"empty", "", "line 1: not a height map (expected \"mavlek-heightmap,1\")"},
        {"another file", "G0 X0 Y0\n", "line 1: not a height map (expected \"mavlek-heightmap,1\")"},
        {"newer version", "mavlek-heightmap,2\n", "line 1: unknown format version \"2\""},
        {"header only", "mavlek-heightmap,1\n", "line 2: the file ends before the grid line"},
        {"grid short", "mavlek-heightmap,1\ngrid,0,0,10,10,2\n",
         "line 2: expected \"grid,X0,Y0,X1,Y1,COUNTX,COUNTY\""},
        {"grid number", "mavlek-heightmap,1\ngrid,0,0,1O,10,2,2\n", "line 2: X1 \"1O\" is no number"},
        {"grid count", "mavlek-heightmap,1\ngrid,0,0,10,10,2.5,2\n",
         "line 2: the point counts must be whole numbers"},
        {"grid reversed", "mavlek-heightmap,1\ngrid,10,0,0,10,2,2\n",
         "line 2: the height map's rectangle needs X0 < X1 and Y0 < Y1"},
        {"one point", "mavlek-heightmap,1\ngrid,0,0,10,10,1,2\n",
         "line 2: a height map needs 2 to 1000 points per axis"},
        {"no offset", "mavlek-heightmap,1\ngrid,0,0,10,10,2,2\n",
         "line 3: the file ends before the work-offset line"},
        {"offset word", "mavlek-heightmap,1\ngrid,0,0,10,10,2,2\noffset,0,0,0\n",
         "line 3: expected \"work-offset,X,Y,Z\""},
        {"truncated rows", head + "0,1\n", "line 5: the file ends after 1 of 2 rows of heights"},
        {"truncated row", head + "0,1\n2\n", "line 5: expected 2 heights, found 1"},
        {"cut in a number", head + "0,1\n2,\n", "line 5: height \"\" is no number"},
        {"not finite", head + "0,nan\n2,3\n", "line 4: height \"nan\" is no number"},
        {"extra row", head + "0,1\n2,3\n4,5\n", "line 6: more rows than the grid line announces"},
    };
    for (const TCase& c : cases) {
        try {
            ParseHeightMap(c.Text);
            ADD_FAILURE() << c.Name << ": taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.Message) << c.Name;
        }
    }
    // CR LF line ends and blank lines at the end are fine.
    const THeightMap map = ParseHeightMap("mavlek-heightmap,1\r\ngrid,0,0,10,10,2,2\r\nwork-offset,1,2,3\r\n"
                                          "0, 1\r\n2,3.5\r\n\r\n");
    EXPECT_EQ(map.Z(1, 1), 3.5);
    EXPECT_EQ(map.WorkOffset()[2], 3.0);

    // From a file the path comes first; a missing file says so.
    const std::string path = (FDir / "cut.hmap").string();
    std::ofstream(path, std::ios::binary) << head << "0,1\n";
    try {
        LoadHeightMap(path);
        ADD_FAILURE() << "a truncated file was taken";
    } catch (const std::runtime_error& error) {
        // A load puts the path and a comma before the parser's message.
        EXPECT_EQ(error.what(), path + ", line 5: the file ends after 1 of 2 rows of heights");
    }
    EXPECT_THROW(LoadHeightMap((FDir / "missing.hmap").string()), std::runtime_error);
}

// Bent lists the expected output lines; BentMoves counts the input moves that were changed, and
// OutsideMoves those of them reaching past the map's rectangle.
struct TBendCase {
    const char* Name;
    std::vector<std::string> Program;
    std::vector<std::string> Bent;
    std::size_t BentMoves;
    std::size_t OutsideMoves;
};

TEST(HeightMapBending, BendsMovesBelowTheLimitToTheMap)
{
    // Map: Z = 0.1 X + 0.2 Y over 0..10 x 0..10; pieces of at most 2 mm; limit Z 0.5.
    const std::vector<TBendCase> cases = {
        {"a line across the cell, after a plunge",
         {"G0 X0 Y0 Z1", "G1 Z-0.1 F100", "G1 X4 Y0"},
         {"G0 X0 Y0 Z1", "F100 G1 X0 Y0 Z-0.1", "G1 X2 Y0 Z0.1", "G1 X4 Y0 Z0.3"},
         2,
         0},
        {"a diagonal in three pieces",
         {"G0 X1 Y1 Z0.2", "G1 X4 Y5 Z-0.2 F300"},
         {"G0 X1 Y1 Z0.5", "F300 G1 X2 Y2.3333 Z0.7333", "G1 X3 Y3.6667 Z0.9667", "G1 X4 Y5 Z1.2"},
         2,
         0},
        {"an arc with I/J, split into straight pieces along it",
         {"G0 X4 Y0 Z-0.1", "G3 X0 Y4 I-4 J0"},
         {"G0 X4 Y0 Z0.3", "G1 X3.6955 Y1.5307 Z0.5757", "G1 X2.8284 Y2.8284 Z0.7485",
          "G1 X1.5307 Y3.6955 Z0.7922", "G1 X0 Y4 Z0.7"},
         2,
         0},
        {"an arc with R, clockwise",
         {"G0 X0 Y4 Z-0.1", "G2 X4 Y0 R4"},
         {"G0 X0 Y4 Z0.7", "G1 X1.5307 Y3.6955 Z0.7922", "G1 X2.8284 Y2.8284 Z0.7485",
          "G1 X3.6955 Y1.5307 Z0.5757", "G1 X4 Y0 Z0.3"},
         2,
         0},
        {"a move partly outside the map",
         {"G0 X8 Y0 Z-0.1", "G1 X12 Y0 F200"},
         {"G0 X8 Y0 Z0.7", "F200 G1 X10 Y0 Z0.9", "G1 X12 Y0 Z0.9"},
         2,
         1},
        {"moves above the limit and lines without motion left alone",
         {"G21 G90", "M3 S10000", "G0 Z5", "G0 X20 Y20", "G1 X3 Y3 Z1 F500", "G4 P1", "M5"},
         {"G21 G90", "M3 S10000", "G0 Z5", "G0 X20 Y20", "G1 X3 Y3 Z1 F500", "G4 P1", "M5"},
         0,
         0},
        {"a retract from below: its lower end bent, its top not",
         {"G0 X10 Y10 Z-0.1", "G0 Z5"},
         {"G0 X10 Y10 Z2.9", "G0 X10 Y10 Z5"},
         2,
         0},
        {"an arc left alone after bent arcs keeps its own motion mode",
         {"G0 X0 Y4 Z-0.1", "G2 X4 Y0 R4", "G0 Z1", "G2 X0 Y4 R-4", "X4 Y0 R4"},
         {"G0 X0 Y4 Z0.7", "G1 X1.5307 Y3.6955 Z0.7922", "G1 X2.8284 Y2.8284 Z0.7485",
          "G1 X3.6955 Y1.5307 Z0.5757", "G1 X4 Y0 Z0.3", "G0 X4 Y0 Z1", "G2 X0 Y4 R-4", "X4 Y0 R4"},
         3,
         0},
        {"a modal arc line after a bent arc gets its G word back",
         {"G0 X0 Y4 Z-0.1", "G2 X4 Y0 Z1 R4", "X0 Y4 R4"},
         {"G0 X0 Y4 Z0.7", "G1 X1.5307 Y3.6955 Z1.0672", "G1 X2.8284 Y2.8284 Z1.2985",
          "G1 X3.6955 Y1.5307 Z0.725", "G1 X4 Y0 Z1", "G2 X0 Y4 R4"},
         2,
         0},
        {"an inch program bent in inches",
         {"G20", "G0 X0 Y0 Z0.1", "G1 Z-0.004 F10", "G1 X0.2"},
         {"G20", "G0 X0 Y0 Z0.1", "F10 G1 X0 Y0 Z-0.004", "G1 X0.0667 Y0 Z0.0027", "G1 X0.1333 Y0 Z0.0093",
          "G1 X0.2 Y0 Z0.016"},
         2,
         0},
    };
    for (const TBendCase& c : cases) {
        const THeightMapBendResult result = BendToHeightMap(ProgramOf(c.Program), TiltedMap());
        EXPECT_EQ(LinesOf(result.Program), c.Bent) << c.Name;
        EXPECT_EQ(result.BentMoves, c.BentMoves) << c.Name;
        EXPECT_EQ(result.OutsideMoves, c.OutsideMoves) << c.Name;
    }
}

TEST(HeightMapBending, BentLinesKeepTheProgramLineTheyCameFrom)
{
    const THeightMapBendResult result =
        BendToHeightMap(ProgramOf({"G0 X0 Y0 Z-0.1", "G1 X6 Y0", "M5"}), TiltedMap());
    // Plunge, three pieces of the 6 mm cut, and M5.
    ASSERT_EQ(result.Program.Count(), 5u);
    EXPECT_EQ(result.Program.FileLine(0), 1u);
    EXPECT_EQ(result.Program.FileLine(1), 2u);
    EXPECT_EQ(result.Program.FileLine(3), 2u);
    EXPECT_EQ(result.Program.FileLine(4), 3u);
}

TEST(HeightMapBending, RefusesWhatWouldPutTheMapInTheWrongPlace)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"G0 X0 Y0 Z1", "G91", "G1 X1 Z-0.1"},
         "line 3: relative distances (G91) cannot be bent to a height map"},
        {{"G0 X0 Y0 Z1", "G92 X0 Y0"},
         "line 2: coordinate offsets (G92) would move the height map away from the work piece"},
        {{"G10 L20 P0 Z0"},
         "line 1: setting a work zero (G10) would move the height map away from the work piece"},
        {{"G0 X0 Y0 Z-0.1", "G18", "G2 X4 Z-0.1 I2 K0"},
         "line 3: arcs outside the X/Y plane (G18, G19) cannot be bent to a height map"},
        {{"G0 X0 Y0 Z-0.1", "G2 X10 Y0 R4"}, "line 2: the arc's radius does not reach its end point"},
    };
    for (const auto& [program, message] : cases) {
        try {
            BendToHeightMap(ProgramOf(program), TiltedMap());
            ADD_FAILURE() << message << ": taken";
        } catch (const THeightMapBendError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    // A relative move by machine coordinates stays possible.
    EXPECT_NO_THROW(BendToHeightMap(ProgramOf({"G91", "G53 G0 Z0", "G90"}), TiltedMap()));
    // Options with a zero second value are refused with std::invalid_argument.
    EXPECT_THROW(BendToHeightMap(ProgramOf({"G0 X0"}), TiltedMap(), {0.5, 0.0}), std::invalid_argument);
}

} // namespace
