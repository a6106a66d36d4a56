// The checked probing sequence, fed with the controller's own answers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/ProbeSequence.h"

namespace {

// The message of the error an action throws; none when it throws nothing or another error.
std::optional<TMessage> ThrownMessage(const std::function<void()>& action)
{
    // Catches only TMessageError and returns its message. Any other exception is swallowed and
    // gives nullopt, so the wrong exception type fails the comparison instead of ending the test.
    try {
        action();
    } catch (const TMessageError& error) {
        return error.Message();
    } catch (...) {
    }
    return std::nullopt;
}

struct TProbeCase {
    const char* Name;
    std::vector<std::vector<std::string>> Answers;
    // Each row of Answers answers one sent line, so the row count is the number of lines sent.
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
         "ALARM:5 (no contact) at G38.2 Z-20 F100"},
        {"probe already in contact (ALARM:4)",
         {{"ALARM:4", "ok"}},
         {probe},
         TState::Failed,
         "ALARM:4 (the probe was already touching) at G38.2 Z-20 F100"},
        {"a report without a touch and no alarm",
         {{"[PRB:0.000,0.000,-20.000:0]", "ok"}},
         {probe},
         TState::Failed,
         "no contact ([PRB:...:0]) at G38.2 Z-20 F100"},
        {"an ok without any probe report",
         {{"ok"}},
         {probe},
         TState::Failed,
         "no [PRB:] report from the probe at G38.2 Z-20 F100"},
        {"the probing line refused",
         {{"error:9", "[MSG:ERR: Locked by alarm]"}},
         {probe},
         TState::Failed,
         "error:9 at G38.2 Z-20 F100"},
        {"the zero refused: no retract follows",
         {{"[PRB:1.000,2.000,-7.250:1]", "ok"}, {"error:20"}},
         {probe, "G10 L20 P0 Z3.5"},
         TState::Failed,
         "error:20 at G10 L20 P0 Z3.5"},
    };
    // ProbeZSteps(probe, 3.5) yields the probe, Z set to 3.5, and a retract to 8.5; only a report
    // with flag 1 releases the zero line.
    for (const TProbeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProbeSequence sequence(ProbeZSteps(probe, 3.5));
        std::vector<std::string> sent;
        for (const std::vector<std::string>& answers : c.Answers) {
            const std::optional<std::string> line = sequence.TakeLineToSend();
            ASSERT_TRUE(line);
            sent.push_back(*line);
            // Only one line is offered until its answer arrives.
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
        // Failure() is empty on success, so the expected text is then empty; otherwise the message
        // is rendered together with the line it failed at.
        EXPECT_EQ(sequence.Failure() ? EnglishMessageAt(*sequence.Failure(), sequence.FailedLine()) : "",
                  c.Failure);
        if (c.State == TState::Succeeded) {
            ASSERT_EQ(sequence.Touches().size(), 1u);
            EXPECT_EQ(sequence.Touches()[0], (TProbeSequence::TPoint{1.0, 2.0, -7.25}));
        }
    }
}

TEST(ProbeSequence, AnswersToEarlierLinesAreNotTakenForItsOwn)
{
    TProbeSequence sequence(ProbeZSteps("G38.2 Z-20 F100", 0));
    // The first two answers, ok and error:20, belong to the two earlier lines and do not fail the
    // probe.
    ASSERT_EQ(sequence.TakeLineToSend(2), "G38.2 Z-20 F100"); // two typed lines still unanswered
    for (const char* line : {"ok", "error:20", "[PRB:0.000,0.000,-4.000:1]"})
        sequence.TakeLine(line);
    // The report has been seen but not the probe line's own ok, so nothing is ready yet.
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
    // The link-lost failure carries no arguments; the line it hit comes separately from
    // FailedLine.
    EXPECT_EQ(sequence.Failure(), (TMessage{TMessageCode::LinkLost, {}}));
    EXPECT_EQ(sequence.FailedLine(), "G38.2 Z-20 F100");
    sequence.TakeLine("ok");
    // A late ok neither revives the failed sequence nor releases the next line.
    EXPECT_FALSE(sequence.TakeLineToSend());
}

