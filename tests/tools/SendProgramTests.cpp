// mavlek-send end to end: the real executable against the real simulator over TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SendFixture.h"
#include "SimLineClient.h"
#include "SimProcess.h"

namespace {

class SendTest : public TSendFixture
{
  protected:
    static void Fail(const std::string& message) { ADD_FAILURE() << message; }
    // What the controller received for the job: after the identification question, and without
    // the status queries that wait for the machine to stand once every line is answered.
    static std::string ProgramBytes(const std::string& received)
    {
        std::string bytes = AfterIdentification(received, Fail);
        while (!bytes.empty() && bytes.back() == '?')
            bytes.pop_back();
        return bytes;
    }
    std::vector<std::string> SendArguments(const std::string& program, const TSimProcess& sim) const
    {
        return {program, "--host", "127.0.0.1", "--port", std::to_string(sim.Port())};
    }
};

// The streaming cases run against the simulator playing FluidNC and playing Grbl 1.1.
class SendFirmwareTest : public SendTest, public ::testing::WithParamInterface<TSimFirmware>
{
  protected:
    TSimProcess StartSim(std::vector<std::string> options) const
    {
        return TSimProcess(SimOptions(GetParam(), std::move(options)));
    }
    // What the simulator recorded, with line ends as CR LF (LF alone checked for Grbl).
    std::string Recorded() const
    {
        return AsSentWithCrLf(GetParam(), ProgramBytes(ReadWholeFile(RecordPath())),
                              [](const std::string& message) { ADD_FAILURE() << message; });
    }
};

INSTANTIATE_TEST_SUITE_P(Firmware, SendFirmwareTest,
                         ::testing::Values(TSimFirmware::FluidNC, TSimFirmware::Grbl), [](const auto& info) {
                             return info.param == TSimFirmware::Grbl ? "Grbl" : "FluidNC";
                         });

TEST_P(SendFirmwareTest, StreamsTheCleanedProgramAndSucceeds)
{
    std::string text = "; header\n%\r\n";
    std::string expected;
    for (int i = 1; i <= 10; ++i) {
        text += "n" + std::to_string(i) + " g1 x" + std::to_string(i) + "\tf600\r\n(note)\n";
        expected += "G1 X" + std::to_string(i) + " F600\r\n";
        // An arc with a comment behind it arrives as the arc.
        text += "G2 X" + std::to_string(i + 1) + " Y0 I0.5 J0 (arc " + std::to_string(i) + ")\n";
        expected += "G2 X" + std::to_string(i + 1) + " Y0 I0.5 J0\r\n";
    }
    const std::string program = WriteProgram(text);

    const TToolResult dry = RunTool(MAVLEK_SEND_PATH, {program, "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
    std::string dryExpected = expected;
    for (std::size_t at; (at = dryExpected.find('\r')) != std::string::npos;)
        dryExpected.erase(at, 1);
    EXPECT_EQ(dry.Out, dryExpected);

    const TSimProcess sim = StartSim({"--fast", "--record", RecordPath()});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, SendArguments(program, sim));
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_NE(result.Err.find("line 20 of 20"), std::string::npos) << result.Err;
    EXPECT_TRUE(WaitFor([&] { return Recorded().size() >= expected.size(); }));
    EXPECT_EQ(Recorded(), expected);
}

TEST_P(SendFirmwareTest, StopsAtTheFirstRefusedLineNamingItsFileLine)
{
    const std::string program =
        WriteProgram("G1 X1 F600\n\n(two)\nG1 X2 (two)\nG1 X3\n; four\nG5 X4\nG1 X5\nG1 X6\n");
    const TSimProcess sim = StartSim({"--fast", "--record", RecordPath()});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, SendArguments(program, sim));
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("error:"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("at program line 4 (file line 7): G5 X4"), std::string::npos) << result.Err;
    EXPECT_EQ(Recorded(), "G1 X1 F600\r\nG1 X2\r\nG1 X3\r\nG5 X4\r\n");
}

// A Grbl controller that reports about its settings memory before any command was sent: the
// report is shown and is not taken for the answer to the first line.
TEST_F(SendTest, ErrorsBeforeTheFirstCommandAreNoAnswers)
{
    const std::string program = WriteProgram("G1 X1 F600\nG1 X2\nG1 X3\n");
    TSimProcess sim(
        {"--grbl", "--greeting-delay-ms", "0", "--startup-error", "--fast", "--record", RecordPath()});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, SendArguments(program, sim));
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_NE(result.Err.find("controller: error:7"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("controller: Grbl 1.1"), std::string::npos) << result.Err;
    EXPECT_EQ(ProgramBytes(ReadWholeFile(RecordPath())), "G1 X1 F600\nG1 X2\nG1 X3\n");

    // The setting overrides what the welcome line chose.
    const std::string forcedRecord = FDir + "/forced";
    TSimProcess forcedSim({"--grbl", "--greeting-delay-ms", "0", "--fast", "--record", forcedRecord});
    RunTool(MAVLEK_SEND_PATH, {program, "--host", "127.0.0.1", "--port", std::to_string(forcedSim.Port()),
                               "--line-end", "crlf"});
    EXPECT_TRUE(AfterIdentification(ReadWholeFile(forcedRecord), Fail).starts_with("G1 X1 F600\r\n"))
        << ReadWholeFile(forcedRecord);
    EXPECT_EQ(RunTool(MAVLEK_SEND_PATH, {program, "--line-end", "cr", "--dry-run"}).ExitCode, 2);
}

// The simulator runs the third line but its answer never comes; the status reports show the
// machine standing, so the sender gives up on that line instead of waiting for ever.
// Over a slow link, buffered streaming keeps the controller's 128-byte input filled but never
// overfilled: every line arrives once, in order, unharmed. A buffer larger than the controller's
// overruns it, which the same run shows as garbled, refused lines.
TEST_P(SendFirmwareTest, BufferedStreamingOverASlowLinkNeverOverrunsTheInput)
{
    std::string text, expected;
    for (int i = 1; i <= 60; ++i) {
        const std::string line = "G1 X" + std::to_string(i) + " Y" + std::to_string(i % 7) + " F3000";
        text += line + "\n";
        expected += line + "\r\n";
    }
    const std::string program = WriteProgram(text);
    // Moves take their time (sped up twentyfold) and the planner holds two, so lines wait in the
    // controller's input as they do on a real machine.
    const std::vector<std::string> sim = {"--planner-depth", "2",  "--time-scale", "20",
                                          "--latency-ms",    "20", "--rx-buffer",  "128"};
    {
        std::vector<std::string> options = sim;
        options.insert(options.end(), {"--record", RecordPath()});
        const TSimProcess server = StartSim(options);
        std::vector<std::string> arguments = SendArguments(program, server);
        arguments.push_back("--buffered");
        const TToolResult result = RunTool(MAVLEK_SEND_PATH, arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_NE(result.Err.find("60 lines acknowledged"), std::string::npos) << result.Err;
        EXPECT_EQ(Recorded(), expected);
    }
    const TSimProcess server = StartSim(sim);
    std::vector<std::string> arguments = SendArguments(program, server);
    arguments.insert(arguments.end(), {"--buffered", "600"});
    const TToolResult overrun = RunTool(MAVLEK_SEND_PATH, arguments);
    EXPECT_EQ(overrun.ExitCode, 1) << overrun.Err;
}

TEST_P(SendFirmwareTest, ALostAnswerEndsTheJobNamingTheLine)
{
    const std::string program = WriteProgram("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n");
    // The simulator counts the identification question as the first line it answers.
    const TSimProcess sim = StartSim({"--fast", "--lose-answer", "4"});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, SendArguments(program, sim));
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("Keine Antwort der Steuerung at program line 3 (file line 3): G1 X3"),
              std::string::npos)
        << result.Err;
}

