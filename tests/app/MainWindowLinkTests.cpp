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

// Waits with the window handling its messages, as the program's own waits do.
bool WaitWithEvents(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        TMainWindow::NonBlockingDelay(5);
    }
    return true;
}

// The simulator's options for a test: record what the controller receives, plus extras.
std::vector<std::string> SimOptions(const QString& recordPath, const QStringList& extra = {})
{
    std::vector<std::string> options = {"--record", recordPath.toStdString()};
    for (const QString& option : extra)
        options.push_back(option.toStdString());
    return options;
}

// The identification question (LF alone, answered at once by the simulator), the settings
// listing, the state question (is the controller locked?) and the start-up lines of a plain
// first connect; no setting is written.
const QByteArray StartupBytes = "$I\n$$\r\n?$X\r\n?\r\nG10 L20 P0 X0 Y0 Z0\r\n?\r\n";

class LinkE2E : public ::testing::Test
{
  protected:
    QTemporaryDir Dir;
    TScriptedUserDialogs Dialogs;
    std::unique_ptr<TSimProcess> Sim;
    std::unique_ptr<TMainWindow> Form;
    std::string ExtraLanKeys; // more keys of section [LAN] for the settings file

    QString RecordPath() const { return QDir(Dir.path()).filePath(QStringLiteral("received.bin")); }
    QByteArray Received() const
    {
        QFile file(RecordPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void StartSim(const QStringList& extra = {})
    {
        Sim = std::make_unique<TSimProcess>(SimOptions(RecordPath(), extra));
        ASSERT_GT(Sim->Port(), 0) << "the simulator did not report its port";
    }

    void CreateForm(int port)
    {
        std::ofstream ini(QDir(Dir.path()).filePath(QStringLiteral("MavlekCNC.ini")).toStdString(),
                          std::ios::binary);
        ini << "[LAN]\nIP=127.0.0.1\nPort=" << port << "\nIP1=127.0.0.1\nPort1=5000\nTimeout=300\n"
            << ExtraLanKeys << "[DRIVER]\nType=stepdir\n[Disclaimer]\nAccepted=1\n";
        ini.close();
        Form = std::make_unique<TMainWindow>(Dialogs, Dir.path());
        Form->show();
    }

    void Press() { emit Form->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->clicked(); }

    QString Console() const { return Control<QPlainTextEdit>(*Form, "Console")->toPlainText(); }
    QString TopBar() const { return Form->StatusPanelText(0); }
    TView3D* View() const { return dynamic_cast<TView3D*>(Control<TView3D>(*Form, "View3D")); }

    void OpenAgainstSim(const QStringList& extra = {})
    {
        StartSim(extra);
        if (HasFatalFailure()) return;
        CreateForm(Sim->Port());
        Press();
        ASSERT_EQ(TopBar(), QStringLiteral("LAN Open"));
        ASSERT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages.front().toStdString();
    }

    void TearDown() override
    {
        if (Form) Form->close();
        Form.reset();
        EXPECT_TRUE(Dialogs.Unexpected.empty());
    }
};

TEST_F(LinkE2E, ConnectSendsTheStartupLinesThenPollsAndShowsTheSettings)
{
    OpenAgainstSim(
        {"--setting", "20=1", "--setting", "22=0", "--setting", "130=512.500", "--setting", "132=80.000"});
    EXPECT_EQ(Form->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Close LAN"));
    EXPECT_TRUE(Control<QWidget>(*Form, "JogPanel")->isEnabled());
    EXPECT_TRUE(Control<QWidget>(*Form, "CommandPanel")->isEnabled());
    EXPECT_TRUE(Control<QWidget>(*Form, "CurrentPanel")->isEnabled());
    EXPECT_EQ(Control<QLabel>(*Form, "SoftLimitLabel")->text(), QStringLiteral("ON"));
    EXPECT_EQ(Control<QLabel>(*Form, "SoftLimitLabel")->palette().color(QPalette::WindowText),
              QColor(0, 255, 0));
    EXPECT_EQ(Control<QLabel>(*Form, "HomingLabel")->text(), QStringLiteral("OFF"));
    EXPECT_EQ(Control<QLabel>(*Form, "HomingLabel")->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    EXPECT_EQ(Control<QLabel>(*Form, "MaxTravelXLabel")->text(), QStringLiteral("512.500"));
    EXPECT_EQ(Control<QLabel>(*Form, "MaxTravelYLabel")->text(), QStringLiteral("300.000"));
    EXPECT_EQ(Control<QLabel>(*Form, "MaxTravelZLabel")->text(), QStringLiteral("80.000"));
    const QStringList memo = Form->ConfigPage->SettingsListingText().split('\n');
    EXPECT_TRUE(memo.contains(QStringLiteral("$130=512.500")));
    EXPECT_EQ(memo.last(), QStringLiteral("ok"));

    // The controller sees the listing request, the five start-up lines, then only bare "?" bytes.
    ASSERT_TRUE(WaitWithEvents([&] { return Received().size() >= StartupBytes.size() + 3; }));
    const QByteArray received = Received();
    EXPECT_EQ(received.left(StartupBytes.size()), StartupBytes);
    EXPECT_EQ(received.mid(StartupBytes.size()), QByteArray(received.size() - StartupBytes.size(), '?'));

    // Reports carry the work position from now on.
    EXPECT_TRUE(WaitWithEvents(
        [&] { return Control<QLabel>(*Form, "StateLabel")->text() == QStringLiteral("Idle"); }));
    EXPECT_EQ(Control<QLineEdit>(*Form, "PositionXEdit")->text(), QStringLiteral("0.000"));
}

// Grbl greets about a second after the link opens (it restarts and loses what came before), never
// behind a bridge that keeps it running, or at once. Whatever the timing, the window knows the
// controller before its first line: the listing and the start-up lines go out once, with LF alone,
// and every answer matches its line.
TEST_F(LinkE2E, KnowsTheControllerBeforeTheFirstLineWhateverTheGreetingsTiming)
{
    const QStringList cases[] = {
        {"--grbl", "--fast"},
        {"--grbl", "--fast", "--no-greeting"},
        {"--grbl", "--fast", "--greeting-delay-ms", "0"},
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.join(' ').toStdString());
        if (Form) Form->close();
        Form.reset();
        Sim.reset();
        QFile::remove(RecordPath());
        OpenAgainstSim(options);
        EXPECT_EQ(Form->Runner->ControllerKind(), TControllerKind::Grbl);
        const QByteArray expected = "$I\n$$\n$X\n?\nG10 L20 P0 X0 Y0 Z0\n?\n";
        ASSERT_TRUE(WaitWithEvents([&] { return Received().size() >= expected.size(); }));
        QByteArray received = Received();
        received.replace("\n?\n", "\n\x01\n"); // the start-up queries are lines; polls are bare bytes
        received.replace("?", "");
        received.replace("\x01", "?");
        EXPECT_EQ(received, expected);
        EXPECT_TRUE(WaitWithEvents([&] { return Form->Runner->Session().AwaitedCount() == 0; }));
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
    ASSERT_TRUE(Form->Runner->Session().SendCommand("G0 X10 Y5"));
    ASSERT_TRUE(Form->Runner->Session().SendCommand("G10 L20 P0 X0 Y0"));
    ASSERT_TRUE(Form->Runner->Session().SendCommand("G1 X2.5 Y-1 F3000"));
    ASSERT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*Form, "PositionXEdit")->text() == QStringLiteral("2.500"); }));
    EXPECT_EQ(Control<QLineEdit>(*Form, "PositionYEdit")->text(), QStringLiteral("-1.000"));
    EXPECT_FALSE(Received().contains("$10")) << Received().toStdString();

