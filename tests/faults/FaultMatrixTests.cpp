// The main window against a simulator that misbehaves in one way at a time: the controller's
// link, the driver board's link or the controller's HTTP side. For every fault the window keeps
// handling its events, the user is told what happened, the program list and the marked line
// survive, and once a sound controller is back the link opens again and a job runs to its end.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "WindowAgainstSimulator.h"
#include "app/ConfigPage.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controller/TcpDriverBoardLink.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"

namespace {

// Nanoseconds this thread has spent waiting for a processor so far (0 where the system does not
// tell). On a busy machine that time says nothing about the program.
qint64 WaitedForProcessorNs()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    long long running = 0, waiting = 0;
    return stat >> running >> waiting ? waiting : 0;
}

// The longest time between two ticks of a 20 ms timer: how long the window's event loop was
// held up at most while it ran, less the time the thread only waited for a processor taken by
// other programs. `Context` tells what the window showed before and after the longest gap.
class TStallMeter : public QObject
{
  public:
    explicit TStallMeter(std::function<QString()> context) : FContext(std::move(context))
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    }
    void Start()
    {
        FLongestMs = FLongestWallMs = 0;
        FBefore = FContext();
        FAround.clear();
        FWaitedNs = WaitedForProcessorNs();
        FClock.start();
        FTimer.start();
    }
    qint64 Stop()
    {
        Tick();
        FTimer.stop();
        return FLongestMs;
    }
    // The longest gap as the clock on the wall saw it, processor waits included.
    qint64 LongestWallMs() const { return FLongestWallMs; }
    // What the window showed at the start and at the end of the longest gap.
    std::string Around() const { return FAround.toStdString(); }

  private:
    void Tick()
    {
        const QString now = FContext();
        const qint64 wall = FClock.restart();
        const qint64 waited = WaitedForProcessorNs();
        const qint64 gap = std::max<qint64>(0, wall - (waited - FWaitedNs) / 1000000);
        FWaitedNs = waited;
        FLongestWallMs = std::max(FLongestWallMs, wall);
        if (gap > FLongestMs) {
            FLongestMs = gap;
            FAround = FBefore + QStringLiteral(" ... ") + now;
        }
        FBefore = now;
    }

    std::function<QString()> FContext;
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLongestMs = 0;
    qint64 FLongestWallMs = 0;
    qint64 FWaitedNs = 0;
    QString FBefore, FAround;
};

enum class TSide { Controller, Board, Http };
// Where the user reads about the fault: the job's field of the status bar (the whole text), a
// line of the console (its start) or a message (a part of it; "%1" is the HTTP port).
enum class TToldIn { StatusBar, Console, Message };

struct TFaultCase {
    const char* Name;
    TSide Side;
    QStringList Faults;
    TToldIn ToldIn;
    const char* Told;
    int MarkedLine; // the marked program line once the fault has played out
    bool RefusedLineInProgram = false;
};

void PrintTo(const TFaultCase& c, std::ostream* out)
{
    *out << c.Name;
}

const QString Done = QStringLiteral("Fertig");
constexpr int ProgramLines = 12;

// Twelve moves of 3 mm at 600 mm/min, each taking 0.3 s on the simulated machine; `refused`
// puts a spline move, which the controller does not know, at line 4.
std::string ProgramText(bool refused)
{
    std::string text;
    for (int i = 1; i <= ProgramLines; ++i) {
        if (refused && i == 4)
            text += "G5 X12\n";
        else
            text += "G1 X" + std::to_string(3 * i) + (i == 1 ? " F600\n" : "\n");
    }
    return text;
}

class FaultMatrix : public TWindowFixture, public ::testing::WithParamInterface<TFaultCase>
{
  protected:
    // One move in the planner at a time, so answers come as the machine moves.
    const QStringList BaseOptions = {"--planner-depth", "1"};

    // The simulator with its controller, driver board and HTTP side (0: free ports).
    void StartSim(const QStringList& faults, int controllerPort = 0, int boardPort = 0, int httpPort = 0)
    {
        std::vector<std::string> options;
        for (const QString& option : BaseOptions + faults)
            options.push_back(option.toStdString());
        StartSimulator(options, TSimPorts{controllerPort, boardPort, httpPort});
    }

    void CreateCaseWindow()
    {
        TWindowSettings settings = SimulatorSettings();
        settings.DriverType = GetParam().Side == TSide::Board ? "tmc_2209" : "stepdir";
        CreateWindow(settings);
        FWindow->SetHttpTimeout(2000);
        QObject::connect(&FWindow->ControllerLink(), &TTcpControllerLink::LineReceived, FWindow.get(),
                         [this](const QString& line) {
                             if (line.startsWith(u'<')) ++FReports;
                         });
    }

    void Press()
    {
        FWindow->RunHandler([this] { FWindow->ToggleConnection(); });
    }

