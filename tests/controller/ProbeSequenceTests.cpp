// The checked probing sequence, fed with the controller's own answers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "controller/ProbeSequence.h"

namespace {

struct TProbeCase {
    const char* Name;
    std::vector<std::vector<std::string>> Answers;
    std::vector<std::string> Sent; // every line the sequence wrote
    TProbeSequence::TState State;
    std::string Failure;
};

TEST(ProbeSequence, SetsTheZeroOnlyAfterAReportedTouch)
{
    using TState = TProbeSequence::TState;
    const std::string probe = "G38.2 Z-20 F100";
    const std::vector<TProbeCase> cases = {
        {"touch",
         {{"[PRB:1.000,2.000,-7.250:1]", "ok"}, {"ok"}, {"ok"}},
         {probe, "G10 L20 P0 Z3.5", "G0 Z8.5"},
         TState::Succeeded,
         ""},
        {"no touch within the travel (ALARM:5)",
         {{"ALARM:5", "[PRB:0.000,0.000,-20.000:0]", "ok"}},
         {probe},
         TState::Failed,
         "ALARM:5 (keine Berührung) bei G38.2 Z-20 F100"},
        {"probe already in contact (ALARM:4)",
         {{"ALARM:4", "ok"}},
         {probe},
         TState::Failed,
         "ALARM:4 (Taster war schon ausgelöst) bei G38.2 Z-20 F100"},
        {"a report without a touch and no alarm",
         {{"[PRB:0.000,0.000,-20.000:0]", "ok"}},
         {probe},
         TState::Failed,
         "keine Berührung ([PRB:...:0]) bei G38.2 Z-20 F100"},
        {"an ok without any probe report",
         {{"ok"}},
         {probe},
         TState::Failed,
         "keine Meldung [PRB:] vom Taster bei G38.2 Z-20 F100"},
        {"the probing line refused",
         {{"error:9", "[MSG:ERR: Locked by alarm]"}},
         {probe},
         TState::Failed,
         "error:9 bei G38.2 Z-20 F100"},
        {"the zero refused: no retract follows",
         {{"[PRB:1.000,2.000,-7.250:1]", "ok"}, {"error:20"}},
         {probe, "G10 L20 P0 Z3.5"},
         TState::Failed,
         "error:20 bei G10 L20 P0 Z3.5"},
    };
    for (const TProbeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProbeSequence sequence(ProbeZSteps(probe, 3.5));
        std::vector<std::string> sent;
        for (const std::vector<std::string>& answers : c.Answers) {
            const std::optional<std::string> line = sequence.TakeLineToSend();
            ASSERT_TRUE(line);
            sent.push_back(*line);
            EXPECT_FALSE(sequence.TakeLineToSend()) << "a second line before the answer";
            // Lines of no concern in between change nothing.
            sequence.TakeLine("<Run|MPos:0.000,0.000,-1.000|FS:100,0>");
            sequence.TakeLine("[MSG:Caution: Unlocked]");
            for (const std::string& answer : answers)
                sequence.TakeLine(answer);
        }
        EXPECT_FALSE(sequence.TakeLineToSend());
        EXPECT_EQ(sent, c.Sent);
        EXPECT_EQ(sequence.State(), c.State);
        EXPECT_EQ(sequence.FailureText(), c.Failure);
        if (c.State == TState::Succeeded) {
            ASSERT_EQ(sequence.Touches().size(), 1u);
            EXPECT_EQ(sequence.Touches()[0], (TProbeSequence::TPoint{1.0, 2.0, -7.25}));
        }
    }
}

TEST(ProbeSequence, AnswersToEarlierLinesAreNotTakenForItsOwn)
{
    TProbeSequence sequence(ProbeZSteps("G38.2 Z-20 F100", 0));
    ASSERT_EQ(sequence.TakeLineToSend(2), "G38.2 Z-20 F100"); // two typed lines still unanswered
    for (const char* line : {"ok", "error:20", "[PRB:0.000,0.000,-4.000:1]"})
        sequence.TakeLine(line);
    EXPECT_FALSE(sequence.ReadyToSend());
    sequence.TakeLine("ok");
    EXPECT_EQ(sequence.TakeLineToSend(), "G10 L20 P0 Z0");
    EXPECT_EQ(sequence.Touches().at(0), (TProbeSequence::TPoint{0.0, 0.0, -4.0}));
}

TEST(ProbeSequence, ALinkLostWhileWaitingFails)
{
    TProbeSequence sequence(ProbeZSteps("G38.2 Z-20 F100", 0));
    ASSERT_EQ(sequence.TakeLineToSend(), "G38.2 Z-20 F100");
    sequence.LinkLost();
    EXPECT_EQ(sequence.State(), TProbeSequence::TState::Failed);
    EXPECT_EQ(sequence.FailureText(), "Verbindung verloren bei G38.2 Z-20 F100");
    sequence.TakeLine("ok");
    EXPECT_FALSE(sequence.TakeLineToSend());
}

TEST(ProbeSequence, TakesTheProbingMoveFromTheEntryAsTyped)
{
    // The old one-line entry gives its move; a plain move stays whole.
    EXPECT_EQ(ProbeZSteps("G38.2 Z-20 F100   G10 L20 P0 Z0 G0 Z5 ", 0)[0].Line, "G38.2 Z-20 F100");
    EXPECT_EQ(ProbeZSteps("g91 g38.2 z-15 f50", 0)[0].Line, "g91 g38.2 z-15 f50");
    const std::vector<TProbeStep> steps = ProbeZSteps("G38.2 Z-20 F100", 0);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].Line, "G10 L20 P0 Z0");
    EXPECT_EQ(steps[2].Line, "G0 Z5");
    EXPECT_EQ(ProbeZSteps("G38.2 Z-20 F100", 19.05)[1].Line, "G10 L20 P0 Z19.05");
    for (const char* text : {"", "G0 Z5", "G10 L20 P0 Z0 G38.2 Z-5"})
        EXPECT_THROW(ProbeZSteps(text, 0), std::invalid_argument) << text;
}

TEST(ProbeSequence, ReadsOnlyWellFormedProbeReports)
{
    const auto touched = TProbeSequence::ParseProbeReport("[PRB:-1.5,2,-30.125:1]");
    ASSERT_TRUE(touched);
    EXPECT_TRUE(touched->Touched);
    EXPECT_EQ(touched->Position, (TProbeSequence::TPoint{-1.5, 2.0, -30.125}));
    for (const char* bad : {"[PRB:1,2:1]", "[PRB:1,2,3:2]", "[PRB:1,2,x:1]", "[PRB:1,2,3]", "PRB:1,2,3:1",
                            "[PRB:,,:1]", "[PRB:1,2,3,4:1]"})
        EXPECT_FALSE(TProbeSequence::ParseProbeReport(bad)) << bad;
}

} // namespace
