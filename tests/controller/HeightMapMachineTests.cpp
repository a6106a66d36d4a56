// The height map at a machine, end to end against mavlek-sim over TCP: probe a grid on a tilted
// work surface, keep the map in a file, bend a program engraving at a constant depth, stream it
// with the program runner, and judge by the simulator's record how deep the tool went below the
// surface along every cut.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "SimLineClient.h"
#include "SimProcess.h"
#include "controller/ControllerLink.h"
#include "controller/GCodeProgram.h"
#include "controller/HeightMap.h"
#include "controller/HeightMapBending.h"
#include "controller/HeightMapProbe.h"
#include "controller/ProgramRunner.h"

namespace {

// The controller link over the test's plain TCP client.
class TClientLink : public IControllerLink
{
  public:
    explicit TClientLink(TSimLineClient& client) : FClient(client) {}
    bool Connected() const override { return FClient.Connected(); }
    bool WriteLine(std::string_view text) override
    {
        FClient.Send(std::string(text) + LineEnd());
        return true;
    }
    bool WriteRaw(std::string_view bytes) override
    {
        FClient.Send(std::string(bytes));
        return true;
    }

  private:
    TSimLineClient& FClient;
};

// Feeds the probe the controller's lines until it ends; false when the controller fell silent.
bool RunProbe(THeightMapProbe& probe, IControllerLink& link, TSimLineClient& client)
{
    while (probe.Running()) {
        if (const std::optional<std::string> line = probe.TakeLineToSend()) link.WriteLine(*line);
        const std::optional<std::string> incoming = client.ReadLine();
        if (!incoming) return false;
        probe.TakeLine(*incoming);
    }
    return true;
}

struct TRecordedMove {
    double X0, Y0, X1, Y1, Deepest, Shallowest;
};

std::vector<TRecordedMove> ReadDepthRecord(const std::string& path)
{
    std::vector<TRecordedMove> moves;
    std::istringstream in(ReadWholeFile(path));
    std::string motion, start, end;
    double deepest = 0.0, shallowest = 0.0;
    while (in >> motion >> start >> end >> deepest >> shallowest) {
        TRecordedMove move{};
        char comma = 0;
        double z = 0.0;
        std::istringstream(start) >> move.X0 >> comma >> move.Y0 >> comma >> z;
        std::istringstream(end) >> move.X1 >> comma >> move.Y1 >> comma >> z;
        move.Deepest = deepest;
        move.Shallowest = shallowest;
        moves.push_back(move);
    }
    return moves;
}

class HeightMapAtTheMachine : public ::testing::Test
{
  protected:
    void SetUp() override { FDir = MakeTempFolder("mavlek_heightmap_machine_"); }
    void TearDown() override { std::filesystem::remove_all(FDir); }
    std::string FDir;
};

// The board's top in work coordinates for the cases below: 0.5 + 0.02 X + 0.01 Y, and with a
// bump of `bump` mm and radius 12 mm about work X 5, Y 5.
double TopAt(double x, double y, double bump)
{
    const double distance = std::hypot(x - 5.0, y - 5.0);
    const double top = 0.5 + 0.02 * x + 0.01 * y;
    return distance < 12.0 ? top + bump * (1.0 + std::cos(M_PI * distance / 12.0)) / 2.0 : top;
}

struct TSurfaceCase {
    const char* Name;
    std::string Surface; // the simulator's --surface, in machine coordinates
    double Bump;
    // How far bilinear interpolation on this grid (5.56 x 3.33 mm cells) may miss the top: 0 for
    // a plane; for the bump, at most (hx^2 + hy^2) / 8 times its greatest curvature
    // bump / 2 * (pi / 12)^2: (30.9 + 11.1) / 8 * 0.0103 = 0.054 mm.
    double InterpolationError;
};

class HeightMapSurfaces : public HeightMapAtTheMachine, public ::testing::WithParamInterface<TSurfaceCase>
{
};

INSTANTIATE_TEST_SUITE_P(Boards, HeightMapSurfaces,
                         ::testing::Values(TSurfaceCase{"Tilted", "-10,0.02,0.01", 0.0, 0.0},
                                           TSurfaceCase{"TiltedWithABump", "-10,0.02,0.01,25,15,12,0.3", 0.3,
                                                        0.054}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(HeightMapSurfaces, EngravesAtAConstantDepthBelowTheSurface)
{
    const TSurfaceCase& surface = GetParam();
    // The board's top, in machine coordinates: Z = -10 + 0.02 X + 0.01 Y. The work zero lies at
    // machine X 20, Y 10, Z -10, so in work coordinates the top is Z = 0.5 + 0.02 X + 0.01 Y:
    // 1.3 mm higher at the far corner of a 50 x 30 mm board than at its zero.
    const std::string record = FDir + "/depth";
    TSimProcess sim({"--fast", "--surface", surface.Surface, "--depth-record", record});
    TSimLineClient client(sim.Port());
    ASSERT_TRUE(client.Connected());
    TClientLink link(client);
    link.WriteLine("G10 L2 P1 X20 Y10 Z-10");
    ASSERT_EQ(client.ReadLine(), "ok");

    THeightMapProbeSettings settings;
    settings.Clearance = 3.0;
    settings.Depth = -2.0;
    settings.Feed = 300.0;
    THeightMapProbe probe(THeightMap(0.0, 0.0, 50.0, 30.0, 10, 10), settings, {20.0, 10.0, -10.0},
                          &TProgramRunner::SteadyMilliseconds);
    ASSERT_TRUE(RunProbe(probe, link, client));
    ASSERT_EQ(probe.State(), THeightMapProbe::TState::Succeeded) << probe.FailureText();
    EXPECT_EQ(probe.PointsDone(), 100u);
    const THeightMap& probed = probe.Map();
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(probed.Z(i, j), TopAt(probed.PointX(i), probed.PointY(j), surface.Bump), 0.0006)
                << i << "," << j;
    if (surface.Bump == 0.0) {
        EXPECT_NEAR(probed.MinZ(), 0.5, 0.0006);
        EXPECT_NEAR(probed.MaxZ(), 1.8, 0.0006);
        EXPECT_NEAR(probed.Spread(), 1.3, 0.0012);
    }

    // The map goes to a file and comes back, for the same zero.
    const std::string mapPath = FDir + "/board.hmap";
    SaveHeightMap(mapPath, probed);
    const THeightMap map = LoadHeightMap(mapPath);
    ASSERT_NO_THROW(map.CheckWorkOffset({20.0, 10.0, -10.0}));

    // Engraving 0.1 mm deep: a plunge, two straight sides, a half circle and a diagonal back.
    const TGCodeProgram program = CleanGCodeText("G21 G90\n"
                                                 "G0 Z3\n"
                                                 "G0 X5 Y5\n"
                                                 "G1 Z-0.1 F100\n"
                                                 "G1 X45 Y5 F300\n"
                                                 "G1 X45 Y25\n"
                                                 "G2 X25 Y25 I-10 J0\n"
                                                 "G1 X5 Y5\n"
                                                 "G0 Z3\n");
    const THeightMapBendResult bent = BendToHeightMap(program, map);
    EXPECT_EQ(bent.OutsideMoves, 0u);
    EXPECT_EQ(bent.BentMoves, 6u); // the plunge, the four cuts and the retract

    TProgramRunner runner(link);
    runner.SetProgram(std::make_shared<const TGCodeProgram>(bent.Program));
    ASSERT_TRUE(runner.Start());
    while (runner.Sending()) {
        const std::optional<std::string> incoming = client.ReadLine();
        ASSERT_TRUE(incoming) << "the controller fell silent";
        runner.TakeIncomingLine(*incoming);
    }
    ASSERT_TRUE(runner.FinishedJob()) << runner.FailureMessage();

    // Every move at feed: never deeper than 0.1 mm below the top; every move in the material
    // stays at 0.1 mm all along, and together they cover the whole engraved path (119.7 mm,
    // less a little where the half circle became chords of at most 2 mm).
    const double tolerance = 0.01 + surface.InterpolationError;
    double cutLength = 0.0;
    std::size_t moves = 0;
    for (const TRecordedMove& move : ReadDepthRecord(record)) {
        ++moves;
        EXPECT_LE(move.Deepest, 0.1 + tolerance)
            << move.X0 << "," << move.Y0 << " to " << move.X1 << "," << move.Y1;
        if (move.Shallowest <= 0.0) continue; // the plunge: from the air into the board
        EXPECT_GE(move.Shallowest, 0.1 - tolerance)
            << move.X0 << "," << move.Y0 << " to " << move.X1 << "," << move.Y1;
        cutLength += std::hypot(move.X1 - move.X0, move.Y1 - move.Y0);
    }
    EXPECT_GT(moves, 60u);
    EXPECT_NEAR(cutLength, 40.0 + 20.0 + 31.4159 + 28.2843, 0.1);
}

TEST_F(HeightMapAtTheMachine, APointWithoutATouchStopsTheRunWithTheToolAtTheClearance)
{
    // The top falls away to X: at X 10 it lies below the probing depth.
    TSimProcess sim({"--fast", "--surface", "-1.5,-0.1,0"});
    TSimLineClient client(sim.Port());
    ASSERT_TRUE(client.Connected());
    TClientLink link(client);
    THeightMapProbeSettings settings;
    settings.Clearance = 3.0;
    settings.Depth = -2.0;
    THeightMapProbe probe(THeightMap(0.0, 0.0, 10.0, 10.0, 2, 2), settings, {0.0, 0.0, 0.0},
                          &TProgramRunner::SteadyMilliseconds);
    ASSERT_TRUE(RunProbe(probe, link, client));
    ASSERT_EQ(probe.State(), THeightMapProbe::TState::Failed);
    EXPECT_EQ(probe.FailureText(), "point 2 of 4 (X 10 Y 0): ALARM:5 (no contact) at G38.2 Z-2 F100");
    EXPECT_TRUE(probe.RaisedAfterFailure());
    EXPECT_EQ(probe.PointsDone(), 1u);
    // Unlocked and standing at the clearance above the failed point.
    const std::optional<std::string> report = client.AwaitState("Idle");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->rfind("<Idle|MPos:10.000,0.000,3.000|", 0), 0u) << *report;
}

} // namespace