    void Load(const std::string& text)
    {
        const QString path = FDir.filePath(QStringLiteral("program.nc"));
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        FDialogs.FileAnswers.push_back(path);
        FWindow->RunHandler([this] { FWindow->LoadProgramFile(); });
    }

    QStringList ProgramList() const
    {
        QStringList rows;
        const QAbstractItemModel* model = Control<QListView>(*FWindow, "ProgramList")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows += model->data(model->index(row, 0)).toString();
        return rows;
    }

    // What the controller received, without the status polls.
    std::string ReceivedWithoutPolls() const
    {
        QByteArray bytes = ControllerReceived();
        bytes.replace("?", "").replace("\r\n", " | ");
        return bytes.toStdString();
    }

    QStringList ConsoleLines() const { return Console().split(u'\n'); }

    bool Told() const
    {
        const TFaultCase& c = GetParam();
        const QString text =
            QString::fromUtf8(c.Told).replace(QStringLiteral("%1"), QString::number(FSim->HttpPort()));
        switch (c.ToldIn) {
        case TToldIn::StatusBar:
            return FWindow->StatusPanelText(2) == text;
        case TToldIn::Console: {
            const QStringList lines = ConsoleLines();
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return line.startsWith(text); });
        }
        case TToldIn::Message:
            return std::any_of(FDialogs.Messages.begin(), FDialogs.Messages.end(),
                               [&](const QString& message) { return message.contains(text); });
        }
        return false;
    }

    int FReports = 0;
};