TEST(ProbeSequence, TakesTheProbingMoveFromTheEntryAsTyped)
{
    // The old one-line entry gives its move; a plain move stays whole.
    EXPECT_EQ(ProbeZSteps("G38.2 Z-20 F100   G10 L20 P0 Z0 G0 Z5 ", 0)[0].Line, "G38.2 Z-20 F100");
    EXPECT_EQ(ProbeZSteps("g91 g38.2 z-15 f50", 0)[0].Line, "g91 g38.2 z-15 f50");
    // With thickness 0 the three lines are the probe, Z set to 0, and a retract to Z5.
    const std::vector<TProbeStep> steps = ProbeZSteps("G38.2 Z-20 F100", 0);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].Line, "G10 L20 P0 Z0");
    EXPECT_EQ(steps[2].Line, "G0 Z5");
    EXPECT_EQ(ProbeZSteps("G38.2 Z-20 F100", 19.05)[1].Line, "G10 L20 P0 Z19.05");
    // Each of these entries throws a TMessageError with code ProbeNoProbingMove and no arguments.
    for (const char* text : {"", "G0 Z5", "G10 L20 P0 Z0 G38.2 Z-5"})
        EXPECT_EQ(ThrownMessage([&] { ProbeZSteps(text, 0); }),
                  (TMessage{TMessageCode::ProbeNoProbingMove, {}}))
            << text;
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

// Runs a sequence on scripted answers: each line sent gets the answers of its row. Returns the
// lines sent, with one more if the sequence offers one after the last row.
std::vector<std::string> RunOn(TProbeSequence& sequence, const std::vector<std::vector<std::string>>& answers)
{
    // Stops at the first row for which no line is offered, so a failed sequence returns fewer
    // lines than rows. The final call collects a line offered after the last row, such as the
    // corner probe's closing zero.
    std::vector<std::string> sent;
    for (const std::vector<std::string>& row : answers) {
        const std::optional<std::string> line = sequence.TakeLineToSend();
        if (!line) break;
        sent.push_back(*line);
        for (const std::string& answer : row)
            sequence.TakeLine(answer);
    }
    // The line taken here is not answered; the caller supplies its answer.
    if (const std::optional<std::string> line = sequence.TakeLineToSend()) sent.push_back(*line);
    return sent;
}

struct TCornerCase {
    const char* Name;
    TPlateCorner Corner;
    const char* XTouch; // the answers to the X and the Y probe
    const char* YTouch;
    std::vector<std::string> Sent;
    // The corner that CornerOfWork is expected to derive from the touches.
    TProbeSequence::TPoint WorkCorner;
};

// A 30 x 30 x 5 mm plate, a 6 mm tool above the plate's middle at machine X25 Y35, the work
// offset (1, 2, 3): the plate's top is touched at Z -30, its edges at 10/40 and 20/50, so the
// tool's centre stops 3 mm before them.
TEST(ProbeSequence, ProbesACornerAndSetsItsZeroLast)
{
    // Front left traced: lift to Z-25, 5 above the top at -30; over to X2 = 25 - 15 - 3 - 5; down
    // to Z-32.5, half the thickness below the top; the X touch at 7 is edge 10 less radius 3; Y
    // follows the same way with Y12 and a touch at 17. The zero at machine X25 Y12 Z-25 against
    // corner 10, 20, -35 gives X15 Y-8 Z10.
    const TCornerCase cases[] = {
        {"front left",
         TPlateCorner::FrontLeft,
         "[PRB:7.000,35.000,-32.500:1]",
         "[PRB:25.000,17.000,-32.500:1]",
         {"?", "G38.2 Z-40 F80", "G53 G0 Z-25", "G53 G0 X2", "G53 G0 Z-32.5", "G38.2 X24 F80", "G53 G0 X2",
          "G53 G0 Z-25", "G53 G0 X25 Y12", "G53 G0 Z-32.5", "G38.2 Y33 F80", "G53 G0 Y12", "G53 G0 Z-25",
          "G10 L20 P0 X15 Y-8 Z10"},
         {10.0, 20.0, -35.0}},
        {"back right",
         TPlateCorner::BackRight,
         "[PRB:43.000,35.000,-32.500:1]",
         "[PRB:25.000,53.000,-32.500:1]",
         {"?", "G38.2 Z-40 F80", "G53 G0 Z-25", "G53 G0 X48", "G53 G0 Z-32.5", "G38.2 X24 F80", "G53 G0 X48",
          "G53 G0 Z-25", "G53 G0 X25 Y58", "G53 G0 Z-32.5", "G38.2 Y33 F80", "G53 G0 Y58", "G53 G0 Z-25",
          "G10 L20 P0 X-15 Y8 Z10"},
         {40.0, 50.0, -35.0}},
    };
    for (const TCornerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Thickness 5, two sides of 30, a tool of diameter 6, and the corner to find.
        const TCornerPlate plate{5.0, 30.0, 30.0, 6.0, c.Corner};
        TProbeSequence sequence(CornerProbeSteps("G38.2 Z-40 F80", plate));
        // The X and Y probe targets are written in work terms: machine X25 less offset 1 is X24,
        // and machine Y35 less offset 2 is Y33.
        sequence.SetWorkOffset({1.0, 2.0, 3.0});
        // Thirteen rows answer the thirteen lines before the zero. RunOn then collects the G10 as
        // a fourteenth line, and the ok below answers it.
        std::vector<std::vector<std::string>> answers(13, std::vector<std::string>{"ok"});
        // The status query's MPos 25, 35, -20 gives the middle of the plate for the X and Y moves.
        answers[0] = {"<Idle|MPos:25.000,35.000,-20.000|FS:0,0>", "ok"};
        answers[1] = {"[PRB:25.000,35.000,-30.000:1]", "ok"};
        answers[5] = {c.XTouch, "ok"};
        answers[10] = {c.YTouch, "ok"};
        EXPECT_EQ(RunOn(sequence, answers), c.Sent);
        sequence.TakeLine("ok");
        EXPECT_EQ(sequence.State(), TProbeSequence::TState::Succeeded)
            << EnglishMessage(sequence.Failure().value_or(TMessage{}));
        // Each touch is moved by the radius 3 toward the plate, and the bottom is the top less the
        // thickness: 7 + 3 = 10, 17 + 3 = 20, -30 - 5 = -35. Back right gives 43 - 3 = 40 and 53 -
        // 3 = 50.
        EXPECT_EQ(CornerOfWork(sequence.Touches(), plate), c.WorkCorner);
    }
}