    Form->close();
    Form.reset();
    Sim.reset();
    QFile::remove(RecordPath());
    ExtraLanKeys = "WorkPositionReports=1\n";
    OpenAgainstSim({"--fast"});
    ASSERT_TRUE(WaitWithEvents([&] { return Received().contains("$10=0\r\n"); }));
    EXPECT_TRUE(Received().startsWith(StartupBytes + "$10=0\r\n")) << Received().toStdString();
    ASSERT_TRUE(Form->Runner->Session().SendCommand("G1 X7 F3000"));
    EXPECT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*Form, "PositionXEdit")->text() == QStringLiteral("7.000"); }));
}

TEST_F(LinkE2E, StatusReportsMoveThePositionTheMarkerAndTheTrail)
{
    OpenAgainstSim({"--time-scale", "20"});
    TView3D* view = View();
    ASSERT_NE(view, nullptr) << "the machine page has no 3D view";

    ASSERT_TRUE(Form->Runner->Session().SendCommand("G1 X12.5 Y-3 F3000"));
    ASSERT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*Form, "PositionXEdit")->text() == QStringLiteral("12.500"); }));
    EXPECT_EQ(Control<QLineEdit>(*Form, "PositionYEdit")->text(), QStringLiteral("-3.000"));
    EXPECT_EQ(Control<QLineEdit>(*Form, "PositionZEdit")->text(), QStringLiteral("0.000"));
    EXPECT_EQ(Control<QLabel>(*Form, "StateLabel")->text(), QStringLiteral("Idle"));
    EXPECT_DOUBLE_EQ(view->Scene().ToolMarker().X, 12.5);
    EXPECT_DOUBLE_EQ(view->Scene().ToolMarker().Y, -3.0);
    ASSERT_FALSE(view->Scene().Trail().empty());
    EXPECT_FLOAT_EQ(view->Scene().Trail().back().X, 12.5f);
    // Reports of the same place add no trail point.
    const std::size_t trailLength = view->Scene().Trail().size();
    TMainWindow::NonBlockingDelay(1000);
    EXPECT_EQ(view->Scene().Trail().size(), trailLength);

    // A refused line is shown in red.
    ASSERT_TRUE(Form->Runner->Session().SendCommand("G1 Q5"));
    ASSERT_TRUE(WaitWithEvents([&] { return Console().contains(QStringLiteral("error:20")); }));
    for (QTextBlock block = Control<QPlainTextEdit>(*Form, "Console")->document()->begin(); block.isValid();
         block = block.next()) {
        if (block.text() == QStringLiteral("error:20")) {
            EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
        }
    }
}

