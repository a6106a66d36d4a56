#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/ControllerIdentification.h"
#include "controller/ControllerProtocol.h"
#include "controller/GCodeStreamer.h"

namespace {

// One line from the controller at a given time.
struct TTimedLine {
    std::int64_t AtMs;
    std::string Text;
};

struct TIdentificationCase {
    const char* Name;
    std::vector<TTimedLine> Lines;
    TControllerKind Kind;
    std::int64_t DoneAtMs; // the first moment (in 10 ms steps) at which it is done
    std::vector<std::int64_t> AskedAtMs;
    std::int64_t WelcomeWaitMs = 0; // a serial link waits for the welcome of a restarting board
};

// Steps a clock in 10 ms steps, as a caller waiting on the link would, and records when a
// question goes out and when the controller counts as known.
void RunIdentification(const TIdentificationCase& c, std::int64_t& doneAt, std::vector<std::int64_t>& asked,
                       TControllerKind& kind)
{
    TControllerIdentification identification(0, c.WelcomeWaitMs);
    std::size_t next = 0;
    doneAt = -1;
    for (std::int64_t now = 0; now <= 6000; now += 10) {
        const std::string question = identification.TakeQuestion(now);
        if (!question.empty()) {
            EXPECT_EQ(question, "$I\n");
            asked.push_back(now);
        }
        while (next < c.Lines.size() && c.Lines[next].AtMs <= now)
            identification.TakeLine(c.Lines[next++].Text, now);
        if (identification.Done(now)) {
            doneAt = now;
            break;
        }
    }
    kind = identification.Kind();
}

TEST(ControllerIdentification, KnowsTheControllerWhateverTheGreetingsTiming)
{
    const TIdentificationCase cases[] = {
        // FluidNC over the network: no greeting, answers at once; no wait beyond the answer.
        {"FluidNCAnswersAtOnce",
         {{0, "[VER:3.7 FluidNC v3.7.19:]"}, {0, "[OPT:PHSW]"}, {0, "[MSG: Machine: Default]"}, {0, "ok"}},
         TControllerKind::FluidNC,
         0,
         {0}},
        // Grbl restarting on connect: the question is lost, the greeting comes a second late.
        {"GrblGreetsLate", {{1014, "Grbl 1.1h ['$' for help]"}}, TControllerKind::Grbl, 1270, {0}},
        // The question survived the restart: its answer after the greeting is taken here.
        {"GrblGreetsLateAndAnswers",
         {{1014, "Grbl 1.1h ['$' for help]"},
          {1020, "[VER:1.1h.20190825:]"},
          {1020, "[OPT:V,15,128]"},
          {1020, "ok"}},
         TControllerKind::Grbl,
         1020,
         {0}},
        // Behind a bridge that does not restart it, Grbl never greets but answers.
        {"GrblNeverGreets",
         {{0, "[VER:1.1h.20190825:]"}, {0, "[OPT:V,15,128]"}, {0, "ok"}},
         TControllerKind::Grbl,
         0,
         {0}},
        // A controller that lost the first question is asked again.
        {"AskedAgainAfterSilence",
         {{1600, "[VER:1.1h.20190825:]"}, {1600, "ok"}},
         TControllerKind::Grbl,
         1600,
         {0, 1500}},
        // A greeting names the controller; quiet after it ends the wait without a second question.
        {"FluidNCGreeting",
         {{0, "Grbl 3.7 [FluidNC v3.7.19 (wifi) '$' for help]"}},
         TControllerKind::FluidNC,
         250,
         {0}},
        // Grbl reporting about its settings memory as it greets: the error answers nothing.
        {"GrblReportsAnErrorBeforeItsGreeting",
         {{0, "error:7"},
          {0, "Grbl 1.1h ['$' for help]"},
          {100, "[VER:1.1h.20190825:]"},
          {100, "[OPT:V,15,128]"},
          {100, "ok"}},
         TControllerKind::Grbl,
         100,
         {0}},
        // A refusal is not an answer either: the controller is asked again.
        {"ErrorsAreNoAnswers",
         {{5, "error:3"}, {1505, "error:3"}, {3005, "ok"}},
         TControllerKind::Unknown,
         3010,
         {0, 1500, 3000}},
        // A board restarted by opening its serial port is not asked before it has greeted.
        {"SerialBoardGreetsAfterItsRestart",
         {{1800, "Grbl 1.1h ['$' for help]"}},
         TControllerKind::Grbl,
         2050,
         {},
         2500},
        // One that does not greet (FluidNC after the first open) is asked once the wait is over.
        {"SerialBoardWithoutWelcomeIsAskedAfterTheWait",
         {{2500, "[VER:3.7 FluidNC v3.7.19:]"}, {2500, "ok"}},
         TControllerKind::FluidNC,
         2500,
         {2500},
         2500},
        // One still talking when the wait is over is asked once it has been quiet a while.
        {"SerialBoardStillTalkingAtTheEndOfTheWait",
         {{2400, "[MSG:INFO: starting]"},
          {2550, "[MSG:INFO: axes]"},
          {2700, "[MSG:INFO: spindle]"},
          {2950, "[VER:3.7 FluidNC v3.7.19:]"},
          {2950, "ok"}},
         TControllerKind::FluidNC,
         2950,
         {2950},
         2500},
        // Without a wait (the network) the question goes out at once and again, as before.
        {"NetworkLinkAsksAtOnce",
         {{1800, "Grbl 1.1h ['$' for help]"}},
         TControllerKind::Grbl,
         2050,
         {0, 1500},
         0},
    };
    for (const TIdentificationCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::int64_t doneAt = -1;
        std::vector<std::int64_t> asked;
        TControllerKind kind = TControllerKind::Unknown;
        RunIdentification(c, doneAt, asked, kind);
        EXPECT_EQ(kind, c.Kind);
        EXPECT_EQ(doneAt, c.DoneAtMs);
        EXPECT_EQ(asked, c.AskedAtMs);
    }
}

TEST(ControllerIdentification, ASilentControllerIsAskedAgainAndNeverKnown)
{
    TControllerIdentification identification(0);
    std::vector<std::int64_t> asked;
    for (std::int64_t now = 0; now <= 5000; now += identification.WaitMs(now)) {
        EXPECT_FALSE(identification.Done(now));
        if (!identification.TakeQuestion(now).empty()) asked.push_back(now);
    }
    EXPECT_EQ(asked, (std::vector<std::int64_t>{0, 1500, 3000, 4500}));
    EXPECT_EQ(identification.Kind(), TControllerKind::Unknown);
}

TEST(ControllerIdentification, GreetingsAndVersionsNameTheirFirmware)
{
    const std::pair<const char*, TControllerKind> greetings[] = {
        {"Grbl 1.1h ['$' for help]", TControllerKind::Grbl},
        {"\r Grbl 1.1f ['$' for help]\n", TControllerKind::Grbl},
        {"Grbl 3.7 [FluidNC v3.7.19 (wifi) '$' for help]", TControllerKind::FluidNC},
        {"[VER:1.1h.20190825:]", TControllerKind::Unknown},
        {"grbl 1.1h", TControllerKind::Unknown},
        {"ok", TControllerKind::Unknown},
    };
    for (const auto& [line, kind] : greetings)
        EXPECT_EQ(TControllerIdentification::KindOfGreeting(line), kind) << line;
    const std::pair<const char*, TControllerKind> versions[] = {
        {"[VER:1.1h.20190825:]", TControllerKind::Grbl},
        {"[VER:3.7 FluidNC v3.7.19:]", TControllerKind::FluidNC},
        {"[VER:2.0.1:]", TControllerKind::Unknown},
        {"[OPT:V,15,128]", TControllerKind::Unknown},
    };
    for (const auto& [line, kind] : versions)
        EXPECT_EQ(TControllerIdentification::KindOfVersion(line), kind) << line;
}

TEST(WorkPositionTracker, MachinePositionsBecomeWorkPositionsOnceTheOffsetIsKnown)
{
    TWorkPositionTracker tracker;
    struct TStep {
        const char* Report;
        bool Shown;
        const char* X;
        const char* Y;
        const char* Z;
    };
    const TStep steps[] = {
        {"<Idle|MPos:10.000,20.000,-1.000|FS:0,0>", false, "", "", ""},
        {"<Idle|MPos:10.000,20.000,-1.000|FS:0,0|WCO:-1.302,12.458,-1.000>", true, "11.302", "7.542",
         "0.000"},
        {"<Run|MPos:11.000,20.000,-1.000|FS:500,0>", true, "12.302", "7.542", "0.000"},
        {"<Idle|WPos:3.000,4.000,5.000|FS:0,0>", true, "3.000", "4.000", "5.000"},
        {"<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>", true, "0.000", "0.000", "0.000"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Report);
        TStatusReport report = ParsePosition(step.Report);
        EXPECT_EQ(ClassifyIncomingLine(step.Report).Kind, TIncomingLineKind::StatusReport);
        tracker.Complete(report);
        EXPECT_EQ(report.HasPosition, step.Shown);
        EXPECT_EQ(report.TextX, step.X);
        EXPECT_EQ(report.TextY, step.Y);
        EXPECT_EQ(report.TextZ, step.Z);
    }
    tracker.Reset();
    TStatusReport report = ParsePosition("<Idle|MPos:1.000,2.000,3.000|FS:0,0>");
    tracker.Complete(report);
    EXPECT_FALSE(report.HasPosition) << "a new link knows no offset yet";
}

// Records every write as the controller would receive it.
class TRecordingLink : public IControllerLink
{
  public:
    bool Connected() const override { return true; }
    bool WriteLine(std::string_view text) override
    {
        Written += std::string(text) + LineEnd();
        return true;
    }
    bool WriteRaw(std::string_view bytes) override
    {
        Written += bytes;
        return true;
    }
    std::string Written;
};

class TRecordingObserver : public IGCodeStreamObserver
{
  public:
    void Finished() override { ++FinishedCount; }
    void Failed(const std::string& message) override { Failures.push_back(message); }
    void Note(const std::string& message) override { Notes.push_back(message); }
    int FinishedCount = 0;
    std::vector<std::string> Failures;
    std::vector<std::string> Notes;
};

class CountedAnswers : public ::testing::Test
{
  protected:
    void Load(int lines, std::size_t bufferBytes)
    {
        for (int i = 0; i < lines; ++i)
            FProgram.Append("G1 X" + std::to_string(i + 1));
        FStreamer.SetProgram(&FProgram);
        FStreamer.SetObserver(&FObserver);
        FStreamer.SetBufferBytes(bufferBytes);
    }
    TRecordingLink FLink;
    TControllerSession FSession{FLink};
    TGCodeProgram FProgram;
    TGCodeStreamer FStreamer{FSession};
    TRecordingObserver FObserver;
};

TEST_F(CountedAnswers, AnAnswerThatNoLineAwaitsStopsTheJob)
{
    // One line per answer: the second "ok" for line 1 has nothing to answer.
    Load(3, 0);
    ASSERT_TRUE(FStreamer.Start());
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("ok");
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_FALSE(FStreamer.FinishedJob());
    EXPECT_EQ(FObserver.FinishedCount, 1) << "the last line's own answer finished it first";
    ASSERT_EQ(FObserver.Failures.size(), 1u);
    EXPECT_EQ(FObserver.Failures[0],
              "Antwort ohne gesendete Zeile, Zählung verloren in Zeile 3 (Datei-Zeile 3)");

    // Mid-job, buffered: answers for lines never sent stop the job at once.
    FObserver = TRecordingObserver();
    FStreamer.SetBufferBytes(0);
    ASSERT_TRUE(FStreamer.Start());
    FStreamer.HandleAnswer("ok");
    FSession.TakeAnswer(); // the count was lost somewhere else: the record no longer holds line 2
    FStreamer.HandleAnswer("ok");
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_FALSE(FStreamer.FinishedJob());
    ASSERT_EQ(FObserver.Failures.size(), 1u);
    EXPECT_EQ(FObserver.Failures[0],
              "Antwort ohne gesendete Zeile, Zählung verloren in Zeile 2 (Datei-Zeile 2)");
}

TEST_F(CountedAnswers, AnAnswerAfterTheJobAndALaterCommandChangesNothing)
{
    Load(1, 0);
    ASSERT_TRUE(FStreamer.Start());
    FStreamer.HandleAnswer("ok");
    ASSERT_TRUE(FStreamer.FinishedJob());
    FSession.SendCommand("G0 X0");
    FStreamer.HandleAnswer("ok"); // the command's own answer
    FStreamer.HandleAnswer("ok"); // a stray one: the job's verdict stands, nothing was its fault
    EXPECT_TRUE(FStreamer.FinishedJob());
    EXPECT_TRUE(FObserver.Failures.empty());
}

TEST_F(CountedAnswers, AnErrorInABufferedJobHoldsTheMachineAndNamesTheLinesInItsBuffer)
{
    Load(6, 127);
    ASSERT_TRUE(FStreamer.Start());
    ASSERT_EQ(FLink.Written, "G1 X1\r\nG1 X2\r\nG1 X3\r\nG1 X4\r\nG1 X5\r\nG1 X6\r\n");
    FLink.Written.clear();
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("error:20");
    EXPECT_EQ(FLink.Written, "!") << "a real-time hold, before the machine runs lines 3 to 6";
    EXPECT_EQ(FObserver.Failures, std::vector<std::string>{"error:20 in Zeile 2 (Datei-Zeile 2)"});
    EXPECT_EQ(FObserver.Notes, std::vector<std::string>{"Vorschub angehalten: Zeilen 3 bis 6 lagen schon im "
                                                        "Puffer der Steuerung (Fortsetzen oder Reset)"});
}

TEST_F(CountedAnswers, HoldsOnlyWhereLinesWereBehindTheFailingOne)
{
    struct TCase {
        const char* Name;
        std::size_t BufferBytes;
        const char* Answer;
        bool Alarm;
        const char* Written;
        std::size_t Notes;
    };
    const TCase cases[] = {
        {"OneLinePerAnswer", 0, "error:20", false, "", 0},
        {"BufferedLastLineBehind", 127, "ok,ok,ok,ok,error:2", false, "!", 1},
        {"BufferedOnTheLastLine", 127, "ok,ok,ok,ok,ok,error:2", false, "", 0},
        {"BufferedAlarm", 127, "ok", true, "!", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FProgram.Clear();
        FSession.Clear();
        FObserver = TRecordingObserver();
        Load(6, c.BufferBytes);
        ASSERT_TRUE(FStreamer.Start());
        FLink.Written.clear();
        std::string answers = c.Answer;
        for (std::size_t start = 0; start <= answers.size();) {
            const std::size_t comma = std::min(answers.find(',', start), answers.size());
            FStreamer.HandleAnswer(answers.substr(start, comma - start));
            start = comma + 1;
        }
        if (c.Alarm) FStreamer.HandleAlarm("ALARM:1");
        EXPECT_FALSE(FStreamer.Sending());
        EXPECT_EQ(FLink.Written, c.Written);
        EXPECT_EQ(FObserver.Notes.size(), c.Notes);
        if (c.Notes == 1) {
            EXPECT_EQ(
                FObserver.Notes[0],
                "Vorschub angehalten: Zeile 6 lag schon im Puffer der Steuerung (Fortsetzen oder Reset)");
        }
    }
}

} // namespace
