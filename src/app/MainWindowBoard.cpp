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
const QString BoardFailedText = QStringLiteral("Verbindung zum AVR fehlgeschlagen: ");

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

// One current of the panel: its slider value, the index of its slider and label on the page and
// its prepared command.
struct TCurrentControl {
    float* Value;
    int Slider;
    QString* Command;
    const char* Prefix;
};

// The six currents in the order of the sliders: run X, Y, Z, hold X, Y, Z.
std::array<TCurrentControl, 6> CurrentControls(TMainWindow& form)
{
    TAppSettings& s = form.Settings;
    return {{
        {&s.XAmp, 0, &form.RunCurrentCommandX, "RX"},
        {&s.YAmp, 1, &form.RunCurrentCommandY, "RY"},
        {&s.ZAmp, 2, &form.RunCurrentCommandZ, "RZ"},
        {&s.HoldXAmp, 3, &form.HoldCurrentCommandX, "HX"},
        {&s.HoldYAmp, 4, &form.HoldCurrentCommandY, "HY"},
        {&s.HoldZAmp, 5, &form.HoldCurrentCommandZ, "HZ"},
    }};
}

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
    DriverBoard = std::make_unique<TDriverBoardSession>(*DriverBoardLink);
    FBoardObserver = std::make_unique<TBoardPageObserver>(*MachinePage);
    DriverBoard->SetObserver(FBoardObserver.get());

    CurrentSliders = MachinePage->MakeCurrentSliders(Settings, this);
    CurrentSliders->Changed = [this](int index) {
        const TCurrentControl control = CurrentControls(*this)[static_cast<std::size_t>(index)];
        MachinePage->ShowCurrent(control.Slider, *control.Value);
    };
    // Nothing is sent or stored when a drag ends; "Apply", "Hold" and the next connect send it.
    CurrentSliders->Released = [this](int index) {
        const TCurrentControl control = CurrentControls(*this)[static_cast<std::size_t>(index)];
        *control.Command = CurrentCommand(QString::fromLatin1(control.Prefix), *control.Value);
    };
    CurrentSliders->MaximumWanted = [this](int axis) {
        RunHandler([this, axis] { AskMaximumCurrent(axis); });
    };

    Bind(MachinePage, &TMachinePage::ApplyRunCurrentsRequested, &TMainWindow::ApplyRunCurrents);
    Bind(MachinePage, &TMachinePage::ApplyHoldCurrentsRequested, &TMainWindow::ApplyHoldCurrents);
    Bind(MachinePage, &TMachinePage::SetMicrostepsRequested, &TMainWindow::SendMicrosteps);
    Bind(MachinePage, &TMachinePage::SetRunModeRequested, &TMainWindow::SendRunMode);
}

// ---------------------------------------------------------------------------------------
// The link and the connect sequence

void TMainWindow::OpenDriverBoardLink()
{
    if (!DriverBoardLinkCheck->isChecked() || DriverBoardLink->Connected()) return;
    try {
        // A port outside 0..65535 is refused before anything is tried, with this same message.
        DriverBoardLink->Connect(DriverBoardAddressEdit->text(), Settings.Port1, BoardConnectTimeoutMs);
        ShowLinkCaption(true);
        SetStatusPanel(0, QStringLiteral("LAN OPEN"));
        InitialiseDriverBoard();
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, BoardFailedText + QString::fromStdString(error.what()));
    }
}

TPreparedCurrents TMainWindow::PreparedCurrents() const
{
    return {RunCurrentCommandX.toStdString(),  RunCurrentCommandY.toStdString(),
            RunCurrentCommandZ.toStdString(),  HoldCurrentCommandX.toStdString(),
            HoldCurrentCommandY.toStdString(), HoldCurrentCommandZ.toStdString()};
}

