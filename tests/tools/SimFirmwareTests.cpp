// mavlek-sim against the firmware's own answers: each case is what Grbl 1.1h (or FluidNC, where
// it shares the behaviour) sends for the same bytes. The simulator runs as a process on an
// ephemeral port of 127.0.0.1 and is talked to over TCP, byte for byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimLineClient.h"
#include "SimProcess.h"

namespace {

// An expected line; one ending in '*' stands for every line that starts with the rest.
bool Matches(const std::string& expected, const std::string& line)
{
    // A trailing '*' turns the rest into a prefix, since rfind at position 0 only finds a match
    // that starts at index 0: "<Idle|*" accepts "<Idle|MPos:…". An expected "*" alone matches any
    // line. An empty expected string matches only an empty line, which is how the blank line
    // before a greeting is written.
    if (!expected.empty() && expected.back() == '*')
        return line.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
    return expected == line;
}

// The fixed lines the simulated controllers print. Unlock follows a greeting whenever the machine
// comes up locked, as in the homing and ALARM:3 cases below.
const std::string GrblGreeting = "Grbl 1.1h ['$' for help]";
const std::string FluidNCGreeting = "Grbl 3.7 [FluidNC v3.7.8 (wifi) '$' for help]";
const std::string Unlock = "[MSG:'$H'|'$X' to unlock]";

// One exchange with the simulator. The fields act in the reverse of their listed order: reconnect,
// then wait for the state, then send, then read exactly Expect.size() lines. An empty Expect sends
// without reading, so any answer would show up in a later step or in the closing check.
struct TStep {
    std::string Send;
    std::vector<std::string> Expect; // exactly these lines, in this order
    std::string AwaitState = {};     // before sending, wait until the reports show this state
    bool Reconnect = false;          // before all that, close the link and open a new one
};

// One simulator run. Name labels the failures, Options become the simulator's command line, and
// Steps all go to that one process in order.
struct TFirmwareCase {
    std::string Name;
    std::vector<std::string> Options;
    std::vector<TStep> Steps;
};

// Options for a Grbl simulator whose restart greeting comes without delay, followed by the case's
// own options. Cases that test the delay write their own list instead.
std::vector<std::string> Grbl(std::vector<std::string> more = {})
{
    std::vector<std::string> options = {"--grbl", "--greeting-delay-ms", "0"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// Runs the steps; at the end an empty line must get its "ok" as the very next line, so no line
// that should not come can hide behind the expected ones.
void RunCase(const TFirmwareCase& c)
{
    // All cases run inside one TEST, so the case name is attached to every failure raised while
    // this trace is in scope.
    SCOPED_TRACE(c.Name);
    // The process lives for the whole case, and a reconnect replaces only the client. This is why
    // settings stored by an earlier step, such as $22=1, still hold after it.
    TSimProcess sim(c.Options);
    auto client = std::make_unique<TSimLineClient>(sim.Port());
    // An ASSERT in this helper only returns from RunCase. A failed connection or read ends the
    // current case, but the loop in the TEST goes on with the next one.
    ASSERT_TRUE(client->Connected());
    for (const TStep& step : c.Steps) {
        SCOPED_TRACE("sending " + ::testing::PrintToString(step.Send));
        if (step.Reconnect) {
            client = std::make_unique<TSimLineClient>(sim.Port());
            ASSERT_TRUE(client->Connected());
        }
        if (!step.AwaitState.empty()) {
            // The report must begin with "<" + state + "|". A report of another state, or none at
            // all, ends the case, and the message shows what did come.
            const std::optional<std::string> report = client->AwaitState(step.AwaitState);
            ASSERT_TRUE(report && report->rfind("<" + step.AwaitState + "|", 0) == 0)
                << "waiting for " << step.AwaitState << ", got " << report.value_or("nothing");
        }
        client->Send(step.Send);
        std::vector<std::string> lines;
        bool matched = true;
        // Reads exactly as many lines as expected, and a mismatch does not stop the loop, so every
        // line that came is shown together in the failure. Surplus lines are left unread here and
        // are caught by the closing empty-line check.
        for (std::size_t i = 0; i < step.Expect.size(); ++i) {
            const std::optional<std::string> line = client->ReadLine();
            // A missing line ends the case and prints the lines received so far, which tells a
            // silent simulator apart from a wrong answer.
            ASSERT_TRUE(line) << "after " << ::testing::PrintToString(lines);
            lines.push_back(*line);
            matched = matched && Matches(step.Expect[i], *line);
        }
        EXPECT_TRUE(matched) << "expected " << ::testing::PrintToString(step.Expect) << "\n     got "
                             << ::testing::PrintToString(lines);
    }
    // An empty line is answered with a bare "ok". Anything still queued from the steps would
    // arrive before it and fail this comparison.
    client->Send("\n");
    EXPECT_EQ(client->ReadLine(), "ok");
}

TEST(SimFirmware, AnswersAsTheFirmwareDoes)
{
    // Worked numbers for the $# case. G10 L20 P1 X5 at machine 0 sets G54 X to -5. G0 X7 Y8 in G54
    // then stands at machine 2,8, which G28.1 keeps. G0 X0 is machine -5, which G30.1 keeps. G92
    // Z-1 at work Z 0 gives a G92 Z of 1. After G92.1 and G28 the machine is at 2,8,0 again, and
    // with $10=0 the report shows WPos 7,8,0, because 2 - (-5) = 7. In $G, F10 under G20 shows as
    // F254, which is 10 inches in millimetres.
    const std::vector<TFirmwareCase> cases = {
        {"Grbl greets after its restart with a blank line first",
         {"--grbl"},
         {{"", {"", GrblGreeting}}, {"$I\n", {"[VER:1.1h.20190825:]", "[OPT:V,15,128]", "ok"}}}},
        {"bytes that arrive while Grbl restarts are lost",
         {"--grbl", "--greeting-delay-ms", "5000"},
         {{"$I\n", {"", GrblGreeting}}, {"$I\n", {"[VER:1.1h.20190825:]", "[OPT:V,15,128]", "ok"}}}},
        {"behind a bridge that keeps it running Grbl never greets",
         {"--grbl", "--no-greeting"},
         {{"$I\n", {"[VER:1.1h.20190825:]", "[OPT:V,15,128]", "ok"}}, {"\x18", {"", GrblGreeting}}}},
        {"FluidNC greets only after a reset, in its own words",
         {},
         {{"\x18", {FluidNCGreeting}}, {"$I\n", {"[VER:3.7 FluidNC v3.7.8:]", "[OPT:V,16,255]", "ok"}}}},
        {"Grbl's error numbers, with no message line after them",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"G0 G1 X2\n", {"error:24"}},
          {"G2 X5 Y5 F100\n", {"error:35"}},
          {"G38.2 Z-10 F100 G10 L20 P0 Z0\n", {"error:24"}},
          {std::string(80, 'G') + "\n", {"error:11"}},
          {std::string(79, 'G') + "\n", {"error:2"}},
          {"G0 X1" + std::string(100, ' ') + "(a comment that does not count)\n", {"ok"}},
          {"M7\n", {"error:20"}},
          {"$Z\n", {"error:2"}},
          {"$Bye\n", {"error:2"}},
          {"$10\n", {"error:3"}},
          {"G90 G91\n", {"error:21"}},
          {"M3 M5\n", {"error:21"}},
          {"X1 X2\n", {"error:25"}},
          {"G1 X3\n", {"error:22"}},
          {"G0 X1 I2\n", {"error:36"}},
          {"G80 X1\n", {"error:31"}},
          {"G2 X3 Y0 R0.5 F100\n", {"error:34"}}}},
        {"FluidNC refuses two commands that both take the axis words, as Grbl does",
         {"--fast"},
         {{"G38.2 Z-20 F100   G10 L20 P0 Z0 G0 Z5 \n", {"error:24", "[MSG:ERR: *"}},
          {"G0 G1 X5\n", {"error:24", "[MSG:ERR: *"}},
          {"?", {"<Idle|MPos:0.000,0.000,0.000|*"}}}},
        {"$N lists and stores the startup lines",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"$N\n", {"$N0=", "$N1=", "ok"}},
          {"$N1=G20\n", {"ok"}},
          {"$N\n", {"$N0=", "$N1=G20", "ok"}}}},
        {"$C checks lines without running them and resets when it ends",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"$C\n", {"[MSG:Enabled]", "ok"}},
          {"G0 X5\n?", {"ok", "<Check|MPos:0.000,0.000,0.000|*"}},
          {"G0 G1 X5\n", {"error:24"}},
          {"$C\n", {"[MSG:Disabled]", "ok", "", GrblGreeting}},
          {"?", {"<Idle|MPos:0.000,0.000,0.000|*"}}}},
        {"$G shows the modal state, M2 and M30 reset part of it",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"$G\n", {"[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]", "ok"}},
          {"G18 G20 G91 G55 M3 S1000 M8 T2 F10\n$G\n",
           {"ok", "[GC:G0 G55 G18 G20 G91 G94 M3 M8 T2 F254 S1000]", "ok"}},
          {"M30\n$G\n", {"[MSG:Pgm End]", "ok", "[GC:G1 G54 G17 G20 G90 G94 M5 M9 T2 F254 S1000]", "ok"}},
          {"M2\n", {"[MSG:Pgm End]", "ok"}}}},
        {"$# lists what G10, G28.1, G30.1 and G92 keep",
         Grbl({"--fast"}),
         {{"", {"", GrblGreeting}},
          {"G10 L2 P2 X1 Y2 Z3\nG10 L20 P1 X5\nG0 X7 Y8\nG28.1\nG0 X0\nG30.1\nG92 Z-1\n",
           {"ok", "ok", "ok", "ok", "ok", "ok", "ok"}},
          {"$#\n",
           {"[G54:-5.000,0.000,0.000]", "[G55:1.000,2.000,3.000]", "[G56:0.000,0.000,0.000]",
            "[G57:0.000,0.000,0.000]", "[G58:0.000,0.000,0.000]", "[G59:0.000,0.000,0.000]",
            "[G28:2.000,8.000,0.000]", "[G30:-5.000,8.000,0.000]", "[G92:0.000,0.000,1.000]", "[TLO:0.000]",
            "[PRB:0.000,0.000,0.000:0]", "ok"}},
          {"G92.1\nG28\n$10=0\n?", {"ok", "ok", "ok", "<Idle|WPos:7.000,8.000,0.000|*"}}}},
        {"probing: a touch, a probe already touching, travel without a touch",
         Grbl({"--fast", "--probe-z", "-3"}),
         {{"", {"", GrblGreeting}},
          {"G0 X2\nG38.2 X4 Z-5 F100\n", {"ok", "[PRB:3.200,0.000,-3.000:1]", "ok"}},
          {"G38.2 Z-10 F100\n", {"ALARM:4", "ok"}},
          {"G0 Z5\n", {"error:9"}},
          {"$X\nG0 Z5\n", {"[MSG:Caution: Unlocked]", "ok", "ok"}},
          {"G38.2 Z0 F100\n", {"ALARM:5", "[PRB:3.200,0.000,0.000:0]", "ok"}},
          {"?", {"<Alarm|MPos:3.200,0.000,0.000|*"}},
          {"$#\n",
           {"[G54:*", "[G55:*", "[G56:*", "[G57:*", "[G58:*", "[G59:*", "[G28:*", "[G30:*", "[G92:*",
            "[TLO:0.000]", "[PRB:3.200,0.000,0.000:0]", "ok"}}}},
        {"a touch plate: its top, its sides from outside, a miss beside it, a longer tool",
         Grbl({"--fast", "--probe-plate", "10,20,40,50,-30", "--tool-diameter", "6", "--tool-length",
               "2=7.5"}),
         {{"", {"", GrblGreeting}},
          {"G0 X25 Y35\nG38.2 Z-40 F100\n", {"ok", "[PRB:25.000,35.000,-30.000:1]", "ok"}},
          {"G0 Z-25\nG0 X2\nG0 Z-32.5\nG38.2 X25 F100\n",
           {"ok", "ok", "ok", "[PRB:7.000,35.000,-32.500:1]", "ok"}},
          {"G0 Z-25\nG0 X25 Y70\nG0 Z-32.5\nG38.2 Y35 F100\n",
           {"ok", "ok", "ok", "[PRB:25.000,53.000,-32.500:1]", "ok"}},
          {"G0 X2 Y2\nG38.2 Y35 F100\n", {"ok", "ALARM:5", "[PRB:2.000,35.000,-32.500:0]", "ok"}},
          {"$X\nT2\nG0 Z0\nG0 X25 Y35\nG38.2 Z-40 F100\n",
           {"[MSG:Caution: Unlocked]", "ok", "ok", "ok", "ok", "[PRB:25.000,35.000,-22.500:1]", "ok"}}}},
        {"a tilted work surface with a bump: a probing move touches it where it meets it",
         Grbl({"--fast", "--surface", "-5,0.1,-0.05,30,20,10,1"}),
         {{"", {"", GrblGreeting}},
          {"G0 X10 Y20\nG38.2 Z-10 F100\n", {"ok", "[PRB:10.000,20.000,-5.000:1]", "ok"}},
          {"G0 Z0\nG0 X32\nG38.2 Z-10 F100\n", {"ok", "ok", "[PRB:32.000,20.000,-1.895:1]", "ok"}},
          {"G0 Z0\nG0 X50\nG38.2 Z-10 F100\n", {"ok", "ok", "[PRB:50.000,20.000,-1.000:1]", "ok"}},
          {"G38.2 Z-10 F100\n", {"ALARM:4", "ok"}}}},
        {"a probing move answers when it has touched",
         Grbl({"--probe-z", "-1"}),
         {{"", {"", GrblGreeting}},
          {"G38.2 Z-10 F60\n?", {"<Run|*", "[PRB:0.000,0.000,-1.000:1]", "ok"}},
          {"?", {"<Idle|MPos:0.000,0.000,-1.000|*"}}}},
        {"without a work surface the probe never touches",
         Grbl({"--fast"}),
         {{"", {"", GrblGreeting}}, {"G38.2 Z-10 F100\n", {"ALARM:5", "[PRB:0.000,0.000,-10.000:0]", "ok"}}}},
        {"a reset while moving raises ALARM:3, after a feed hold it does not",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"G1 X100 F100\n", {"ok"}},
          {"\x18", {"ALARM:3", "", GrblGreeting, Unlock}},
          {"$X\nG1 X100 F100\n!", {"[MSG:Caution: Unlocked]", "ok", "ok"}},
          {"\x18", {"", GrblGreeting}, "Hold:0"},
          {"?", {"<Idle|*"}}}},
        {"G4 reports Idle during the dwell and answers after it",
         Grbl(),
         {{"", {"", GrblGreeting}}, {"G4 P2\n?", {"<Idle|*", "ok"}}}},
        {"M0 holds until cycle start",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"G1 X1 F600\nM0\nG1 X2\n", {"ok", "ok", "ok"}},
          {"?", {"<Hold:0|MPos:1.000,0.000,0.000|*"}},
          {"~", {}},
          {"?", {"<Idle|MPos:2.000,0.000,0.000|*"}, "Idle"}}},
        {"a move after a dwell keeps the axes it does not name",
         Grbl({"--time-scale", "20"}),
         {{"", {"", GrblGreeting}},
          {"G0 X30 Y40\nG1 Z-5 F600\nG4 P0.2\nG0 Z5\n", {"ok", "ok", "ok", "ok"}},
          {"?", {"<Idle|MPos:30.000,40.000,5.000|*"}, "Idle"}}},
        {"Grbl's default settings",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"$$\n", {"$0=10",        "$1=25",        "$2=0",         "$3=0",         "$4=0",
                    "$5=0",         "$6=0",         "$10=1",        "$11=0.010",    "$12=0.002",
                    "$13=0",        "$20=0",        "$21=0",        "$22=0",        "$23=0",
                    "$24=25.000",   "$25=500.000",  "$26=250",      "$27=1.000",    "$30=1000",
                    "$31=0",        "$32=0",        "$100=250.000", "$101=250.000", "$102=250.000",
                    "$110=500.000", "$111=500.000", "$112=500.000", "$120=10.000",  "$121=10.000",
                    "$122=10.000",  "$130=200.000", "$131=200.000", "$132=200.000", "ok"}}}},
        {"with homing enabled by option Grbl starts locked",
         Grbl({"--setting", "22=1"}),
         {{"", {"", GrblGreeting, Unlock}}, {"G0 X1\n", {"error:9"}}, {"?", {"<Alarm|*"}}}},
        {"with homing enabled by command Grbl comes up locked on the next start",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"$22=1\n", {"ok"}},
          {"", {"", GrblGreeting, Unlock}, "", true},
          {"G0 X1\n", {"error:9"}}}},
        {"the work offset comes in the first report, after a change and in every tenth",
         Grbl(),
         {{"", {"", GrblGreeting}},
          {"?", {"<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"}},
          {"?", {"<Idle|MPos:0.000,0.000,0.000|FS:0,0|Ov:100,100,100>"}},
          {"?", {"<Idle|MPos:0.000,0.000,0.000|FS:0,0>"}},
          {"G10 L20 P0 X5\n?", {"ok", "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-5.000,0.000,0.000>"}},
          {"?????",
           {"<Idle|MPos:0.000,0.000,0.000|FS:0,0>", "<Idle|MPos:0.000,0.000,0.000|FS:0,0>",
            "<Idle|MPos:0.000,0.000,0.000|FS:0,0>", "<Idle|MPos:0.000,0.000,0.000|FS:0,0>",
            "<Idle|MPos:0.000,0.000,0.000|FS:0,0>"}},
          {"??",
           {"<Idle|MPos:0.000,0.000,0.000|FS:0,0>",
            "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-5.000,0.000,0.000>"}}}},
        {"a dwell whose client has gone holds no other client up",
         Grbl({"--no-greeting"}),
         {{"G4 P600\n", {}}, {"G0 X1\n", {"ok"}, "", true}}},
        {"a controller that lost count sends an answer no line asked for",
         Grbl({"--extra-answer-after", "2"}),
         {{"", {"", GrblGreeting}}, {"G0 X1\n", {"ok"}}, {"G0 X2\n", {"ok", "ok"}}, {"G0 X3\n", {"ok"}}}},
    };
    // Each RunCase builds and ends its own simulator process, so nothing set in one case reaches
    // the next.
    for (const TFirmwareCase& c : cases)
        RunCase(c);
}