// Any failing step ends the corner probe before the zero; so does an unknown work offset, which
// the probing moves along X and Y need.
TEST(ProbeSequence, ACornerProbeWithAFailingStepSetsNothing)
{
    const TCornerPlate plate{5.0, 30.0, 30.0, 6.0, TPlateCorner::FrontLeft};
    {
        TProbeSequence sequence(CornerProbeSteps("G38.2 Z-40 F80", plate));
        // With a zero offset the X probe's target is X25, the machine middle, as the failed line
        // below shows.
        sequence.SetWorkOffset({0.0, 0.0, 0.0});
        std::vector<std::vector<std::string>> answers(6, std::vector<std::string>{"ok"});
        answers[1] = {"[PRB:25.000,35.000,-30.000:1]", "ok"};
        // ALARM:5 answers the sixth line, the X probe, so no line follows.
        answers[5] = {"ALARM:5", "[PRB:25.000,35.000,-32.500:0]", "ok"};
        const std::vector<std::string> sent = RunOn(sequence, answers);
        ASSERT_EQ(sent.size(), 6u);
        EXPECT_EQ(sent.back(), "G38.2 X25 F80");
        EXPECT_EQ(sequence.State(), TProbeSequence::TState::Failed);
        EXPECT_EQ(sequence.Failure(), (TMessage{TMessageCode::ProbeAlarmNoContact, {}}));
        EXPECT_EQ(sequence.FailedLine(), "G38.2 X25 F80");
    }
    {
        TProbeSequence sequence(CornerProbeSteps("G38.2 Z-40 F80", plate));
        std::vector<std::vector<std::string>> answers(6, std::vector<std::string>{"ok"});
        // MPos without WCO and no offset set by hand: the five lines before the X probe go out,
        // then the sequence fails because that probe's target needs the offset.
        answers[0] = {"<Idle|MPos:25.000,35.000,-20.000|FS:0,0>", "ok"}; // a report without WCO
        answers[1] = {"[PRB:25.000,35.000,-30.000:1]", "ok"};
        const std::vector<std::string> sent = RunOn(sequence, answers);
        EXPECT_EQ(sent.size(), 5u);
        EXPECT_EQ(sequence.State(), TProbeSequence::TState::Failed);
        EXPECT_EQ(sequence.Failure(), (TMessage{TMessageCode::WorkOffsetUnknown, {}}));
    }
    // Zero thickness, a zero side, a negative side and a negative tool diameter each throw
    // ProbePlateSizeInvalid.
    for (const TCornerPlate bad : {TCornerPlate{0.0, 30.0, 30.0, 6.0, TPlateCorner::FrontLeft},
                                   TCornerPlate{5.0, 0.0, 30.0, 6.0, TPlateCorner::FrontLeft},
                                   TCornerPlate{5.0, 30.0, -1.0, 6.0, TPlateCorner::FrontLeft},
                                   TCornerPlate{5.0, 30.0, 30.0, -6.0, TPlateCorner::FrontLeft}})
        EXPECT_EQ(ThrownMessage([&] { CornerProbeSteps("G38.2 Z-40 F80", bad); }),
                  (TMessage{TMessageCode::ProbePlateSizeInvalid, {}}));
}