TEST_P(SendFirmwareTest, LostLinkAndRefusedConnectionFail)
{
    const std::string program = WriteProgram("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n");
    {
        const TSimProcess sim = StartSim({"--fast", "--drop-after", "3"}); // "$I" and two lines
        const TToolResult result = RunTool(MAVLEK_SEND_PATH, SendArguments(program, sim));
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_NE(result.Err.find("connection lost at program line 3"), std::string::npos) << result.Err;
    }
    // The simulator is gone, so its port refuses.
    int port = 0;
    {
        TSimProcess sim({});
        port = sim.Port();
    }
    const TToolResult refused =
        RunTool(MAVLEK_SEND_PATH, {program, "--host", "127.0.0.1", "--port", std::to_string(port)});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Err.find("cannot connect"), std::string::npos) << refused.Err;

    EXPECT_EQ(RunTool(MAVLEK_SEND_PATH, {program}).ExitCode, 2); // no host
}

TEST_F(SendTest, InterruptHoldsThenResets)
{
    // Slow moves fill the planner, so the job is still running when Ctrl-C comes.
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "G1 X" + std::to_string(i * 10) + " F60\n";
    const std::string program = WriteProgram(text);
    TSimProcess sim({"--planner-depth", "2", "--record", RecordPath()});
    TToolProcess send(MAVLEK_SEND_PATH, SendArguments(program, sim));
    ASSERT_TRUE(
        WaitFor([&] { return ReadWholeFile(RecordPath()).find("G1 X20 F60\r\n") != std::string::npos; }));
    send.Signal(SIGINT);
    const TToolResult result = send.Wait();
    EXPECT_EQ(result.ExitCode, 130) << result.Err;
    EXPECT_NE(result.Err.find("interrupted"), std::string::npos) << result.Err;
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(RecordPath()).find('\x18') != std::string::npos; }));
    const std::string received = ReadWholeFile(RecordPath());
    const std::size_t hold = received.find('!');
    ASSERT_NE(hold, std::string::npos) << received;
    EXPECT_LT(hold, received.find('\x18'));
    EXPECT_EQ(received.find("G1 X400"), std::string::npos); // the job did not run to its end
    EXPECT_EQ(received.back(), '\x18');
}

