// Handlers of the driver board: its link, the exchanges of the connect sequence, the temperature
// poll and the zero command, and the current and mode panel. The exchanges themselves are
// TDriverBoardSession's; these handlers feed it and show what it reports.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <array>
#include <cmath>
#include <stdexcept>

#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "app/WidgetKit.h"
#include "controller/ControllerProtocol.h"
#include "controller/CurrentSliders.h"
#include "controller/DriverBoardSession.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controller/TcpDriverBoardLink.h"
#include "controls/FlatButton.h"
#include "controls/RoundGauge.h"
#include "controls/UserDialogs.h"

using namespace WidgetKit;

namespace {

constexpr int BoardConnectTimeoutMs = 1000;

// Shows what the board's exchanges report on the machine page.
class TBoardPageObserver : public IDriverBoardObserver
{
  public:
    explicit TBoardPageObserver(TMachinePage& page) : FPage(page) {}

    void BoardConsole(const std::string& text) override
    {
        FPage.AppendConsole(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    void BoardStatus(const TTMCStatus& status) override
    {
        for (int axis = 0; axis < 3; ++axis) {
            const std::string& word = status.Parts[static_cast<std::size_t>(axis)];
            FPage.ShowDriverStatus(axis,
                                   QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size())),
                                   status.IsOk(axis));
        }
    }
    void BoardTemperatures(const TDriverTemperatures& t) override
    {
        FPage.ShowTemperatures(static_cast<float>(t.X), static_cast<float>(t.Y), static_cast<float>(t.Z));
    }

  private:
    TMachinePage& FPage;
};

// Stops the status poll of the controller for a board exchange, so that no status report (and
// with it no temperature poll) comes in between. The poll runs again when Resume is called or
// the handler ends, also when an error ends it.
class TStatusPollPause
{
  public:
    explicit TStatusPollPause(QTimer& timer) : FTimer(timer) { FTimer.stop(); }
    ~TStatusPollPause() { Resume(); }
    TStatusPollPause(const TStatusPollPause&) = delete;
    TStatusPollPause& operator=(const TStatusPollPause&) = delete;
    void Stop() { FTimer.stop(); }
    void Resume()
    {
        if (FPaused) FTimer.start();
        FPaused = false;
    }

  private:
    QTimer& FTimer;
    bool FPaused = true;
};

// Waits with the window painting and the controller's lines handled; user input waits until
// the end, so a second click cannot start an exchange inside this one.
void BoardWait(unsigned milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < static_cast<qint64>(milliseconds)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
}

bool IsTmcDriver(const std::string& driverType)
{
    return driverType == "tmc_2209" || driverType == "tmc_5160";
}

const char* const AxisNames[3] = {"X", "Y", "Z"};

bool IsAnswer(std::string_view line)
{
    const TIncomingLineKind kind = ClassifyIncomingLine(line).Kind;
    return kind == TIncomingLineKind::Acknowledgement || kind == TIncomingLineKind::ControllerError;
}

} // namespace

void TMainWindow::ConnectBoardControls()
{
    DriverBoardLink = new TTcpDriverBoardLink(this);
    DriverBoardLink->setObjectName(QStringLiteral("DriverBoardLink"));
    FDriverBoard = std::make_unique<TDriverBoardSession>(*DriverBoardLink);
    FBoardObserver = std::make_unique<TBoardPageObserver>(*FMachinePage);
    FDriverBoard->SetObserver(FBoardObserver.get());

    CurrentSliders = FMachinePage->MakeCurrentSliders(FSettings, this);
    CurrentSliders->Changed = [this](int index) {
        const TMainWindow::TCurrentControl control = CurrentControls()[static_cast<std::size_t>(index)];
        FMachinePage->ShowCurrent(control.Slider, *control.Value);
    };
    // Nothing is sent or stored when a drag ends; "Apply", "Hold" and the next connect send it.
    CurrentSliders->Released = [this](int index) {
        const TMainWindow::TCurrentControl control = CurrentControls()[static_cast<std::size_t>(index)];
        *control.Command = CurrentCommand(QString::fromLatin1(control.Prefix), *control.Value);
    };
    CurrentSliders->MaximumWanted = [this](int axis) {
        RunHandler([this, axis] { AskMaximumCurrent(axis); });
    };

    Bind(FMachinePage, &TMachinePage::ApplyRunCurrentsRequested, &TMainWindow::ApplyRunCurrents);
    Bind(FMachinePage, &TMachinePage::ApplyHoldCurrentsRequested, &TMainWindow::ApplyHoldCurrents);
    Bind(FMachinePage, &TMachinePage::SetMicrostepsRequested, &TMainWindow::SendMicrosteps);
    Bind(FMachinePage, &TMachinePage::SetRunModeRequested, &TMainWindow::SendRunMode);
}

// ---------------------------------------------------------------------------------------
// The link and the connect sequence

