/*
 * Tests the controller simulator at two levels. In process, TSimLineSplitter cuts bytes into lines
 * and real-time events, and TSimClientSession objects share one TSimMachine. As a separate
 * program, it is started with TSimProcess and reached over TCP through TSimLineClient. The
 * in-process fixture feeds bytes to a session, reads what the session wrote and moves simulated
 * time on with Advance, which hands the machine's messages to the sessions. Output is split into
 * CR LF lines and then reduced to its answers, so each test can check for exactly one answer per
 * line. The last tests run the real binary to check its Grbl mode, input buffer overruns and
 * command line.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimClientSession.h"
#include "SimLineClient.h"
#include "SimLineSplitter.h"
#include "SimMachine.h"
#include "SimProcess.h"

namespace {

// Cuts session output at each CR LF; a trailing piece with no CR LF is not returned but is flagged
// by the check below.
std::vector<std::string> Lines(const std::string& output)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start moves past each CR LF found, so after the loop it points just past the last complete
    // line; anything after that is an unfinished line.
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
    // Read only by Start, so a test sets these fields first and then calls Start.
    TSimMachineOptions Options;
    std::unique_ptr<TSimMachine> Machine;
    // Sessions hold a reference to *Machine, so they must not outlive it; a test that calls Start
    // again clears Clients first.
    std::vector<std::unique_ptr<TSimClientSession>> Clients;

    // Session ids start at 1, because Advance matches message.Client against Id(), and a negative
    // client means every session. Returns the first session; calling Send or Advance before Start
    // indexes into an empty Clients.
    TSimClientSession& Start(int clients = 1, TSimFaults faults = {})
    {
        Machine = std::make_unique<TSimMachine>(Options);
        for (int i = 0; i < clients; ++i)
            Clients.push_back(std::make_unique<TSimClientSession>(i + 1, *Machine, faults));
        return *Clients.front();
    }
    // Returns only complete lines; output taken here is gone, so a later TakeOutput will not see
    // it again.
    std::vector<std::string> Send(const std::string& bytes, int client = 0)
    {
        Clients[client]->Feed(bytes);
        return Lines(Clients[client]->TakeOutput());
    }
    // Splits the time into 100 equal steps, so 5.0 seconds moves on in steps of 0.05 s. After each
    // step the machine's messages are delivered and every session is pumped, which lets lines
    // waiting for room in the planner go in while motion is still running.
    void Advance(double seconds)
    {
        for (int step = 0; step < 100; ++step) {
            for (const TSimMessage& message : Machine->Advance(seconds / 100))
                for (auto& client : Clients)
                    if (message.Client < 0 || message.Client == client->Id()) client->Deliver(message.Line);
            for (auto& client : Clients)
                client->Pump();
        }
    }
};

// The CR ending "G1?X5" comes in the first Feed and its LF in the second, yet only one line ends
// there: the splitter remembers the CR across calls, and the "?" in between is taken out as a
// real-time byte. The second LF makes an empty line. The bytes 0x85 and 0x91 come out as real-time
// 133 and 145 without breaking "AB".
TEST(SimLineSplitter, TakesRealtimeBytesOutAnywhereAndCountsCrLfOnce)
{
    TSimLineSplitter splitter;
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

// Only two events come from 1000 bytes: the overlong line is cut to MaxLineLength and marked, and
// the next line starts clean.
TEST(SimLineSplitter, MarksOverlongLines)
{
    TSimLineSplitter splitter;
    const auto events = splitter.Feed(std::string(1000, 'X') + "\nG0\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].Overflow);
    EXPECT_EQ(events[0].Line.size(), TSimLineSplitter::MaxLineLength);
    EXPECT_FALSE(events[1].Overflow);
}

TEST(SimLineSplitter, EndsLinesAtCrLfOnceOrAtEachCrAndLf)
{
    // Each line shows the bytes it took in the stream, its end included.
    struct Case {
        bool CrLfIsOneEnd;
        std::string Bytes;
        std::vector<std::string> Seen;
    };
    // In the first case nine bytes give 6 + 1 counted bytes, because the LF of each CR LF pair
    // belongs to no line. A pair is only CR followed by LF: "\n\r" is two ends in both modes. In
    // the last case, 301 is counted although only MaxLineLength bytes are kept.
    const std::vector<Case> cases = {
        {true, "G1 X1\r\n\r\n", {"G1 X1/6", "/1"}},
        {false, "G1 X1\r\n\r\n", {"G1 X1/6", "/1", "/1", "/1"}},
        {true, "A\r?\nB\n", {"A/2", "rt:63", "B/2"}},
        {false, "A\r?\nB\n", {"A/2", "rt:63", "/1", "B/2"}},
        {true, "\n\rC\r", {"/1", "/1", "C/2"}},
        {false, "\n\rC\r", {"/1", "/1", "C/2"}},
        {false, std::string(300, 'X') + "\n", {std::string(TSimLineSplitter::MaxLineLength, 'X') + "/301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.CrLfIsOneEnd ? "CR LF as one end: " : "CR and LF each: ") + c.Bytes.substr(0, 20));
        TSimLineSplitter splitter(c.CrLfIsOneEnd);
        std::vector<std::string> seen;
        for (const auto& event : splitter.Feed(c.Bytes))
            seen.push_back(event.IsRealtime ? "rt:" + std::to_string(event.Realtime)
                                            : event.Line + "/" + std::to_string(event.Bytes));
        EXPECT_EQ(seen, c.Seen);
        // Every case ends on a line end, so no bytes may be left waiting.
        EXPECT_EQ(splitter.PendingBytes(), 0u);
    }
}

TEST_F(SimFixture, RefusesBadLinesAndAcceptsGoodOnes)
{
    struct Case {
        std::string Line;
        std::string Answer;
    };
    // Empty and blank lines still get "ok". Each refused line must produce exactly one "error:N"
    // and one "[MSG:ERR: " line, checked below.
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
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1].rfind("[MSG:ERR: ", 0), 0u);
        }
        // Lets accepted moves finish, so a full planner cannot hold back the next case's answer.
        Advance(5.0);
    }
}

TEST_F(SimFixture, AnswersEveryLineOnceInOrderWithRealtimeBytesMidLine)
{
    Start();
    // Seven answers: G0 X1, Q1, "$$", and the three empty lines ended after "$$", after "!" and
    // after "~", then G1 X2. The feed hold and resume in between hold back no answer.
    const std::vector<std::string> lines = Send("G0 X?1\r\nQ1\r\n$$\n\r\n!\r\n~\rG1 X2\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("<", 0), 0u); // the status report comes at once
    EXPECT_EQ(Answers(lines),
              (std::vector<std::string>{"ok", "error:20", "ok", "ok", "ok", "ok", "error:22"}));
}

// The session's answers are counted against a separate TSimLineSplitter given the same bytes.
// Real-time events add nothing to the count, and overlong lines each still count as one line.
TEST(SimClientSession, AnyBytesGetExactlyOneAnswerPerLine)
{
    // Random bytes (no reset, no "$" commands, no feed hold, which would end or hold lines on
    // purpose) in random pieces: every line the controller cuts gets one answer, nothing crashes,
    // with either way of ending lines.
    for (const bool grbl : {false, true}) {
        SCOPED_TRACE(grbl ? "Grbl" : "FluidNC");
        TSimMachineOptions options;
        options.Fast = true;
        options.Grbl = grbl;
        TSimMachine machine(options);
        TSimClientSession session(1, machine, {});
        session.TakeOutput(); // Grbl's welcome
        // FluidNC takes CR LF as one end and Grbl takes CR and LF separately, the same split the
        // cases in SimGrblMode expect.
        TSimLineSplitter reference(!grbl);
        std::uint32_t random = 7;
        // A linear congruential generator with a fixed seed, so every run feeds the same bytes.
        const auto next = [&random] { return random = random * 1664525u + 1013904223u; };
        std::size_t lines = 0, answers = 0;
        for (int piece = 0; piece < 2000; ++piece) {
            std::string bytes(next() % 64, '\0');
            for (char& c : bytes) {
                do
                    c = static_cast<char>((next() >> 13) & 0xFF);
                while (c == '\x18' || c == '$' || c == '!');
                // About one byte in eight is swapped for a line end or a G-code character, so
                // lines are short enough to end often and some are valid moves.
                if ((next() & 7) == 0) c = "\r\nGXF1."[next() % 7];
            }
            for (const auto& event : reference.Feed(bytes))
                lines += event.IsRealtime ? 0 : 1;
            session.Feed(bytes);
            answers += Answers(Lines(session.TakeOutput())).size();
        }
        EXPECT_GT(lines, 1000u);
        EXPECT_EQ(answers, lines);
    }
}

TEST_F(SimFixture, ReportsMachinePositionUntilWorkPositionIsAsked)
{
    Start();
    // G10 L20 P0 X5 makes the current X read 5, so the offset is 0 - 5 = -5. With $10=0 the report
    // shows WPos 0 - (-5) = 5.
    Send("G10 L20 P0 X5 Y0 Z0\r\n");
    EXPECT_EQ(Send("?").at(0), "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-5.000,0.000,0.000>");
    Send("$10=0\r\n");
    const std::string report = Send("?").at(0);
    EXPECT_EQ(report.rfind("<Idle|WPos:5.000,0.000,0.000|FS:0,0", 0), 0u) << report;
}

// The first move is 10 mm at 10 mm/s, so after 0.5 s X is near 5. After 5 more seconds all three
// moves are done and the position is exactly zero, not merely close.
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
    EXPECT_EQ(Machine->WorkPosition(), (std::array<double, 3>{0.0, 0.0, 0.0}));
}

// With two planner slots, the first two moves are answered at once. The third waits, and "$$"
// waits behind it, because answers keep line order. The first move of 1 mm at 10 mm/s ends after
// 0.1 s, so 0.15 s frees a slot.
TEST_F(SimFixture, OkComesWhenThePlannerTakesTheMove)
{
    Options.PlannerDepth = 2;
    Start();
    EXPECT_EQ(Answers(Send("G1 X1 F600\r\nG1 X2\r\nG1 X3\r\n$$\r\n")),
              (std::vector<std::string>{"ok", "ok"}));
    Advance(0.15); // the first move is done, a slot is free
    EXPECT_GE(Answers(Lines(Clients[0]->TakeOutput())).size(), 2u);
}

// The refused line does not cancel the move accepted before it, which still reaches X 10.
TEST_F(SimFixture, ErrorDoesNotStopAcceptedMoves)
{
    Start();
    Send("G1 X10 F600\r\n");
    EXPECT_EQ(Answers(Send("G1 X\r\n")), std::vector<std::string>{"error:2"});
    Advance(2.0);
    EXPECT_DOUBLE_EQ(Machine->MachinePosition()[0], 10.0);
}

// "$H" is answered only once homing ends, after both homed messages. The second client's line
// waits for it and then gets only its own "ok", without the messages.
TEST_F(SimFixture, HomingAnswersAfterItsMessages)
{
    Start(2);
    Send("G10 L20 P0 X0 Y0 Z0\r\nG0 X3\r\n");
    Advance(1.0);
    EXPECT_TRUE(Send("$H\r\n").empty());
    EXPECT_TRUE(Send("G0 X1\r\n", 1).empty()) << "other clients wait while homing";
    Advance(3.0);
    EXPECT_EQ(Lines(Clients[0]->TakeOutput()),
              (std::vector<std::string>{"[MSG:Homed:Z]", "[MSG:Homed:XY]", "ok"}));
    EXPECT_EQ(Lines(Clients[1]->TakeOutput()), std::vector<std::string>{"ok"});
}

// With --fast, homing is over at once: "$H" is answered and the next line is not held up.
TEST_F(SimFixture, FastHomingEndsAtOnce)
{
    Options.Fast = true;
    Start();
    Send("G0 X3\r\n");
    EXPECT_EQ(Send("$H\r\nG0 X1\r\n"),
              (std::vector<std::string>{"[MSG:Homed:Z]", "[MSG:Homed:XY]", "ok", "ok"}));
    EXPECT_EQ(Machine->StateName(), "Idle");
    EXPECT_DOUBLE_EQ(Machine->MachinePosition()[0], 1.0);
}

// The first "!" ends the jog at once, and the machine stays still afterwards. A second "!" while
// idle enters Hold:0 instead. A move sent then does not start until "~" resumes it.
TEST_F(SimFixture, FeedHoldCancelsAJogButHoldsWhenIdle)
{
    Start();
    EXPECT_EQ(Answers(Send("$J=G91 X100 F600\r\n")), std::vector<std::string>{"ok"});
    Advance(0.2);
    EXPECT_EQ(Machine->StateName(), "Jog");
    Send("!");
    EXPECT_EQ(Machine->StateName(), "Idle");
    const double stoppedAt = Machine->MachinePosition()[0];
    Advance(1.0);
    EXPECT_DOUBLE_EQ(Machine->MachinePosition()[0], stoppedAt);

    Send("!");
    EXPECT_EQ(Machine->StateName(), "Hold:0");
    Send("G1 X50 F600\r\n");
    Advance(1.0);
    EXPECT_DOUBLE_EQ(Machine->MachinePosition()[0], stoppedAt);
    Send("~");
    EXPECT_EQ(Machine->StateName(), "Run");
}

// One planner slot and F60, or 1 mm/s, keep the second line queued when the reset comes. The
// reset's first output line is the greeting. The queued line is dropped, and moves are refused
// until "$X".
TEST_F(SimFixture, SoftResetGreetsDropsQueuedLinesAndLocksAfterMotion)
{
    Options.PlannerDepth = 1;
    Start();
    Send("G1 X10 F60\r\nG1 X20\r\n");
    const std::vector<std::string> lines = Send("\x18");
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], Machine->Greeting());
    EXPECT_EQ(Machine->StateName(), "Alarm");
    EXPECT_EQ(Clients[0]->QueuedLines(), 0u);
    EXPECT_EQ(Answers(Send("G0 X1\r\n")), std::vector<std::string>{"error:9"});
    EXPECT_EQ(Send("$X\r\n"), (std::vector<std::string>{"[MSG:Caution: Unlocked]", "ok"}));
    EXPECT_EQ(Answers(Send("G0 X1\r\n")), std::vector<std::string>{"ok"});
}

TEST_F(SimFixture, InputBufferLosesWhatArrivesWhileItIsFull)
{
    // Thirty lines of 12 bytes, each a move of 1 mm at 10 mm/s; the planner holds one move, so
    // the lines behind it wait in the 128-byte input buffer.
    Options.Grbl = true;
    Options.RxBuffer = 128;
    Options.PlannerDepth = 1;
    std::vector<std::string> program;
    for (int i = 1; i <= 30; ++i)
        program.push_back("G1 X" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " F600\n");
    const std::size_t lineBytes = program.front().size();
    ASSERT_EQ(lineBytes, 12u);

    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "one line per answer" : "all at once");
        // Start replaces Machine, so the sessions of the previous round, which refer to the old
        // machine, go first.
        Clients.clear();
        TSimClientSession& session = Start();
        session.TakeOutput(); // the welcome
        std::size_t answers = 0;
        const auto collect = [&] {
            for (const std::string& answer : Answers(Lines(session.TakeOutput()))) {
                EXPECT_EQ(answer, "ok");
                ++answers;
            }
        };
        if (paced) {
            for (std::size_t sent = 1; sent <= program.size(); ++sent) {
                session.Feed(program[sent - 1]);
                // Each move takes 0.1 s, so up to 100 steps of 0.05 s leave ample time for its
                // answer.
                for (int step = 0; step < 100 && answers < sent; ++step) {
                    collect();
                    if (answers < sent) Advance(0.05);
                }
                ASSERT_EQ(answers, sent);
            }
            EXPECT_EQ(session.TakeLostBytes(), 0u);
        } else {
            std::string burst;
            for (const std::string& line : program)
                burst += line;
            session.Feed(burst);
            // The first line went to the planner at once; what follows filled the buffer.
            EXPECT_EQ(session.BufferedBytes(), 128u);
            // 30 lines of 12 bytes are 360 bytes: 12 go to the planner, 128 wait in the buffer,
            // and 360 - 12 - 128 = 220 are lost. A second call returns 0, so taking the count
            // resets it.
            EXPECT_EQ(session.TakeLostBytes(), burst.size() - lineBytes - 128);
            EXPECT_EQ(session.TakeLostBytes(), 0u);
            // Real-time bytes never wait in the buffer.
            const std::vector<std::string> report = Send("?");
            // The first line's "ok" was left in the output by Feed, so it is counted here.
            ASSERT_EQ(report.size(), 2u); // the first line's "ok", then the report
            EXPECT_EQ(report[1].rfind("<Run|", 0), 0u) << report[1];
            ++answers;
        }
        Advance(10.0);
        collect();
        // Only whole lines that fitted in the buffer ran; the unfinished one stays unfinished.
        const std::size_t ran = paced ? program.size() : 1 + 128 / lineBytes;
        EXPECT_EQ(answers, ran);
        EXPECT_DOUBLE_EQ(Machine->MachinePosition()[0], static_cast<double>(ran));
        EXPECT_EQ(session.BufferedBytes(), 0u);
    }
}

TEST_F(SimFixture, AnswersGoToTheClientThatAsked)
{
    Start(2);
    EXPECT_EQ(Answers(Send("G0 X1\r\n", 0)), std::vector<std::string>{"ok"});
    EXPECT_TRUE(Lines(Clients[1]->TakeOutput()).empty());
    // "$I" on the second client shows that its answers do not reach the first.
    EXPECT_EQ(Send("$I\r\n", 1).front(), "[VER:3.7 FluidNC v3.7.8:]");
    EXPECT_TRUE(Lines(Clients[0]->TakeOutput()).empty());
}

// With DropAfter 2 the session asks to close once it has answered two lines. The second and third
// lines come in one piece, and only one "ok" comes back for them. With MuteAfter 0 even the
// real-time status query goes unanswered.
TEST_F(SimFixture, FaultSwitchesDropOrMuteAfterNLines)
{
    TSimFaults drop;
    drop.DropAfter = 2;
    TSimClientSession& dropping = Start(1, drop);
    Send("G0 X1\r\n");
    EXPECT_FALSE(dropping.CloseRequested());
    EXPECT_EQ(Answers(Send("G0 X2\r\nG0 X3\r\n")), std::vector<std::string>{"ok"});
    EXPECT_TRUE(dropping.CloseRequested());

    TSimFaults mute;
    mute.MuteAfter = 0;
    TSimClientSession silent(9, *Machine, mute);
    silent.Feed("$$\r\n?");
    EXPECT_TRUE(silent.TakeOutput().empty());
}

const std::string GrblWelcome = "Grbl 1.1h ['$' for help]";

// Every case runs the real simulator process, and "$G" marks the end of what is compared. In Grbl
// mode an empty line comes before each welcome, and "\r\n" gives two "ok", one of them for the
// empty line.
TEST(SimGrblMode, AnswersAsGrblDoesAndAsFluidNCWithoutTheSwitch)
{
    // Each case connects, sends its bytes and then "$G"; every line before the "$G" report is
    // compared, so lines that should not come would show.
    struct Case {
        std::string Name;
        std::vector<std::string> Options;
        std::string Bytes;
        std::vector<std::string> Expected;
    };
    const std::string fluidWelcome = "Grbl 3.7 [FluidNC v3.7.8 (wifi) '$' for help]";
    const std::vector<Case> cases = {
        {"FluidNC is silent on connect", {}, "", {}},
        {"Grbl welcomes on connect", {"--grbl", "--greeting-delay-ms", "0"}, "", {"", GrblWelcome}},
        {"the startup error comes before the welcome",
         {"--grbl", "--greeting-delay-ms", "0", "--startup-error"},
         "",
         {"error:7", "", GrblWelcome}},
        {"a reset brings the welcome again, not the startup error",
         {"--grbl", "--greeting-delay-ms", "0", "--startup-error"},
         "\x18",
         {"error:7", "", GrblWelcome, "", GrblWelcome}},
        {"FluidNC greets after a reset", {}, "\x18", {fluidWelcome}},
        {"Grbl: CR and LF each end a line",
         {"--grbl", "--greeting-delay-ms", "0"},
         "G1 X1 F100\r\n",
         {"", GrblWelcome, "ok", "ok"}},
        {"FluidNC: CR LF is one line end", {}, "G1 X1 F100\r\n", {"ok"}},
        {"Grbl refuses $Bye", {"--grbl", "--greeting-delay-ms", "0"}, "$Bye\n", {"", GrblWelcome, "error:2"}},
        {"Grbl: settings and status reports",
         {"--grbl", "--greeting-delay-ms", "0"},
         "$10=0\n?",
         {"", GrblWelcome, "ok", "<Idle|WPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"}},
        {"Grbl: alarm at start, refused line, unlock",
         {"--grbl", "--greeting-delay-ms", "0", "--alarm-at-start"},
         "G0 X1\n$X\n",
         {"", GrblWelcome, "[MSG:'$H'|'$X' to unlock]", "error:9", "[MSG:Caution: Unlocked]", "ok"}},
        {"Grbl: jog, work offset and homing",
         {"--grbl", "--greeting-delay-ms", "0", "--fast"},
         "$J=G91 X5 F600\nG10 L20 P0 X0\n$H\n",
         {"", GrblWelcome, "ok", "ok", "[MSG:Homed:Z]", "[MSG:Homed:XY]", "ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSimProcess sim(c.Options);
        TSimLineClient client(sim.Port());
        ASSERT_TRUE(client.Connected());
        client.Send(c.Bytes + "$G\n");
        std::vector<std::string> lines;
        for (;;) {
            const std::optional<std::string> line = client.ReadLine();
            ASSERT_TRUE(line) << "no \"$G\" report after " << ::testing::PrintToString(lines);
            if (line->rfind("[GC:", 0) == 0) break;
            lines.push_back(*line);
        }
        EXPECT_EQ(lines, c.Expected);
        EXPECT_EQ(client.ReadLine(), "ok");
    }
}

// The cases show Grbl mode losing a burst with no --rx-buffer given, while FluidNC mode does so
// only with a 128-byte buffer. With one planner slot, most of a burst has to wait in the input
// buffer.
TEST(SimGrblMode, BurstOverrunsALimitedInputBufferWhilePacedLinesArriveIntact)
{
    // Twenty moves of 1 mm at 20 mm/s behind a planner of one move; about 280 bytes in all.
    struct Case {
        std::string Name;
        std::vector<std::string> Options;
        bool Paced;
        bool Intact;
    };
    const std::vector<Case> cases = {
        {"Grbl, all at once", {"--grbl", "--greeting-delay-ms", "0"}, false, false},
        {"Grbl, one line per answer", {"--grbl", "--greeting-delay-ms", "0"}, true, true},
        {"FluidNC, all at once, unlimited buffer", {}, false, true},
        {"FluidNC, all at once, 128-byte buffer", {"--rx-buffer", "128"}, false, false},
    };
    std::vector<std::string> program;
    for (int i = 1; i <= 20; ++i)
        program.push_back("G1 X" + std::to_string(i) + " F1200\n");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> options = c.Options;
        options.insert(options.end(), {"--planner-depth", "1"});
        TSimProcess sim(options);
        TSimLineClient client(sim.Port());
        ASSERT_TRUE(client.Connected());
        std::vector<std::string> answers;
        std::string report;
        // Reads up to the next answer, or with "?" sent up to the next status report.
        const auto readUntil = [&](bool status) {
            for (;;) {
                const std::optional<std::string> line = client.ReadLine();
                if (!line) return false;
                if (line->rfind("<", 0) == 0) {
                    report = *line;
                    if (status) return true;
                } else if (*line == "ok" || line->rfind("error:", 0) == 0) {
                    answers.push_back(*line);
                    if (!status) return true;
                }
            }
        };
        if (c.Paced) {
            for (const std::string& line : program) {
                client.Send(line);
                ASSERT_TRUE(readUntil(false)) << "no answer to " << line;
            }
        } else {
            std::string burst;
            for (const std::string& line : program)
                burst += line;
            client.Send(burst);
        }
        // Every answer comes before the report that finds the machine idle again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            client.Send("?");
            ASSERT_TRUE(readUntil(true)) << "no status report";
            if (report.rfind("<Idle|", 0) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (report.rfind("<Idle|", 0) != 0 && std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(report.rfind("<Idle|", 0), 0u) << report;

        // A lost part of the burst shows as fewer answers, or as errors, so the list differs from
        // twenty "ok".
        const bool allOk = answers == std::vector<std::string>(program.size(), "ok");
        if (c.Intact) {
            EXPECT_TRUE(allOk) << ::testing::PrintToString(answers);
            EXPECT_EQ(report.rfind("<Idle|MPos:20.000,0.000,0.000|", 0), 0u) << report;
        } else {
            EXPECT_FALSE(allOk) << "every line arrived although the buffer overran";
        }
    }
}

TEST(SimGrblMode, CommandLineOffersAndChecksTheGrblOptions)
{
    const TToolResult help = RunTool(MAVLEK_SIM_PATH, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* option : {"--grbl", "--rx-buffer BYTES", "--startup-error"})
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;

    struct Case {
        std::vector<std::string> Arguments;
        std::string Complaint;
    };
    // Each bad argument ends with exit code 2 and names the option; a negative size is reported as
    // not a number.
    const std::vector<Case> refused = {
        {{"--startup-error"}, "--startup-error: only with --grbl"},
        {{"--grbl", "--rx-buffer", "many"}, "--rx-buffer: not a number"},
        {{"--rx-buffer", "-1"}, "--rx-buffer: not a number"},
        {{"--rx-buffer", "99999999"}, "--rx-buffer: at most"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments));
        const TToolResult result = RunTool(MAVLEK_SIM_PATH, c.Arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_NE(result.Err.find(c.Complaint), std::string::npos) << result.Err;
    }
}

} // namespace
