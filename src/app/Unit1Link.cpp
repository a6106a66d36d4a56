// Handlers of the controller link: "Open LAN" / "Close LAN", the receive loop and the
// line protocol.
#include "app/Unit1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <stdexcept>

#include "controller/MachineSettingsListing.h"
#include "controller/TcpControllerLink.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "views/uMavlekOpenGL_3D.h"

namespace {

const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);

// The fixed start-up commands after connecting: unlock, ask, make here the work zero, ask,
// and have status reports carry work positions.
constexpr const char* StartupCommands[] = {"$X", "?", "G10 L20 P0 X0 Y0 Z0", "?", "$10=0"};

} // namespace

void TForm1::NonBlockingDelay(unsigned Milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < static_cast<qint64>(Milliseconds)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
}

void TForm1::ConnectLinkControls()
{
    TCPClient = new TTcpControllerLink(this);
    ControllerSession = std::make_unique<TControllerSession>(*TCPClient);
    TimerAnfrageFluid = new QTimer(this);
    TimerAnfrageFluid->setObjectName(QStringLiteral("TimerAnfrageFluid"));
    TimerAnfrageFluid->setInterval(300);

    Bind(Connect_TCP, &TPanelButton::clicked, &TForm1::Connect_TCPClick);
    Bind(TimerAnfrageFluid, &QTimer::timeout, &TForm1::TimerAnfrageFluidTimer);
    connect(TCPClient, &TTcpControllerLink::LineReceived, this,
            [this](const QString& line) { RunHandler([this, &line] { ParseIncomingLine(line); }); });
    connect(TCPClient, &TTcpControllerLink::LinkLost, this,
            [this](const QString& reason) { RunHandler([this, &reason] { ControllerLinkLost(reason); }); });
}

void TForm1::ShowLinkCaption(bool open)
{
    Connect_TCP->setText(open ? QStringLiteral("Close LAN") : QStringLiteral("Open LAN"));
    SetTextColour(Connect_TCP, open ? kRed : kYellow);
}

void TForm1::Connect_TCPClick()
{
    NonBlockingDelay(300);
    if (Connect_TCP->text() != QStringLiteral("Open LAN")) {
        CloseLinkSequence();
        return;
    }
    OpenDriverBoardLink();
    OpenControllerLink();
}

void TForm1::OpenDriverBoardLink()
{
    // The driver board ("TCP2") connects here, before the controller, once its link exists.
}

void TForm1::OpenControllerLink()
{
    if (TCPClient->Connected()) return;
    // A port outside 0..65535 is a settings error, reported before anything is tried.
    if (Port < 0 || Port > 65535)
        throw std::out_of_range(
            QStringLiteral("Ungültiger Port %1: erlaubt sind 0 bis 65535").arg(Port).toStdString());
    const QString host = ED_IP->text();
    try {
        GCodeViewer3D->ClearTrail();
        TCPClient->Connect(host, Port, ConnectTimeoutMs);
        ControllerSession->Clear();
        ShowLinkCaption(true);
        SetStatusPanel(0, QStringLiteral("LAN Open"));
        LoadMachineSettings();
        Panel_Jog->setEnabled(true);
        Panel_Sende->setEnabled(true);
        TMC_Panel->setEnabled(true);
        // The steps per millimetre go to the driver board here, once its link exists.
        StartReceiveThread();
        TimerAnfrageFluid->start();
        GCodeViewer3D->ClearTrail();
        for (const char* command : StartupCommands)
            if (!ControllerSession->SendCommand(command)) throw std::runtime_error("Verbindung getrennt");
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, QStringLiteral("Verbindung zu FluidNC fehlgeschlagen: ") +
                                        QString::fromStdString(error.what()));
        SetStatusPanel(0, QStringLiteral("LAN ERROR"));
    }
}

void TForm1::CloseLinkSequence()
{
    TimerAnfrageFluid->stop();
    NonBlockingDelay(500);
    TCPClient->StopReceiving();
    CloseConnection();
    SetStatusPanel(0, QStringLiteral("LAN Close"));
    ShowLinkCaption(false);
    // The panels stay enabled; their commands check the link themselves.
    AppendConsole(QStringLiteral("Close Lan"));
}

void TForm1::CloseConnection()
{
    // The driver board's link closes here first, once it exists.
    try {
        TCPClient->Close();
    } catch (...) {
        // Closing: there is nothing left to tell.
    }
    ControllerSession->Clear();
}

void TForm1::CloseLinks()
{
    if (TimerAnfrageFluid) TimerAnfrageFluid->stop();
    if (TCPClient) TCPClient->StopReceiving();
    if (TCPClient && ControllerSession) CloseConnection();
}

void TForm1::StartReceiveThread()
{
    if (!TCPClient->Receiving()) TCPClient->StartReceiving();
}

void TForm1::TimerAnfrageFluidTimer()
{
    if (TCPClient->Connected()) ControllerSession->SendRealtime('?');
}