void TMainWindow::OpenDriverBoardLink()
{
    if (!DriverBoardLinkCheck->isChecked() || DriverBoardLink->Connected()) return;
    try {
        // A port outside 0..65535 is refused before anything is tried, with this same message.
        DriverBoardLink->Connect(DriverBoardAddressEdit->text(), FSettings.Port1, BoardConnectTimeoutMs);
        ShowLinkCaption(true);
        SetStatusPanel(0, tr("LAN OPEN"));
        InitialiseDriverBoard();
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, tr("Verbindung zum AVR fehlgeschlagen: ") +
                                        QString::fromStdString(error.what()));
    }
}

// The six currents in the order of the sliders: run X, Y, Z, hold X, Y, Z.
std::array<TMainWindow::TCurrentControl, 6> TMainWindow::CurrentControls()
{
    TAppSettings& s = FSettings;
    return {{
        {&s.XAmp, 0, &RunCurrentCommandX, "RX"},
        {&s.YAmp, 1, &RunCurrentCommandY, "RY"},
        {&s.ZAmp, 2, &RunCurrentCommandZ, "RZ"},
        {&s.HoldXAmp, 3, &HoldCurrentCommandX, "HX"},
        {&s.HoldYAmp, 4, &HoldCurrentCommandY, "HY"},
        {&s.HoldZAmp, 5, &HoldCurrentCommandZ, "HZ"},
    }};
}

TPreparedCurrents TMainWindow::PreparedCurrents() const
{
    return {RunCurrentCommandX.toStdString(),  RunCurrentCommandY.toStdString(),
            RunCurrentCommandZ.toStdString(),  HoldCurrentCommandX.toStdString(),
            HoldCurrentCommandY.toStdString(), HoldCurrentCommandZ.toStdString()};
}

void TMainWindow::InitialiseDriverBoard()
{
    if (!IsTmcDriver(FSettings.DriverType) || !DriverBoardLink->Connected()) return;
    FMachinePage->ShowDriverModes(QString::fromStdString(FSettings.microStep),
                                  QString::fromStdString(FSettings.TMCmodus));
    FDriverBoard->Initialise(
        BoardInitialisationCommands(FSettings.DriverType, FMachinePage->RunMode().toStdString(),
                                    FMachinePage->Microsteps().toStdString(), PreparedCurrents()));
}

