// The driver board's protocol without sockets: reply parsing, the slider arithmetic, the
// exchanges' reading of replies against a scripted link, and the simulated board's answers.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "SimBoard.h"
#include "controller/DriverBoardProtocol.h"
#include "controller/DriverBoardSession.h"

namespace {

// Each reply is cut at the first '>' and its words are split at only the first two commas, so
// "TMC:OK,OT,OK,OK" yields "OK", "OT" and "OK,OK". An axis counts as ok only when its word is
// exactly upper-case "OK", so "OK,OK" and "ok" both fail. A reply with too few commas still
// parses, and its missing words are empty.
TEST(BoardReplies, TmcStatusIsSplitAtTheFirstTwoCommasAndCutAtTheAngleBracket)
{
    struct TCase {
        const char* Reply;
        std::array<const char*, 3> Words;
        std::array<bool, 3> Ok;
    };
    const TCase cases[] = {
        {"TMC:OK,OK,OK>junk", {"OK", "OK", "OK"}, {true, true, true}},
        {"TMC:OK,ERR", {"OK", "", ""}, {true, false, false}},
        {"TMC:ok,ok,ok", {"ok", "ok", "ok"}, {false, false, false}},
        {"TMC:OK", {"", "", ""}, {false, false, false}},
        {"TMC:OK,OT,OK,OK", {"OK", "OT", "OK,OK"}, {true, false, false}},
        {"noise TMC:OK,OK,ERR", {"OK", "OK", "ERR"}, {true, true, false}},
        {"TMC:>OK,OK,OK", {"", "", ""}, {false, false, false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Reply);
        // Text before "TMC:" is skipped, so every case here parses; only a reply without that
        // prefix gives no value.
        const std::optional<TTMCStatus> status = ParseTMCStatus(c.Reply);
        ASSERT_TRUE(status.has_value());
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(status->Parts[static_cast<std::size_t>(axis)], c.Words[static_cast<std::size_t>(axis)]);
            EXPECT_EQ(status->IsOk(axis), c.Ok[static_cast<std::size_t>(axis)]);
        }
    }
    // "TM:" lacks the full prefix, so no status is returned at all.
    EXPECT_FALSE(ParseTMCStatus("TM:OK,OK,OK").has_value());
}

TEST(BoardReplies, TemperaturesAreThreePointDecimalsAfterThePrefix)
{
    struct TCase {
        const char* Reply;
        bool Taken;
        double X, Y, Z;
    };
    // Fewer than three fields gives no value, and fields after the third are dropped, so
    // "41,5,39,40" reads as 41, 5, 39. A field that does not read as a plain number (empty, "a",
    // "nan", "inf", "41.5x") becomes 0, while exponent notation such as "1e1" is read as 10.
    const TCase cases[] = {
        {"TEMP:41.5,39,44.25", true, 41.5, 39.0, 44.25}, {"TEMP:41.5,39", false, 0, 0, 0},
        {"TEMP:a,39,40", true, 0.0, 39.0, 40.0},         {"TEMP:41,5,39,40", true, 41.0, 5.0, 39.0},
        {"TEMP:-3.5,1e1,", true, -3.5, 10.0, 0.0},       {"TEMP:", false, 0, 0, 0},
        {"TEMP:nan,inf,41.5x", true, 0.0, 0.0, 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Reply);
        const std::optional<TDriverTemperatures> t = ParseTemperatur(c.Reply);
        ASSERT_EQ(t.has_value(), c.Taken);
        if (!t) continue;
        EXPECT_DOUBLE_EQ(t->X, c.X);
        EXPECT_DOUBLE_EQ(t->Y, c.Y);
        EXPECT_DOUBLE_EQ(t->Z, c.Z);
    }
}

TEST(BoardReplies, TheStepsValueIsWhatFollowsTheFirstEquals)
{
    EXPECT_EQ(SettingLineValue("$100=80.000"), "80.000");
    // Only the first '=' splits the line, so later ones stay in the value.
    EXPECT_EQ(SettingLineValue("$101=a=b"), "a=b");
    // A line without '=' is returned whole.
    EXPECT_EQ(SettingLineValue("157.48"), "157.48");
    EXPECT_EQ(SettingLineValue("$102="), "");
}

TEST(CurrentSliders, PointerKnobAndCommandArithmetic)
{
    struct TPointer {
        int X;
        float Maximum;
        const char* Command;
    };
    // A 160-pixel slider.
    const TPointer pointers[] = {
        {80, 2.5f, "RX1400"}, {200, 2.5f, "RX2500"}, {-20, 2.5f, "RX300"},
        {0, 2.5f, "RX300"},   {160, 0.3f, "RX300"},  {40, 1.1f, "RX500"},
    };
    for (const TPointer& p : pointers) {
        SCOPED_TRACE(p.X);
        EXPECT_EQ(CurrentCommand("RX", CurrentAtPointer(p.X, 160, p.Maximum)), p.Command);
    }

    struct TKnob {
        float Value, Maximum;
        int Position;
    };
    // Knob positions run from 0 to 150 on a 160-pixel slider. For example, 1.4 A with Maximum 2.5
    // gives (1.4 - 0.3) / 2.2 * 150 = 75. A range of zero width (0.3 to 0.3) gives 0.
    const TKnob knobs[] = {
        {1.4f, 2.5f, 75}, {0.3f, 2.5f, 0}, {2.5f, 2.5f, 150},
        {0.3f, 0.3f, 0},  {0.2f, 2.5f, 0}, {3.0f, 2.5f, 150}, // outside the range: held at the ends
    };
    for (const TKnob& k : knobs) {
        SCOPED_TRACE(k.Value);
        EXPECT_EQ(CurrentKnobPosition(k.Value, k.Maximum, 160), k.Position);
    }

    // Milliamperes round half to even.
    EXPECT_EQ(CurrentCommand("HY", 0.0625f), "HY62");
    EXPECT_EQ(CurrentCommand("RZ", 0.5625f), "RZ562");
    EXPECT_EQ(CurrentCommand("HX", 1.2f), "HX1200");
}

// A link whose replies are scripted per read; `During` runs inside the next read, as a handler
// runs inside a real wait.
class TScriptedBoardLink : public IDriverBoardLink
{
  public:
    bool IsConnected = true;
    std::vector<std::string> Written;
    // Each read takes one entry, and a nullopt entry acts like a read that timed out.
    std::deque<std::optional<std::string>> Replies;
    std::function<void()> During;
    int Discards = 0;

