// The driver board in the main window, driven for real: the window on the X display under a
// decimal-comma locale, the simulated controller and board over TCP on 127.0.0.1.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "WindowAgainstSimulator.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/CurrentSliders.h"
#include "controller/DriverBoardSession.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controller/TcpDriverBoardLink.h"
#include "controls/PanelButton.h"
#include "controls/RoundGauge.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"

namespace {

// A port nobody listens on.
int ClosedPort()
{
    // Listening on port 0 lets the system pick a free port; the server closes when it goes out of
    // scope at the return, so nothing is left listening on the number it reported.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The commands of the connect sequence for the default currents (1.2 A run, 0.2 A hold).
QStringList InitialisationCommands(const QString& type, const QString& mode, const QString& steps)
{
    // The board's type word comes first. Only "StealthChop" and "SpreadCycle" add a mode pair; any
    // other mode adds nothing. For TMC2209, StealthChop and 16 steps the list is TMC2209, TMS,
    // AVRTMS, AVRMX16, AVRMY16, AVRMZ16, the six AVR-prefixed currents and then the six bare ones:
    // 18 commands, the count the drop and mute tests build on.
    QStringList commands = {type};
    if (mode == QLatin1String("StealthChop")) commands += {"TMS", "AVRTMS"};
    if (mode == QLatin1String("SpreadCycle")) commands += {"TMP", "AVRTMP"};
    for (const char* axis : {"X", "Y", "Z"})
        commands += QStringLiteral("AVRM%1%2").arg(QLatin1String(axis), steps);
    // The currents are in milliamps, so 1200 is the 1.2 A run current and 200 the 0.2 A hold
    // current. Each one goes out twice: with "AVR" in front in the loop below, and bare after all
    // of those through the return.
    const QStringList currents = {"RX1200", "RY1200", "RZ1200", "HX200", "HY200", "HZ200"};
    for (const QString& current : currents)
        commands += "AVR" + current;
    return commands + currents;
}

// The controller's lines after the steps-per-millimetre questions and their "?": an unlock, a
// status request, the work zero set at the current position with G10 L20, and another status
// request.
const QByteArray StartupLines = "$X\r\n?\r\nG10 L20 P0 X0 Y0 Z0\r\n?\r\n";

class BoardWindow : public TWindowFixture
{
  protected:
    // The settings file the window writes into the fixture's directory; the tests look for single
    // "key=value\n" entries in it, with numbers written with a decimal comma.
    std::string IniText() const { return ReadWholeFile(Path("MavlekCNC.ini")); }

    void StartSim(const QStringList& extra = {})
    {
        // The simulator takes its options as std::string, so the Qt strings are converted one by
        // one.
        std::vector<std::string> options;
        for (const QString& option : extra)
            options.push_back(option.toStdString());
        StartSimulator(options, TSimPorts{0, 0, -1});
    }

    // The window with its settings pointing at the given ports (the simulator's by default).
    void CreateBoardWindow(const std::string& driverType = "tmc_2209", const std::string& extra = "",
                           int controllerPort = -1, int boardPort = -1)
    {
        // A negative port keeps the port from the simulator settings, so the -1 defaults point
        // both links at the simulator; any port from 0 up, an unreachable one included, replaces
        // it. The driver type and the extra settings text are always set.
        TWindowSettings settings = SimulatorSettings();
        if (controllerPort >= 0) settings.ControllerPort = controllerPort;
        if (boardPort >= 0) settings.BoardPort = boardPort;
        settings.DriverType = driverType;
        settings.Extra = extra;
        CreateWindow(settings);
    }

    // Each press toggles the links: the first opens them, the next closes them, as the temperature
    // test uses it.
    void Press() { ToggleLink(); }

    // Starts the simulator, creates the window and opens both links.
    void Open(const QStringList& simOptions = {}, const std::string& driverType = "tmc_2209",
              const std::string& extra = "")
    {
        // The ASSERT below only leaves this helper when the controller is not connected; the
        // calling test goes on running, so a test that needs the link must still check it.
        StartSim(simOptions);
        CreateBoardWindow(driverType, extra);
        Press();
        ASSERT_TRUE(FWindow->ControllerConnected());
    }

    // Stops the status poll and lets what is under way settle, so that only the test's own
    // actions reach the board from here on.
    void Quiet()
    {
        // After the poll stops, the 400 ms pause lets answers already under way come in, so a
        // BoardCommands() count taken afterwards grows only by what the test itself sends.
        Control<QTimer>(*FWindow, "StatusPollTimer")->stop();
        Pause(400);
    }

    // One of the six prepared current commands: run X, Y, Z, hold X, Y, Z.
    QString Prepared(int index) const { return QString::fromStdString(FWindow->PreparedCurrents()[index]); }

    // One console line per entry, split at '\n', so exact lines can be counted and found by index.
    QStringList ConsoleLines() const { return Console().split('\n'); }
    // Used with a count taken just before an action, so the list holds exactly the commands that
    // action sent.
    QStringList BoardCommandsSince(int count) const { return BoardCommands().mid(count); }
};

// Type is the driver type written to the settings, BoardType the word the board gets first and
// answers after READY, and Mode and Steps go into the [microStep] section of the settings.
struct TDriverCase {
    const char* Type;
    const char* BoardType;
    const char* Mode;
    const char* Steps;
};

// Lets googletest print a case by its fields in test names and failure messages instead of as raw
// bytes.
void PrintTo(const TDriverCase& c, std::ostream* out)
{
    *out << c.Type << " " << c.Mode << " " << c.Steps;
}

class BoardInitialisation : public BoardWindow, public ::testing::WithParamInterface<TDriverCase>
{
};

TEST_P(BoardInitialisation, SendsTheSequenceThenTheStepsBeforeTheControllerStarts)
{
    // The simulator's $100 is set to 157.48, so the X steps per millimetre differ from Y and Z;
    // the settings text sets mStep and Modus, and the combos below show what was read.
    const TDriverCase& c = GetParam();
    Open({QStringLiteral("--setting"), QStringLiteral("100=157.48")}, c.Type,
         std::string("[microStep]\nmStep=") + c.Steps + "\nModus=" + c.Mode + "\n");
    // The streamed message is built only when the expectation fails, that is only when Messages is
    // not empty, so front() is reached only when there is a message.
    EXPECT_TRUE(FDialogs.Messages.empty()) << FDialogs.Messages.front().toStdString();
    EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("LAN Open"));
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Close LAN"));
    EXPECT_EQ(Control<QComboBox>(*FWindow, "RunModeCombo")->currentText(), QLatin1String(c.Mode));
    EXPECT_EQ(Control<QComboBox>(*FWindow, "MicrostepsCombo")->currentText(), QLatin1String(c.Steps));

    // The steps per millimetre go over as the controller wrote them.
    const QStringList expected =
        InitialisationCommands(QLatin1String(c.BoardType), QLatin1String(c.Mode), QLatin1String(c.Steps)) +
        QStringList{"AVRSX157.48", "AVRSY80.000", "AVRSZ400.000"};
    // Only the first commands are compared, so commands that follow the steps, such as a
    // temperature poll, do not break the check.
    EXPECT_EQ(BoardCommands().mid(0, expected.size()), expected);
    // The controller is asked for them between its listing and its start-up lines.
    ASSERT_TRUE(WaitWithEvents([&] { return ControllerReceived().contains(StartupLines); }));
    // The three $10x questions and their "?" come right after the "$I" and "$$" listing and before
    // the start-up lines, so the board has its steps before the controller is unlocked and zeroed.
    EXPECT_TRUE(ControllerReceived().startsWith("$I\n$$\r\n$100\r\n$101\r\n$102\r\n?" + StartupLines));
    // Every answer of the controller is matched: the last "ok" arrives through the receive loop.
    EXPECT_TRUE(WaitWithEvents([&] { return FWindow->Runner().Session().AwaitedCount() == 0; }));

    // The indices check the console's order: the board's READY line first, then the X value, one
    // line after it the board's answer, then the Y value.
    const QStringList console = ConsoleLines();
    const qsizetype ready = console.indexOf(QStringLiteral("READY ") + QLatin1String(c.BoardType));
    const qsizetype steps = console.indexOf(QStringLiteral("157.48"));
    EXPECT_GE(ready, 0);
    EXPECT_GT(steps, ready);
    EXPECT_EQ(console.indexOf(QStringLiteral("80.000")), steps + 2) << "after the board's answer to X";
    EXPECT_TRUE(console.contains(QStringLiteral(" X microsteps ") + QLatin1String(c.Steps)));
    // No console line may contain "ERROR"; the joined lines are printed when one does.
    EXPECT_FALSE(console.filter(QStringLiteral("ERROR")).size() > 0) << console.join('|').toStdString();
}

// Two drivers: TMC2209 in StealthChop with 16 microsteps and TMC5160 in SpreadCycle with 32.
INSTANTIATE_TEST_SUITE_P(DriverTypes, BoardInitialisation,
                         ::testing::Values(TDriverCase{"tmc_2209", "TMC2209", "StealthChop", "16"},
                                           TDriverCase{"tmc_5160", "TMC5160", "SpreadCycle", "32"}),
                         [](const ::testing::TestParamInfo<TDriverCase>& info) {
                             // The board type names each instance, giving test names ending in
                             // TMC2209 and TMC5160, which contain only the letters and digits
                             // googletest allows.
                             return std::string(info.param.BoardType);
                         });

TEST_F(BoardWindow, ADriverInFaultShowsItsStatusAndEveryFailureIsLogged)
{
    // The simulated board reports a fault on the Y driver only, so X and Z must show "OK" on green
    // and Y "ERR" on red.
    Open({QStringLiteral("--board-fault"), QStringLiteral("Y")});
    TMachinePage& page = FWindow->MachinePage();
    // Each axis pairs its status text label with the swatch whose Window palette colour is
    // checked.
    const std::pair<QLabel*, QLabel*> axes[] = {
        {Control<QLabel>(page, "DriverStatusLabelX"), Control<QLabel>(page, "DriverStatusSwatchX")},
        {Control<QLabel>(page, "DriverStatusLabelY"), Control<QLabel>(page, "DriverStatusSwatchY")},
        {Control<QLabel>(page, "DriverStatusLabelZ"), Control<QLabel>(page, "DriverStatusSwatchZ")}};
    const char* words[] = {"OK", "ERR", "OK"};
    const QColor colours[] = {QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 255, 0)};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(axes[axis].first->text(), QLatin1String(words[axis]));
        EXPECT_EQ(axes[axis].second->palette().color(QPalette::Window), colours[axis]);
    }
    // Only the commands that reach the faulty driver fail; the driver type's is not reported.
    const QStringList failures =
        ConsoleLines().filter(QRegularExpression(QStringLiteral("^(Fehler|AVR ERROR|ESP ERROR)")));
    // The expected failures are exactly those that reach the Y driver: the run mode twice (TMS and
    // AVRTMS), the Y microsteps on the AVR, and the Y run and hold currents on both the AVR and
    // the ESP.
    EXPECT_EQ(failures,
              (QStringList{"Fehler beim Senden von StealthChop", "Fehler beim Senden von StealthChop",
                           "AVR ERROR MY 16", "AVR ERROR Y RUN", "AVR ERROR Y HOLD", "ESP ERROR Y RUN",
                           "ESP ERROR Y HOLD"}));
    // A board with a faulty driver never shows the READY line.
    EXPECT_FALSE(ConsoleLines().contains(QStringLiteral("READY TMC2209")));
}