void TMainWindow::InitialiseDriverBoard()
{
    if (!IsTmcDriver(Settings.DriverType) || !DriverBoardLink->Connected()) return;
    MachinePage->ShowDriverModes(QString::fromStdString(Settings.microStep),
                                 QString::fromStdString(Settings.TMCmodus));
    DriverBoard->Initialise(
        BoardInitialisationCommands(Settings.DriverType, MachinePage->RunMode().toStdString(),
                                    MachinePage->Microsteps().toStdString(), PreparedCurrents()));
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
        if (!Runner->Session().SendCommand(axis.Setting)) throw std::runtime_error("Verbindung getrennt");
        const std::optional<std::string> line = ControllerLink->ReadLine(Settings.TimeOut);
        std::optional<std::string> value;
        // A refusal (or a bare "ok") is the whole answer: it holds no value and nothing follows.
        const bool answered = line && IsAnswer(*line);
        if (answered)
            Runner->Session().TakeAnswer();
        else if (line)
            value = SettingLineValue(*line);
        const std::string shown = value.value_or(std::string());
        AppendConsole(QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A board that fails here is reported once; the controller's side goes on, so its
        // answers stay in step and its link opens as usual.
        if (boardError.isEmpty()) {
            try {
                DriverBoard->SendStepsPerMillimetre(axis.Axis, value);
            } catch (const std::exception& error) {
                boardError = QString::fromStdString(error.what());
            }
        }
        if (axis.Acknowledged && line && !answered) {
            const std::optional<std::string> acknowledgement = ControllerLink->ReadLine(Settings.TimeOut);
            if (acknowledgement && IsAnswer(*acknowledgement)) Runner->Session().TakeAnswer();
        }
    }
    if (!boardError.isEmpty()) Dialogs().ShowMessage(this, BoardFailedText + boardError);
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
    if (!DriverBoard->TakeStatusReport()) return;
    // The poll runs once the handling of this report is over, so the controller's next lines are
    // handled while the board answers.
    QMetaObject::invokeMethod(
        this, [this] { RunHandler([this] { DriverBoard->PollTemperatures(); }); }, Qt::QueuedConnection);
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
    if (DriverBoard->Busy()) {
        // Asked for inside a waiting exchange: it follows that exchange.
        DriverBoard->Zero();
        return;
    }
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(50);
    DriverBoard->Zero();
}

// ---------------------------------------------------------------------------------------
// Current and mode panel

void TMainWindow::AskMaximumCurrent(int axis)
{
    const auto index = static_cast<std::size_t>(axis);
    float* const maxima[3] = {&Settings.MaxXAmp, &Settings.MaxYAmp, &Settings.MaxZAmp};
    float& maximum = *maxima[index];
    const TCurrentControl run = CurrentControls(*this)[index];
    const QLocale locale = QLocale::system();
    const QString name = QString::fromLatin1(AxisNames[index]);
    const QString shown = locale.toString(double(maximum), 'f', 2);
    // Cancel leaves the shown text, which then counts as the answer.
    const QString text = Dialogs()
                             .InputQuery(this, name + QStringLiteral(" Strom"),
                                         QStringLiteral("Max Strom %1 in Ampere:").arg(name), shown)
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
    MachinePage->ShowCurrent(run.Slider, *run.Value);
    SaveSettings();
    CurrentSliders->Refresh();
}

void TMainWindow::ApplyRunCurrents()
{
    if (!DriverBoardLink->Connected() || !IsTmcDriver(Settings.DriverType)) return;
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(300);
    const std::array<TCurrentControl, 6> controls = CurrentControls(*this);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (*controls[axis].Value > *controls[axis + 3].Value) {
            const std::string command = controls[axis].Command->toStdString();
            DriverBoard->SendDataAndCheck(command);
            DriverBoard->SendDataAndCheck("AVR" + command);
        } else {
            Dialogs().ShowMessage(this, QStringLiteral("runApms %1 ist kleiner als holdApms.!")
                                            .arg(QString::fromLatin1(AxisNames[axis])));
        }
    }
    pause.Resume();
    Settings.RunXAmp = Settings.XAmp;
    Settings.RunYAmp = Settings.YAmp;
    Settings.RunZAmp = Settings.ZAmp;
    SaveSettings();
}

void TMainWindow::ApplyHoldCurrents()
{
    if (!DriverBoardLink->Connected() || !IsTmcDriver(Settings.DriverType)) return;
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(300);
    const std::array<TCurrentControl, 6> controls = CurrentControls(*this);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (*controls[axis].Value > *controls[axis + 3].Value) {
            const std::string command = controls[axis + 3].Command->toStdString();
            DriverBoard->SendDataAndCheck(command);
            DriverBoard->SendDataAndCheck("AVR" + command);
        } else {
            const QString name = QString::fromLatin1(AxisNames[axis]);
            Dialogs().ShowMessage(this, QStringLiteral("holdApms %1 ist größer als runApms %1.! ").arg(name));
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
    const std::string steps = MachinePage->Microsteps().toStdString();
    for (const char* axis : AxisNames) {
        DriverBoard->SendDataAndCheck(std::string("M") + axis + steps);
        DriverBoard->SendDataAndCheck(std::string("AVRM") + axis + steps);
    }
    Settings.microStep = steps;
    SaveSettings();
    pause.Resume();
}

void TMainWindow::SendRunMode()
{
    if (!DriverBoardLink->Connected()) return;
    TStatusPollPause pause(*StatusPollTimer);
    BoardWait(300);
    const QString mode = MachinePage->RunMode();
    if (mode == QLatin1String("StealthChop")) {
        DriverBoard->SendDataAndCheck("TMS");
        DriverBoard->SendDataAndCheck("AVRTMS");
    } else if (mode == QLatin1String("SpreadCycle")) {
        DriverBoard->SendDataAndCheck("TMP");
        DriverBoard->SendDataAndCheck("AVRTMP");
    }
    Settings.TMCmodus = mode.toStdString();
    SaveSettings();
    pause.Resume();
}
