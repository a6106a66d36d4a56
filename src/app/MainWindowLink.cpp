// Handlers of the controller link: "Open LAN" / "Close LAN" (or "Open USB" / "Close USB" for a
// serial port), the receive loop and the line protocol.
#include "app/MainWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <charconv>
#include <stdexcept>

#include "app/ActiveControllerLink.h"
#include "app/ConfigPage.h"
#include "app/LinkChoice.h"
#include "app/MachinePage.h"
#include "app/WidgetKit.h"
#include "controller/ConnectStartup.h"
#include "controller/ControllerIdentification.h"
#include "controller/MachineSettingsListing.h"
#include "controller/ProbeSequence.h"
#include "controller/ProgramRunner.h"
#include "controller/SerialControllerLink.h"
#include "controller/TcpControllerLink.h"
#include "controls/CoreMessageText.h"
#include "controls/FlatButton.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "views/View3D.h"

using namespace WidgetKit;

namespace {

// Has status reports carry work positions; it writes the controller's settings memory, so it is
// sent only when the settings ask for it. Without it, work positions come from the machine
// positions and the work offset the controller reports.
constexpr const char* WorkPositionReportsCommand = "$10=0";

// A rapid rate line of the "$$" listing ("$110=5000.000"): the axis 0..2 and the rate, or -1.
int ReadRapidRate(std::string_view line, double& rate)
{
    if (line.size() < 6 || line.substr(0, 3) != "$11" || line[4] != '=') return -1;
    const int axis = line[3] - '0';
    if (axis < 0 || axis > 2) return -1;
    const std::string_view value = StripBlanksAndControls(line.substr(5));
    const auto [next, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
    if (error != std::errc() || !(rate > 0) || rate > 1e7) return -1;
    return axis;
}

} // namespace

// What the job time display keeps between its refreshes.
struct TJobClock {
    std::weak_ptr<const TGCodeProgram> Program; // the program the estimate is of
    std::shared_ptr<const TProgramTime> Estimate;
    bool Running = false;
    bool Ran = false; // a job has run on this program: its last figures stay shown
    std::size_t StartLine = 0;
    QElapsedTimer Clock;
    QString Last;
};

void TMainWindow::NonBlockingDelay(unsigned Milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < static_cast<qint64>(Milliseconds)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
}

void TMainWindow::ConnectLinkControls()
{
    FTcpLink = new TTcpControllerLink(this);
    FSerialLink = new TSerialControllerLink(this);
    FControllerLink = FTcpLink;
    FActiveLink = std::make_unique<TActiveControllerLink>(*FControllerLink);
    StatusPollTimer = new QTimer(this);
    StatusPollTimer->setObjectName(QStringLiteral("StatusPollTimer"));
    StatusPollTimer->setInterval(300);

    Bind(ConnectButton, &TPanelButton::clicked, &TMainWindow::ToggleConnection);
    Bind(StatusPollTimer, &QTimer::timeout, &TMainWindow::PollStatus);
    // Only the session opened last is open, so only it can deliver lines or be lost.
    for (TDeviceControllerLink* link :
         {static_cast<TDeviceControllerLink*>(FTcpLink), static_cast<TDeviceControllerLink*>(FSerialLink)}) {
        connect(link, &TDeviceControllerLink::LineReceived, this,
                [this](const QString& line) { RunHandler([this, &line] { ParseIncomingLine(line); }); });
        connect(link, &TDeviceControllerLink::LinkLost, this, [this](const QString& reason) {
            RunHandler([this, &reason] { ControllerLinkLost(reason); });
        });
    }
    connect(LinkChoice, &TLinkChoice::KindChanged, this, [this](TLinkKind kind) {
        ControllerAddressEdit->setVisible(kind == TLinkKind::Network);
        if (!FControllerLink->Connected()) ShowLinkCaption(false);
    });
    connect(LinkChoice, &TLinkChoice::ChoiceChanged, this,
            [this] { RunHandler([this] { RememberLinkChoice(); }); });

    connect(FMachinePage, &TMachinePage::OverrideRequested, this,
            [this](TOverrideCommand command) { RunHandler([this, command] { SendOverride(command); }); });
    // The keys jog as the buttons do, but never into a running job.
    FMachinePage->KeyboardJogAllowed = [this] { return FRunner && !FRunner->Sending(); };
    FMachinePage->BatchDisplay = [this] { return FRunner && FRunner->SendingGCode(); };
    // The connect's zero choice is remembered once the user changes it.
    connect(FMachinePage, &TMachinePage::ZeroOnConnectChanged, this, [this](bool zero) {
        RunHandler([this, zero] {
            FSettings.ZeroOnConnect = zero ? 1 : 0;
            FIni.WriteInteger("LAN", "ZeroOnConnect", FSettings.ZeroOnConnect);
        });
    });
    FJobClock = std::make_shared<TJobClock>();
    JobTimeTimer = new QTimer(this);
    JobTimeTimer->setObjectName(QStringLiteral("JobTimeTimer"));
    JobTimeTimer->setInterval(500);
    Bind(JobTimeTimer, &QTimer::timeout, &TMainWindow::RefreshJobTime);
    Bind(JobTimeTimer, &QTimer::timeout, &TMainWindow::RefreshReportAge);
    Bind(JobTimeTimer, &QTimer::timeout, &TMainWindow::RefreshJournal);
    JobTimeTimer->start();
}

void TMainWindow::SendOverride(TOverrideCommand command)
{
    if (FControllerLink->Connected()) FRunner->Session().SendRealtime(static_cast<char>(command));
}

std::shared_ptr<const TProgramTime> TMainWindow::ProgramTimeEstimate() const
{
    return FJobClock->Estimate;
}

void TMainWindow::RefreshReportAge()
{
    // Reports come every 300 ms while the link is open; a second without one means the readout
    // is old, and so does a closed link.
    if (!FLastReport.isValid()) return;
    const qint64 age = FLastReport.elapsed();
    FMachinePage->ShowReportAge(age >= 1000 || !FControllerLink->Connected() ? static_cast<double>(age / 1000)
                                                                             : -1);
}

void TMainWindow::RefreshJobTime()
{
    TJobClock& clock = *FJobClock;
    const std::shared_ptr<const TGCodeProgram>& program = FRunner->Program();
    if (!program) {
        clock = TJobClock();
        FMachinePage->ShowJobTime(QString());
        return;
    }
    // Built once per program (and again when the controller tells other rapid rates), never
    // while its job runs.
    const bool newProgram = clock.Program.lock() != program;
    if (newProgram || (!clock.Running && clock.Estimate->RapidRates() != RapidRates)) {
        clock.Estimate = std::make_shared<const TProgramTime>(*program, RapidRates);
        clock.Program = program;
        clock.Running = clock.Ran = false;
    }
    const QLocale locale = QLocale::system();
    const bool sending = FRunner->Sending();
    if (sending && !clock.Running) {
        clock.Running = clock.Ran = true;
        clock.StartLine = static_cast<std::size_t>(std::max(FRunner->CurrentLine(), 0));
        clock.Clock.start();
    }
    QString text;
    if (clock.Running) {
        // A finished job has answered every line; a stopped one stands at its outstanding line.
        const std::size_t current = !sending && FRunner->FinishedJob()
                                        ? program->Count()
                                        : static_cast<std::size_t>(std::max(FRunner->CurrentLine(), 0));
        const TJobTimes times = EstimateJobTimes(*clock.Estimate, clock.StartLine, current,
                                                 static_cast<double>(clock.Clock.elapsed()) / 1000.0);
        text = tr("Zeit %1 | %2 Zeilen/s")
                   .arg(QString::fromStdString(FormatDuration(times.ElapsedSeconds)),
                        locale.toString(times.LinesPerSecond, 'f', 1));
        if (sending)
            text += tr(" | Rest %1").arg(QString::fromStdString(FormatDuration(times.RemainingSeconds)));
        clock.Running = sending;
        clock.Last = text;
    } else if (clock.Ran) {
        text = clock.Last;
    } else {
        text = tr("Dauer ca. %1").arg(QString::fromStdString(FormatDuration(clock.Estimate->TotalSeconds())));
    }
    FMachinePage->ShowJobTime(text);
}

QString TMainWindow::LinkName() const
{
    return LinkChoice->Kind() == TLinkKind::Serial ? QStringLiteral("USB") : QStringLiteral("LAN");
}

void TMainWindow::ShowLinkCaption(bool open)
{
    ConnectButton->setText((open ? tr("Close %1") : tr("Open %1")).arg(LinkName()));
    SetTextColour(ConnectButton, open ? Red : Yellow);
    // The way to the controller is chosen while the link is closed.
    LinkChoice->setEnabled(!open);
}

void TMainWindow::LoadLinkChoice()
{
    FLinkChoiceKept = !FIni.ReadString("LAN", "Link", "").empty();
    LinkChoice->SetPort(QString::fromStdString(FSettings.SerialPort));
    LinkChoice->SetBaudRate(FSettings.SerialBaud > 0 ? FSettings.SerialBaud
                                                     : TSerialControllerLink::DefaultBaudRate);
    LinkChoice->SetKind(ParseLinkKind(FSettings.Link));
    if (LinkChoice->Kind() == TLinkKind::Serial) {
        ControllerAddressEdit->hide();
        ShowLinkCaption(false);
    }
}

void TMainWindow::RememberLinkChoice()
{
    // A network user's settings file stays as it was until a serial port has been chosen.
    const bool serialChosen = LinkChoice->Kind() == TLinkKind::Serial && !LinkChoice->Port().isEmpty();
    if (!serialChosen && !FLinkChoiceKept) return;
    const std::string link = LinkKindText(LinkChoice->Kind());
    const std::string port = LinkChoice->Port().toStdString();
    const int baud = LinkChoice->BaudRate();
    if (FLinkChoiceKept && link == FSettings.Link && port == FSettings.SerialPort &&
        baud == FSettings.SerialBaud)
        return;
    FIni.WriteStrings({{"LAN", "Link", link},
                       {"Serial", "Port", port},
                       {"Serial", "Baud", TSettingsFile::FormatInteger(baud)}});
    FSettings.Link = link;
    FSettings.SerialPort = port;
    FSettings.SerialBaud = baud;
    FLinkChoiceKept = true;
}

void TMainWindow::ToggleConnection()
{
    NonBlockingDelay(300);
    if (ConnectButton->text() != tr("Open %1").arg(LinkName())) {
        CloseLinkSequence();
        return;
    }
    OpenDriverBoardLink();
    OpenControllerLink();
}

void TMainWindow::OpenControllerLink()
{
    if (FControllerLink->Connected()) return;
    // A port outside 0..65535 is a settings error, reported before anything is tried.
    const int port = FSettings.Port;
    if (LinkChoice->Kind() == TLinkKind::Network && (port < 0 || port > 65535))
        throw std::out_of_range(tr("Ungültiger Port %1: erlaubt sind 0 bis 65535").arg(port).toStdString());
    bool offerResume = false;
    try {
        FMachinePage->ClearTrail();
        OpenChosenLink();
        FRunner->Session().Clear();
        FRunner->SetLineEndChoice(TProgramRunner::ParseLineEndChoice(FSettings.LineEnd));
        FRunner->LinkOpened();
        ShowLinkCaption(true);
        SetStatusPanel(0, tr("%1 Open").arg(LinkName()));
        WorkPositions.Reset();
        IdentifyController();
        LoadMachineSettings();
        FMachinePage->SetLinkPanelsEnabled(true);
        TransferStepsPerMillimetre();
        const bool controllerInAlarm = AskStateOnConnect() == "Alarm";
        StartReceiving();
        StatusPollTimer->start();
        FMachinePage->ClearTrail();
        SendConnectStartup(controllerInAlarm);
        if (FSettings.WorkPositionReports == 1 && !FRunner->Session().SendCommand(WorkPositionReportsCommand))
            throw std::runtime_error(tr("Verbindung getrennt").toStdString());
        // A locked controller is unlocked (or homed) by the user first; "Start" offers it then.
        offerResume = !controllerInAlarm;
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, tr("Verbindung zu FluidNC fehlgeschlagen: ") +
                                        QString::fromStdString(error.what()));
        SetStatusPanel(0, tr("%1 ERROR").arg(LinkName()));
    }
    if (offerResume) OfferResume();
}

