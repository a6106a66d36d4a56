// Handlers of program loading, streaming, jogging and the manual commands. Each handler is a
// few lines around the controller core: the program runner and JogUnit.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QThread>

#include <algorithm>
#include <exception>
#include <string>

#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "app/WidgetKit.h"
#include "controller/GCodeContent.h"
#include "controller/GCodeListModel.h"
#include "controller/GCodeProgram.h"
#include "controller/JogUnit.h"
#include "controller/ProgramRunner.h"
#include "controller/ProgramStartPoint.h"
#include "controller/TcpControllerLink.h"
#include "controls/FlatButton.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "views/View3D.h"

using namespace WidgetKit;

namespace {

const QString kProgramFilter =
    QStringLiteral("GCODE Files (*.nc *.tap *.gcode);;Text Files (*.txt);;Alle Dateien (*.*)");

// Shows the runner's progress on the machine page.
class TFormStreamObserver : public IGCodeStreamObserver
{
  public:
    TFormStreamObserver(TMainWindow& form, TMachinePage& page) : FForm(form), FPage(page) {}

    void LineSent(int index) override { FPage.MarkLine(index); }
    void Progress(std::size_t acknowledged) override { FPage.ShowProgress(static_cast<int>(acknowledged)); }
    void Finished() override
    {
        FPage.FlushDisplay();
        FPage.RefreshProgramList(); // the current line is past the last row: all rows done
        FForm.SetStatusPanel(2, QStringLiteral("Fertig"));
    }
    void Failed(const std::string& message) override
    {
        // The state label is rewritten by the next status report, so the message goes to the
        // console and to the program's status panel as well.
        FPage.FlushDisplay();
        const QString text = QString::fromStdString(message);
        FPage.LB_Status->setText(text);
        FForm.SetStatusPanel(2, text);
        FPage.AppendConsole(text, Red);
    }
    void Note(const std::string& message) override
    {
        FPage.AppendConsole(QString::fromStdString(message));
        FPage.FlushDisplay();
    }
    void ToolChange(int index, const std::string& tool) override
    {
        const QString what = tool.empty() ? QStringLiteral("Werkzeug")
                                          : QStringLiteral("Werkzeug T") + QString::fromStdString(tool);
        const QString text = QStringLiteral("Werkzeugwechsel in Zeile %1: %2 einsetzen, dann \"Resume\"")
                                 .arg(index + 1)
                                 .arg(what);
        FPage.LB_Status->setText(text);
        FForm.SetStatusPanel(2, text);
        FPage.AppendConsole(text);
        FPage.FlushDisplay();
        SetTextColour(FPage.Btn_Resume, Red);
    }

  private:
    TMainWindow& FForm;
    TMachinePage& FPage;
};

} // namespace

void TMainWindow::ConnectProgramControls()
{
    Runner = std::make_unique<TProgramRunner>(*TCPClient);
    FStreamObserver = std::make_unique<TFormStreamObserver>(*this, *MachinePage);
    Runner->SetObserver(FStreamObserver.get());
    MachinePage->GCodeListModel->SetCurrentLineSource([this] { return Runner->CurrentLine(); });

    TMachinePage* page = MachinePage;
    Bind(page->Btn_Load_File, &TPanelButton::clicked, &TMainWindow::Btn_Load_FileClick);
    Bind(page->Btn_Start, &TPanelButton::clicked, &TMainWindow::Btn_StartClick);
    Bind(page->Btn_Pause, &TPanelButton::clicked, &TMainWindow::Btn_PauseClick);
    Bind(page->Btn_Resume, &TPanelButton::clicked, &TMainWindow::Btn_ResumeClick);
    Bind(page->Btn_EStopClick, &TPanelButton::clicked, &TMainWindow::Btn_EStopClickClick);
    Bind(page->Act_StartFromLine, &QAction::triggered, &TMainWindow::Act_StartFromLineClick);
    Bind(page->Btn_Home, &TFlatButton::OnClick, &TMainWindow::Btn_HomeClick);
    Bind(page->Btn_X0Y0Z0, &TFlatButton::OnClick, &TMainWindow::Btn_X0Y0Z0Click);
    Bind(page->Btn_Z0_Zerro, &TFlatButton::OnClick, &TMainWindow::Btn_Z0_ZerroClick);
    Bind(page->Btn_unlock, &TFlatButton::OnClick, &TMainWindow::Btn_unlockClick);
    Bind(page->Btn_Sende, &TFlatButton::OnClick, &TMainWindow::Btn_SendeClick);
    Bind(page->Btn_Probe, &TFlatButton::OnClick, &TMainWindow::Btn_ProbeClick);
    Bind(page->Btn_Probe_Zero, &TFlatButton::OnClick, &TMainWindow::Btn_Probe_ZeroClick);

    // A jog runs while its button is held, with the feed of the moment of the press; any mouse
    // button jogs.
    struct TJogBinding {
        TFlatButton* Button;
        char Axis;
        int Distance;
    };
    for (const TJogBinding& jog :
         {TJogBinding{page->Jog_XMinus, 'X', -1000}, TJogBinding{page->Jog_XPlus, 'X', 1000},
          TJogBinding{page->Jog_YPlus, 'Y', 1000}, TJogBinding{page->Jog_YMinus, 'Y', -1000},
          TJogBinding{page->Jog_ZPlus, 'Z', 1000}, TJogBinding{page->Jog_ZMinus, 'Z', -1000}}) {
        connect(jog.Button, &TFlatButton::OnMouseDown, this,
                [this, jog](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                    RunHandler([this, jog] {
                        JogForward(Runner->Session(), jog.Axis, jog.Distance, MachinePage->SliderValue);
                    });
                });
        connect(jog.Button, &TFlatButton::OnMouseUp, this,
                [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                    RunHandler([this] { JogStop(Runner->Session()); });
                });
    }
}

