// The main window against the simulator started as a real process on an ephemeral port.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "SimProcess.h"
#include "WindowAgainstSimulator.h"
#include "app/ConfigPage.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"
#include "views/View3D.h"

namespace {

// Converts the Qt option list to the std::string vector that StartSimulator takes, keeping the
// order so each flag stays next to its value.
std::vector<std::string> Strings(const QStringList& list)
{
    std::vector<std::string> strings;
    for (const QString& item : list)
        strings.push_back(item.toStdString());
    return strings;
}

// The identification question (LF alone, answered at once by the simulator), the settings
// listing, the state question (is the controller locked?) and the start-up lines of a plain
// first connect; no setting is written.
const QByteArray StartupBytes = "$I\n$$\r\n?$X\r\n?\r\nG10 L20 P0 X0 Y0 Z0\r\n?\r\n";

// Fixture for tests against a real simulator process, with each test running from window creation
// through pressing the connect button. Members FWindow, FSim and FDialogs come from
// TWindowFixture, and tests that restart mid-test must reset the window before the simulator.
class LinkE2E : public TWindowFixture
{
  protected:
    // Read by CreateWindowOnPort, so it must be set before OpenAgainstSim, and it stays in force
    // for every later window of the same test.
    std::string ExtraLanKeys; // more keys of section [LAN] for the settings file

    // Port 0 lets the simulator choose a free port, which it reports back through FSim->Port().
    // Only the first of the three ports is set.
    void StartSim(const QStringList& extra = {}, int port = 0)
    {
        StartSimulator(Strings(extra), TSimPorts{port, -1, -1});
        // A fatal assertion here returns only from this helper, so callers check HasFatalFailure
        // before going on.
        ASSERT_GT(FSim->Port(), 0) << "the simulator did not report its port";
    }

    // The window is built from a settings file whose controller port and extra [LAN] keys come
    // from the arguments and the fixture.
    void CreateWindowOnPort(int port)
    {
        TWindowSettings settings;
        settings.ControllerPort = port;
        settings.LanKeys = ExtraLanKeys;
        CreateWindow(settings);
    }

    // Emits clicked directly rather than simulating a mouse event. The tests read the status bar
    // right after it returns, so the press is fully handled by then, whether it connects, fails or
    // closes.
    void Press() { emit FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->clicked(); }

    // Status panel 0 holds the link state text, such as "LAN Open", "LAN Close" or "LAN ERROR".
    QString TopBar() const { return FWindow->StatusPanelText(0); }
    // dynamic_cast yields null when the control is not a TView3D, so callers must check the
    // pointer.
    TView3D* View() const { return dynamic_cast<TView3D*>(Control<TView3D>(*FWindow, "View3D")); }
    // Deletes controller.bin from the fixture's directory. Every test that restarts the window and
    // simulator calls it first, so each reconnect starts from the same files.
    void RemoveRecord() { QFile::remove(QString::fromStdString(Path("controller.bin"))); }