// The tool-length probe: the first measurement is the reference; a later one with a tool 7.5 mm
// longer sets Z zero 7.5 mm higher in machine terms. Reports with work positions give the machine
// position through the offset.
TEST(ProbeSequence, ShiftsZZeroByTheChangeInToolLength)
{
    // As the moves show, X100 Y50 is the setter's position, Z-5 the safe height, 30 the travel
    // below it and 60 the feed.
    const TToolSetter setter{100.0, 50.0, -5.0, 30.0, 60.0};
    const std::vector<std::string> moves = {"?", "G53 G0 Z-5", "G53 G0 X100 Y50", "G38.2 Z-37 F60",
                                            "G53 G0 Z-5"};
    std::vector<std::vector<std::string>> answers(5, std::vector<std::string>{"ok"});
    // WPos 10, 20, 1 plus WCO 1, 2, 2 gives machine 11, 22, 3, the StartPosition. The probe target
    // -37 is the machine depth -35 less the WCO Z of 2.
    answers[0] = {"<Hold:0|WPos:10.000,20.000,1.000|FS:0,0|WCO:1.000,2.000,2.000>", "ok"};
    answers[3] = {"[PRB:100.000,50.000,-20.000:1]", "ok"};
    {
        // With no reference, the run ends after the retract and sets no zero.
        TProbeSequence reference(ToolLengthSteps(setter, std::nullopt));
        EXPECT_EQ(RunOn(reference, answers), moves);
        EXPECT_EQ(reference.State(), TProbeSequence::TState::Succeeded);
        EXPECT_EQ(reference.StartPosition(), (TProbeSequence::TPoint{11.0, 22.0, 3.0}));
    }
    // A touch at -12.5 against the reference -20 means the tool is 7.5 longer; one more row
    // answers the extra zero line.
    answers[3] = {"[PRB:100.000,50.000,-12.500:1]", "ok"};
    answers.push_back({"ok"});
    TProbeSequence measure(ToolLengthSteps(setter, -20.0));
    std::vector<std::string> expected = moves;
    expected.push_back("G10 L20 P0 Z-14.5"); // -5 - 2 - 7.5
    EXPECT_EQ(RunOn(measure, answers), expected);
    EXPECT_EQ(measure.State(), TProbeSequence::TState::Succeeded);

    // Where the machine stood is needed to return there: without a report the probe does not move.
    TProbeSequence unknown(ToolLengthSteps(setter, std::nullopt));
    // The status query is answered only with ok, which gives no position, so the sequence stops
    // after it.
    EXPECT_EQ(RunOn(unknown, {{"ok"}}), std::vector<std::string>{"?"});
    EXPECT_EQ(unknown.Failure(), (TMessage{TMessageCode::MachinePositionUnknown, {}}));

    // The return height is the start Z raised by the length change: 3 + 7.5 = 10.5, which is above
    // the safe -5, so the first line already goes there.
    EXPECT_EQ(ReturnAfterToolChangeSteps({11.0, 22.0, 3.0}, -5.0, 7.5)[0].Line, "G53 G0 Z10.5");
    // From Z-30 the shifted height -22.5 lies below the safe -5, so the tool rises to -5 first,
    // moves over to X11 Y22, then goes down.
    const std::vector<TProbeStep> back = ReturnAfterToolChangeSteps({11.0, 22.0, -30.0}, -5.0, 7.5);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].Line, "G53 G0 Z-5");
    EXPECT_EQ(back[1].Line, "G53 G0 X11 Y22");
    EXPECT_EQ(back[2].Line, "G53 G0 Z-22.5");
}

} // namespace