TEST_F(LinkE2E, HomingZeroesThePositionAndTheTrail)
{
    OpenAgainstSim({"--time-scale", "20"});
    ASSERT_TRUE(Form->Runner->Session().SendCommand("G0 X5 Y6"));
    ASSERT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*Form, "PositionXEdit")->text() == QStringLiteral("5.000"); }));

    Form->IsHoming = true;
    ASSERT_TRUE(Form->Runner->Session().SendCommand("$H"));
    ASSERT_TRUE(WaitWithEvents([&] { return Console().contains(QStringLiteral("[MSG:Homed:XY]")); }));
    EXPECT_TRUE(Console().contains(QStringLiteral("[MSG:Homed:Z]")));
    EXPECT_FALSE(Form->IsHoming);
    EXPECT_EQ(Form->CurrentLine(), 0);
    // The homed place becomes the work zero: the controller gets told, and reports agree.
    ASSERT_TRUE(WaitWithEvents([&] { return Received().contains("$H\r\nG10 L20 P0 X0 Y0 Z0\r\n?\r\n"); }));
    TMainWindow::NonBlockingDelay(700);
    EXPECT_EQ(Control<QLineEdit>(*Form, "PositionXEdit")->text(), QStringLiteral("0.000"));
    EXPECT_EQ(Control<QLineEdit>(*Form, "PositionYEdit")->text(), QStringLiteral("0.000"));
    if (TView3D* view = View()) {
        EXPECT_DOUBLE_EQ(view->Scene().ToolMarker().X, 0.0);
        EXPECT_DOUBLE_EQ(view->Scene().ToolMarker().Y, 0.0);
    }
}

TEST_F(LinkE2E, CloseWaitsThenClosesAndStopsThePoll)
{
    OpenAgainstSim();
    ASSERT_TRUE(WaitWithEvents([&] { return Received().size() > StartupBytes.size(); }));
    QElapsedTimer clock;
    clock.start();
    Press();
    EXPECT_GE(clock.elapsed(), 800); // 300 ms before any press is handled, 500 ms before closing
    EXPECT_EQ(TopBar(), QStringLiteral("LAN Close"));
    EXPECT_EQ(Form->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_TRUE(Console().endsWith(QStringLiteral("Close Lan")));
    EXPECT_FALSE(Form->ControllerLink->Connected());
    EXPECT_EQ(Form->Runner->Session().AwaitedCount(), 0u);
    const qsizetype size = Received().size();
    TMainWindow::NonBlockingDelay(700);
    EXPECT_EQ(Received().size(), size) << "nothing is written after closing";
}

TEST_F(LinkE2E, ConnectToAClosedPortFailsAndASecondPressRetries)
{
    int port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    CreateForm(port);
    Press();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].startsWith(QStringLiteral("Verbindung zu FluidNC fehlgeschlagen: ")))
        << Dialogs.Messages[0].toStdString();
    EXPECT_GT(Dialogs.Messages[0].size(), QStringLiteral("Verbindung zu FluidNC fehlgeschlagen: ").size());
    EXPECT_EQ(TopBar(), QStringLiteral("LAN ERROR"));
    EXPECT_EQ(Form->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_FALSE(Control<QWidget>(*Form, "JogPanel")->isEnabled());
    EXPECT_FALSE(Form->StatusPollTimer->isActive());

    // The controller comes up on that port; the next press connects.
    Sim = std::make_unique<TSimProcess>(SimOptions(RecordPath()), port);
    ASSERT_EQ(Sim->Port(), port);
    Press();
    EXPECT_EQ(TopBar(), QStringLiteral("LAN Open"));
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
    ASSERT_TRUE(WaitWithEvents([&] { return Received().startsWith(StartupBytes); }));
}

