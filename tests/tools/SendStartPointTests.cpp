// mavlek-send from a chosen line and with files that are not G-code, against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SendFixture.h"
#include "SimProcess.h"

namespace {

class SendStartPointTest : public TSendFixture
{
  protected:
    // The lines the simulator received, without the status queries sent during a long line.
    std::string RecordedLines() const
    {
        // Any message AfterIdentification passes to the callback becomes a non-fatal failure, so
        // the test goes on to compare the lines.
        std::string recorded = AfterIdentification(
            ReadWholeFile(RecordPath()), [](const std::string& message) { ADD_FAILURE() << message; });
        // Removes every "?", not only trailing ones, since a status query can land between two
        // program lines; this relies on the program itself holding no "?".
        recorded.erase(std::remove(recorded.begin(), recorded.end(), '?'), recorded.end());
        return recorded;
    }
};

// The dry run shows what goes out; the controller then receives exactly that, preamble first.
TEST_F(SendStartPointTest, FromALineSendsThePreambleThenTheRest)
{
    const std::string program = WriteProgram("G21\nG90\nT2\nM3 S9000\nG0 Z3\nG0 X10 Y10\nG1 Z-1 F200\n"
                                             "G1 X20\nG1 Y20\nG1 X10\nM5\n");
    const TToolResult dry =
        RunTool(MAVLEK_SEND_PATH, {program, "--dry-run", "--from-line", "9", "--safe-z", "4"});
    ASSERT_EQ(dry.ExitCode, 0) << dry.Err;
    const std::string expected = "G21\nG90\nT2\nG0 Z4\nG0 X20 Y10\nM3 S9000\nG4 P2\nG1 Z-1 F200\n"
                                 "G1 Y20\nG1 X10\nM5\n";
    EXPECT_EQ(dry.Out, expected);
    EXPECT_NE(dry.Err.find("mavlek-send: note: Tool T2 must be clamped\n"), std::string::npos) << dry.Err;

    // The same start point is now sent over TCP, and the simulator records what it receives.
    const TSimProcess sim({"--fast", "--record", RecordPath()});
    const TToolResult result =
        RunTool(MAVLEK_SEND_PATH, {program, "--host", "127.0.0.1", "--port", std::to_string(sim.Port()),
                                   "--from-line", "9", "--safe-z", "4"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_NE(result.Err.find("after 8 preamble lines"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("3 lines acknowledged"), std::string::npos) << result.Err;
    std::string wire;
    // Each line goes over the network ending in CR LF, so the dry run's LF ends are widened before
    // comparing.
    for (const char c : expected)
        wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(RecordedLines(), wire);
}

TEST_F(SendStartPointTest, AnErrorInThePreambleStopsBeforeTheProgram)
{
    // The simulator refuses G90.1, as some controllers do.
    const std::string program = WriteProgram("G90.1\nG90 G0 X1 Y1 Z1\nG1 X2 F100\nG1 X3\n");
    const TSimProcess sim({"--fast", "--record", RecordPath()});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, {program, "--host", "127.0.0.1", "--port",
                                                          std::to_string(sim.Port()), "--from-line", "3"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("error:20 in Vorspann-Zeile 1 (G90.1) vor Zeile 3"), std::string::npos)
        << result.Err;
    // The record holds only the refused preamble line, so nothing after it was sent.
    EXPECT_EQ(RecordedLines(), "G90.1\r\n");

    // A start line past the end of the 4-line program fails on the program (exit 1), while 0 is
    // refused as an argument (exit 2).
    const TToolResult beyond = RunTool(MAVLEK_SEND_PATH, {program, "--dry-run", "--from-line", "5"});
    EXPECT_EQ(beyond.ExitCode, 1);
    EXPECT_NE(beyond.Err.find("the program has 4 lines"), std::string::npos) << beyond.Err;
    EXPECT_EQ(RunTool(MAVLEK_SEND_PATH, {program, "--dry-run", "--from-line", "0"}).ExitCode, 2);
}

TEST_F(SendStartPointTest, AFileThatIsNoGCodeIsRefusedUnlessForced)
{
    const TSimProcess sim({"--fast", "--record", RecordPath()});
    // An executable is refused by its content before anything reaches the simulator, so the record
    // stays empty.
    const TToolResult refused =
        RunTool(MAVLEK_SEND_PATH, {"/bin/true", "--host", "127.0.0.1", "--port", std::to_string(sim.Port())});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Err.find("does not look like G-code (an executable program (ELF))"), std::string::npos)
        << refused.Err;
    EXPECT_EQ(ReadWholeFile(RecordPath()), "");

    const std::string prose = WriteProgram("Hallo,\nhier die Zeichnung.\nGruss\n");
    EXPECT_EQ(RunTool(MAVLEK_SEND_PATH, {prose, "--dry-run"}).ExitCode, 1);
    const TToolResult forced = RunTool(MAVLEK_SEND_PATH, {prose, "--dry-run", "--force"});
    EXPECT_EQ(forced.ExitCode, 0) << forced.Err;
    // Forced prose is sent as written, but in upper case.
    EXPECT_EQ(forced.Out, "HALLO,\nHIER DIE ZEICHNUNG.\nGRUSS\n");
}

} // namespace