TEST_F(BoardWindow, AnUnreachableBoardIsToldAndTheControllerConnectsAllTheSame)
{
    // InMessage is a text the failure message must contain; the empty one matches any message, so
    // that case only checks the prefix and that something follows it.
    struct TCase {
        int BoardPort;
        const char* InMessage;
    };
    StartSim();
    // ClosedPort() gives a port with no listener; 70000 is above the highest TCP port, 65535, so
    // the message is expected to name it. Both windows use the one simulator started above.
    for (const TCase& c : {TCase{ClosedPort(), ""}, TCase{70000, "70000"}}) {
        SCOPED_TRACE(c.BoardPort);
        // Cleared on each pass, so the count of 1 belongs to this window's connect alone.
        FDialogs.Messages.clear();
        CreateBoardWindow("tmc_2209", "", FSim->Port(), c.BoardPort);
        Press();
        ASSERT_EQ(FDialogs.Messages.size(), 1u);
        const QString prefix = QStringLiteral("Verbindung zum AVR fehlgeschlagen: ");
        EXPECT_TRUE(FDialogs.Messages[0].startsWith(prefix)) << FDialogs.Messages[0].toStdString();
        EXPECT_GT(FDialogs.Messages[0].size(), prefix.size());
        EXPECT_TRUE(FDialogs.Messages[0].contains(QLatin1String(c.InMessage)));
        EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("LAN Open"));
        EXPECT_TRUE(FWindow->ControllerConnected());
        EXPECT_FALSE(FWindow->DriverBoardConnected());
        // The window is closed and destroyed on each pass, so the next CreateBoardWindow starts
        // from nothing.
        FWindow->close();
        FWindow.reset();
    }
    // Neither connect asked the controller for steps per millimetre.
    EXPECT_FALSE(ControllerReceived().contains("$100"));
}

