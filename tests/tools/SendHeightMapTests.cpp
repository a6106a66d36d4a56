// mavlek-send probing a height map and sending a program bent to it, against the simulator's
// tilted work surface; the simulator's record of each cut's depth is the judge.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SendFixture.h"
#include "SimLineClient.h"
#include "SimProcess.h"

namespace {

// Adds the simulator's connection options to mavlek-send's arguments. The program and record
// folder come from TSendFixture.
class SendHeightMapTest : public TSendFixture
{
  protected:
    // The port is read from the running simulator, so the tool reaches whichever port that
    // instance listens on.
    std::vector<std::string> Connection(const TSimProcess& sim) const
    {
        return {"--host", "127.0.0.1", "--port", std::to_string(sim.Port())};
    }
    // The list is taken by value and the connection options go last, so the caller's literal list
    // stays untouched.
    std::vector<std::string> With(std::vector<std::string> arguments, const TSimProcess& sim) const
    {
        for (const std::string& argument : Connection(sim))
            arguments.push_back(argument);
        return arguments;
    }
};

TEST_F(SendHeightMapTest, ProbesAMapAndEngravesAtAConstantDepthBelowTheSurface)
{
    // Machine Z of the top: -5 + 0.03 X - 0.02 Y; the work zero at machine Z -5 (X, Y as machine).
    const std::string depthRecord = FDir + "/depth";
    // The surface's constant term -5 matches the work zero set below, so in work coordinates the
    // top lies at 0.03 X - 0.02 Y.
    TSimProcess sim({"--fast", "--surface", "-5,0.03,-0.02", "--depth-record", depthRecord});
    {
        // The block ends this client's lifetime before mavlek-send is run.
        TSimLineClient client(sim.Port());
        // G10 L2 P1 sets the first work coordinate system's offset, so work Z 0 is machine Z -5
        // and work X, Y equal machine X, Y.
        client.Send("G10 L2 P1 X0 Y0 Z-5\r\n");
        ASSERT_EQ(client.ReadLine(), "ok");
    }
    const std::string map = FDir + "/board.hmap";
    // Five by three points over 40 by 20 mm give 15 points 10 mm apart. Their work heights range
    // from -0.4 at X0 Y20 to 1.2 at X40 Y0, a spread of 1.6, as the expected message says.
    const TToolResult probed = RunTool(
        MAVLEK_SEND_PATH,
        With({"--probe-map", "0,0,40,20", "--points", "5,3", "--map-out", map, "--clearance", "3"}, sim));
    ASSERT_EQ(probed.ExitCode, 0) << probed.Err;
    EXPECT_NE(probed.Err.find("mavlek-send: 15 points probed: lowest -0.400, highest 1.200, spread 1.600 mm"),
              std::string::npos)
        << probed.Err;
    // The map file starts with a header, the grid (rectangle and point counts), the work offset at
    // probing time, and then rows of heights.
    std::ifstream in(map);
    std::string header, gridLine, offsetLine, firstRow;
    std::getline(in, header);
    std::getline(in, gridLine);
    std::getline(in, offsetLine);
    std::getline(in, firstRow);
    EXPECT_EQ(header, "mavlek-heightmap,1");
    EXPECT_EQ(gridLine, "grid,0,0,40,20,5,3");
    // The stored offset (0, 0, -5) is what the last step of this test checks against once the work
    // zero has moved.
    EXPECT_EQ(offsetLine, "work-offset,0,0,-5");
    // The row for Y 0 at X 0, 10, 20, 30, 40 is 0.03 X: 0, 0.3, 0.6, 0.9, 1.2.
    EXPECT_EQ(firstRow, "0,0.3,0.6,0.9,1.2");

    // The cut runs 0.1 mm deep. The clockwise half circle from X38 Y18 around the centre X20 Y18
    // dips to Y 0 at X 20, the map's edge, so it still lies within the map.
    const std::string program = WriteProgram("G21 G90\nG0 Z3\nG0 X2 Y2\nG1 Z-0.1 F100\nG1 X38 Y2 F400\n"
                                             "G1 X38 Y18\nG2 X2 Y18 I-18 J0\nG1 X2 Y2\nG0 Z3\n");
    // The map is passed without the probing options, so this run only sends the program.
    const TToolResult sent = RunTool(MAVLEK_SEND_PATH, With({program, "--height-map", map}, sim));
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_NE(sent.Err.find("mavlek-send: 6 moves bent to the height map"), std::string::npos) << sent.Err;
    EXPECT_EQ(sent.Err.find("outside the height map"), std::string::npos) << sent.Err;

    // Each record line holds a motion, its start and end, and the deepest and shallowest points of
    // that move below the surface. The checks allow 0.1 mm ± 0.01 along every cut.
    std::istringstream record(ReadWholeFile(depthRecord));
    std::string motion, start, end;
    double deepest = 0.0, shallowest = 0.0;
    std::size_t cuts = 0;
    // The loop stops at the first field that fails to parse, including the end of the record.
    while (record >> motion >> start >> end >> deepest >> shallowest) {
        EXPECT_LE(deepest, 0.11) << start << " " << end;
        if (shallowest <= 0.0) continue; // the plunge, from the air into the board
        ++cuts;
        EXPECT_GE(shallowest, 0.09) << start << " " << end;
    }
    // 36 + 16 + the half circle's 56.55 + 16 mm, each in pieces of at most 2 mm: 18 + 8 + 29 + 8.
    EXPECT_EQ(cuts, 63u);

    // A work zero moved since the map was probed: the bent program is refused.
    {
        // Moving the work zero 1 mm in X leaves the stored work-offset line out of date.
        TSimLineClient client(sim.Port());
        client.Send("G10 L2 P1 X1 Y0 Z-5\r\n");
        ASSERT_EQ(client.ReadLine(), "ok");
    }
    // The same program and map now end with status 1 instead of being sent.
    const TToolResult refused = RunTool(MAVLEK_SEND_PATH, With({program, "--height-map", map}, sim));
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Err.find("the height map was probed at another work zero"), std::string::npos)
        << refused.Err;
}

