// Handlers of program loading, streaming, jogging and the manual commands. Each handler is a
// few lines around the controller core: the cleaner and program store, the streamer, JogUnit.
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QThread>

#include <string>

#include "app/Unit1.h"
#include "controller/GCodeListModel.h"
#include "controller/GCodeProgram.h"
#include "controller/GCodeStreamer.h"
#include "controller/JogSlider.h"
#include "controller/JogUnit.h"
#include "controller/TcpControllerLink.h"
#include "controls/MavlekButton.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "views/uMavlekOpenGL_3D.h"

namespace {

const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kBlack(0, 0, 0);

const QString kProgramFilter =
    QStringLiteral("GCODE Files (*.nc *.tap *.gcode);;Text Files (*.txt);;Alle Dateien (*.*)");

// Shows the streamer's progress in the window.
class TFormStreamObserver : public IGCodeStreamObserver
{
  public:
    explicit TFormStreamObserver(TForm1& form) : FForm(form) {}

    void LineSent(int index) override
    {
        FForm.CurrentLine = index;
        QListView* list = FForm.LB_GCode;
        const QModelIndex row = FForm.GCodeListModel->index(index);
        list->setCurrentIndex(row);
        list->viewport()->update();
        // The outstanding line stays the sixth visible row.
        if (index > 5)
            list->scrollTo(FForm.GCodeListModel->index(index - 5), QAbstractItemView::PositionAtTop);
    }
    void Progress(std::size_t acknowledged) override
    {
        FForm.PB_Send->setValue(static_cast<int>(acknowledged));
    }
    void Finished() override
    {
        FForm.CurrentLine = FForm.Streamer->CurrentLine(); // past the last row: all rows done
        FForm.LB_GCode->viewport()->update();
        FForm.Sending = false;
        FForm.SendingGCode = false;
        FForm.SetStatusPanel(2, QStringLiteral("Fertig"));
    }
    void Failed(const std::string& message) override
    {
        // The state label is rewritten by the next status report, so the message goes to the
        // console and to the program's status panel as well.
        const QString text = QString::fromStdString(message);
        FForm.Sending = false;
        FForm.SendingGCode = false;
        FForm.LB_Status->setText(text);
        FForm.SetStatusPanel(2, text);
        FForm.AppendConsole(text, kRed);
    }

  private:
    TForm1& FForm;
};

} // namespace

void TForm1::ConnectProgramControls()
{
    GCodeListModel = new TGCodeListModel(this);
    GCodeListModel->AttachTo(*LB_GCode);
    GCodeListModel->SetCurrentLineSource([this] { return CurrentLine; });
    Streamer = std::make_shared<TGCodeStreamer>(*ControllerSession);
    StreamObserver = std::make_shared<TFormStreamObserver>(*this);
    Streamer->SetObserver(StreamObserver.get());

    Bind(Btn_Load_File, &TPanelButton::clicked, &TForm1::Btn_Load_FileClick);
    Bind(Btn_Start, &TPanelButton::clicked, &TForm1::Btn_StartClick);
    Bind(Btn_Pause, &TPanelButton::clicked, &TForm1::Btn_PauseClick);
    Bind(Btn_Resume, &TPanelButton::clicked, &TForm1::Btn_ResumeClick);
    Bind(Btn_EStopClick, &TPanelButton::clicked, &TForm1::Btn_EStopClickClick);
    Bind(Btn_Home, &TMavlekButton::OnClick, &TForm1::Btn_HomeClick);
    Bind(Btn_X0Y0Z0, &TMavlekButton::OnClick, &TForm1::Btn_X0Y0Z0Click);
    Bind(Btn_Z0_Zerro, &TMavlekButton::OnClick, &TForm1::Btn_Z0_ZerroClick);
    Bind(Btn_unlock, &TMavlekButton::OnClick, &TForm1::Btn_unlockClick);
    Bind(Btn_Sende, &TMavlekButton::OnClick, &TForm1::Btn_SendeClick);
    Bind(Btn_Probe, &TMavlekButton::OnClick, &TForm1::Btn_ProbeClick);
    Bind(Btn_Probe_Zero, &TMavlekButton::OnClick, &TForm1::Btn_Probe_ZeroClick);
    connect(TCPClient, &TTcpControllerLink::LinkLost, this,
            [this](const QString&) { RunHandler([this] { HandleProgramLinkLost(); }); });

    // A jog runs while its button is held, with the feed of the moment of the press; any mouse
    // button jogs.
    struct TJogBinding {
        TMavlekButton* Button;
        char Axis;
        int Distance;
    };
    for (const TJogBinding& jog : {TJogBinding{Jog_XMinus, 'X', -1000}, TJogBinding{Jog_XPlus, 'X', 1000},
                                   TJogBinding{Jog_YPlus, 'Y', 1000}, TJogBinding{Jog_YMinus, 'Y', -1000},
                                   TJogBinding{Jog_ZPlus, 'Z', 1000}, TJogBinding{Jog_ZMinus, 'Z', -1000}}) {
        connect(jog.Button, &TMavlekButton::OnMouseDown, this,
                [this, jog](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                    RunHandler(
                        [this, jog] { JogForward(*ControllerSession, jog.Axis, jog.Distance, SliderValue); });
                });
        connect(jog.Button, &TMavlekButton::OnMouseUp, this,
                [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                    RunHandler([this] { JogStop(*ControllerSession); });
                });
    }
    new TJogSlider(*PB_Slider_Jog, SliderValue, SliderDown,
                   [this](int feed) { Lab_Feed->setText(QStringLiteral("F%1").arg(feed)); });
}