void TMainWindow::OpenChosenLink()
{
    if (LinkChoice->Kind() == TLinkKind::Network) {
        FControllerLink = FTcpLink;
        FActiveLink->Use(*FTcpLink);
        FTcpLink->Connect(ControllerAddressEdit->text(), FSettings.Port, ConnectTimeoutMs);
        return;
    }
    const QString port = LinkChoice->Port();
    if (port.isEmpty())
        throw std::runtime_error(
            tr("Keine serielle Schnittstelle gewählt: die Liste neben dem Knopf öffnen und "
               "die Schnittstelle der Steuerung wählen.")
                .toStdString());
    // The choice is kept even when the port cannot be opened this time; a settings file that
    // cannot be written is told and does not keep the port closed.
    RunHandler([this] { RememberLinkChoice(); });
    FControllerLink = FSerialLink;
    FActiveLink->Use(*FSerialLink);
    FSerialLink->Open(port, LinkChoice->BaudRate());
}

std::string TMainWindow::AskStateOnConnect()
{
    // One status report tells whether the controller stands locked by an alarm; what else comes
    // meanwhile is shown. A controller that does not answer in time counts as not locked.
    if (!FControllerLink->WriteRaw("?")) throw std::runtime_error(tr("Verbindung getrennt").toStdString());
    QElapsedTimer clock;
    clock.start();
    const qint64 timeout = std::max(FSettings.TimeOut, 1);
    while (clock.elapsed() < timeout) {
        const std::optional<std::string> line =
            FControllerLink->ReadLine(static_cast<int>(std::max<qint64>(timeout - clock.elapsed(), 1)));
        if (!line || IsBlankLine(*line)) continue;
        const QString text = QString::fromLatin1(line->data(), static_cast<qsizetype>(line->size()));
        // The report itself is shown by the status poll that follows; an answer to a line still
        // awaited (the steps per millimetre) is taken as the receive loop would take it.
        if (ClassifyIncomingLine(*line).Kind == TIncomingLineKind::StatusReport)
            return std::string(StatusReportState(*line));
        ParseIncomingLine(text);
    }
    return {};
}