TEST_F(BoardWindow, ABoardThatDropsTheLinkLeavesTheControllerUnharmed)
{
    // Dropped during the initialisation, and while the steps per millimetre go over (after the
    // 18 commands of the initialisation).
    for (const char* dropAfter : {"3", "18"}) {
        SCOPED_TRACE(dropAfter);
        FDialogs.Messages.clear();
        // Each pass starts its own simulator through Open; the FSim.reset() at the end of the loop
        // body lets the next pass start a new one.
        Open({QStringLiteral("--board-drop-after"), QLatin1String(dropAfter)});
        ASSERT_EQ(FDialogs.Messages.size(), 1u);
        EXPECT_TRUE(FDialogs.Messages[0].startsWith(QStringLiteral("Verbindung zum AVR fehlgeschlagen: ")))
            << FDialogs.Messages[0].toStdString();
        EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("LAN Open"));
        // The controller's status poll keeps running after the board's failure.
        EXPECT_TRUE(FWindow->StatusPolling());
        ASSERT_TRUE(WaitWithEvents([&] { return !FWindow->DriverBoardConnected(); }));
        // The controller's link works on: reports come in, every answer is matched.
        ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G0 X2"));
        EXPECT_TRUE(WaitWithEvents([&] {
            return Control<QLineEdit>(*FWindow, "PositionXEdit")->text() == QStringLiteral("2.000");
        }));
        EXPECT_TRUE(WaitWithEvents([&] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
        // With the board gone, reports do not move the temperature poll counter away from its
        // start value.
        EXPECT_EQ(FWindow->DriverBoard().TemperaturePollCounter,
                  TDriverBoardSession::TemperaturePollCounterAtStart)
            << "without the board, reports are not counted";
        EXPECT_TRUE(
            Control<QPlainTextEdit>(*FWindow, "Console")->toPlainText().contains(QStringLiteral("ok")));
        FWindow->close();
        FWindow.reset();
        FSim.reset();
    }
}

TEST_F(BoardWindow, TemperaturesArePolledOnTheSecondReportThenEveryFifthAndShownOnTheGauges)
{
    Open();
    Quiet();
    // Counts every TEMPALL the board has received so far; new polls show as growth over the count
    // in before.
    const auto polls = [this] { return BoardCommands().count(QStringLiteral("TEMPALL")); };
    const qsizetype before = polls();
    // Starting from the counter's start value makes the poll reports below independent of what the
    // connect already counted.
    FWindow->DriverBoard().TemperaturePollCounter = TDriverBoardSession::TemperaturePollCounterAtStart;
    std::vector<int> polledAt;
    for (int report = 1; report <= 12; ++report) {
        // One status report per pass; Busy() turning false means the board's answer to a poll has
        // come in before the next report.
        FWindow->ParsePosition(QStringLiteral("<Idle|WPos:1.000,2.000,3.000|FS:0,0>"));
        // The poll goes out once the report's handling is over.
        Pause(50);
        ASSERT_TRUE(WaitWithEvents([&] { return !FWindow->DriverBoard().Busy(); }));
        // When the TEMPALL count has grown past the number of polls already recorded, this report
        // started one; reports 2, 7 and 12 are expected.
        if (polls() - before > static_cast<qsizetype>(polledAt.size())) polledAt.push_back(report);
    }
    EXPECT_EQ(polledAt, (std::vector<int>{2, 7, 12}));
    TMachinePage& page = FWindow->MachinePage();
    // A temperature above 20 degrees shows that the board answered; each gauge shows the same
    // value as a float.
    EXPECT_GT(FWindow->DriverBoard().TemperatureX, 20.0);
    EXPECT_FLOAT_EQ(Control<TRoundGauge>(page, "TemperatureGaugeX")->Value(),
                    static_cast<float>(FWindow->DriverBoard().TemperatureX));
    EXPECT_FLOAT_EQ(Control<TRoundGauge>(page, "TemperatureGaugeY")->Value(),
                    static_cast<float>(FWindow->DriverBoard().TemperatureY));
    EXPECT_FLOAT_EQ(Control<TRoundGauge>(page, "TemperatureGaugeZ")->Value(),
                    static_cast<float>(FWindow->DriverBoard().TemperatureZ));

    // While homing, reports are not counted.
    FWindow->HomeMachine();
    // While homing, six Home reports must leave the counter where it was.
    ASSERT_TRUE(FWindow->Homing());
    const int counter = FWindow->DriverBoard().TemperaturePollCounter;
    for (int report = 0; report < 6; ++report)
        FWindow->ParsePosition(QStringLiteral("<Home|WPos:1.000,2.000,3.000|FS:0,0>"));
    EXPECT_EQ(FWindow->DriverBoard().TemperaturePollCounter, counter);
    ASSERT_TRUE(WaitWithEvents([&] { return !FWindow->Homing(); }));

    // Closing and opening again does not reset the count.
    Press();
    // The second press closes both links.
    ASSERT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_FALSE(FWindow->DriverBoardConnected());
    // The counter read after closing must be the same after the links open again.
    const int afterClose = FWindow->DriverBoard().TemperaturePollCounter;
    Press();
    ASSERT_TRUE(FWindow->DriverBoardConnected());
    EXPECT_EQ(FWindow->DriverBoard().TemperaturePollCounter, afterClose);
}

TEST_F(BoardWindow, HomingAndX0Y0Z0ZeroTheBoard)
{
    // Homing with a simulated controller sends the board AVR_ZERO; the status poll then runs
    // again.
    Open({QStringLiteral("--fast")});
    FWindow->HomeMachine();
    ASSERT_TRUE(WaitWithEvents([&] { return BoardCommands().contains(QStringLiteral("AVR_ZERO")); }));
    EXPECT_TRUE(WaitWithEvents([&] { return FWindow->StatusPolling(); }))
        << "the status poll runs again after the zero command";
    FWindow->close();
    FWindow.reset();

    // Only the board connected: the controller gets nothing, the board its zero command.
    StartSim();
    // Only the controller's port is unreachable: the one message names FluidNC, the board
    // connects, and the button reads "Close LAN" because a link is open.
    CreateBoardWindow("tmc_2209", "", ClosedPort());
    Press();
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].startsWith(QStringLiteral("Verbindung zu FluidNC fehlgeschlagen: ")));
    ASSERT_TRUE(FWindow->DriverBoardConnected());
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Close LAN"));
    // The command count before ZeroAllAxes, so the single AVR_ZERO can be told apart from the
    // connect's commands.
    const qsizetype sent = BoardCommands().size();
    FWindow->RunHandler([this] { FWindow->ZeroAllAxes(); });
    EXPECT_EQ(BoardCommandsSince(static_cast<int>(sent)), QStringList{"AVR_ZERO"});
    // With no controller link, zeroing all axes sends the controller nothing.
    EXPECT_TRUE(ControllerReceived().isEmpty());
}

