/*
 * Drives the simulator's pieces in process, with no sockets: the line splitter alone, and a
 * machine shared by client sessions. The fixture feeds bytes to a session and takes its output at
 * once, split at CR LF. It moves time on in 100 small steps, handing each machine message to the
 * client it names, or to every client when the number is negative, then pumping each session. The
 * tests check answers and their order, error codes, position reports, planner slots, homing, hold,
 * reset, routing and fault switches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimClientSession.h"
#include "SimLineSplitter.h"
#include "SimMachine.h"

namespace {

std::vector<std::string> Lines(const std::string& output)
{
    // Splits at each CR LF; text after the last one would be lost, hence the check that the output
    // ends exactly there. "ok\r\n<Idle>\r\n" gives two lines, empty output none.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(output.substr(start, end - start));
    EXPECT_EQ(start, output.size()) << "output does not end with CR LF";
    return lines;
}

// Only the answers: "ok" and "error:N", in the order they came.
std::vector<std::string> Answers(const std::vector<std::string>& lines)
{
    std::vector<std::string> answers;
    for (const std::string& line : lines)
        if (line == "ok" || line.rfind("error:", 0) == 0) answers.push_back(line);
    return answers;
}

// A machine with one or two clients, moved on in time the way the server does it.
struct SimFixture : ::testing::Test {
    TSimMachineOptions Options;
    std::unique_ptr<TSimMachine> Machine;
    std::vector<std::unique_ptr<TSimClientSession>> Clients;

    TSimClientSession& Start(int clients = 1, TSimFaults faults = {})
    {
        // Client ids start at 1 and every session works on the one machine; the first session is
        // returned.
        Machine = std::make_unique<TSimMachine>(Options);
        for (int i = 0; i < clients; ++i)
            Clients.push_back(std::make_unique<TSimClientSession>(i + 1, *Machine, faults));
        return *Clients.front();
    }
    std::vector<std::string> Send(const std::string& bytes, int client = 0)
    {
        // Only output the session makes during Feed is returned; answers freed later show up
        // through Advance and TakeOutput.
        Clients[client]->Feed(bytes);
        return Lines(Clients[client]->TakeOutput());
    }
    void Advance(double seconds)
    {
        // Advance(0.5) runs 100 steps of 0.005 s. Delivering and pumping after every step lets
        // answers held back by a full planner come out while time passes, not only at the end.
        for (int step = 0; step < 100; ++step) {
            for (const TSimMessage& message : Machine->Advance(seconds / 100))
                for (auto& client : Clients)
                    if (message.Client < 0 || message.Client == client->Id()) client->Deliver(message.Line);
            for (auto& client : Clients)
                client->Pump();
        }
    }
};

TEST(SimLineSplitter, TakesRealtimeBytesOutAnywhereAndCountsCrLfOnce)
{
    TSimLineSplitter splitter;
    // The first piece ends in CR and the second starts "?\n". That LF still pairs with the CR
    // across the call and across the realtime byte, so only the next LF gives the empty line. '?',
    // '!', 0x85 and 0x91 come out as realtime events where they stand, and the line closes up
    // around them: "A", 0x85, 0x91, "B" gives "AB".
    std::vector<TSimLineSplitter::TEvent> events = splitter.Feed("G1?X5\r");
    for (auto& event : splitter.Feed("?\n\n!$$\r\nA\x85\x91"
                                     "B\n"))
        events.push_back(std::move(event));
    std::vector<std::string> seen;
    for (const auto& event : events)
        seen.push_back(event.IsRealtime ? "rt:" + std::to_string(event.Realtime) : "line:" + event.Line);
    EXPECT_EQ(seen, (std::vector<std::string>{"rt:63", "line:G1X5", "rt:63", "line:", "rt:33", "line:$$",
                                              "rt:133", "rt:145", "line:AB"}));
}

TEST(SimLineSplitter, MarksOverlongLines)
{
    TSimLineSplitter splitter;
    // The 1000-byte line yields one event, cut to MaxLineLength and marked, and the G0 after it is
    // read normally.
    const auto events = splitter.Feed(std::string(1000, 'X') + "\nG0\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].Overflow);
    EXPECT_EQ(events[0].Line.size(), TSimLineSplitter::MaxLineLength);
    EXPECT_FALSE(events[1].Overflow);
}

TEST_F(SimFixture, RefusesBadLinesAndAcceptsGoodOnes)
{
    struct Case {
        std::string Line;
        std::string Answer;
    };
    // Parenthesised comments and text after ";" are ignored, letters may be lowercase and
    // unspaced, and an empty or blank line is answered "ok".
    const std::vector<Case> cases = {
        {"G0 X1", "ok"},
        {"g0x1y2", "ok"},
        {"G1 X1 F100 (comment) ;rest", "ok"},
        {"", "ok"},
        {"   ", "ok"},
        {"$20=1", "ok"},
        {"$10=0", "ok"},
        {"G1 X", "error:2"},
        {"G1 X1.2.3", "error:1"},
        {"G0 X1234567890123", "error:2"},
        {"5", "error:1"},
        {"Q5", "error:20"},
        {"G5", "error:20"},
        {"M99", "error:20"},
        {"X1 X2", "error:25"},
        {"G2 X5 Y5 F100", "error:26"},
        {"$Z", "error:3"},
        {"$999=1", "error:3"},
        {"$20=abc", "error:2"},
        {"$J=G91 X5", "error:22"},
        {"$J=G91 X5 F100 M3", "error:16"},
        {std::string(300, 'G'), "error:11"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::vector<std::string> lines = Send(c.Line + "\r\n");
        EXPECT_EQ(Answers(lines), std::vector<std::string>{c.Answer});
        if (c.Answer != "ok") {
            // A refused line gives exactly two lines: the error, then a "[MSG:ERR: " message.
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1].rfind("[MSG:ERR: ", 0), 0u);
        }
        // Five seconds let each accepted move finish, so a filled planner never delays the next
        // case's answer.
        Advance(5.0);
    }
}

TEST_F(SimFixture, AnswersEveryLineOnceInOrderWithRealtimeBytesMidLine)
{
    Start();
    // The "?" inside "G0 X?1" gives a report at once and leaves "G0 X1". "\n\r\n" ends two lines,
    // the second empty, and the empty lines after "!" and "~" are answered too: seven answers in
    // all.
    const std::vector<std::string> lines = Send("G0 X?1\r\nQ1\r\n$$\n\r\n!\r\n~\rG1 X2\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("<", 0), 0u); // the status report comes at once
    EXPECT_EQ(Answers(lines),
              (std::vector<std::string>{"ok", "error:20", "ok", "ok", "ok", "ok", "error:22"}));
}

TEST_F(SimFixture, AnyBytesGetExactlyOneAnswerPerLine)
{
    // Random bytes (no reset, no "$" commands, no feed hold, which would end or hold lines on
    // purpose) in random pieces: every line the controller cuts gets one answer, nothing crashes.
    Options.Fast = true;
    TSimClientSession& session = Start();
    TSimLineSplitter reference;
    std::uint32_t random = 7;
    // A 32-bit linear congruential generator with fixed seed 7; unsigned wrap-around keeps it
    // defined and every run the same.
    const auto next = [&random] { return random = random * 1664525u + 1013904223u; };
    std::size_t lines = 0, answers = 0;
    for (int piece = 0; piece < 2000; ++piece) {
        std::string bytes(next() % 64, '\0');
        for (char& c : bytes) {
            do
                c = static_cast<char>((next() >> 13) & 0xFF);
            while (c == '\x18' || c == '$' || c == '!');
            // One byte in eight is swapped for one of the seven characters of "\r\nGXF1.", so line
            // ends and G-code letters come often.
            if ((next() & 7) == 0) c = "\r\nGXF1."[next() % 7];
        }
        // A separate splitter counts the lines the session should cut; realtime events are not
        // lines.
        for (const auto& event : reference.Feed(bytes))
            lines += event.IsRealtime ? 0 : 1;
        session.Feed(bytes);
        answers += Answers(Lines(session.TakeOutput())).size();
    }
    // More than 1000 lines make sure the counts are not matched with almost nothing sent.
    EXPECT_GT(lines, 1000u);
    EXPECT_EQ(answers, lines);
}

TEST_F(SimFixture, ReportsMachinePositionUntilWorkPositionIsAsked)
{
    Start();
    Send("G10 L20 P0 X5 Y0 Z0\r\n");
    // G10 L20 sets the current X as 5 in work coordinates, so the offset is -5 and the report
    // gives machine position plus WCO.
    EXPECT_EQ(Send("?").at(0), "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-5.000,0.000,0.000>");
    Send("$10=0\r\n");
    const std::string report = Send("?").at(0);
    // After $10=0 the report gives work position instead: 0 - (-5) = 5.
    EXPECT_EQ(report.rfind("<Idle|WPos:5.000,0.000,0.000|FS:0,0", 0), 0u) << report;
}

TEST_F(SimFixture, WorkPositionMovesAlongMovesAtTheirFeed)
{
    Start();
    Send("$10=0\r\n");
    EXPECT_EQ(Answers(Send("G1 X10 F600\r\nG0 Y5\r\nG2 X0 Y0 I-5 J0 F600\r\n")),
              (std::vector<std::string>{"ok", "ok", "ok"}));
    Advance(0.5); // 600 mm/min is 10 mm/s
    EXPECT_EQ(Machine->StateName(), "Run");
    EXPECT_NEAR(Machine->WorkPosition()[0], 5.0, 0.2);
    Advance(5.0);
    EXPECT_EQ(Machine->StateName(), "Idle");
    // After five more seconds all three moves are done and the position is exact, not merely near.
    EXPECT_EQ(Machine->WorkPosition(), (std::array<double, 3>{0.0, 0.0, 0.0}));
}

TEST_F(SimFixture, OkComesWhenThePlannerTakesTheMove)
{
    Options.PlannerDepth = 2;
    Start();
    // With two slots, the third move and "$$" get no answer yet.
    EXPECT_EQ(Answers(Send("G1 X1 F600\r\nG1 X2\r\nG1 X3\r\n$$\r\n")),
              (std::vector<std::string>{"ok", "ok"}));
    Advance(0.15); // the first move is done, a slot is free
    // The 1 mm first move takes 0.1 s at 10 mm/s, so at least the third move and "$$" are answered
    // by now.
    EXPECT_GE(Answers(Lines(Clients[0]->TakeOutput())).size(), 2u);
}

TEST_F(SimFixture, ErrorDoesNotStopAcceptedMoves)
{
    Start();
    Send("G1 X10 F600\r\n");
    EXPECT_EQ(Answers(Send("G1 X\r\n")), std::vector<std::string>{"error:2"});
    // The 10 mm move needs 1 s at 10 mm/s, so 2 s reach X10 despite the later refusal.
    Advance(2.0);
    EXPECT_DOUBLE_EQ(Machine->MachinePosition()[0], 10.0);
}

TEST_F(SimFixture, HomingAnswersAfterItsMessages)
{
    Start(2);
    Send("G10 L20 P0 X0 Y0 Z0\r\nG0 X3\r\n");
    Advance(1.0);
    // The homing answer waits for homing to finish, so nothing comes back right away.
    EXPECT_TRUE(Send("$H\r\n").empty());
    EXPECT_TRUE(Send("G0 X1\r\n", 1).empty()) << "other clients wait while homing";
    Advance(3.0);
    // The messages come before the "ok", Z first; the waiting client gets its own "ok" once homing
    // ends.
    EXPECT_EQ(Lines(Clients[0]->TakeOutput()),
              (std::vector<std::string>{"[MSG:Homed:Z]", "[MSG:Homed:XY]", "ok"}));
    EXPECT_EQ(Lines(Clients[1]->TakeOutput()), std::vector<std::string>{"ok"});
}

TEST_F(SimFixture, FeedHoldCancelsAJogButHoldsWhenIdle)
{
    Start();
    // A jog cut by "!" ends at once in Idle rather than a hold, and no further motion follows.
    EXPECT_EQ(Answers(Send("$J=G91 X100 F600\r\n")), std::vector<std::string>{"ok"});
    Advance(0.2);
    EXPECT_EQ(Machine->StateName(), "Jog");
    Send("!");
    EXPECT_EQ(Machine->StateName(), "Idle");
    const double stoppedAt = Machine->MachinePosition()[0];
    Advance(1.0);
    EXPECT_DOUBLE_EQ(Machine->MachinePosition()[0], stoppedAt);

    // A second "!" with the machine idle does hold; a move sent then does not start until "~".
    Send("!");
    EXPECT_EQ(Machine->StateName(), "Hold:0");
    Send("G1 X50 F600\r\n");
    Advance(1.0);
    EXPECT_DOUBLE_EQ(Machine->MachinePosition()[0], stoppedAt);
    Send("~");
    EXPECT_EQ(Machine->StateName(), "Run");
}

TEST_F(SimFixture, SoftResetGreetsDropsQueuedLinesAndLocksAfterMotion)
{
    // With one slot, the first move (10 mm at 60 mm/min, 10 s) is still running and the second
    // waits in the session queue when the reset comes.
    Options.PlannerDepth = 1;
    Start();
    Send("G1 X10 F60\r\nG1 X20\r\n");
    const std::vector<std::string> lines = Send("\x18");
    ASSERT_GE(lines.size(), 1u);
    // The greeting is the first line; reset during motion leaves the machine in Alarm with an
    // empty queue, and moves are refused until "$X".
    EXPECT_EQ(lines[0], TSimMachine::Greeting());
    EXPECT_EQ(Machine->StateName(), "Alarm");
    EXPECT_EQ(Clients[0]->QueuedLines(), 0u);
    EXPECT_EQ(Answers(Send("G0 X1\r\n")), std::vector<std::string>{"error:9"});
    EXPECT_EQ(Send("$X\r\n"), (std::vector<std::string>{"[MSG:Caution: Unlocked]", "ok"}));
    EXPECT_EQ(Answers(Send("G0 X1\r\n")), std::vector<std::string>{"ok"});
}

TEST_F(SimFixture, AnswersGoToTheClientThatAsked)
{
    Start(2);
    EXPECT_EQ(Answers(Send("G0 X1\r\n", 0)), std::vector<std::string>{"ok"});
    // Client 0's answer reaches only client 0.
    EXPECT_TRUE(Lines(Clients[1]->TakeOutput()).empty());
    // "$I" from client 1 is answered there with the greeting first, and client 0 gets nothing of
    // it.
    EXPECT_EQ(Send("$I\r\n", 1).front(), TSimMachine::Greeting());
    EXPECT_TRUE(Lines(Clients[0]->TakeOutput()).empty());
}

TEST_F(SimFixture, FaultSwitchesDropOrMuteAfterNLines)
{
    TSimFaults drop;
    // With DropAfter 2, the first and second lines get their answers and the second then asks for
    // the close, so the third is never answered.
    drop.DropAfter = 2;
    TSimClientSession& dropping = Start(1, drop);
    Send("G0 X1\r\n");
    EXPECT_FALSE(dropping.CloseRequested());
    EXPECT_EQ(Answers(Send("G0 X2\r\nG0 X3\r\n")), std::vector<std::string>{"ok"});
    EXPECT_TRUE(dropping.CloseRequested());

    TSimFaults mute;
    mute.MuteAfter = 0;
    // A session made directly on the shared machine with id 9; MuteAfter 0 silences it from the
    // start, even for "?".
    TSimClientSession silent(9, *Machine, mute);
    silent.Feed("$$\r\n?");
    EXPECT_TRUE(silent.TakeOutput().empty());
}

} // namespace