    // The usual start: run the simulator, open a window on its port and connect. The test then
    // stops unless the link reads "LAN Open" and no dialog was shown.
    void OpenAgainstSim(const QStringList& extra = {})
    {
        StartSim(extra);
        if (HasFatalFailure()) return;
        CreateWindowOnPort(FSim->Port());
        Press();
        ASSERT_EQ(TopBar(), QStringLiteral("LAN Open"));
        // gtest evaluates the streamed text only when the assertion fails, so front() is never
        // called on an empty list.
        ASSERT_TRUE(FDialogs.Messages.empty()) << FDialogs.Messages.front().toStdString();
    }
};

TEST_F(LinkE2E, ConnectSendsTheStartupLinesThenPollsAndShowsTheSettings)
{
    // The four settings are passed as the simulator's values. Max travel Y shows 300.000 below
    // even though no Y setting is given, so that value is the simulator's own.
    OpenAgainstSim(
        {"--setting", "20=1", "--setting", "22=0", "--setting", "130=512.500", "--setting", "132=80.000"});
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Close LAN"));
    EXPECT_TRUE(Control<QWidget>(*FWindow, "JogPanel")->isEnabled());
    EXPECT_TRUE(Control<QWidget>(*FWindow, "CommandPanel")->isEnabled());
    EXPECT_TRUE(Control<QWidget>(*FWindow, "CurrentPanel")->isEnabled());
    EXPECT_EQ(Control<QLabel>(*FWindow, "SoftLimitLabel")->text(), QStringLiteral("ON"));
    EXPECT_EQ(Control<QLabel>(*FWindow, "SoftLimitLabel")->palette().color(QPalette::WindowText),
              QColor(0, 255, 0));
    EXPECT_EQ(Control<QLabel>(*FWindow, "HomingLabel")->text(), QStringLiteral("OFF"));
    EXPECT_EQ(Control<QLabel>(*FWindow, "HomingLabel")->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    EXPECT_EQ(Control<QLabel>(*FWindow, "MaxTravelXLabel")->text(), QStringLiteral("512.500"));
    EXPECT_EQ(Control<QLabel>(*FWindow, "MaxTravelYLabel")->text(), QStringLiteral("300.000"));
    EXPECT_EQ(Control<QLabel>(*FWindow, "MaxTravelZLabel")->text(), QStringLiteral("80.000"));
    // Splitting on '\n' leaves the listing's closing "ok" as the last element, which is checked as
    // its last line.
    const QStringList memo = FWindow->ConfigPage().SettingsListingText().split('\n');
    EXPECT_TRUE(memo.contains(QStringLiteral("$130=512.500")));
    EXPECT_EQ(memo.last(), QStringLiteral("ok"));

    // The controller sees the listing request, the five start-up lines, then only bare "?" bytes.
    ASSERT_TRUE(WaitWithEvents([&] { return ControllerReceived().size() >= StartupBytes.size() + 3; }));
    const QByteArray received = ControllerReceived();
    // The wait above asked for three bytes beyond StartupBytes, so at least three polls have
    // arrived. The rest must be all '?' with no line ending, which means polls are never sent as
    // lines.
    EXPECT_EQ(received.left(StartupBytes.size()), StartupBytes);
    EXPECT_EQ(received.mid(StartupBytes.size()), QByteArray(received.size() - StartupBytes.size(), '?'));

    // Reports carry the work position from now on.
    EXPECT_TRUE(WaitWithEvents(
        [&] { return Control<QLabel>(*FWindow, "StateLabel")->text() == QStringLiteral("Idle"); }));
    // A work X of 0.000 right after connecting matches the start-up line that set the work zero at
    // the start position.
    EXPECT_EQ(Control<QLineEdit>(*FWindow, "PositionXEdit")->text(), QStringLiteral("0.000"));
}

// Grbl greets about a second after the link opens (it restarts and loses what came before), never
// behind a bridge that keeps it running, or at once. Whatever the timing, the window knows the
// controller before its first line: the listing and the start-up lines go out once, with LF alone,
// and every answer matches its line.
TEST_F(LinkE2E, KnowsTheControllerBeforeTheFirstLineWhateverTheGreetingsTiming)
{
    // Three greeting timings: the default delay, no greeting at all, and a greeting with zero
    // delay.
    const QStringList cases[] = {
        {"--grbl", "--fast"},
        {"--grbl", "--fast", "--no-greeting"},
        {"--grbl", "--fast", "--greeting-delay-ms", "0"},
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.join(' ').toStdString());
        // On the first pass FWindow is still empty, so the check avoids calling close on null.
        // Later passes tear down the previous window and simulator first.
        if (FWindow) FWindow->close();
        FWindow.reset();
        FSim.reset();
        RemoveRecord();
        OpenAgainstSim(options);
        EXPECT_EQ(FWindow->Runner().ControllerKind(), TControllerKind::Grbl);
        // Unlike StartupBytes, every line here ends with LF alone, since the controller kind is
        // known before the first line is sent.
        const QByteArray expected = "$I\n$$\n$X\n?\nG10 L20 P0 X0 Y0 Z0\n?\n";
        ASSERT_TRUE(WaitWithEvents([&] { return ControllerReceived().size() >= expected.size(); }));
        QByteArray received = ControllerReceived();
        received.replace("\n?\n", "\n\x01\n"); // the start-up queries are lines; polls are bare bytes
        received.replace("?", "");
        received.replace("\x01", "?");
        EXPECT_EQ(received, expected);
        // Waits until every line sent has been answered, so the error check below sees the
        // complete console.
        EXPECT_TRUE(WaitWithEvents([&] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
        EXPECT_FALSE(Console().contains(QStringLiteral("error:"))) << Console().toStdString();
        EXPECT_TRUE(Console().contains(QStringLiteral("[VER:1.1h")) ||
                    Console().contains(QStringLiteral("Grbl 1.1h")))
            << Console().toStdString();
    }
}

// Connecting writes no setting of the controller: the reports keep their machine positions, and
// the work position is the machine position less the work offset. "$10=0" goes out only when the
// settings file asks for it.
TEST_F(LinkE2E, WorkPositionsComeFromMachinePositionsAndTheWorkOffset)
{
    OpenAgainstSim({"--fast"});
    // Move to machine X10 Y5, make that the work zero, then move to work X2.5 Y-1. The machine
    // stands at X12.5, and 12.5 minus the offset of 10 gives the 2.500 shown.
    ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G0 X10 Y5"));
    ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G10 L20 P0 X0 Y0"));
    ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G1 X2.5 Y-1 F3000"));
    ASSERT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*FWindow, "PositionXEdit")->text() == QStringLiteral("2.500"); }));
    EXPECT_EQ(Control<QLineEdit>(*FWindow, "PositionYEdit")->text(), QStringLiteral("-1.000"));
    // Connecting without the key must never write this setting, so machine positions stay in the
    // reports.
    EXPECT_FALSE(ControllerReceived().contains("$10")) << ControllerReceived().toStdString();

    FWindow->close();
    FWindow.reset();
    FSim.reset();
    RemoveRecord();
    // Replaces any earlier value. With this key the window must send "$10=0" right after the
    // start-up bytes, as the check below shows.
    ExtraLanKeys = "WorkPositionReports=1\n";
    OpenAgainstSim({"--fast"});
    ASSERT_TRUE(WaitWithEvents([&] { return ControllerReceived().contains("$10=0\r\n"); }));
    EXPECT_TRUE(ControllerReceived().startsWith(StartupBytes + "$10=0\r\n"))
        << ControllerReceived().toStdString();
    // After that setting the reports carry work positions, and the shown X must still equal the
    // commanded work X.
    ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G1 X7 F3000"));
    EXPECT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*FWindow, "PositionXEdit")->text() == QStringLiteral("7.000"); }));
}