void TMainWindow::SendConnectStartup(bool controllerInAlarm)
{
    TConnectCircumstances circumstances;
    circumstances.ZeroAndUnlockOnConnect = FSettings.ZeroOnConnect != 0;
    circumstances.ConnectedBefore = FConnectedBefore;
    circumstances.LinkWasLost = FLinkWasLost;
    circumstances.ControllerInAlarm = controllerInAlarm;
    circumstances.JobInterrupted = JobInterrupted();
    const TConnectStartup startup = DecideConnectStartup(circumstances);
    FConnectedBefore = true;
    FLinkWasLost = false;
    if (startup.KeptBecause) AppendConsole(WordMessage(*startup.KeptBecause));
    for (const std::string& command : startup.Commands)
        if (!FRunner->Session().SendCommand(command))
            throw std::runtime_error(tr("Verbindung getrennt").toStdString());
}

bool TMainWindow::JobInterrupted() const
{
    // A job that stopped before its last line: the controller's zero belongs to it.
    return (FRunner->Program() && !FRunner->FinishedJob() && !FRunner->FailureMessage().empty()) ||
           JournalSaysInterrupted();
}

void TMainWindow::CloseLinkSequence()
{
    StatusPollTimer->stop();
    NonBlockingDelay(500);
    FControllerLink->StopReceiving();
    CloseConnection();
    SetStatusPanel(0, tr("%1 Close").arg(LinkName()));
    ShowLinkCaption(false);
    // The panels stay enabled; their commands check the link themselves.
    AppendConsole(LinkChoice->Kind() == TLinkKind::Serial ? tr("Close USB") : tr("Close Lan"));
}