TEST_P(FaultMatrix, WindowStaysResponsiveTellsKeepsTheJobAndReconnects)
{
    const TFaultCase& c = GetParam();
    const bool refused = c.RefusedLineInProgram;
    StartSim(c.Faults);
    CreateCaseWindow();
    Load(ProgramText(refused));
    const QStringList loaded = ProgramList();
    ASSERT_EQ(loaded.size(), ProgramLines);

    TStallMeter meter(
        [this] { return ConsoleLines().constLast() + QStringLiteral(" / ") + FWindow->StatusPanelText(2); });
    meter.Start();
    Press();
    ASSERT_TRUE(FWindow->ControllerConnected());
    // The answers to the connect sequence come first, as they do before a user can press Start.
    ASSERT_TRUE(WaitWithEvents([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    const qint64 connectStall = meter.Stop();
    const qint64 connectWall = meter.LongestWallMs();
    const std::string connectAround = meter.Around();

    meter.Start();
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(FWindow->Sending());
    if (c.Side == TSide::Http) FWindow->RunHandler([this] { FWindow->DownloadConfig(); });
    // The job ends on its own: at its last line or where the fault stopped it.
    ASSERT_TRUE(WaitWithEvents([this] { return !FWindow->Sending(); }))
        << "the job neither ended nor stopped; status bar: " << FWindow->StatusPanelText(2).toStdString();
    ASSERT_TRUE(WaitWithEvents([this] { return Told(); }, 10000))
        << "status bar: " << FWindow->StatusPanelText(2).toStdString() << "\nconsole tail: "
        << ConsoleLines().mid(std::max<qsizetype>(0, ConsoleLines().size() - 8)).join('\n').toStdString()
        << "\nmessages: " << FDialogs.Messages.size() << "\ncontroller received: " << ReceivedWithoutPolls();
    const qint64 faultStall = meter.Stop();
    std::cout << c.Name << ": longest event-loop gap " << connectStall << " ms while connecting ("
              << connectWall << " ms on the wall clock), " << faultStall << " ms while the fault played out ("
              << meter.LongestWallMs() << " ms on the wall clock)" << std::endl;
    RecordProperty("connect_gap_ms", std::to_string(connectStall));
    RecordProperty("fault_gap_ms", std::to_string(faultStall));
    EXPECT_LT(connectStall, 1000) << "around the gap: " << connectAround;
    EXPECT_LT(faultStall, 1000) << "around the gap: " << meter.Around();

    EXPECT_EQ(ProgramList(), loaded);
    EXPECT_EQ(FWindow->CurrentLine(), c.MarkedLine);
    if (c.MarkedLine == ProgramLines) {
        EXPECT_EQ(FWindow->StatusPanelText(2), Done);
    } else {
        EXPECT_NE(FWindow->StatusPanelText(2), Done);
    }

    // A sound controller where the faulty one was: the link opens again, reports come in, and a
    // job runs to its end on the same list.
    const int controllerPort = FSim->Port(), boardPort = FSim->BoardPort(), httpPort = FSim->HttpPort();
    if (FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text() !=
        QStringLiteral("Open LAN"))
        Press();
    ASSERT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    FSim.reset();
    StartSim({}, controllerPort, boardPort, httpPort);
    const std::size_t messages = FDialogs.Messages.size();
    // A job broken by the lost link or an alarm is offered to go on at the next connect; declined
    // here, so the job below runs again from its start.
    const QString stopped = FWindow->StatusPanelText(2);
    const bool offered = stopped.startsWith(QStringLiteral("Verbindung unterbrochen")) ||
                         stopped.startsWith(QStringLiteral("ALARM:"));
    const std::size_t questions = FDialogs.Questions.size();
    if (offered) FDialogs.ConfirmAnswers.push_back(false);
    Press();
    ASSERT_EQ(FDialogs.Questions.size(), questions + (offered ? 1 : 0)) << stopped.toStdString();
    if (offered) {
        EXPECT_TRUE(
            FDialogs.Questions.back().startsWith(QStringLiteral("Der letzte Auftrag wurde vor Zeile")));
    }
    ASSERT_TRUE(FWindow->ControllerConnected());
    EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("LAN Open"));
    EXPECT_EQ(FDialogs.Messages.size(), messages);
    if (c.Side == TSide::Board) {
        EXPECT_TRUE(FWindow->DriverBoardConnected());
    }
    ASSERT_TRUE(WaitWithEvents([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    const int reports = FReports;
    ASSERT_TRUE(WaitWithEvents([&] { return FReports > reports; }));
    EXPECT_EQ(ProgramList(), loaded);
    // A refused line is refused again by any controller; the job runs on the program without it.
    if (refused) Load(ProgramText(false));
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitWithEvents([this] { return !FWindow->Sending(); }));
    EXPECT_EQ(FWindow->StatusPanelText(2), Done);
    EXPECT_EQ(FWindow->CurrentLine(), ProgramLines);
    if (c.Side == TSide::Http) {
        FWindow->RunHandler([this] { FWindow->DownloadConfig(); });
        EXPECT_EQ(FDialogs.Messages.size(), messages);
        EXPECT_TRUE(FWindow->ConfigPage().ConfigText().contains(QStringLiteral("steps_per_mm")));
    }
}

// The connect sequence brings six answers, so "after 9" falls on the answer to program line 3.
const TFaultCase kFaults[] = {
    {"LinkDropped",
     TSide::Controller,
     {"--drop-after", "9"},
     TToldIn::StatusBar,
     "Verbindung unterbrochen in Zeile 4 (Datei-Zeile 4)",
     3},
    {"ControllerSilent",
     TSide::Controller,
     {"--mute-after", "9"},
     TToldIn::StatusBar,
     "Keine Antwort der Steuerung in Zeile 4 (Datei-Zeile 4)",
     3},
    // Noise is no answer: it is passed over and the job goes on.
    {"GarbageBytes", TSide::Controller, {"--garbage-after", "8"}, TToldIn::StatusBar, "Fertig", ProgramLines},
    // A line that never ends holds back every answer behind it.
    {"EndlessLine",
     TSide::Controller,
     {"--endless-line-after", "8"},
     TToldIn::StatusBar,
     "Keine Antwort der Steuerung in Zeile 3 (Datei-Zeile 3)",
     2},
    {"Alarm",
     TSide::Controller,
     {"--alarm-after", "8"},
     TToldIn::StatusBar,
     "ALARM:1 in Zeile 3 (Datei-Zeile 3)",
     2},
    {"RefusedLine",
     TSide::Controller,
     {},
     TToldIn::StatusBar,
     "error:20 in Zeile 4 (Datei-Zeile 4)",
     3,
     true},
    // The board's faults cost the temperature poll, never the job. Its connect sequence takes 18
    // commands and the steps per millimetre 3 more; the poll comes with the job's status reports.
    {"BoardMute",
     TSide::Board,
     {"--board-mute-after", "21"},
     TToldIn::Console,
     "*** Timeout bei: TEMPALL",
     ProgramLines},
    {"BoardSlow",
     TSide::Board,
     {"--board-slow-after", "21", "--board-delay", "1500"},
     TToldIn::Console,
     "*** Timeout bei: TEMPALL",
     ProgramLines},
    {"BoardDrop", TSide::Board, {"--board-drop-after", "21"}, TToldIn::Console, "Fehler: ", ProgramLines},
    {"BoardDriverFault",
     TSide::Board,
     {"--board-fault", "Y"},
     TToldIn::Console,
     "AVR ERROR Y RUN",
     ProgramLines},
    // The configuration download fails while a job runs; the job does not notice.
    {"HttpError",
     TSide::Http,
     {"--http-error", "500"},
     TToldIn::Message,
     "Download von http://127.0.0.1:%1/config.yaml fehlgeschlagen: HTTP 500 Internal Server Error",
     ProgramLines},
    {"HttpTooSlow",
     TSide::Http,
     {"--http-delay", "6000"},
     TToldIn::Message,
     "Download von http://127.0.0.1:%1/config.yaml fehlgeschlagen: keine Antwort innerhalb von 2 s",
     ProgramLines},
    {"HttpDropped",
     TSide::Http,
     {"--http-drop"},
     TToldIn::Message,
     "Download von http://127.0.0.1:%1/config.yaml fehlgeschlagen: ",
     ProgramLines},
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