// Counts the paint events a widget gets.
class TPaintCounter : public QObject
{
  public:
    // Counts the Paint events reaching the filtered widget.
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++Paints;
        // Returning false passes every event on, so the gauge still paints; the filter only
        // counts.
        return false;
    }
};

TEST_F(BoardWindow, TheWindowPaintsAndTakesControllerLinesWhileTheBoardIsAwaited)
{
    // The board goes silent after the connect sequence (18 + 3 commands).
    Open({QStringLiteral("--board-mute-after"), QStringLiteral("21")});
    // The board goes silent after the 18 initialisation commands and the three steps commands, so
    // the first command after Quiet() gets no answer.
    Quiet();
    // Installed on the X temperature gauge, so paint events during the wait can be counted.
    TPaintCounter counter;
    Control<TRoundGauge>(*FWindow, "TemperatureGaugeX")->installEventFilter(&counter);
    const auto oks = [this] { return ConsoleLines().count(QStringLiteral("ok")); };
    const qsizetype oksBefore = oks();
    bool busyEarly = false, busyLate = false;
    int paintsEarly = 0, paintsLate = 0;
    qsizetype oksLate = 0;
    // These timers fire while ZeroAllAxes waits for the silent board, which is only possible while
    // that wait runs the event loop.
    QTimer::singleShot(300, [&] {
        busyEarly = FWindow->DriverBoard().Busy();
        paintsEarly = counter.Paints;
        // Asks for a repaint at 300 ms, so more paints at 900 ms show the window painted while the
        // board was awaited.
        Control<TRoundGauge>(*FWindow, "TemperatureGaugeX")->update();
        // A controller command during the wait; its "ok" is one of the three the check below
        // expects.
        FWindow->Runner().Session().SendCommand("$I");
    });
    // At 900 ms the board must still be awaited, which needs a wait longer than that.
    QTimer::singleShot(900, [&] {
        busyLate = FWindow->DriverBoard().Busy();
        paintsLate = counter.Paints;
        oksLate = oks();
    });
    QElapsedTimer clock;
    clock.start();
    FWindow->RunHandler([this] { FWindow->ZeroAllAxes(); });
    // The handler returns only after the board's ready timeout, 50 ms added as margin.
    EXPECT_GT(clock.elapsed(), 50 + TDriverBoardSession::ReadyTimeoutMs);
    EXPECT_TRUE(busyEarly);
    EXPECT_TRUE(busyLate);
    EXPECT_GT(paintsLate, paintsEarly);
    // The answers to "G10 ...", "?" and "$I" were shown while the board was awaited.
    EXPECT_GE(oksLate, oksBefore + 3);
    // The wait ends with the timeout line for the unanswered AVR_ZERO.
    EXPECT_EQ(ConsoleLines().last(), QStringLiteral("*** Timeout bei: AVR_ZERO"));
    EXPECT_TRUE(FWindow->StatusPolling());
    EXPECT_TRUE(FWindow->ControllerConnected());

    // A poll started by a status report: the reports that follow are handled while the board is
    // awaited, so the position keeps moving.
    ASSERT_TRUE(FWindow->Runner().Session().SendCommand("G1 X20 F600"));
    // Waits until the move has started, so the samples below see the position change.
    ASSERT_TRUE(WaitWithEvents(
        [&] { return Control<QLineEdit>(*FWindow, "PositionXEdit")->text() != QStringLiteral("0.000"); }));
    QStringList positionsWhileBusy;
    // Every 20 ms records each new X text seen while the board is busy; repeats are left out.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const QString x = Control<QLineEdit>(*FWindow, "PositionXEdit")->text();
        if (FWindow->DriverBoard().Busy() && !positionsWhileBusy.contains(x)) positionsWhileBusy += x;
    });
    const QString pollTimeout = QStringLiteral("*** Timeout bei: TEMPALL");
    // Waits until the board is free and counts the TEMPALL timeouts so far, so a higher count
    // later belongs to the poll started here.
    ASSERT_TRUE(WaitWithEvents([&] { return !FWindow->DriverBoard().Busy(); }));
    const qsizetype timeouts = ConsoleLines().count(pollTimeout);
    sampler.start(20);
    // With the counter at 5, a coming status report starts the TEMPALL poll, which the silent
    // board answers with nothing until its timeout.
    FWindow->DriverBoard().TemperaturePollCounter = 5;
    ASSERT_TRUE(WaitWithEvents([&] { return ConsoleLines().count(pollTimeout) > timeouts; }));
    // At least three different X positions while the board was busy show that reports kept being
    // handled.
    EXPECT_GE(positionsWhileBusy.size(), 3) << positionsWhileBusy.join(' ').toStdString();
}