void TMainWindow::TransferStepsPerMillimetre()
{
    if (!DriverBoardLink->Connected()) return;
    struct TAxisSetting {
        const char* Setting;
        char Axis;
        bool Acknowledged; // its "ok" is read here; the last one is left to the receive loop
    };
    static constexpr TAxisSetting axes[] = {{"$100", 'X', true}, {"$101", 'Y', true}, {"$102", 'Z', false}};
    QString boardError;
    for (const TAxisSetting& axis : axes) {
        if (!FRunner->Session().SendCommand(axis.Setting))
            throw std::runtime_error(tr("Verbindung getrennt").toStdString());
        const std::optional<std::string> line = FControllerLink->ReadLine(FSettings.TimeOut);
        std::optional<std::string> value;
        // A refusal (or a bare "ok") is the whole answer: it holds no value and nothing follows.
        const bool answered = line && IsAnswer(*line);
        if (answered)
            FRunner->Session().TakeAnswer();
        else if (line)
            value = SettingLineValue(*line);
        const std::string shown = value.value_or(std::string());
        AppendConsole(QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A board that fails here is reported once; the controller's side goes on, so its
        // answers stay in step and its link opens as usual.
        if (boardError.isEmpty()) {
            try {
                FDriverBoard->SendStepsPerMillimetre(axis.Axis, value);
            } catch (const std::exception& error) {
                boardError = QString::fromStdString(error.what());
            }
        }
        if (axis.Acknowledged && line && !answered) {
            const std::optional<std::string> acknowledgement = FControllerLink->ReadLine(FSettings.TimeOut);
            if (acknowledgement && IsAnswer(*acknowledgement)) FRunner->Session().TakeAnswer();
        }
    }
    if (!boardError.isEmpty())
        Dialogs().ShowMessage(this, tr("Verbindung zum AVR fehlgeschlagen: ") + boardError);
}

void TMainWindow::CloseDriverBoardLink()
{
    try {
        DriverBoardLink->Close();
    } catch (...) {
        // Closing: there is nothing left to tell.
    }
}

// ---------------------------------------------------------------------------------------
// Temperature poll and zero command

void TMainWindow::DriverBoardStatusReport()
{
    if (!FDriverBoard->TakeStatusReport()) return;
    // The poll runs once the handling of this report is over, so the controller's next lines are
    // handled while the board answers.
    QMetaObject::invokeMethod(
        this, [this] { RunHandler([this] { FDriverBoard->PollTemperatures(); }); }, Qt::QueuedConnection);
}

void TMainWindow::QueueDriverBoardZero()
{
    if (!DriverBoardLink->Connected()) return;
    // As with the poll: after the handling of the controller's line that asked for it.
    QMetaObject::invokeMethod(
        this, [this] { RunHandler([this] { DriverBoardZero(); }); }, Qt::QueuedConnection);
}

void TMainWindow::DriverBoardZero()
{
    if (!DriverBoardLink->Connected()) return;
    if (FDriverBoard->Busy()) {
        // Asked for inside a waiting exchange: it follows that exchange.
        FDriverBoard->Zero();
        return;
    }
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(50);
    FDriverBoard->Zero();
}

// ---------------------------------------------------------------------------------------
// Current and mode panel

void TMainWindow::AskMaximumCurrent(int axis)
{
    const auto index = static_cast<std::size_t>(axis);
    float* const maxima[3] = {&FSettings.MaxXAmp, &FSettings.MaxYAmp, &FSettings.MaxZAmp};
    float& maximum = *maxima[index];
    const TMainWindow::TCurrentControl run = CurrentControls()[index];
    const QLocale locale = QLocale::system();
    const QString name = QString::fromLatin1(AxisNames[index]);
    const QString shown = locale.toString(double(maximum), 'f', 2);
    // Cancel leaves the shown text, which then counts as the answer.
    const QString text =
        Dialogs()
            .InputQuery(this, name + tr(" Strom"), tr("Max Strom %1 in Ampere:").arg(name), shown)
            .value_or(shown);
    if (text.isEmpty()) return;
    bool ok = false;
    const float typed = locale.toFloat(text, &ok);
    if (ok && std::isfinite(typed)) maximum = typed;
    if (maximum < MinimumCurrent) maximum = MinimumCurrent;
    if (*run.Value > maximum) {
        *run.Value = maximum;
        // The prepared command follows the lowered current, so "Apply" cannot send the old one.
        *run.Command = CurrentCommand(QString::fromLatin1(run.Prefix), *run.Value);
    }
    FMachinePage->ShowCurrent(run.Slider, *run.Value);
    SaveSettings();
    CurrentSliders->Refresh();
}

void TMainWindow::ApplyRunCurrents()
{
    if (!DriverBoardLink->Connected() || !IsTmcDriver(FSettings.DriverType)) return;
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(300);
    const std::array<TMainWindow::TCurrentControl, 6> controls = CurrentControls();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (*controls[axis].Value > *controls[axis + 3].Value) {
            const std::string command = controls[axis].Command->toStdString();
            FDriverBoard->SendDataAndCheck(command);
            FDriverBoard->SendDataAndCheck("AVR" + command);
        } else {
            Dialogs().ShowMessage(
                this, tr("runApms %1 ist kleiner als holdApms.!").arg(QString::fromLatin1(AxisNames[axis])));
        }
    }
    pause.Resume();
    FSettings.RunXAmp = FSettings.XAmp;
    FSettings.RunYAmp = FSettings.YAmp;
    FSettings.RunZAmp = FSettings.ZAmp;
    SaveSettings();
}

void TMainWindow::ApplyHoldCurrents()
{
    if (!DriverBoardLink->Connected() || !IsTmcDriver(FSettings.DriverType)) return;
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(300);
    const std::array<TMainWindow::TCurrentControl, 6> controls = CurrentControls();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (*controls[axis].Value > *controls[axis + 3].Value) {
            const std::string command = controls[axis + 3].Command->toStdString();
            FDriverBoard->SendDataAndCheck(command);
            FDriverBoard->SendDataAndCheck("AVR" + command);
        } else {
            const QString name = QString::fromLatin1(AxisNames[axis]);
            Dialogs().ShowMessage(this, tr("holdApms %1 ist größer als runApms %1.! ").arg(name));
        }
    }
    pause.Resume();
    SaveSettings();
}

void TMainWindow::SendMicrosteps()
{
    if (!DriverBoardLink->Connected()) return;
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(300);
    pause.Stop();
    BoardWait(300);
    // The text goes out as it stands in the box.
    const std::string steps = FMachinePage->Microsteps().toStdString();
    for (const char* axis : AxisNames) {
        FDriverBoard->SendDataAndCheck(std::string("M") + axis + steps);
        FDriverBoard->SendDataAndCheck(std::string("AVRM") + axis + steps);
    }
    FSettings.microStep = steps;
    SaveSettings();
    pause.Resume();
}

void TMainWindow::SendRunMode()
{
    if (!DriverBoardLink->Connected()) return;
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(300);
    const QString mode = FMachinePage->RunMode();
    if (mode == QLatin1String("StealthChop")) {
        FDriverBoard->SendDataAndCheck("TMS");
        FDriverBoard->SendDataAndCheck("AVRTMS");
    } else if (mode == QLatin1String("SpreadCycle")) {
        FDriverBoard->SendDataAndCheck("TMP");
        FDriverBoard->SendDataAndCheck("AVRTMP");
    }
    FSettings.TMCmodus = mode.toStdString();
    SaveSettings();
    pause.Resume();
}