// Arcs run on the circle: a report taken on the way lies on it, on the side the direction
// gives, and the move ends on the target.
TEST(SimFirmware, ArcsRunOnTheCircle)
{
    struct TArcCase {
        std::string Line;
        double Side; // +1: the arc passes above the chord, -1: below
    };
    // Each arc runs from the origin to X10 Y0 around a centre at X5 Y0, given by I5 J0 or by R5. A
    // chord of 10 with radius 5 is a half circle, so every point on the way lies 5 mm from X5 Y0.
    // G2 is expected above the chord and G3 below it.
    const std::vector<TArcCase> cases = {
        {"G2 X10 Y0 I5 J0 F300\n", 1.0},
        {"G2 X10 Y0 R5 F300\n", 1.0},
        {"G3 X10 Y0 I5 J0 F300\n", -1.0},
    };
    for (const TArcCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // A fresh simulator for each arc, so each one starts at the origin. No --fast is given, so
        // the arc takes time and reports can be taken while it runs.
        TSimProcess sim(Grbl());
        TSimLineClient client(sim.Port());
        ASSERT_TRUE(client.Connected());
        client.Send(c.Line);
        std::vector<std::string> lines;
        // The greeting's blank line, the greeting, and then the arc's "ok", which comes while the
        // arc still runs.
        while (lines.size() < 3) {
            const std::optional<std::string> line = client.ReadLine();
            ASSERT_TRUE(line);
            lines.push_back(*line);
        }
        ASSERT_EQ(lines, (std::vector<std::string>{"", GrblGreeting, "ok"}));
        // A report from the middle part of the arc, where the chord and the circle are far apart.
        double x = 0.0, y = 0.0;
        std::string state;
        // Polls every 20 ms until a Run report shows X of at least 2, or the state leaves Run. The
        // sscanf reads the state name, at most 15 characters, and the first two MPos values. Any
        // report in another form fails the assertion.
        for (;;) {
            client.Send("?");
            const std::optional<std::string> report = client.ReadLine();
            ASSERT_TRUE(report);
            char name[16] = {};
            ASSERT_EQ(std::sscanf(report->c_str(), "<%15[^|]|MPos:%lf,%lf", name, &x, &y), 3) << *report;
            state = name;
            if (state != "Run" || x >= 2.0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A state other than Run means the arc finished between two polls before a report from its
        // middle was taken.
        ASSERT_EQ(state, "Run") << "the arc ended before a report from its middle";
        // On this circle both X 2 and X 8 give |Y| = 4, a 3-4-5 triangle about X5. A report with 2
        // <= X < 8 on the circle therefore has |Y| of at least 4, which passes the bound of 3 on
        // the right side. A point on the chord or on the other side fails.
        EXPECT_LT(x, 8.0);
        EXPECT_NEAR(std::hypot(x - 5.0, y), 5.0, 0.01);
        EXPECT_GT(y * c.Side, 3.0);
        // Then the move must end exactly on the target, 10,0,0.
        const std::optional<std::string> end = client.AwaitState("Idle");
        ASSERT_TRUE(end);
        EXPECT_EQ(end->rfind("<Idle|MPos:10.000,0.000,0.000|", 0), 0u) << *end;
    }
}

TEST(SimFirmware, RecordsHowDeepEveryMoveAtFeedWentBelowTheSurface)
{
    // Flat at Z 0 but for a bump of 1 mm and radius 5 mm about the origin; tool 2 is 1 mm longer.
    const std::string folder = MakeTempFolder("mavlek_sim_depth_");
    const std::string record = folder + "/depth";
    {
        // The inner block destroys the client and the simulator before the record is read.
        TSimProcess sim(
            {"--fast", "--surface", "0,0,0,0,0,5,1", "--tool-length", "2=1", "--depth-record", record});
        TSimLineClient client(sim.Port());
        ASSERT_TRUE(client.Connected());
        // Rapid to X-10 at Z-0.2, then G1 to X-6 cutting 0.2 under the flat part. Rapids go up and
        // across. G2 from X-4 to X4 about the origin keeps radius 4. G1 goes back straight over
        // the bump's top. T2 is followed by a G1 out to X-6 with the longer tool. The program has
        // eight lines, so eight "ok"s.
        const std::string program = "G0 X-10 Y0 Z-0.2\nG1 X-6 F100\nG0 Z0.5\nG0 X-4\nG2 X4 Y0 I4 J0\n"
                                    "G1 X-4 Y0\nT2\nG1 X-6 Y0\n";
        client.Send(program);
        for (int line = 0; line < 8; ++line) {
            const std::optional<std::string> answer = client.ReadLine();
            ASSERT_TRUE(answer);
            EXPECT_EQ(*answer, "ok") << line;
        }
    }
    // Rapids are not recorded; an arc follows its circle (a constant depth at radius 4 over the
    // bump), the straight line back runs over the bump's top.
    const std::vector<std::string> expected = {
        "G1 -10.0000,0.0000,-0.2000 -6.0000,0.0000,-0.2000 0.2000 0.2000",
        "G2 -4.0000,0.0000,0.5000 4.0000,0.0000,0.5000 -0.4045 -0.4045",
        "G1 4.0000,0.0000,0.5000 -4.0000,0.0000,0.5000 0.5000 -0.4045",
        "G1 -4.0000,0.0000,0.5000 -6.0000,0.0000,0.5000 0.5955 0.5000",
    };
    std::vector<std::string> lines;
    const std::string text = ReadWholeFile(record);
    // Splits at each '\n'. Text after the last newline is dropped, and an empty file gives no
    // lines.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(lines, expected);
    std::filesystem::remove_all(folder);

    // Exit code 2 plus a message on stderr marks a refused command line. A depth record is refused
    // unless a surface is given.
    const TToolResult noSurface = RunTool(MAVLEK_SIM_PATH, {"--depth-record", record});
    EXPECT_EQ(noSurface.ExitCode, 2);
    EXPECT_NE(noSurface.Err.find("--depth-record: only with --surface"), std::string::npos) << noSurface.Err;
    // Refused surfaces: two or four numbers, where the help text's A,B,C[,X,Y,R,H] allows three or
    // seven; a zero radius in the sixth place; and a field that is not a number.
    for (const char* surface : {"1,2", "1,2,3,4", "1,2,3,0,0,0,1", "1,x,3"}) {
        const TToolResult refused = RunTool(MAVLEK_SIM_PATH, {"--surface", surface});
        EXPECT_EQ(refused.ExitCode, 2) << surface;
        EXPECT_NE(refused.Err.find("--surface: "), std::string::npos) << refused.Err;
    }
}

TEST(SimFirmware, CommandLineOffersAndChecksTheFirmwareOptions)
{
    // --help exits 0, and its output must list each option in the form shown here, placeholder
    // included.
    const TToolResult help = RunTool(MAVLEK_SIM_PATH, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* option : {"--greeting-delay-ms N", "--no-greeting", "--probe-z Z",
                               "--probe-plate X0,Y0,X1,Y1,TOP", "--tool-diameter D", "--tool-length N=L",
                               "--extra-answer-after N", "--surface A,B,C[,X,Y,R,H]", "--depth-record FILE"})
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;

    struct TRefusal {
        std::vector<std::string> Arguments;
        std::string Complaint;
    };
    // Refused values: a negative delay outside 0 to 60000; a plate whose X1 of 5 lies below its X0
    // of 10; a plate with only four numbers; and a tool length without '='.
    const std::vector<TRefusal> refused = {
        {{"--grbl", "--greeting-delay-ms", "-1"}, "--greeting-delay-ms: 0 to 60000"},
        {{"--grbl", "--greeting-delay-ms", "soon"}, "--greeting-delay-ms: not a number"},
        {{"--probe-z", "low"}, "--probe-z: not a number"},
        {{"--probe-plate", "10,20,5,50,-30"}, "--probe-plate: expected X0,Y0,X1,Y1,TOP"},
        {{"--probe-plate", "10,20,40,50"}, "--probe-plate: expected X0,Y0,X1,Y1,TOP"},
        {{"--probe-plate", "10,20,x,50,-30"}, "--probe-plate: not a number"},
        {{"--tool-diameter", "-1"}, "--tool-diameter: 0 to 100"},
        {{"--tool-length", "2"}, "--tool-length: expected N=L"},
        {{"--extra-answer-after", "x"}, "--extra-answer-after: not a number"},
    };
    for (const TRefusal& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments));
        const TToolResult result = RunTool(MAVLEK_SIM_PATH, c.Arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_NE(result.Err.find(c.Complaint), std::string::npos) << result.Err;
    }
}

} // namespace