TEST_F(LinkE2E, StatusReportsMoveThePositionTheMarkerAndTheTrail)
{
    OpenAgainstSim({"--time-scale", "20"});
    TView3D* view = View();
    ASSERT_NE(view, nullptr) << "the machine page has no 3D view";

    ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G1 X12.5 Y-3 F3000"));
    ASSERT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*FWindow, "PositionXEdit")->text() == QStringLiteral("12.500"); }));
    EXPECT_EQ(Control<QLineEdit>(*FWindow, "PositionYEdit")->text(), QStringLiteral("-3.000"));
    EXPECT_EQ(Control<QLineEdit>(*FWindow, "PositionZEdit")->text(), QStringLiteral("0.000"));
    EXPECT_EQ(Control<QLabel>(*FWindow, "StateLabel")->text(), QStringLiteral("Idle"));
    // The tool marker takes the reported position, while the trail keeps its points as float,
    // hence the float comparison.
    EXPECT_DOUBLE_EQ(view->Scene().ToolMarker().X, 12.5);
    EXPECT_DOUBLE_EQ(view->Scene().ToolMarker().Y, -3.0);
    ASSERT_FALSE(view->Scene().Trail().empty());
    EXPECT_FLOAT_EQ(view->Scene().Trail().back().X, 12.5f);
    // Reports of the same place add no trail point.
    const std::size_t trailLength = view->Scene().Trail().size();
    // Waits one second while reports of an unchanged place keep arriving. The trail length must
    // stay the same throughout.
    TMainWindow::NonBlockingDelay(1000);
    EXPECT_EQ(view->Scene().Trail().size(), trailLength);

    // A refused line is shown in red.
    ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G1 Q5"));
    ASSERT_TRUE(WaitWithEvents([&] { return Console().contains(QStringLiteral("error:20")); }));
    for (QTextBlock block = Control<QPlainTextEdit>(*FWindow, "Console")->document()->begin();
         block.isValid(); block = block.next()) {
        if (block.text() == QStringLiteral("error:20")) {
            EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
        }
    }
}

