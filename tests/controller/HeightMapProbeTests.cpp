// Probing a grid of points, fed with the controller's own answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controller/HeightMapProbe.h"

namespace {

// Holds every line the probe offered, in order, and the probe's time estimate read after each
// block of answers, so a test can check both the dialogue and the estimate step by step.
struct TRun {
    std::vector<std::string> Sent;
    std::vector<std::optional<double>> SecondsLeft; // after each answer block
};

// Sends what the probe offers and answers each line with the next block of answers, until it
// ends or the answers run out. The clock moves 2 s per answer block.
TRun Drive(THeightMapProbe& probe, std::int64_t& clock, const std::vector<std::vector<std::string>>& answers)
{
    TRun run;
    for (const std::vector<std::string>& block : answers) {
        // Each answer block goes to exactly one offered line; once the probe offers nothing, the
        // rest of the script is ignored.
        const std::optional<std::string> line = probe.TakeLineToSend();
        if (!line) break;
        run.Sent.push_back(*line);
        // The clock moves before the answers are fed in, so the answer to block k is seen at k ×
        // 2000 ms: the first touch, in block 4, arrives at 8000 ms.
        clock += 2000;
        for (const std::string& answer : block)
            probe.TakeLine(answer);
        run.SecondsLeft.push_back(probe.SecondsLeft());
    }
    // One more line after the script runs out is still recorded, marked as unanswered, so a probe
    // that wants to go on shows up as a mismatch in the expected list.
    if (const std::optional<std::string> line = probe.TakeLineToSend())
        run.Sent.push_back(*line + " (unanswered)");
    return run;
}

// The machine position of work zero: a touch reported at machine Z -20.100 becomes work Z -0.1,
// and machine X -90 is work X 10.
const THeightMap::TPoint Offset = {-100.0, -50.0, -20.0};

// A 2 × 2 grid on the corners of 0..10 × 0..10; the clock lambda holds `clock` by reference, so
// the caller's variable must outlive the probe and Drive's steps are what the probe sees.
THeightMapProbe MakeProbe(std::int64_t& clock)
{
    THeightMapProbeSettings settings;
    settings.Clearance = 2.0;
    settings.Depth = -3.0;
    settings.Feed = 150.0;
    return THeightMapProbe(THeightMap(0.0, 0.0, 10.0, 10.0, 2, 2), settings, Offset,
                           [&clock] { return clock; });
}

TEST(HeightMapProbe, ProbesEveryPointInTurnAndKeepsItsWorkHeight)
{
    std::int64_t clock = 0;
    THeightMapProbe probe = MakeProbe(clock);
    EXPECT_EQ(probe.PointCount(), 4u);
    // A successful touch: a PRB report with its flag 1, then the ok for the G38.2.
    const auto touch = [](const char* report) { return std::vector<std::string>{report, "ok"}; };
    // The status report in the fifth block sits among the answers and must be ignored rather than
    // taken as the ok of the raise.
    const TRun run = Drive(probe, clock,
                           {{"ok"},
                            {"ok"}, // lead
                            {"ok"},
                            touch("[PRB:-100.000,-50.000,-20.100:1]"),
                            {"<Idle|MPos:0,0,0>", "ok"}, //
                            {"ok"},
                            touch("[PRB:-90.000,-50.000,-19.950:1]"),
                            {"ok"}, //
                            {"ok"},
                            touch("[PRB:-90.000,-40.000,-19.800:1]"),
                            {"ok"}, //
                            {"ok"},
                            touch("[PRB:-100.000,-40.000,-20.025:1]"),
                            {"ok"}});
    // One units line, one raise to the clearance, then travel, probe and raise per point; the
    // points go along row 0 to +X and back along row 1 to -X, so the travel stays short.
    const std::vector<std::string> sent = {
        "G21 G90",   "G0 Z2",          "G0 X0 Y0",       "G38.2 Z-3 F150", "G0 Z2",
        "G0 X10 Y0", "G38.2 Z-3 F150", "G0 Z2",          "G0 X10 Y10",     "G38.2 Z-3 F150",
        "G0 Z2",     "G0 X0 Y10",      "G38.2 Z-3 F150", "G0 Z2"};
    EXPECT_EQ(run.Sent, sent);
    ASSERT_EQ(probe.State(), THeightMapProbe::TState::Succeeded);
    EXPECT_EQ(probe.PointsDone(), 4u);
    // Each height is the reported machine Z less the offset's Z, for example -19.950 - (-20) =
    // 0.05.
    EXPECT_NEAR(probe.Map().Z(0, 0), -0.1, 1e-9);
    EXPECT_NEAR(probe.Map().Z(1, 0), 0.05, 1e-9);
    EXPECT_NEAR(probe.Map().Z(1, 1), 0.2, 1e-9);
    EXPECT_NEAR(probe.Map().Z(0, 1), -0.025, 1e-9);
    EXPECT_EQ(probe.Map().WorkOffset(), Offset);
    // No estimate before the first touch; then the time per point so far times the points left:
    // the first touch came after 4 answers (8 s), so 3 x 8 s.
    ASSERT_GE(run.SecondsLeft.size(), 5u);
    // Index 2 is read after the third answer, before any touch, so there is nothing yet to base an
    // estimate on.
    EXPECT_FALSE(run.SecondsLeft[2].has_value());
    ASSERT_TRUE(run.SecondsLeft[3].has_value());
    EXPECT_DOUBLE_EQ(*run.SecondsLeft[3], 24.0);
    EXPECT_DOUBLE_EQ(*run.SecondsLeft.back(), 0.0);
}

TEST(HeightMapProbe, AFailedPointStopsTheRunNamesThePointAndLeavesTheToolAtTheClearance)
{
    const std::vector<std::string> lead = {"G21 G90",        "G0 Z2", "G0 X0 Y0",
                                           "G38.2 Z-3 F150", "G0 Z2", "G0 X10 Y0"};
    // Answers for the first five lead lines; the sixth line, the travel to the second point, is
    // answered by each case's first block.
    const std::vector<std::vector<std::string>> first = {
        {"ok"}, {"ok"}, {"ok"}, {"[PRB:-100.000,-50.000,-20.100:1]", "ok"}, {"ok"}};
    struct TCase {
        const char* Name;
        std::vector<std::vector<std::string>> Answers; // from the second point's travel on
        std::vector<std::string> SentAfter;            // after the lead
        std::string Failure;
        bool Raised;
    };
    // An alarm for no contact or an already touching probe is unlocked with $X and then raised; a
    // refused travel raises without unlocking; a limit alarm sends nothing more; a no-contact
    // report with no alarm raises, and when that raise is refused both failures are named.
    const std::vector<TCase> cases = {
        {"no touch within the depth (ALARM:5): unlocked and raised",
         {{"ok"},
          {"ALARM:5", "[PRB:-90.000,-50.000,-23.000:0]", "ok"},
          {"[MSG:Caution: Unlocked]", "ok"},
          {"ok"}},
         {"G38.2 Z-3 F150", "$X", "G0 Z2"},
         "point 2 of 4 (X 10 Y 0): ALARM:5 (no contact) at G38.2 Z-3 F150",
         true},
        {"probe already touching (ALARM:4): unlocked and raised",
         {{"ok"}, {"ALARM:4", "ok"}, {"[MSG:Caution: Unlocked]", "ok"}, {"ok"}},
         {"G38.2 Z-3 F150", "$X", "G0 Z2"},
         "point 2 of 4 (X 10 Y 0): ALARM:4 (the probe was already touching) at G38.2 Z-3 F150",
         true},
        {"the travel to the point refused: raised at once",
         {{"error:15"}, {"ok"}},
         {"G0 Z2"},
         "point 2 of 4 (X 10 Y 0): error:15 at G0 X10 Y0",
         true},
        {"a limit switch (ALARM:1): nothing more moves",
         {{"ok"}, {"ALARM:1", "ok"}},
         {"G38.2 Z-3 F150"},
         "point 2 of 4 (X 10 Y 0): ALARM:1 at G38.2 Z-3 F150",
         false},
        {"raising refused as well: both said",
         {{"ok"}, {"[PRB:-90.000,-50.000,-23.000:0]", "ok"}, {"error:9"}},
         {"G38.2 Z-3 F150", "G0 Z2"},
         "point 2 of 4 (X 10 Y 0): no contact ([PRB:...:0]) at G38.2 Z-3 F150; raising the tool "
         "failed: "
         "error:9 at G0 Z2",
         false},
    };
    // A fresh probe and clock for each case, so no state carries over between cases.
    for (const TCase& c : cases) {
        std::int64_t clock = 0;
        THeightMapProbe probe = MakeProbe(clock);
        std::vector<std::vector<std::string>> answers = first;
        answers.insert(answers.end(), c.Answers.begin(), c.Answers.end());
        const TRun run = Drive(probe, clock, answers);
        std::vector<std::string> sent = lead;
        sent.insert(sent.end(), c.SentAfter.begin(), c.SentAfter.end());
        EXPECT_EQ(run.Sent, sent) << c.Name;
        EXPECT_EQ(probe.State(), THeightMapProbe::TState::Failed) << c.Name;
        EXPECT_EQ(probe.FailureText(), c.Failure) << c.Name;
        EXPECT_EQ(probe.RaisedAfterFailure(), c.Raised) << c.Name;
        // The failed point is given by its grid indices and by a 1-based number in probing order,
        // and only the first point counts as done.
        ASSERT_TRUE(probe.FailedPoint()) << c.Name;
        EXPECT_EQ(probe.FailedPoint()->I, 1) << c.Name;
        EXPECT_EQ(probe.FailedPoint()->J, 0) << c.Name;
        EXPECT_EQ(probe.FailedPoint()->Number, 2u) << c.Name;
        EXPECT_EQ(probe.PointsDone(), 1u) << c.Name;
    }
}

TEST(HeightMapProbe, AStopOrALostLinkEndsItWithNothingMoreSent)
{
    std::int64_t clock = 0;
    THeightMapProbe probe = MakeProbe(clock);
    ASSERT_EQ(probe.TakeLineToSend(), "G21 G90");
    probe.TakeLine("ok");
    ASSERT_EQ(probe.TakeLineToSend(), "G0 Z2");
    // An abort adds the line that was in flight to its text; since it came during the first raise,
    // before any point was reached, no failed point is named.
    probe.Abort("stopped");
    EXPECT_EQ(probe.State(), THeightMapProbe::TState::Failed);
    EXPECT_EQ(probe.FailureText(), "stopped at G0 Z2");
    EXPECT_FALSE(probe.TakeLineToSend());
    EXPECT_FALSE(probe.FailedPoint());

    THeightMapProbe lost = MakeProbe(clock);
    ASSERT_TRUE(lost.TakeLineToSend());
    lost.LinkLost();
    EXPECT_EQ(lost.State(), THeightMapProbe::TState::Failed);
    EXPECT_FALSE(lost.TakeLineToSend());

    // Two settings the constructor refuses with std::invalid_argument: one whose first two values
    // are equal, and one whose third value is zero.
    EXPECT_THROW(THeightMapProbe(THeightMap(0, 0, 1, 1, 2, 2), {2.0, 2.0, 100.0}, Offset, [] { return 0; }),
                 std::invalid_argument);
    EXPECT_THROW(THeightMapProbe(THeightMap(0, 0, 1, 1, 2, 2), {2.0, -1.0, 0.0}, Offset, [] { return 0; }),
                 std::invalid_argument);
}

} // namespace