void TMainWindow::CloseConnection()
{
    CloseDriverBoardLink();
    try {
        FControllerLink->Close();
    } catch (...) {
        // Closing: there is nothing left to tell.
    }
    FRunner->Session().Clear();
}

void TMainWindow::CloseLinks()
{
    StatusPollTimer->stop();
    FControllerLink->StopReceiving();
    CloseConnection();
}

void TMainWindow::StartReceiving()
{
    if (!FControllerLink->Receiving()) FControllerLink->StartReceiving();
}

void TMainWindow::PollStatus()
{
    if (!FControllerLink->Connected()) return;
    FRunner->Session().SendRealtime('?');
    FRunner->CheckSilence();
}

void TMainWindow::ControllerLinkLost(const QString& reason)
{
    // Nothing will be answered any more; the user is told instead of being left guessing.
    StatusPollTimer->stop();
    FLinkWasLost = true;
    FRunner->LinkLost();
    if (FProbe) {
        FProbe->LinkLost();
        AdvanceProbe();
    }
    // One click on "Open LAN" connects again; the driver board keeps its own link.
    FControllerLink->StopReceiving();
    try {
        FControllerLink->Close();
    } catch (...) {
        // The link is gone already.
    }
    FRunner->Session().Clear();
    ShowLinkCaption(false);
    SetStatusPanel(0, tr("%1 ERROR").arg(LinkName()));
    AppendConsole(tr("Verbindung zu FluidNC verloren: ") + reason, Red);
}