// Grbl greets about a second after the link opens (it restarts and loses what came before), or
// never behind a bridge that keeps it running, or at once: whatever the timing, the controller is
// known before the first line, every line arrives once with LF alone, and the job succeeds.
TEST_F(SendTest, EveryLineArrivesOnceWhateverTheGreetingsTiming)
{
    const std::string program = WriteProgram("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\n");
    struct TCase {
        const char* Name;
        std::vector<std::string> Options;
        const char* Recorded; // the controller restarting loses the first question
    };
    const TCase cases[] = {
        {"GreetsAtOnce", {"--greeting-delay-ms", "0"}, "$I\nG1 X1 F600\nG1 X2\nG1 X3\nG1 X4\n"},
        {"GreetsAfterASecond", {}, "$I\nG1 X1 F600\nG1 X2\nG1 X3\nG1 X4\n"},
        {"NeverGreets", {"--no-greeting"}, "$I\nG1 X1 F600\nG1 X2\nG1 X3\nG1 X4\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(RecordPath());
        std::vector<std::string> options = {"--grbl", "--fast", "--record", RecordPath()};
        options.insert(options.end(), c.Options.begin(), c.Options.end());
        TSimProcess sim(options);
        const TToolResult result = RunTool(MAVLEK_SEND_PATH, SendArguments(program, sim));
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_NE(result.Err.find("4 lines acknowledged"), std::string::npos) << result.Err;
        EXPECT_EQ(result.Err.find("error:"), std::string::npos) << result.Err;
        EXPECT_EQ("$I\n" + ProgramBytes(ReadWholeFile(RecordPath())), c.Recorded);
    }
}

// A controller that answers once more than it was asked has lost count: from then on every "ok"
// releases a line too early, which shows once the last line seems answered and one more "ok"
// comes before the machine stands. The job fails there instead of ending as a success.
TEST_P(SendFirmwareTest, AnAnswerThatNoLineAwaitsFailsTheJob)
{
    const std::string program = WriteProgram("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\nG1 X5\nG1 X6\n");
    // The simulator counts the identification question as the first line it answers.
    const TSimProcess sim = StartSim({"--fast", "--extra-answer-after", "3", "--record", RecordPath()});
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, SendArguments(program, sim));
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_NE(result.Err.find("Antwort ohne gesendete Zeile, Zählung verloren at program line 6"),
              std::string::npos)
        << result.Err;
    EXPECT_EQ(result.Err.find("lines acknowledged"), std::string::npos) << result.Err;
    std::string recorded = Recorded();
    recorded.erase(std::remove(recorded.begin(), recorded.end(), '?'), recorded.end());
    EXPECT_EQ(recorded, "G1 X1 F600\r\nG1 X2\r\nG1 X3\r\nG1 X4\r\nG1 X5\r\nG1 X6\r\n");

    // Without the stray answer the same job ends as a success once the machine stands.
    std::filesystem::remove(RecordPath());
    const TSimProcess honest = StartSim({"--fast"});
    const TToolResult fine = RunTool(MAVLEK_SEND_PATH, SendArguments(program, honest));
    EXPECT_EQ(fine.ExitCode, 0) << fine.Err;
    EXPECT_NE(fine.Err.find("6 lines acknowledged"), std::string::npos) << fine.Err;
}