TEST_F(SendHeightMapTest, WrongProbingArgumentsAreRefusedBeforeAnythingIsSent)
{
    // Each pair holds arguments that must be refused, and a piece of the complaint that must
    // appear on standard error.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--probe-map", "0,0,40,20", "--points", "5"}, "--probe-map needs --map-out MAP"},
        {{"--probe-map", "0,0,40,20", "--map-out", "m"}, "--probe-map needs either --points or --spacing"},
        {{"--probe-map", "0,0,40", "--points", "5", "--map-out", "m"}, "--probe-map takes X0,Y0,X1,Y1 in mm"},
        {{"--probe-map", "0,0,40,20", "--points", "1", "--map-out", "m"},
         "--points takes NX[,NY], 2 to 1000 each"},
        {{"--probe-map", "40,0,0,20", "--points", "5", "--map-out", "m"},
         "the height map's rectangle needs X0 < X1 and Y0 < Y1"},
        {{"--probe-map", "0,0,40,20", "--points", "5", "--map-out", "m", "--probe-depth", "3"},
         "--probe-depth must lie below --clearance"},
        {{"program.nc", "--probe-map", "0,0,40,20", "--points", "5", "--map-out", "m"},
         "--probe-map takes no program, --dry-run or --height-map"},
    };
    for (const auto& [arguments, complaint] : cases) {
        std::vector<std::string> withHost = arguments;
        // Host and port are added so that nothing but the probing options is wrong. Status 2 shows
        // the complaint came from argument checking.
        withHost.insert(withHost.end(), {"--host", "127.0.0.1", "--port", "1"});
        const TToolResult result = RunTool(MAVLEK_SEND_PATH, withHost);
        EXPECT_EQ(result.ExitCode, 2) << complaint;
        EXPECT_NE(result.Err.find(complaint), std::string::npos) << result.Err;
    }
    // A damaged map is named with its line before any connection is made.
    const std::string map = FDir + "/cut.hmap";
    std::ofstream(map) << "mavlek-heightmap,1\ngrid,0,0,10,10,2,2\nwork-offset,0,0,0\n0,1\n";
    const TToolResult damaged = RunTool(MAVLEK_SEND_PATH, {WriteProgram("G0 X0\n"), "--height-map", map,
                                                           "--host", "127.0.0.1", "--port", "1"});
    // A damaged map gives status 1, not the 2 used for argument mistakes.
    EXPECT_EQ(damaged.ExitCode, 1);
    // The message names the map's path and the line where the reading stopped.
    EXPECT_NE(damaged.Err.find(map + ", line 5: the file ends after 1 of 2 rows of heights"),
              std::string::npos)
        << damaged.Err;
}

} // namespace