void TMainWindow::ParseIncomingLine(const QString& S)
{
    // Lines arrive from the link in 7-bit ASCII, so Latin-1 gives the bytes back unchanged.
    const QByteArray bytes = S.toLatin1();
    const std::string_view line(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const TIncomingLine incoming = FRunner->TakeIncomingLine(line);
    if (FProbe) {
        FProbe->TakeLine(line);
        AdvanceProbe();
    }
    switch (incoming.Kind) {
    case TIncomingLineKind::ReadOnlyMessage:
    case TIncomingLineKind::ControllerError:
    case TIncomingLineKind::ControllerAlarm:
        AppendConsole(S, Red);
        break;
    case TIncomingLineKind::Acknowledgement:
        AppendConsole(S);
        break;
    case TIncomingLineKind::HomedMessage:
        AppendConsole(S);
        if (!incoming.HomedXY) break;
        IsHoming = false;
        try {
            if (FControllerLink->Connected()) {
                FRunner->Session().SendCommand("G10 L20 P0 X0 Y0 Z0");
                FRunner->Session().SendCommand("?");
                QueueDriverBoardZero();
            }
        } catch (...) {
            // The zeroing is best effort; the next status report shows where the machine is.
        }
        FMachinePage->ShowWorkZero();
        FRunner->SetCurrentLine(0);
        FMachinePage->RefreshProgramList();
        break;
    case TIncomingLineKind::StatusReport:
        ParsePosition(S);
        break;
    case TIncomingLineKind::Ignored:
        break;
    }
}

void TMainWindow::ParsePosition(const QString& S)
{
    TStatusReport report = ::ParsePosition(S.toLatin1().toStdString());
    if (report.HasState) {
        FLastReport.start();
        FMachinePage->ShowReportAge(-1);
        const bool alarm = report.State.starts_with("Alarm");
        if (alarm && !FInAlarm)
            AppendConsole(tr("Steuerung im Alarm: Maschine gesperrt (Home oder Unlock)"), Red);
        FInAlarm = alarm;
    }
    WorkPositions.Complete(report);
    FMachinePage->ShowStatusReport(report);
    if (!report.HasPosition || IsHoming) return;
    DriverBoardStatusReport();
    FMachinePage->ShowToolPosition(report.X, report.Y, report.Z);
    if (TrailFilter.Take(report.X, report.Y)) FMachinePage->AddTrailPoint(report.X, report.Y, report.Z);
}

void TMainWindow::IdentifyController()
{
    // Which controller answers decides how lines end, so nothing line-ended goes out before it is
    // known. What the controller says meanwhile (its greeting, its version, an "error:" about its
    // settings memory) is shown; none of it answers a command of the session.
    // A board that restarts as its serial port opens is given the time to greet first.
    const qint64 welcomeWaitMs =
        FControllerLink->RestartsControllerOnOpen() ? TControllerIdentification::SerialWelcomeWaitMs : 0;
    QElapsedTimer clock;
    clock.start();
    TControllerIdentification identification(0, welcomeWaitMs);
    while (!identification.Done(clock.elapsed())) {
        if (clock.elapsed() >= ConnectTimeoutMs + welcomeWaitMs) {
            AppendConsole(tr("Steuerung nicht erkannt (keine Antwort auf $I), Zeilenende CR LF"), Red);
            return;
        }
        if (const std::string question = identification.TakeQuestion(clock.elapsed()); !question.empty())
            if (!FControllerLink->WriteRaw(question))
                throw std::runtime_error(tr("Verbindung getrennt").toStdString());
        qint64 wait = identification.WaitMs(clock.elapsed());
        if (welcomeWaitMs > 0) {
            // Seconds of waiting for a restarting board: the window keeps painting meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            wait = std::min<qint64>(wait, 100);
        }
        const std::optional<std::string> line = FControllerLink->ReadLine(static_cast<int>(wait));
        if (!line || IsBlankLine(*line)) continue;
        identification.TakeLine(*line, clock.elapsed());
        const TIncomingLineKind kind = ClassifyIncomingLine(*line).Kind;
        const bool fault =
            kind == TIncomingLineKind::ControllerError || kind == TIncomingLineKind::ControllerAlarm;
        AppendConsole(QString::fromLatin1(line->data(), static_cast<qsizetype>(line->size())),
                      fault ? Red : Yellow);
    }
    FRunner->SetControllerKind(identification.Kind());
}

void TMainWindow::LoadMachineSettings()
{
    if (!FControllerLink->Connected()) return;
    if (!FRunner->Session().SendCommand("$$"))
        throw std::runtime_error(tr("Verbindung getrennt").toStdString());
    QElapsedTimer clock;
    clock.start();
    TMachineSettingsListing listing(0);
    while (!listing.Done()) {
        const qint64 wait = std::min<qint64>(std::max(FSettings.TimeOut, 1),
                                             std::max<qint64>(listing.RemainingMs(clock.elapsed()), 1));
        const std::optional<std::string> line = FControllerLink->ReadLine(static_cast<int>(wait));
        if (!line) {
            // A read that times out yields an empty line.
            FConfigPage->AppendSettingsLine(QString());
            listing.TakeTimeout(clock.elapsed());
            continue;
        }
        const QString text = QString::fromLatin1(line->data(), static_cast<qsizetype>(line->size()));
        FConfigPage->AppendSettingsLine(text);
        double rate = 0;
        if (const int axis = ReadRapidRate(*line, rate); axis >= 0)
            RapidRates[static_cast<std::size_t>(axis)] = rate;
        FMachinePage->ShowMachineSetting(listing.TakeLine(*line, clock.elapsed()));
    }
    // The listing's own answer is taken here, so the record of awaited answers stays in step.
    if (listing.End() != TMachineSettingsListing::TEnd::Silence) FRunner->Session().TakeAnswer();
}