    bool Connected() const override { return IsConnected; }
    void WriteLine(std::string_view text) override { Written.emplace_back(text); }
    std::optional<std::string> ReadLine(int) override
    {
        // During is moved out and cleared before it runs, so a read made from inside the handler
        // finds no handler and takes the scripted reply instead of recursing.
        if (std::function<void()> during = std::move(During)) {
            During = nullptr;
            during();
        }
        // Once the script is used up, every read times out.
        if (Replies.empty()) return std::nullopt;
        std::optional<std::string> reply = Replies.front();
        Replies.pop_front();
        return reply;
    }
    // Only counted, so tests can check when pending input was dropped before a command.
    void DiscardInput() override { ++Discards; }
    void ProcessEvents() override {}
};

class TRecordingObserver : public IDriverBoardObserver
{
  public:
    std::vector<std::string> Console;
    std::vector<TTMCStatus> Statuses;
    std::vector<TDriverTemperatures> Temperatures;
    void BoardConsole(const std::string& text) override { Console.push_back(text); }
    void BoardStatus(const TTMCStatus& status) override { Statuses.push_back(status); }
    void BoardTemperatures(const TDriverTemperatures& t) override { Temperatures.push_back(t); }
};

TEST(BoardSession, OneReplyDecidesTheCheckedSend)
{
    struct TCase {
        std::optional<std::string> Reply;
        bool Result;
        std::vector<std::string> Console;
        bool Status;
    };
    // Only the first reply decides the result, and the second "READY later" is never reached. A
    // reply starting with "READY" after leading blanks succeeds, and the text after "READY" goes
    // to the console with the trailing CR dropped. A TMC line fails but is still reported as a
    // status. Lower-case "ready" fails.
    const TCase cases[] = {
        {"READY", true, {""}, false},       {" READY TMC2209\r", true, {" TMC2209"}, false},
        {"TMC:OK,ERR,OK", false, {}, true}, {std::nullopt, false, {}, false},
        {"INFO: alive", false, {}, false},  {"ready", false, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Reply.value_or("(time-out)"));
        TScriptedBoardLink link;
        TRecordingObserver observer;
        TDriverBoardSession session(link);
        session.SetObserver(&observer);
        link.Replies = {c.Reply, std::string("READY later")};
        EXPECT_EQ(session.SendDataAndCheck("TMS"), c.Result);
        EXPECT_EQ(link.Written, std::vector<std::string>{"TMS"});
        EXPECT_EQ(link.Discards, 1) << "unread input is dropped before the command";
        EXPECT_EQ(observer.Console, c.Console);
        EXPECT_EQ(observer.Statuses.size(), c.Status ? 1u : 0u);
    }

    // With the link closed, the send fails before anything is written.
    TScriptedBoardLink closed;
    closed.IsConnected = false;
    TDriverBoardSession session(closed);
    EXPECT_FALSE(session.SendDataAndCheck("TMS"));
    EXPECT_TRUE(closed.Written.empty());
}

TEST(BoardSession, TheReadyWaitSkipsOtherLinesAndTakesTemperatures)
{
    TScriptedBoardLink link;
    TRecordingObserver observer;
    TDriverBoardSession session(link);
    session.SetObserver(&observer);
    // The first wait reads past the INFO line and the time-out until it reaches "READY 1". The
    // TEMPALL wait then ends on the temperature line itself, whose values are both stored on the
    // session and passed to the observer.
    link.Replies = {std::string("INFO: alive"), std::nullopt, std::string("READY 1"),
                    std::string("TEMP:41.5,39,44.25")};
    EXPECT_TRUE(session.SendDataAndCheckReady("AVR_ZERO"));
    EXPECT_TRUE(observer.Temperatures.empty());
    EXPECT_TRUE(session.SendDataAndCheckReady("TEMPALL"));
    ASSERT_EQ(observer.Temperatures.size(), 1u);
    EXPECT_DOUBLE_EQ(session.TemperatureX, 41.5);
    EXPECT_DOUBLE_EQ(session.TemperatureZ, 44.25);
    EXPECT_EQ(link.Discards, 0) << "the ready wait reads past what is there instead";
    EXPECT_TRUE(observer.Console.empty());
}

TEST(BoardSession, ThePollCountsFromFourAndFiresOnEveryFifthReport)
{
    TScriptedBoardLink link;
    TDriverBoardSession session(link);
    std::vector<int> due;
    for (int report = 1; report <= 17; ++report)
        if (session.TakeStatusReport()) due.push_back(report);
    // Four due reports in seventeen, five apart, with the first one at report 2.
    EXPECT_EQ(due, (std::vector<int>{2, 7, 12, 17}));

    // Without the board nothing is counted.
    link.IsConnected = false;
    // While disconnected, TakeStatusReport returns false and leaves the counter where it was.
    const int counter = session.TemperaturePollCounter;
    EXPECT_FALSE(session.TakeStatusReport());
    EXPECT_EQ(session.TemperaturePollCounter, counter);
}

TEST(BoardSession, PollAndZeroAskedForInsideAWaitingExchangeDoNotTakeItsReply)
{
    TScriptedBoardLink link;
    TRecordingObserver observer;
    TDriverBoardSession session(link);
    session.SetObserver(&observer);
    // The counter is set so that the very next report would be due; inside the wait that poll is
    // held back instead.
    session.TemperaturePollCounter = 5;
    bool pollDue = true;
    // While "RX1200" waits for its reply, a status report and the homing message come in.
    link.During = [&] {
        // Everything in this handler runs while the "RX1200" exchange is still reading its reply.
        EXPECT_TRUE(session.Busy());
        pollDue = session.TakeStatusReport();
        session.PollTemperatures();
        session.Zero();
        EXPECT_TRUE(session.ZeroPending());
        EXPECT_FALSE(session.SendDataAndCheck("HX300")) << "a command inside the wait is refused";
    };
    // "READY X run" answers RX1200, and "READY zero" answers the deferred AVR_ZERO.
    link.Replies = {std::string("READY X run"), std::string("READY zero")};
    EXPECT_TRUE(session.SendDataAndCheck("RX1200"));
    EXPECT_FALSE(pollDue);
    EXPECT_FALSE(session.ZeroPending());
    // Neither the temperature poll nor the refused HX300 reached the link. The zero request went
    // out only after RX1200 had its reply.
    EXPECT_EQ(link.Written, (std::vector<std::string>{"RX1200", "AVR_ZERO"}));
    // The poll skipped is the next report's.
    EXPECT_TRUE(session.TakeStatusReport());
    ASSERT_FALSE(observer.Console.empty());
    // The refused nested command leaves a console line beginning "Fehler: ".
    EXPECT_EQ(observer.Console.front().rfind("Fehler: ", 0), 0u) << observer.Console.front();
}

TEST(SimBoard, AnswersConfigurationStatusAndTemperatures)
{
    TSimBoard board;
    // The board answers both the bare command and the "AVR"-prefixed form, and remembers each
    // setting so the getters below can read it back.
    EXPECT_EQ(board.Answer("TMC5160", 0), "READY TMC5160");
    EXPECT_EQ(board.Answer("AVRTMP", 0), "READY SpreadCycle");
    EXPECT_EQ(board.Answer("AVRMY32", 0), "READY Y microsteps 32");
    EXPECT_EQ(board.Answer("MZ3", 0), "ERROR microsteps 3");
    EXPECT_EQ(board.Answer("HX800", 0), "READY X hold 800 mA");
    EXPECT_EQ(board.Answer("AVRSZ400.000", 0), "READY Z steps/mm 400.000");
    // A bare steps command is answered with an error, while the prefixed form "AVRSZ" succeeds.
    EXPECT_EQ(board.Answer("SZ400", 0).rfind("ERROR", 0), 0u) << "steps only in the prefixed form";
    EXPECT_EQ(board.Answer("AVR_ZERO", 0), "READY zero");
    EXPECT_EQ(board.Mode(), "SpreadCycle");
    EXPECT_EQ(board.MicroSteps(1), 32);
    EXPECT_EQ(board.HoldMilliamperes(0), 800);
    EXPECT_EQ(board.StepsPerMillimetre(2), "400.000");

    // The temperatures drift with time and come as three point decimals.
    const std::string early = board.Answer("TEMPALL", 1.0);
    const std::string later = board.Answer("TEMPALL", 6.0);
    EXPECT_NE(early, later);
    const std::optional<TDriverTemperatures> t = ParseTemperatur(later);
    ASSERT_TRUE(t.has_value()) << later;
    EXPECT_GT(t->X, 20.0);
    EXPECT_LT(t->X, 60.0);

    // A board built with 'Y' reports ERR for the Y driver, both on driver commands and on Y-axis
    // commands. Commands for other axes are still answered normally.
    TSimBoard faulty('Y');
    EXPECT_EQ(faulty.Answer("TMC2209", 0), "TMC:OK,ERR,OK");
    EXPECT_EQ(faulty.Answer("AVRRY1200", 0), "TMC:OK,ERR,OK");
    EXPECT_EQ(faulty.Answer("AVRRX1200", 0), "READY X run 1200 mA");
}

} // namespace