TEST_F(LinkE2E, PortOutOfRangeIsReportedBeforeAnyConnect)
{
    CreateForm(70000);
    Press();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("70000"))) << Dialogs.Messages[0].toStdString();
    EXPECT_FALSE(Dialogs.Messages[0].startsWith(QStringLiteral("Verbindung zu FluidNC")));
    EXPECT_EQ(Form->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_FALSE(Form->ControllerLink->Connected());
}

TEST_F(LinkE2E, ALostLinkIsShownAndNothingIsWrittenAfterIt)
{
    // The simulator drops the link once the listing and the five start-up lines are answered.
    OpenAgainstSim({"--drop-after", "6"});
    ASSERT_TRUE(WaitWithEvents([&] { return TopBar() == QStringLiteral("LAN ERROR"); }));
    EXPECT_TRUE(Console().contains(QStringLiteral("Verbindung zu FluidNC verloren")));
    EXPECT_FALSE(Form->ControllerLink->Connected());
    EXPECT_EQ(Form->Runner->Session().AwaitedCount(), 0u);
    EXPECT_FALSE(Form->Runner->Session().SendCommand("?"));
    Form->PollStatus(); // must not write to the closed link
    // The button offers the connect again, and one press connects.
    EXPECT_EQ(Form->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    Press();
    EXPECT_EQ(TopBar(), QStringLiteral("LAN Open"));
    EXPECT_TRUE(Form->ControllerLink->Connected());
    EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(LinkE2E, ASilentControllerStillLetsTheConnectFinish)
{
    OpenAgainstSim({"--mute-after", "0"});
    EXPECT_TRUE(Control<QWidget>(*Form, "JogPanel")->isEnabled());
    EXPECT_TRUE(Form->StatusPollTimer->isActive());
    // Asked again while it stays silent, the controller is then taken as one that ends lines with
    // CR LF, and the connect goes on.
    ASSERT_TRUE(WaitWithEvents([&] { return Received().contains(StartupBytes.mid(3)); }));
    QByteArray received = Received();
    int questions = 0;
    for (; received.startsWith("$I\n"); ++questions)
        received.remove(0, 3);
    EXPECT_GE(questions, 2) << Received().toStdString();
    EXPECT_TRUE(("$I\n" + received).startsWith(StartupBytes)) << Received().toStdString();
    EXPECT_TRUE(Console().contains(QStringLiteral("Steuerung nicht erkannt (keine Antwort auf $I)")));
    // The listing's answer never came, so it is still awaited with the start-up lines.
    EXPECT_EQ(Form->Runner->Session().AwaitedCount(), 5u);
}

TEST_F(LinkE2E, GarbageAndAnEndlessLineDoNotBreakTheLink)
{
    const std::vector<QStringList> faults = {
        {"--garbage-after", "6"},
        {"--endless-line-after", "6", "--endless-line-bytes", "3000000"},
    };
    for (const QStringList& fault : faults) {
        SCOPED_TRACE(fault.join(' ').toStdString());
        OpenAgainstSim(QStringList{"--time-scale", "20"} + fault);
        std::size_t longest = 0;
        ASSERT_TRUE(Form->Runner->Session().SendCommand("G0 X3"));
        ASSERT_TRUE(WaitWithEvents(
            [&] {
                longest = std::max(longest, Form->ControllerLink->PendingLineLength());
                return Control<QLineEdit>(*Form, "PositionXEdit")->text() == QStringLiteral("3.000");
            },
            60000));
        EXPECT_LE(longest, 64u * 1024u);
        EXPECT_EQ(TopBar(), QStringLiteral("LAN Open"));
        Form->close();
        Form.reset();
        Sim.reset();
        QFile::remove(RecordPath());
    }
}

} // namespace

namespace {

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
    TSimProcess sim(SimOptions(QDir(dir.path()).filePath(QStringLiteral("received.bin"))));
    ASSERT_GT(sim.Port(), 0);
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(sim.Port()));
    second.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(sim.Port()));
    ASSERT_TRUE(first.waitForConnected(5000));
    ASSERT_TRUE(second.waitForConnected(5000));
    EXPECT_FALSE(second.waitForReadyRead(300)) << "nothing is sent on connect";

    first.write("$I\r\n");
    EXPECT_TRUE(ReadUntil(first, "ok\r\n").contains("[VER:"));
    second.write("?");
    const QByteArray report = ReadUntil(second, ">\r\n");
    EXPECT_TRUE(report.startsWith("<Idle|MPos:")) << report.toStdString();
    EXPECT_FALSE(second.bytesAvailable() > 0 || first.waitForReadyRead(300))
        << "the other client got nothing";

    EXPECT_EQ(sim.Stop(), 0) << "not a clean end on SIGTERM";
}

} // namespace