void TForm1::ControllerLinkLost(const QString& reason)
{
    // Nothing will be answered any more; the user is told instead of being left guessing.
    TimerAnfrageFluid->stop();
    ControllerSession->Clear();
    SetStatusPanel(0, QStringLiteral("LAN ERROR"));
    AppendConsole(QStringLiteral("Verbindung zu FluidNC verloren: ") + reason, kRed);
}

void TForm1::ParseIncomingLine(const QString& S)
{
    const std::string line = ToLinkText(S);
    const TIncomingLine incoming = ClassifyIncomingLine(line);
    switch (incoming.Kind) {
    case TIncomingLineKind::ReadOnlyMessage:
        AppendConsole(S, kRed);
        break;
    case TIncomingLineKind::Acknowledgement:
        HandleControllerAnswer(S);
        AppendConsole(S);
        break;
    case TIncomingLineKind::HomedMessage:
        AppendConsole(S);
        if (!incoming.HomedXY) break;
        IsHoming = false;
        try {
            if (TCPClient->Connected()) {
                ControllerSession->SendCommand("G10 L20 P0 X0 Y0 Z0");
                ControllerSession->SendCommand("?");
                // The driver board's zero command follows here, once its link exists.
            }
        } catch (...) {
            // The zeroing is best effort; the next status report shows where the machine is.
        }
        Edit_X->setText(QStringLiteral("0.000"));
        Edit_Y->setText(QStringLiteral("0.000"));
        Edit_Z->setText(QStringLiteral("0.000"));
        GCodeViewer3D->ClearTrail();
        GCodeViewer3D->SetToolPosition(0, 0, 0);
        CurrentLine = 0;
        LB_GCode->viewport()->update();
        break;
    case TIncomingLineKind::StatusReport:
        ParsePosition(S);
        break;
    case TIncomingLineKind::ControllerError:
        AppendConsole(S, kRed);
        HandleControllerAnswer(S);
        break;
    case TIncomingLineKind::ControllerAlarm:
        AppendConsole(S, kRed);
        HandleControllerAlarm(S);
        break;
    case TIncomingLineKind::Ignored:
        break;
    }
}

void TForm1::ParsePosition(const QString& S)
{
    const TStatusReport report = ::ParsePosition(ToLinkText(S));
    if (report.HasState) LB_Status->setText(QString::fromStdString(report.State));
    if (!report.HasPosition) return;
    Edit_X->setText(QString::fromStdString(report.TextX));
    Edit_Y->setText(QString::fromStdString(report.TextY));
    Edit_Z->setText(QString::fromStdString(report.TextZ));
    if (IsHoming) return;
    // The driver temperatures are polled here on every fifth report, once the board's link exists.
    GCodeViewer3D->SetToolPosition(report.X, report.Y, report.Z);
    if (TrailFilter.Take(report.X, report.Y)) GCodeViewer3D->AddTrailPoint(report.X, report.Y, report.Z);
}

void TForm1::LoadMachineSettings()
{
    if (!TCPClient->Connected()) return;
    if (!ControllerSession->SendCommand("$$")) throw std::runtime_error("Verbindung getrennt");
    QElapsedTimer clock;
    clock.start();
    TMachineSettingsListing listing(0);
    while (!listing.Done()) {
        const qint64 wait =
            std::min<qint64>(std::max(TimeOut, 1), std::max<qint64>(listing.RemainingMs(clock.elapsed()), 1));
        const std::optional<std::string> line = TCPClient->ReadLine(static_cast<int>(wait));
        if (!line) {
            // A read that times out yields an empty line.
            Memo1->appendPlainText(QString());
            listing.TakeTimeout(clock.elapsed());
            continue;
        }
        const QString text = QString::fromLatin1(line->data(), static_cast<qsizetype>(line->size()));
        Memo1->appendPlainText(text);
        const TMachineSettingLine setting = listing.TakeLine(*line, clock.elapsed());
        const QString value = QString::fromStdString(setting.Value);
        const auto showSwitch = [&setting](QLabel* label) {
            label->setText(setting.On ? QStringLiteral("ON") : QStringLiteral("OFF"));
            SetTextColour(label, setting.On ? kLime : kRed);
        };
        switch (setting.Target) {
        case TMachineSettingTarget::SoftLimit:
            showSwitch(LA_SoftLimit);
            break;
        case TMachineSettingTarget::Homed:
            showSwitch(LA_Homed);
            break;
        case TMachineSettingTarget::LimitX:
            LA_Limit_X->setText(value);
            break;
        case TMachineSettingTarget::LimitY:
            LA_Limit_Y->setText(value);
            break;
        case TMachineSettingTarget::LimitZ:
            LA_Limit_Z->setText(value);
            break;
        case TMachineSettingTarget::None:
            break;
        }
    }
    // The listing's own answer is taken here, so the record of awaited answers stays in step.
    if (listing.End() != TMachineSettingsListing::TEnd::Silence) ControllerSession->TakeAnswer();
}