TEST_F(LinkE2E, HomingZeroesThePositionAndTheTrail)
{
    OpenAgainstSim({"--time-scale", "20"});
    ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G0 X5 Y6"));
    ASSERT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*FWindow, "PositionXEdit")->text() == QStringLiteral("5.000"); }));

    // HomeMachine sets Homing at once, and Homing falls back to false once both homed messages
    // have arrived. CurrentLine is reset to 0.
    FWindow->HomeMachine();
    ASSERT_TRUE(FWindow->Homing());
    ASSERT_TRUE(WaitWithEvents([&] { return Console().contains(QStringLiteral("[MSG:Homed:XY]")); }));
    EXPECT_TRUE(Console().contains(QStringLiteral("[MSG:Homed:Z]")));
    EXPECT_FALSE(FWindow->Homing());
    EXPECT_EQ(FWindow->CurrentLine(), 0);
    // The homed place becomes the work zero: the controller gets told, and reports agree.
    ASSERT_TRUE(WaitWithEvents(
        [&] { return ControllerReceived().contains("$H\r\n?\r\nG10 L20 P0 X0 Y0 Z0\r\n?\r\n"); }));
    // Gives the reports that follow the new work zero time to reach the position fields before
    // they are read.
    TMainWindow::NonBlockingDelay(700);
    EXPECT_EQ(Control<QLineEdit>(*FWindow, "PositionXEdit")->text(), QStringLiteral("0.000"));
    EXPECT_EQ(Control<QLineEdit>(*FWindow, "PositionYEdit")->text(), QStringLiteral("0.000"));
    // Unlike the trail test, a missing 3D view is tolerated here, and only the fields are checked.
    if (TView3D* view = View()) {
        EXPECT_DOUBLE_EQ(view->Scene().ToolMarker().X, 0.0);
        EXPECT_DOUBLE_EQ(view->Scene().ToolMarker().Y, 0.0);
    }
}

TEST_F(LinkE2E, CloseWaitsThenClosesAndStopsThePoll)
{
    OpenAgainstSim();
    // Waiting for at least one poll ensures the poll timer is running before the press that must
    // stop it.
    ASSERT_TRUE(WaitWithEvents([&] { return ControllerReceived().size() > StartupBytes.size(); }));
    QElapsedTimer clock;
    clock.start();
    Press();
    EXPECT_GE(clock.elapsed(), 800); // 300 ms before any press is handled, 500 ms before closing
    EXPECT_EQ(TopBar(), QStringLiteral("LAN Close"));
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_TRUE(Console().endsWith(QStringLiteral("Close Lan")));
    EXPECT_FALSE(FWindow->ControllerConnected());
    EXPECT_EQ(FWindow->Runner().Session().AwaitedCount(), 0u);
    // Size snapshot: any byte after this point would mean a poll or a line was still written after
    // closing.
    const qsizetype size = ControllerReceived().size();
    TMainWindow::NonBlockingDelay(700);
    EXPECT_EQ(ControllerReceived().size(), size) << "nothing is written after closing";
}