void TForm1::Btn_Load_FileClick()
{
    const QString path = Dialogs().OpenFileName(this, QString(), kProgramFilter);
    if (path.isEmpty()) return;

    // The old program goes first: nothing may stream or draw from it while the new one loads.
    Streamer->SetProgram(nullptr);
    GCodeListModel->SetProgram(nullptr);
    Program.reset();
    CurrentLine = 0;
    Sending = false;
    SendingGCode = false;
    LB_Status->setText(QStringLiteral("Lade G-Code..."));
    SetTextColour(LB_Status, kYellow);
    QCoreApplication::processEvents();
    PB_Send->setValue(0);

    TProgramLoadProgress progress;
    progress.LinesRead = [this](std::size_t lines) { PB_Send->setMaximum(static_cast<int>(lines)); };
    progress.Position = [this](std::size_t line) {
        PB_Send->setValue(static_cast<int>(line));
        QCoreApplication::processEvents();
    };
    auto program =
        std::make_shared<TGCodeProgram>(LoadGCodeFile(QFile::encodeName(path).toStdString(), progress));

    PB_Send->setValue(PB_Send->maximum());
    LB_Status->setText(QStringLiteral("Erzeuge Vorschau..."));
    QCoreApplication::processEvents();
    Program = std::move(program);
    GCodeListModel->SetProgram(Program.get());
    Streamer->SetProgram(Program.get());
    CurrentLine = Streamer->CurrentLine();
    LB_GCode->scrollToTop();
    LB_GCode->viewport()->update();
    SetStatusPanel(1, QStringLiteral("%1 saubere Zeilen geladen").arg(Program->Count()));

    DrawGCodePreview();

    LB_Status->setText(QStringLiteral("Idle"));
    SetTextColour(LB_Status, kLime);
    PB_Send->setValue(0);
    PB_Send->setMaximum(static_cast<int>(Program->Count()));
    Btn_Start->setEnabled(true);
    SetTextColour(Btn_Start, kYellow);
    Btn_Pause->setEnabled(true);
    SetTextColour(Btn_Pause, kBlack);
    Btn_Resume->setEnabled(true);
    SetTextColour(Btn_Resume, kBlack);
}

void TForm1::Btn_StartClick()
{
    if (!TCPClient->Connected() || !Program || Program->Empty()) return;
    Btn_Start->setEnabled(false);
    SetTextColour(Btn_Start, kBlack);
    Btn_Pause->setEnabled(true);
    SetTextColour(Btn_Pause, kYellow);
    Btn_Resume->setEnabled(true);
    SetTextColour(Btn_Resume, kYellow);
    PB_Send->setValue(0);
    Sending = true;
    SendingGCode = true;
    Streamer->Start();
}

void TForm1::SendNextLine()
{
    // The streamer sends the next line itself on each acknowledgement and reports the line
    // through its observer; here the window's flags follow it.
    Sending = Streamer->Sending();
    SendingGCode = Streamer->SendingGCode();
}

void TForm1::HandleControllerAnswer(const QString& line)
{
    // Streaming may have been ended from elsewhere (the window closing).
    if (!Sending || !SendingGCode) Streamer->Stop();
    Streamer->HandleAnswer(ToLinkText(line));
    SendNextLine();
}

void TForm1::HandleControllerAlarm(const QString& line)
{
    Streamer->HandleAlarm(ToLinkText(line));
    SendNextLine();
}

void TForm1::HandleProgramLinkLost()
{
    Streamer->HandleLinkLost();
    SendNextLine();
}

void TForm1::Btn_PauseClick()
{
    if (!Streamer->FeedHold()) return;
    SetTextColour(Btn_Pause, kRed);
}

void TForm1::Btn_ResumeClick()
{
    if (!Streamer->CycleStart()) return;
    SetTextColour(Btn_Pause, kYellow);
}

void TForm1::Btn_EStopClickClick()
{
    if (!Streamer->EmergencyStop()) return;
    SendNextLine();
    CurrentLine = 0;
    LB_GCode->viewport()->update();
}

void TForm1::Btn_HomeClick()
{
    if (!TCPClient->Connected()) return;
    IsHoming = true;
    ControllerSession->SendCommand("$H");
    QThread::msleep(100); // the window does not react meanwhile; received lines wait
    ControllerSession->SendCommand("?");
    GCodeViewer3D->ClearTrail();
}

void TForm1::Btn_X0Y0Z0Click()
{
    if (TCPClient->Connected()) {
        ControllerSession->SendCommand("G10 L20 P0 X0 Y0 Z0");
        ControllerSession->SendCommand("?");
    }
    DriverBoardZeroAfterX0Y0Z0();
}

void TForm1::DriverBoardZeroAfterX0Y0Z0()
{
    // The driver board's link is not part of the window yet; its zero command goes here.
}

void TForm1::Btn_Z0_ZerroClick()
{
    if (!TCPClient->Connected()) return;
    ControllerSession->SendCommand("G10 L20 P0 Z0");
    ControllerSession->SendCommand("?");
}

void TForm1::Btn_unlockClick()
{
    if (!TCPClient->Connected()) return;
    ControllerSession->SendCommand("$X");
    ControllerSession->SendCommand("?");
}

// The three command lines go out exactly as typed: not trimmed, not upper-cased, not split.
void TForm1::Btn_SendeClick()
{
    if (TCPClient->Connected()) ControllerSession->SendCommand(ToLinkText(ED_Send->text()));
}

void TForm1::Btn_ProbeClick()
{
    if (TCPClient->Connected()) ControllerSession->SendCommand(ToLinkText(Ed_Probe->text()));
}

void TForm1::Btn_Probe_ZeroClick()
{
    if (TCPClient->Connected()) ControllerSession->SendCommand(ToLinkText(Ed_Probe_Zero->text()));
}