void TMainWindow::Btn_Load_FileClick()
{
    if (FLoading) return;
    const QString path = Dialogs().OpenFileName(this, QString(), kProgramFilter);
    if (path.isEmpty()) return;
    const std::string file = QFile::encodeName(path).toStdString();
    // A binary, an image or a drawing chosen by mistake is named before it replaces the program.
    // A file that cannot be read goes on to the load, which reports it as always.
    TGCodeContentCheck content;
    try {
        content = CheckGCodeFile(file);
    } catch (const std::exception&) {
    }
    if (!content.LooksLikeGCode &&
        !Dialogs().Confirm(this, QStringLiteral("Die Datei sieht nicht wie ein G-Code-Programm aus (%1).\n"
                                                "Trotzdem laden?")
                                     .arg(QString::fromStdString(content.What))))
        return;
    LoadProgram([&file](const TProgramLoadProgress& progress) { return LoadGCodeFile(file, progress); });
}

void TMainWindow::LoadProgramFromCAM(const QString& name, const std::string& text)
{
    if (FLoading) return;
    if (Runner->Sending()) {
        Dialogs().ShowMessage(this, QStringLiteral("Ein Programm läuft gerade; bitte erst beenden."));
        return;
    }
    LoadProgram([&text](const TProgramLoadProgress& progress) { return CleanGCodeText(text, progress); });
    AppendConsole(QStringLiteral("Programm aus MavlekCAM geladen: ") + name);
    PageControl1->setCurrentWidget(MachinePage);
}