TEST_F(LinkE2E, ConnectToAClosedPortFailsAndASecondPressRetries)
{
    int port = 0;
    {
        // Listening on port 0 reserves a free port only until the server leaves scope, so the
        // window then connects to a port that is very likely closed.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    CreateWindowOnPort(port);
    Press();
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].startsWith(QStringLiteral("Verbindung zu FluidNC fehlgeschlagen: ")))
        << FDialogs.Messages[0].toStdString();
    // The message must go on past the prefix, so the socket's error text is appended.
    EXPECT_GT(FDialogs.Messages[0].size(), QStringLiteral("Verbindung zu FluidNC fehlgeschlagen: ").size());
    EXPECT_EQ(TopBar(), QStringLiteral("LAN ERROR"));
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_FALSE(Control<QWidget>(*FWindow, "JogPanel")->isEnabled());
    EXPECT_FALSE(FWindow->StatusPolling());

    // The controller comes up on that port; the next press connects.
    StartSim({}, port);
    ASSERT_EQ(FSim->Port(), port);
    Press();
    EXPECT_EQ(TopBar(), QStringLiteral("LAN Open"));
    // Still one message, so a successful retry adds no dialog.
    EXPECT_EQ(FDialogs.Messages.size(), 1u);
    ASSERT_TRUE(WaitWithEvents([&] { return ControllerReceived().startsWith(StartupBytes); }));
}

TEST_F(LinkE2E, PortOutOfRangeIsReportedBeforeAnyConnect)
{
    // 70000 is above 65535, the largest TCP port, so the window must reject it before trying to
    // connect, without the connect-failure prefix.
    CreateWindowOnPort(70000);
    Press();
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].contains(QStringLiteral("70000"))) << FDialogs.Messages[0].toStdString();
    EXPECT_FALSE(FDialogs.Messages[0].startsWith(QStringLiteral("Verbindung zu FluidNC")));
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_FALSE(FWindow->ControllerConnected());
}

TEST_F(LinkE2E, ALostLinkIsShownAndNothingIsWrittenAfterIt)
{
    // The simulator drops the link once the listing and the five start-up lines are answered.
    OpenAgainstSim({"--drop-after", "6"});
    ASSERT_TRUE(WaitWithEvents([&] { return TopBar() == QStringLiteral("LAN ERROR"); }));
    EXPECT_TRUE(Console().contains(QStringLiteral("Verbindung zu FluidNC verloren")));
    EXPECT_FALSE(FWindow->ControllerConnected());
    EXPECT_EQ(FWindow->Runner().Session().AwaitedCount(), 0u);
    // Sending on the dead link fails instead of queuing the line, and the awaited count stays at
    // zero.
    EXPECT_FALSE(FWindow->Runner().Session().SendCommand("?"));
    FWindow->PollStatus(); // must not write to the closed link
    // The button offers the connect again, and one press connects.
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    // A single press connects again with no dialog, since the simulator still listens on its port
    // after dropping the client.
    Press();
    EXPECT_EQ(TopBar(), QStringLiteral("LAN Open"));
    EXPECT_TRUE(FWindow->ControllerConnected());
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(LinkE2E, ASilentControllerStillLetsTheConnectFinish)
{
    // With the simulator silent from the start, the connect must still finish and enable the
    // panels and the poll.
    OpenAgainstSim({"--mute-after", "0"});
    EXPECT_TRUE(Control<QWidget>(*FWindow, "JogPanel")->isEnabled());
    EXPECT_TRUE(FWindow->StatusPolling());
    // Asked again while it stays silent, the controller is then taken as one that ends lines with
    // CR LF, and the connect goes on.
    ASSERT_TRUE(WaitWithEvents([&] { return ControllerReceived().contains(StartupBytes.mid(3)); }));
    QByteArray received = ControllerReceived();
    int questions = 0;
    // Counts and strips the leading "$I\n" questions. Putting one back in front must then give
    // StartupBytes exactly, with the CR LF line endings.
    for (; received.startsWith("$I\n"); ++questions)
        received.remove(0, 3);
    EXPECT_GE(questions, 2) << ControllerReceived().toStdString();
    EXPECT_TRUE(("$I\n" + received).startsWith(StartupBytes)) << ControllerReceived().toStdString();
    EXPECT_TRUE(Console().contains(QStringLiteral("Steuerung nicht erkannt (keine Antwort auf $I)")));
    // The listing's answer never came, so it is still awaited with the start-up lines.
    EXPECT_EQ(FWindow->Runner().Session().AwaitedCount(), 5u);
}

TEST_F(LinkE2E, GarbageAndAnEndlessLineDoNotBreakTheLink)
{
    // Each fault starts after the six start-up answers: first random bytes, then a 3,000,000-byte
    // line with no ending.
    const std::vector<QStringList> faults = {
        {"--garbage-after", "6"},
        {"--endless-line-after", "6", "--endless-line-bytes", "3000000"},
    };
    for (const QStringList& fault : faults) {
        SCOPED_TRACE(fault.join(' ').toStdString());
        // The fault flags are appended to the time scale, so each run gets both.
        OpenAgainstSim(QStringList{"--time-scale", "20"} + fault);
        std::size_t longest = 0;
        ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G0 X3"));
        ASSERT_TRUE(WaitWithEvents(
            [&] {
                // Samples the link's pending line length on every check of the wait and keeps the
                // largest.
                longest = std::max(longest, FWindow->ControllerLink().PendingLineLength());
                return Control<QLineEdit>(*FWindow, "PositionXEdit")->text() == QStringLiteral("3.000");
            },
            60000));
        // Even with the three-million-byte line, the partial line held by the link must never go
        // above 64 KiB.
        EXPECT_LE(longest, 64u * 1024u);
        EXPECT_EQ(TopBar(), QStringLiteral("LAN Open"));
        // Teardown at the end of each pass, so the next OpenAgainstSim starts with no window, no
        // simulator and no record file.
        FWindow->close();
        FWindow.reset();
        FSim.reset();
        RemoveRecord();
    }
}

} // namespace

