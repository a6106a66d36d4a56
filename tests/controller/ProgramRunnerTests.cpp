#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller/ProgramRunner.h"

namespace {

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
    std::vector<std::string> Lines;
};

class TRecordingObserver : public IGCodeStreamObserver
{
  public:
    void Failed(const std::string& message) override { Failures.push_back(message); }
    void Note(const std::string& message) override { Notes.push_back(message); }
    std::vector<std::string> Failures;
    std::vector<std::string> Notes;
};

// A runner on a recording link and a clock the test moves by hand.
class RunnerTest : public ::testing::Test
{
  protected:
    RunnerTest() { FRunner.SetObserver(&FObserver); }

    void Load(std::initializer_list<const char*> lines)
    {
        auto program = std::make_shared<TGCodeProgram>();
        for (const char* line : lines)
            program->Append(line);
        FRunner.SetProgram(program);
    }
    // Status reports every 300 ms for `ms` milliseconds.
    void Report(const char* line, std::int64_t ms)
    {
        for (std::int64_t t = 0; t <= ms; t += 300) {
            FRunner.TakeIncomingLine(line);
            FNow += 300;
        }
    }

    std::int64_t FNow = 1000;
    TRecordingLink FLink;
    TProgramRunner FRunner{FLink, [this] { return FNow; }};
    TRecordingObserver FObserver;
};

// Answers still awaited from before a job would each shift the job's answers by one: the job
// waits for them, and drops them only when the controller stands without answering.
TEST_F(RunnerTest, CommandsAwaitedAtTheStartAreAnsweredOrDroppedBeforeTheFirstLine)
{
    FRunner.Session().SendCommand("$$");
    FRunner.Session().SendCommand("G1 X1");
    Load({"G1 X1", "G1 X2"});
    ASSERT_TRUE(FRunner.Start());
    EXPECT_EQ(FLink.Lines.size(), 2u) << "a job line went out before the commands were answered";
    FRunner.TakeIncomingLine("ok");
    FRunner.TakeIncomingLine("error:20"); // the typed command's own error stops nothing
    ASSERT_EQ(FLink.Lines.size(), 3u);
    EXPECT_EQ(FLink.Lines.back(), "G1 X1");
    EXPECT_EQ(FRunner.CurrentLine(), 0);
    EXPECT_TRUE(FObserver.Notes.empty());
    FRunner.TakeIncomingLine("ok");
    EXPECT_EQ(FRunner.CurrentLine(), 1);
    FRunner.TakeIncomingLine("ok");
    EXPECT_TRUE(FRunner.FinishedJob());

    // A command whose answer never comes: the controller stands Idle, the command is dropped with
    // a note and the job runs.
    FRunner.Session().SendCommand("$$");
    ASSERT_TRUE(FRunner.Start());
    Report("<Idle|WPos:0,0,0>", TProgramRunner::DefaultLostAnswerMs - 400);
    EXPECT_EQ(FLink.Lines.back(), "$$");
    Report("<Idle|WPos:0,0,0>", 600);
    EXPECT_EQ(FObserver.Notes, std::vector<std::string>{"1 unbeantworteter Befehl vor dem Start verworfen"});
    EXPECT_EQ(FLink.Lines.back(), "G1 X1");
    FRunner.TakeIncomingLine("ok");
    FRunner.TakeIncomingLine("ok");
    EXPECT_TRUE(FRunner.FinishedJob());
    EXPECT_TRUE(FObserver.Failures.empty());
}

// Lines outstanding when an alarm came are lost: the next job drops them at once.
TEST_F(RunnerTest, LinesLostToAnAlarmAreDroppedAtTheNextStart)
{
    Load({"G1 X1", "G1 X2"});
    FRunner.SetBufferBytes(TProgramRunner::DefaultBufferBytes);
    ASSERT_TRUE(FRunner.Start());
    FRunner.TakeIncomingLine("ALARM:1");
    ASSERT_FALSE(FRunner.Sending());
    ASSERT_TRUE(FRunner.Start());
    EXPECT_EQ(FObserver.Notes, std::vector<std::string>{"2 unbeantwortete Befehle vor dem Start verworfen"});
    EXPECT_EQ(FLink.Lines.back(), "G1 X2");
    FRunner.TakeIncomingLine("ok");
    FRunner.TakeIncomingLine("ok");
    EXPECT_TRUE(FRunner.FinishedJob());
}

TEST_F(RunnerTest, ALostAnswerStopsTheJobNamingTheLine)
{
    Load({"G1 X1", "G1 X2", "G1 X3"});
    ASSERT_TRUE(FRunner.Start());
    FRunner.TakeIncomingLine("ok");
    // The machine stands but line 2 is never answered.
    Report("<Idle|WPos:1.000,0.000,0.000|FS:0,0>", TProgramRunner::DefaultLostAnswerMs - 400);
    EXPECT_TRUE(FRunner.Sending()) << "tripped early";
    Report("<Idle|WPos:1.000,0.000,0.000|FS:0,0>", 600);
    EXPECT_FALSE(FRunner.Sending());
    EXPECT_EQ(FObserver.Failures,
              std::vector<std::string>{"Keine Antwort der Steuerung in Zeile 2 (Datei-Zeile 2)"});
    EXPECT_EQ(FRunner.CurrentLine(), 1);
    // The late answer, should it come after all, moves nothing.
    FRunner.TakeIncomingLine("ok");
    EXPECT_EQ(FRunner.CurrentLine(), 1);
}

// Long moves, holds, homing and dwells keep a line waiting for good reasons.
TEST_F(RunnerTest, BusyMachinesAndDwellsNeverTripTheWatch)
{
    Load({"G1 X100 F10", "G4 P8", "G1 X1"});
    ASSERT_TRUE(FRunner.Start());
    for (const char* report : {"<Run|WPos:1,0,0|FS:10,0>", "<Hold:0|WPos:1,0,0>", "<Home|MPos:0,0,0>"})
        Report(report, 3 * TProgramRunner::DefaultLostAnswerMs);
    // Idle between a hold and the next move starts the count afresh.
    Report("<Idle|WPos:1,0,0>", TProgramRunner::DefaultLostAnswerMs - 600);
    Report("<Run|WPos:1,0,0>", 300);
    Report("<Idle|WPos:1,0,0>", TProgramRunner::DefaultLostAnswerMs - 600);
    EXPECT_TRUE(FRunner.Sending());
    FRunner.TakeIncomingLine("ok");
    // The dwell of 8 s stands Idle for its whole length before its answer.
    Report("<Idle|WPos:1,0,0>", 8000 + TProgramRunner::DefaultLostAnswerMs - 600);
    EXPECT_TRUE(FRunner.Sending());
    EXPECT_TRUE(FObserver.Failures.empty());
    // Reports with machine positions only count as well.
    Report("<Idle|MPos:1,0,0>", 1200);
    EXPECT_FALSE(FRunner.Sending());
}

TEST(ProgramRunner, DwellOfALine)
{
    struct TCase {
        const char* Line;
        std::int64_t Ms;
    };
    for (const TCase& c : std::vector<TCase>{{"G4 P2.5", 2500},
                                             {"G04P1", 1000},
                                             {"G1 X5 G4 P3", 3000},
                                             {"G40 P5", 0}, // cutter compensation off, not a dwell
                                             {"G1 X4 P5", 0},
                                             {"G4", 0},
                                             {"G4 P-1", 0},
                                             {"G4 P99999999", 86400000}})
        EXPECT_EQ(TProgramRunner::DwellMilliseconds(c.Line), c.Ms) << c.Line;
}

} // namespace