void TMainWindow::LoadProgram(const std::function<TGCodeProgram(const TProgramLoadProgress&)>& read)
{
    // The load lets pending events through (received lines, painting) but no user input, so a
    // second "Load" cannot start inside the first.
    FLoading = true;
    struct TLoadingFlag {
        bool& Flag;
        ~TLoadingFlag() { Flag = false; }
    } loading{FLoading};

    // The old program goes first: nothing may stream or draw from it while the new one loads.
    MachinePage->ShowProgram(nullptr);
    Runner->SetProgram(nullptr);
    MachinePage->ShowLoading();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    TProgramLoadProgress progress;
    progress.LinesRead = [this](std::size_t lines) {
        MachinePage->PB_Send->setMaximum(static_cast<int>(lines));
    };
    progress.Position = [this](std::size_t line) {
        MachinePage->PB_Send->setValue(static_cast<int>(line));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    std::shared_ptr<const TGCodeProgram> program = std::make_shared<const TGCodeProgram>(read(progress));

    MachinePage->PB_Send->setValue(MachinePage->PB_Send->maximum());
    MachinePage->LB_Status->setText(QStringLiteral("Erzeuge Vorschau..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Runner->SetProgram(program);
    MachinePage->ShowProgram(program.get());
    SetStatusPanel(1, QStringLiteral("%1 saubere Zeilen geladen").arg(program->Count()));
    DrawGCodePreview();
    MachinePage->ShowLoaded(program->Count());
}

void TMainWindow::Btn_StartClick()
{
    if (!TCPClient->Connected() || Runner->LineCount() == 0) return;
    PrepareJob();
    Runner->Start();
}

void TMainWindow::PrepareJob()
{
    MachinePage->ShowStreaming();
    // The buffer size is a setting; a size no controller has is kept within sane bounds.
    const std::size_t buffer = std::clamp(Settings.BufferBytes, 16, 1024 * 1024);
    Runner->SetBufferBytes(MachinePage->CB_Buffered->isChecked() ? buffer : 0);
    Runner->SetToolChangeHold(MachinePage->CB_ToolChangeHold->isChecked());
    SetTextColour(MachinePage->Btn_Resume, Yellow);
}

void TMainWindow::Act_StartFromLineClick()
{
    if (FLoading) return;
    if (Runner->Sending()) {
        Dialogs().ShowMessage(this, QStringLiteral("Ein Programm läuft gerade; bitte erst beenden."));
        return;
    }
    if (!TCPClient->Connected() || Runner->LineCount() == 0) {
        Dialogs().ShowMessage(
            this, QStringLiteral("Dazu muss ein Programm geladen und die Steuerung verbunden sein."));
        return;
    }
    const int line = MachinePage->LB_GCode->currentIndex().row();
    if (line < 0 || static_cast<std::size_t>(line) >= Runner->LineCount()) {
        Dialogs().ShowMessage(this,
                              QStringLiteral("Bitte zuerst die Startzeile in der Programmliste wählen."));
        return;
    }
    TStartPointOptions options;
    options.SafeZ = std::clamp(static_cast<double>(Settings.SafeZ), 0.0, 1000.0);
    const std::shared_ptr<const TGCodeProgram> program = Runner->Program();
    const TStartPreamble preamble = BuildStartPreamble(*program, static_cast<std::size_t>(line), options);
    QString text = QStringLiteral("Ab Zeile %1 starten?\n\nVorher wird gesendet:\n").arg(line + 1);
    for (const std::string& preambleLine : preamble.Lines)
        text += QStringLiteral("    ") + QString::fromStdString(preambleLine) + QLatin1Char('\n');
    if (!preamble.Warnings.empty()) {
        text += QStringLiteral("\nBitte beachten:\n");
        for (const std::string& warning : preamble.Warnings)
            text += QStringLiteral("- ") + QString::fromStdString(warning) + QLatin1Char('\n');
    }
    if (!Dialogs().Confirm(this, text)) return;
    // The link may have gone, or another program come, while the question was open.
    if (!TCPClient->Connected() || Runner->Sending() || Runner->Program() != program) return;
    PrepareJob();
    AppendConsole(
        QStringLiteral("Start ab Zeile %1 nach %2 Zeilen Vorspann").arg(line + 1).arg(preamble.Lines.size()));
    Runner->StartFrom(line, preamble.Lines);
}

void TMainWindow::Btn_PauseClick()
{
    if (!Runner->FeedHold()) return;
    SetTextColour(MachinePage->Btn_Pause, Red);
}

void TMainWindow::Btn_ResumeClick()
{
    // Held before a tool change, "Resume" sends the tool change line and the job goes on.
    if (Runner->ToolChangeHeld()) {
        Runner->ContinueAfterToolChange();
        SetTextColour(MachinePage->Btn_Resume, Yellow);
        return;
    }
    if (!Runner->CycleStart()) return;
    SetTextColour(MachinePage->Btn_Pause, Yellow);
}

void TMainWindow::Btn_EStopClickClick()
{
    if (!Runner->EmergencyStop()) return;
    MachinePage->RefreshProgramList();
}

void TMainWindow::Btn_HomeClick()
{
    if (!TCPClient->Connected()) return;
    IsHoming = true;
    Runner->Session().SendCommand("$H");
    QThread::msleep(100); // the window does not react meanwhile; received lines wait
    Runner->Session().SendCommand("?");
    MachinePage->GCodeViewer3D->ClearTrail();
}

void TMainWindow::Btn_X0Y0Z0Click()
{
    if (TCPClient->Connected()) {
        Runner->Session().SendCommand("G10 L20 P0 X0 Y0 Z0");
        Runner->Session().SendCommand("?");
    }
    DriverBoardZeroAfterX0Y0Z0();
}

void TMainWindow::DriverBoardZeroAfterX0Y0Z0()
{
    // The board is zeroed whenever it is connected, also without the controller.
    DriverBoardZero();
}

void TMainWindow::Btn_Z0_ZerroClick()
{
    if (!TCPClient->Connected()) return;
    Runner->Session().SendCommand("G10 L20 P0 Z0");
    Runner->Session().SendCommand("?");
}

void TMainWindow::Btn_unlockClick()
{
    if (!TCPClient->Connected()) return;
    Runner->Session().SendCommand("$X");
    Runner->Session().SendCommand("?");
}

// The three command lines go out exactly as typed: not trimmed, not upper-cased, not split.
void TMainWindow::SendTypedLine(const QLineEdit& edit)
{
    if (TCPClient->Connected()) Runner->Session().SendCommand(edit.text().toStdString());
}

void TMainWindow::Btn_SendeClick()
{
    SendTypedLine(*MachinePage->ED_Send);
}

void TMainWindow::Btn_ProbeClick()
{
    SendTypedLine(*MachinePage->Ed_Probe);
}

void TMainWindow::Btn_Probe_ZeroClick()
{
    SendTypedLine(*MachinePage->Ed_Probe_Zero);
}
