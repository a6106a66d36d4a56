// mavlek-send over a serial port: the real executable against the simulator's pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SendFixture.h"
#include "SimProcess.h"

namespace {

class SendSerialTest : public TSendFixture
{
  protected:
    TSimProcess StartSim(std::vector<std::string> options) const
    {
        options.insert(options.begin(), {"--serial", "--record", RecordPath()});
        return TSimProcess(SimOptions(FFirmware, std::move(options)));
    }
    bool Grbl() const { return FFirmware == TSimFirmware::Grbl; }
    // Grbl greets as the port opens, so nothing is asked; FluidNC does not, and is asked once
    // the wait for a welcome is over. Lines end in LF for Grbl, CR LF for FluidNC.
    std::string Expected(const std::vector<std::string>& lines) const
    {
        std::string bytes = Grbl() ? "" : "$I\n";
        for (const std::string& line : lines)
            bytes += line + (Grbl() ? "\n" : "\r\n");
        return bytes;
    }
    // The record without the status queries that wait for the machine to stand at the end.
    std::string Recorded() const
    {
        std::string bytes = ReadWholeFile(RecordPath());
        while (!bytes.empty() && bytes.back() == '?')
            bytes.pop_back();
        return bytes;
    }

    TSimFirmware FFirmware = TSimFirmware::Grbl;
};

// The cases that run against the simulator playing FluidNC and playing Grbl 1.1.
class SendSerialFirmwareTest : public SendSerialTest, public ::testing::WithParamInterface<TSimFirmware>
{
  protected:
    void SetUp() override
    {
        SendSerialTest::SetUp();
        FFirmware = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Firmware, SendSerialFirmwareTest,
                         ::testing::Values(TSimFirmware::FluidNC, TSimFirmware::Grbl), [](const auto& info) {
                             return info.param == TSimFirmware::Grbl ? "Grbl" : "FluidNC";
                         });

TEST_P(SendSerialFirmwareTest, StreamsAJobOnePerAnswerAndBufferedAtAPacedRate)
{
    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        lines.push_back("G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37) + " F3000");
        text += lines.back() + "\n";
    }
    const std::string program = WriteProgram(text);
    struct TRun {
        const char* Name;
        std::vector<std::string> SimOptions;
        std::vector<std::string> SendOptions;
    };
    const TRun runs[] = {
        {"one per answer", {"--fast"}, {}},
        {"buffered over a 115200 baud line",
         {"--fast", "--baud", "115200"},
         {"--buffered", "--baud", "115200"}},
    };
    for (const TRun& run : runs) {
        SCOPED_TRACE(run.Name);
        std::filesystem::remove(RecordPath());
        const TSimProcess sim = StartSim(run.SimOptions);
        std::vector<std::string> arguments = {program, "--serial", sim.SerialPath()};
        arguments.insert(arguments.end(), run.SendOptions.begin(), run.SendOptions.end());
        const TToolResult result = RunTool(MAVLEK_SEND_PATH, arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_NE(result.Err.find("3000 lines acknowledged"), std::string::npos) << result.Err;
        EXPECT_EQ(Recorded(), Expected(lines));
    }
}

// A board that restarts slowly as the port opens loses what arrives meanwhile: nothing may go
// out before its welcome.
TEST_F(SendSerialTest, NothingIsSentBeforeTheWelcomeOfARestartingBoard)
{
    const std::string program = WriteProgram("G1 X1 F600\nG1 X2\n");
    const TSimProcess sim = StartSim({"--fast", "--greeting-delay-ms", "2000"});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, {program, "--serial", sim.SerialPath()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_NE(result.Err.find("controller: Grbl 1.1h"), std::string::npos) << result.Err;
    EXPECT_EQ(Recorded(), "G1 X1 F600\nG1 X2\n");
}

TEST_P(SendSerialFirmwareTest, ARefusedLineStopsTheJobNamingIt)
{
    const std::string program =
        WriteProgram("G1 X1 F600\n\n(two)\nG1 X2 (two)\nG1 X3\n; four\nG5 X4\nG1 X5\n");
    const TSimProcess sim = StartSim({"--fast"});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, {program, "--serial", sim.SerialPath()});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("at program line 4 (file line 7): G5 X4"), std::string::npos) << result.Err;
    EXPECT_EQ(Recorded(), Expected({"G1 X1 F600", "G1 X2", "G1 X3", "G5 X4"}));
}

// The simulator hangs its terminal up as a pulled cable does: the message is the one of a lost
// network link, naming the line.
TEST_P(SendSerialFirmwareTest, APulledCableEndsTheJobNamingTheLine)
{
    const std::string program = WriteProgram("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n");
    // The simulator counts answered lines, FluidNC's identification question among them.
    const TSimProcess sim = StartSim({"--fast", "--drop-after", Grbl() ? "2" : "3"});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, {program, "--serial", sim.SerialPath()});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("connection lost at program line 3 (file line 3): G1 X3"), std::string::npos)
        << result.Err;
}

TEST(SendSerial, PortsThatCannotBeOpenedSayWhyAndWhatToDo)
{
    const std::string folder = MakeTempFolder("mavlek_send_serial_");
    const std::string program = folder + "/program.nc";
    std::ofstream(program) << "G1 X1 F600\n";

    const TToolResult missing = RunTool(MAVLEK_SEND_PATH, {program, "--serial", folder + "/ttyUSB7"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Err, "mavlek-send: cannot open " + folder +
                               "/ttyUSB7: no such serial port; is the cable plugged in? (USB adapters "
                               "appear as /dev/ttyUSB* or /dev/ttyACM*)\n");

    // A port another sender holds.
    const TSimProcess sim({"--serial"});
    const int holder = ::open(sim.SerialPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const TToolResult busy = RunTool(MAVLEK_SEND_PATH, {program, "--serial", sim.SerialPath()});
    EXPECT_EQ(busy.ExitCode, 1);
    EXPECT_EQ(busy.Err,
              "mavlek-send: cannot open " + sim.SerialPath() + ": busy; another program has the port open\n");
    ::close(holder);

    // A file that is no terminal.
    const TToolResult plain = RunTool(MAVLEK_SEND_PATH, {program, "--serial", program});
    EXPECT_EQ(plain.ExitCode, 1);
    EXPECT_NE(plain.Err.find(program + ": not a serial port"), std::string::npos) << plain.Err;

    const TToolResult badRate =
        RunTool(MAVLEK_SEND_PATH, {program, "--serial", sim.SerialPath(), "--baud", "12345"});
    EXPECT_EQ(badRate.ExitCode, 2);
    EXPECT_NE(badRate.Err.find("--baud takes 9600, 19200"), std::string::npos) << badRate.Err;
    const TToolResult both =
        RunTool(MAVLEK_SEND_PATH, {program, "--serial", sim.SerialPath(), "--host", "127.0.0.1"});
    EXPECT_EQ(both.ExitCode, 2);
    std::filesystem::remove_all(folder);
}

} // namespace