TEST_F(BoardWindow, ApplyAndHoldSendOnlyAxesWhoseRunCurrentExceedsTheHoldCurrent)
{
    Open();
    Quiet();
    TAppSettings& s = FWindow->Settings();
    // Equal run and hold currents are refused too: a run current must be strictly greater than its
    // hold current.
    s.XAmp = 1.0f; // equal to its hold current
    s.HoldXAmp = 1.0f;
    s.ZAmp = 0.8f; // below its hold current
    s.HoldZAmp = 1.0f;
    // Y keeps its defaults, 1.2 A run over 0.2 A hold, so it is the only axis sent.
    qsizetype sent = BoardCommands().size();
    FWindow->RunHandler([this] { FWindow->ApplyRunCurrents(); });
    // Here the bare command goes out before the AVR-prefixed one, the reverse of the connect
    // sequence.
    EXPECT_EQ(BoardCommandsSince(static_cast<int>(sent)), (QStringList{"RY1200", "AVRRY1200"}));
    EXPECT_EQ(FDialogs.Messages,
              (std::vector<QString>{QStringLiteral("runApms X ist kleiner als holdApms.!"),
                                    QStringLiteral("runApms Z ist kleiner als holdApms.!")}));
    EXPECT_TRUE(FWindow->StatusPolling());
    // The run currents are stored, those of the refused axes too.
    EXPECT_FLOAT_EQ(s.RunXAmp, 1.0f);
    // The settings are written with a decimal comma: 1.0 A as "1,00", 0.8 A as "0,80".
    EXPECT_NE(IniText().find("RunXAmp=1,00\n"), std::string::npos) << IniText();
    EXPECT_NE(IniText().find("RunZAmp=0,80\n"), std::string::npos);

    FDialogs.Messages.clear();
    sent = BoardCommands().size();
    FWindow->RunHandler([this] { FWindow->ApplyHoldCurrents(); });
    // The hold currents are checked the same way: only Y's 200 mA, with X and Z refused by the
    // message below.
    EXPECT_EQ(BoardCommandsSince(static_cast<int>(sent)), (QStringList{"HY200", "AVRHY200"}));
    EXPECT_EQ(FDialogs.Messages,
              (std::vector<QString>{QStringLiteral("holdApms X ist größer als runApms X.! "),
                                    QStringLiteral("holdApms Z ist größer als runApms Z.! ")}));

    // Without a driver type for the board, neither does anything.
    FDialogs.Messages.clear();
    // Without a driver type, neither apply sends anything or shows a message.
    s.DriverType.clear();
    sent = BoardCommands().size();
    FWindow->RunHandler([this] { FWindow->ApplyRunCurrents(); });
    FWindow->RunHandler([this] { FWindow->ApplyHoldCurrents(); });
    EXPECT_EQ(BoardCommands().size(), sent);
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(BoardWindow, MicrostepAndRunModeAreSentAsShownAndStored)
{
    Open();
    Quiet();
    qsizetype sent = BoardCommands().size();
    // Only the combo's text is changed; SendMicrosteps sends the text it shows.
    Control<QComboBox>(*FWindow, "MicrostepsCombo")->setCurrentText(QStringLiteral("64"));
    FWindow->RunHandler([this] { FWindow->SendMicrosteps(); });
    // Each axis gets the bare command and then the AVR-prefixed one.
    EXPECT_EQ(BoardCommandsSince(static_cast<int>(sent)),
              (QStringList{"MX64", "AVRMX64", "MY64", "AVRMY64", "MZ64", "AVRMZ64"}));
    EXPECT_NE(IniText().find("mStep=64\n"), std::string::npos) << IniText();

    sent = BoardCommands().size();
    // SpreadCycle maps to the pair TMP and AVRTMP, as in the connect sequence.
    Control<QComboBox>(*FWindow, "RunModeCombo")->setCurrentText(QStringLiteral("SpreadCycle"));
    FWindow->RunHandler([this] { FWindow->SendRunMode(); });
    EXPECT_EQ(BoardCommandsSince(static_cast<int>(sent)), (QStringList{"TMP", "AVRTMP"}));
    EXPECT_NE(IniText().find("Modus=SpreadCycle\n"), std::string::npos);
    EXPECT_TRUE(FWindow->StatusPolling());
    EXPECT_TRUE(FDialogs.Messages.empty());
}

TEST_F(BoardWindow, SlidersDragPaintAndTakeTheirMaximumFromTheDialog)
{
    StartSim();
    CreateBoardWindow();
    TMachinePage& page = FWindow->MachinePage();
    QWidget* box = Control<QWidget>(page, "RunCurrentSliderX");
    // The pixel positions below assume the slider is 160 pixels wide.
    ASSERT_EQ(box->width(), 160);
    // Press and move events carry the button as held; a release carries no held button. Every
    // event is at y 11.
    const auto send = [](QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent event(type, QPointF(x, 11), widget->mapToGlobal(QPointF(x, 11)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    // A press alone keeps the value; dragging sets it; the release prepares the command.
    send(box, QEvent::MouseButtonPress, 10);
    // A press starts a drag: 1 is the X run slider, 4 below the X hold slider, 0 no drag.
    EXPECT_EQ(FWindow->DraggedCurrentSlider(), 1);
    EXPECT_FLOAT_EQ(FWindow->Settings().XAmp, 1.2f);
    send(box, QEvent::MouseMove, 80);
    // The values fit a scale from 0.3 A at x 0 to the 2.5 A maximum at x 160: x 80 gives 0.3 + 0.5
    // × 2.2 = 1.40 A, shown with a decimal comma.
    EXPECT_EQ(Control<QLabel>(page, "RunCurrentLabelX")->text(), QStringLiteral("1,40A"));
    EXPECT_EQ(Prepared(0), QStringLiteral("RX1200")) << "prepared only when the drag ends";
    send(box, QEvent::MouseButtonRelease, 80);
    EXPECT_EQ(FWindow->DraggedCurrentSlider(), 0);
    // Prepared in milliamps once the drag ends: 1.40 A becomes RX1400.
    EXPECT_EQ(Prepared(0), QStringLiteral("RX1400"));
    // The grabbed picture shows the knob at x 80, the blue filled part left of it and the dark
    // track to its right.
    QImage painted = box->grab().toImage();
    EXPECT_EQ(painted.pixelColor(80, 11), QColor(255, 255, 255)) << "the knob's left edge at 75";
    EXPECT_EQ(painted.pixelColor(70, 11), QColor(0, 120, 255));
    EXPECT_EQ(painted.pixelColor(100, 11), QColor(40, 40, 40));

    // Past the right end; a hold slider drags with the right button too.
    send(box, QEvent::MouseButtonPress, 80);
    // Dragging past the right end stops at the maximum, 2.5 A, so RX2500.
    send(box, QEvent::MouseMove, 200);
    send(box, QEvent::MouseButtonRelease, 200);
    EXPECT_EQ(Prepared(0), QStringLiteral("RX2500"));
    // A hold slider drags with the right button; the press at x 0 starts drag 4.
    send(Control<QWidget>(page, "HoldCurrentSliderX"), QEvent::MouseButtonPress, 0, Qt::RightButton);
    EXPECT_EQ(FWindow->DraggedCurrentSlider(), 4);
    send(Control<QWidget>(page, "HoldCurrentSliderX"), QEvent::MouseMove, 40, Qt::RightButton);
    send(Control<QWidget>(page, "HoldCurrentSliderX"), QEvent::MouseButtonRelease, 40, Qt::RightButton);
    // x 40 on the same scale gives 0.3 + 0.25 × 2.2 = 0.85 A, so HX850.
    EXPECT_EQ(Prepared(3), QStringLiteral("HX850"));
    EXPECT_EQ(Control<QLabel>(page, "HoldCurrentLabelX")->text(), QStringLiteral("0,85A"));

    // The right button on a run slider asks for the maximum: 0.1 is held at the 0.3 A floor and
    // pulls the run current down with it (the hold current stays).
    FDialogs.InputAnswers.push_back(QStringLiteral("0,1"));
    // The answer "0,1" is queued before the right press; the press takes it at once and applies
    // it.
    send(box, QEvent::MouseButtonPress, 50, Qt::RightButton);
    // 0.1 A is raised to the 0.3 A floor, and the run current of 2.5 A comes down to that maximum,
    // so RX300 before the release.
    EXPECT_EQ(Prepared(0), QStringLiteral("RX300")) << "the prepared command follows at once";
    send(box, QEvent::MouseButtonRelease, 50, Qt::RightButton);
    ASSERT_EQ(FDialogs.Questions.size(), 1u);
    EXPECT_EQ(FDialogs.Questions[0], QStringLiteral("X Strom: Max Strom X in Ampere:"));
    // The maximum, the run current and the hold current after the dialog; the hold current of 0.85
    // A stays although it is now above the run current.
    EXPECT_FLOAT_EQ(FWindow->Settings().MaxXAmp, 0.3f);
    EXPECT_FLOAT_EQ(FWindow->Settings().XAmp, 0.3f);
    EXPECT_FLOAT_EQ(FWindow->Settings().HoldXAmp, 0.85f);
    EXPECT_EQ(Control<QLabel>(page, "RunCurrentLabelX")->text(), QStringLiteral("0,30A"));
    EXPECT_EQ(Prepared(0), QStringLiteral("RX300"));
    // The new maximum is stored with a decimal comma, "0,30".
    EXPECT_NE(IniText().find("MaxXAmp=0,30\n"), std::string::npos) << IniText();
    // A slider without span still paints, its knob at the left end; a drag keeps 0.3 A.
    painted = box->grab().toImage();
    // With maximum and floor both at 0.3 A the slider has no span; it still paints, with the knob
    // at the left end.
    EXPECT_EQ(painted.pixelColor(5, 11), QColor(255, 255, 255));
    send(box, QEvent::MouseButtonPress, 10);
    send(box, QEvent::MouseMove, 120);
    send(box, QEvent::MouseButtonRelease, 120);
    // A drag on the slider without span keeps 0.3 A.
    EXPECT_EQ(Prepared(0), QStringLiteral("RX300"));

    // Cancelling keeps the shown maximum; text that is no number keeps the old one.
    FDialogs.InputAnswers.push_back(QString());
    // The dialog answers are taken in order: the empty answer cancels, and "viel" is not a number.
    FDialogs.InputAnswers.push_back(QStringLiteral("viel"));
    // Both tries on the Y run slider must leave its 2.5 A maximum unchanged.
    for (int i = 0; i < 2; ++i) {
        send(Control<QWidget>(page, "RunCurrentSliderY"), QEvent::MouseButtonPress, 50, Qt::RightButton);
        send(Control<QWidget>(page, "RunCurrentSliderY"), QEvent::MouseButtonRelease, 50, Qt::RightButton);
        EXPECT_FLOAT_EQ(FWindow->Settings().MaxYAmp, 2.5f);
    }
    EXPECT_EQ(FDialogs.Questions.back(), QStringLiteral("Y Strom: Max Strom Y in Ampere:"));
}

} // namespace