// The state word of the simulated machine, asked over a connection of its own ("Hold" from
// "<Hold:0|...>"), or empty when no report comes.
std::string MachineState(int port)
{
    TSimLineClient client(port);
    if (!client.Connected()) return {};
    client.Send("?");
    for (std::optional<std::string> line; (line = client.ReadLine());) {
        if (!line->starts_with("<")) continue;
        return line->substr(1, line->find_first_of(":|>") - 1);
    }
    return {};
}

// An error in a buffered job: the lines behind it are already in the controller's buffer, so the
// machine is put on feed hold at once and the user is told which lines they are.
TEST_P(SendFirmwareTest, AnErrorInABufferedJobHoldsTheMachine)
{
    // Slow moves: the machine is still on the first ones when the error comes.
    const std::string program = WriteProgram("G1 X10 F60\nG1 X20\nG1 X30\nG5 X4\nG1 X50\nG1 X60\n");
    std::vector<std::string> options = {"--record", RecordPath()};
    // A Grbl controller that restarted on the status connection would forget its hold.
    if (GetParam() == TSimFirmware::Grbl) options.push_back("--no-greeting");
    const TSimProcess sim = StartSim(options);
    std::vector<std::string> arguments = SendArguments(program, sim);
    arguments.push_back("--buffered");
    const TToolResult result = RunTool(MAVLEK_SEND_PATH, arguments);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_NE(result.Err.find("at program line 4 (file line 4): G5 X4"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("Vorschub angehalten: Zeilen 5 bis 6 lagen schon im Puffer der Steuerung"),
              std::string::npos)
        << result.Err;
    // Every line went out at once; the hold came after the answer to line 4.
    std::string recorded = Recorded();
    recorded.erase(std::remove(recorded.begin(), recorded.end(), '?'), recorded.end());
    EXPECT_EQ(recorded, "G1 X10 F60\r\nG1 X20\r\nG1 X30\r\nG5 X4\r\nG1 X50\r\nG1 X60\r\n!");
    EXPECT_EQ(MachineState(sim.Port()), "Hold");
}
} // namespace