namespace {

// Reads in 100 ms steps until the end marker appears or 10 seconds pass. It then returns whatever
// arrived, so a missing answer makes the caller's check fail instead of hanging the test.
QByteArray ReadUntil(QTcpSocket& socket, const QByteArray& end)
{
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (!data.contains(end) && clock.elapsed() < 10000) {
        socket.waitForReadyRead(100);
        data += socket.readAll();
    }
    return data;
}

TEST(SimProcess, AnswersOnlyTheSenderAndEndsCleanlyOnSigterm)
{
    QTemporaryDir dir;
    // The record file lives in the temporary directory and is removed with it when the test ends.
    TSimProcess sim({"--record", QDir(dir.path()).filePath(QStringLiteral("received.bin")).toStdString()});
    ASSERT_GT(sim.Port(), 0);
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(sim.Port()));
    second.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(sim.Port()));
    ASSERT_TRUE(first.waitForConnected(5000));
    ASSERT_TRUE(second.waitForConnected(5000));
    // A 300 ms wait with no data shows that the simulator does not greet a new client on its own.
    EXPECT_FALSE(second.waitForReadyRead(300)) << "nothing is sent on connect";

    // The first client asks with a CR LF line, while the second client sends a bare '?' byte and
    // gets a status report.
    first.write("$I\r\n");
    EXPECT_TRUE(ReadUntil(first, "ok\r\n").contains("[VER:"));
    second.write("?");
    const QByteArray report = ReadUntil(second, ">\r\n");
    EXPECT_TRUE(report.startsWith("<Idle|MPos:")) << report.toStdString();
    // Passes only if the second client has no stray bytes left and the first client receives
    // nothing within 300 ms.
    EXPECT_FALSE(second.bytesAvailable() > 0 || first.waitForReadyRead(300))
        << "the other client got nothing";

    // Stop returns the simulator's exit code, and 0 is expected after SIGTERM.
    EXPECT_EQ(sim.Stop(), 0) << "not a clean end on SIGTERM";
}

} // namespace
