// Running a program from a chosen line: the preamble that restores the skipped lines' state, and
// the streamer sending it ahead of the start line with every answer matched.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/GCodeStreamer.h"
#include "controller/ProgramRunner.h"
#include "controller/ProgramStartPoint.h"

namespace {

using TLines = std::vector<std::string>;

TGCodeProgram MakeProgram(const TLines& lines)
{
    TGCodeProgram program;
    for (const std::string& line : lines)
        program.Append(line);
    return program;
}

struct TPreambleCase {
    const char* Name;
    TLines Program;
    std::size_t StartLine;
    TLines Expected;
};

TEST(StartPreamble, RestoresTheStateTheSkippedLinesLeave)
{
    const std::vector<TPreambleCase> cases = {
        {"millimetres, absolute, tool, spindle, flood, feed",
         {"G21", "G90", "G17", "G54", "T1", "M3 S12000", "M8", "G0 Z5", "G0 X10 Y20", "G1 Z-1 F300", "G1 X30",
          "G1 Y40"},
         11,
         {"G21", "G17", "G54", "G90", "T1", "G0 Z5", "G0 X30 Y20", "M3 S12000", "G4 P2", "M8",
          "G1 Z-1 F300"}},
        // Incremental moves add up; the program's highest Z beats the safe height in inches;
        // the start line moves by the modal G1, which the plunge has set already.
        {"inches, incremental",
         {"G20", "G90", "G0 X1 Y2 Z0.2", "G91", "G1 X0.5 Z-0.3 F10", "X0.25"},
         5,
         {"G20", "G90", "G0 Z0.2", "G0 X1.5 Y2", "G1 Z-0.1 F10", "G91"}},
        // Arcs end where their words say; a start line moving by the modal G0 gets G0 back with a
        // move that stays in place; a safe height above the program's own wins.
        {"offset, plane, arcs, M4, mist, modal rapid",
         {"G55", "G18", "M4 S8000", "M7", "G0 X0 Y0 Z3", "G1 Z-2 F150", "G2 X10 Y0 I5 J0", "G3 X0 Y0 I-5 J0",
          "G0 Z3", "X20 Y5"},
         9,
         {"G18", "G55", "G90", "G0 Z5", "G0 X0 Y0", "M4 S8000", "G4 P2", "M7", "G1 Z3 F150", "G0 X0 Y0 Z3"}},
        // Switched off again: the spindle speed is kept, spindle and coolant stay off; with no Z
        // known there is no plunge.
        {"spindle and coolant off, no Z",
         {"M3 S1000", "M5", "M8", "M9", "G0 X5 Y5", "G1 X6"},
         5,
         {"G90", "G0 Z5", "G0 X5 Y5", "S1000", "M5", "M9"}},
        // Lengths known before G20 are turned into inches; the plunge feed of the options too.
        {"units changed on the way",
         {"G21", "G90", "G0 X25.4 Y50.8 Z12.7", "G20", "G1 X2 F4"},
         4,
         {"G20", "G90", "G0 Z0.5", "G0 X1 Y2", "G1 Z0.5 F3.937"}},
        // A later feed than the plunge's, inverse time and incremental arcs come back after the
        // approach, which runs in feed per minute.
        {"inverse time, incremental arc centres, G10 L20, a jog",
         {"G91.1", "G93", "G90", "G10 L20 P1 X0 Y0 Z0", "$J=G91 X5 F100", "G1 X3 Y4 Z-1 F2", "G1 X4"},
         6,
         {"G91.1", "G94", "G90", "G0 Z5", "G0 X3 Y4", "G1 Z-1 F100", "G93"}},
    };
    for (const TPreambleCase& c : cases) {
        const TGCodeProgram program = MakeProgram(c.Program);
        EXPECT_EQ(BuildStartPreamble(program, c.StartLine).Lines, c.Expected) << c.Name;
    }
}

TEST(StartPreamble, WarnsWhatItCannotRestoreAndRefusesAMissingLine)
{
    const TGCodeProgram arcs =
        MakeProgram({"G90", "T4", "M6", "G92 X0 Y0", "G1 Z1 F100", "G2 X10 Y0 I5 J0", "X0 Y0 I-5 J0"});
    const TStartPreamble preamble =
        BuildStartPreamble(arcs, 6, {.SafeZ = 8, .PlungeFeed = 50, .SpindleDwellSeconds = 0});
    EXPECT_EQ(preamble.Lines, (TLines{"G90", "T4", "G0 Z8", "G0 X10 Y0", "G1 Z1 F100"}));
    // A skipped G92 cannot be repeated, the start line continues an arc, the tool is named.
    EXPECT_EQ(preamble.Warnings, (std::vector<TMessage>{{TMessageCode::StartSkippedG92, {}},
                                                        {TMessageCode::StartContinuesArc, {"G2"}},
                                                        {TMessageCode::StartToolMustBeClamped, {"4"}}}));
    // A probing move leaves the position unknown.
    const TStartPreamble probed =
        BuildStartPreamble(MakeProgram({"G90 G0 X1 Y1 Z1", "G38.2 Z-10 F50", "G1 X2"}), 2);
    EXPECT_EQ(probed.Lines, (TLines{"G90", "G0 Z5", "F50"}));

    EXPECT_THROW(BuildStartPreamble(arcs, arcs.Count()), std::out_of_range);
    EXPECT_THROW(BuildStartPreamble(TGCodeProgram(), 0), std::out_of_range);
}

class TRecordingLink : public IControllerLink
{
  public:
    bool Connected() const override { return true; }
    bool WriteLine(std::string_view text) override
    {
        Lines.emplace_back(text);
        return true;
    }
    bool WriteRaw(std::string_view) override { return true; }
    TLines Lines;
};

class TRecordingObserver : public IGCodeStreamObserver
{
  public:
    void LineSent(int index) override { Marked.push_back(index); }
    void Progress(std::size_t acknowledged) override { Acknowledged = acknowledged; }
    void Finished() override { ++FinishedCount; }
    void Failed(const std::string& message) override { Failures.push_back(message); }
    void ToolChange(int index, const std::string& tool) override { ToolChanges.emplace_back(index, tool); }
    std::vector<int> Marked;
    std::size_t Acknowledged = 0;
    int FinishedCount = 0;
    TLines Failures;
    std::vector<std::pair<int, std::string>> ToolChanges;
};

class PreambleStreamTest : public ::testing::Test
{
  protected:
    void Load(const TLines& lines)
    {
        FProgram = MakeProgram(lines);
        FStreamer.SetProgram(&FProgram);
        FStreamer.SetObserver(&FObserver);
    }
    TRecordingLink FLink;
    TControllerSession FSession{FLink};
    TGCodeProgram FProgram;
    TGCodeStreamer FStreamer{FSession};
    TRecordingObserver FObserver;
};

TEST_F(PreambleStreamTest, PreambleLinesAreAnsweredBeforeTheStartLine)
{
    Load({"G1 X0", "G1 X1", "G1 X2", "G1 X3"});
    ASSERT_TRUE(FStreamer.StartFrom(2, {"G90", "G0 Z5"}));
    EXPECT_EQ(FLink.Lines, (TLines{"G90"}));
    EXPECT_TRUE(FStreamer.InPreamble());
    EXPECT_EQ(FStreamer.CurrentLine(), 2);
    FSession.SendCommand("$G"); // a manual command's answer must not count for the preamble
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("ok"); // "$G"
    EXPECT_EQ(FLink.Lines, (TLines{"G90", "$G", "G0 Z5"}));
    FStreamer.HandleAnswer("ok");
    EXPECT_FALSE(FStreamer.InPreamble());
    EXPECT_EQ(FLink.Lines.back(), "G1 X2");
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("ok");
    EXPECT_EQ(FLink.Lines, (TLines{"G90", "$G", "G0 Z5", "G1 X2", "G1 X3"}));
    EXPECT_EQ(FObserver.FinishedCount, 1);
    EXPECT_EQ(FObserver.Acknowledged, 4u);
    EXPECT_EQ(FObserver.Marked, (std::vector<int>{2, 3}));
}

TEST_F(PreambleStreamTest, BufferedPreambleAndAnErrorInItStopBeforeTheProgram)
{
    Load({"G1 X0", "G1 X1", "G1 X2"});
    FStreamer.SetBufferBytes(127);
    ASSERT_TRUE(FStreamer.StartFrom(1, {"G21", "G0 Z5", "M3 S1000"}));
    EXPECT_EQ(FLink.Lines, (TLines{"G21", "G0 Z5", "M3 S1000", "G1 X1", "G1 X2"}));
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("error:20");
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_EQ(FObserver.Failures, TLines{"error:20 in Vorspann-Zeile 2 (G0 Z5) vor Zeile 2"});
    EXPECT_EQ(FStreamer.FailureCause(), "error:20");
    EXPECT_TRUE(FStreamer.FailedInPreamble());

    // A line the program does not have is refused without a byte sent.
    FLink.Lines.clear();
    EXPECT_FALSE(FStreamer.StartFrom(3, {"G90"}));
    EXPECT_FALSE(FStreamer.StartFrom(-1, {"G90"}));
    EXPECT_TRUE(FLink.Lines.empty());
}

// M6 goes out only once every line before it is answered and the user has gone on.
TEST_F(PreambleStreamTest, AToolChangeHoldsUntilContinued)
{
    Load({"T3", "G1 X1", "M6", "G1 X3"});
    FStreamer.SetBufferBytes(127);
    FStreamer.SetToolChangeHold(true);
    ASSERT_TRUE(FStreamer.Start());
    EXPECT_EQ(FLink.Lines, (TLines{"T3", "G1 X1"}));
    FStreamer.HandleAnswer("ok");
    EXPECT_FALSE(FStreamer.ToolChangeHeld());
    FStreamer.HandleAnswer("ok");
    EXPECT_TRUE(FStreamer.ToolChangeHeld());
    EXPECT_EQ(FObserver.ToolChanges, (std::vector<std::pair<int, std::string>>{{2, "3"}}));
    EXPECT_EQ(FStreamer.CurrentLine(), 2);
    EXPECT_EQ(FLink.Lines.size(), 2u);
    FSession.SendCommand("~"); // cycle start during the hold leaves it held
    FStreamer.HandleAnswer("ok");
    EXPECT_TRUE(FStreamer.ToolChangeHeld());
    ASSERT_TRUE(FStreamer.ContinueAfterToolChange());
    EXPECT_FALSE(FStreamer.ContinueAfterToolChange());
    EXPECT_EQ(FLink.Lines, (TLines{"T3", "G1 X1", "~", "M6", "G1 X3"}));
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("ok");
    EXPECT_EQ(FObserver.FinishedCount, 1);
    EXPECT_EQ(FObserver.ToolChanges.size(), 1u);

    // Off, the same program streams straight through.
    FLink.Lines.clear();
    FStreamer.SetToolChangeHold(false);
    ASSERT_TRUE(FStreamer.Start());
    EXPECT_EQ(FLink.Lines, (TLines{"T3", "G1 X1", "M6", "G1 X3"}));
}

// Held, the machine stands Idle with nothing outstanding: that is no lost answer.
TEST(ToolChangeRunner, TheLostAnswerWatchWaitsDuringTheHold)
{
    TRecordingLink link;
    std::int64_t now = 0;
    TProgramRunner runner(link, [&now] { return now; });
    TRecordingObserver observer;
    runner.SetObserver(&observer);
    runner.SetToolChangeHold(true);
    auto program = std::make_shared<TGCodeProgram>(MakeProgram({"G1 X1", "M06 T2", "G1 X2"}));
    runner.SetProgram(program);
    ASSERT_TRUE(runner.Start());
    runner.TakeIncomingLine("ok");
    ASSERT_TRUE(runner.ToolChangeHeld());
    EXPECT_EQ(runner.HeldTool(), "2");
    for (int i = 0; i < 100; ++i, now += 300)
        runner.TakeIncomingLine("<Idle|MPos:0.000,0.000,0.000|FS:0,0>");
    EXPECT_TRUE(observer.Failures.empty());
    EXPECT_TRUE(runner.ContinueAfterToolChange());
    runner.TakeIncomingLine("ok");
    runner.TakeIncomingLine("ok");
    EXPECT_TRUE(runner.FinishedJob());
    EXPECT_FALSE(runner.StartFrom(3, {}));
}

} // namespace
