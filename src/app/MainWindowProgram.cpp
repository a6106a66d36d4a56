// Handlers of program loading, streaming, jogging and the manual commands. Each handler is a
// few lines around the controller core: the program runner and JogUnit.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QProgressBar>
#include <QThread>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/ActiveControllerLink.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "app/WidgetKit.h"
#include "controller/GCodeContent.h"
#include "controller/GCodeListModel.h"
#include "controller/GCodeProgram.h"
#include "controller/JobJournal.h"
#include "controller/JogUnit.h"
#include "controller/ProbeSequence.h"
#include "controller/ProgramRunner.h"
#include "controller/ProgramStartPoint.h"
#include "controller/TcpControllerLink.h"
#include "controls/CoreMessageText.h"
#include "controls/FlatButton.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "views/View3D.h"

using namespace WidgetKit;

namespace {

// A jog goes this far in millimetres unless its button is released first.
constexpr int JogDistance = 1000;

// Worded when asked for: the translation is installed after static initialisation.
QString ProgramFilter()
{
    return QCoreApplication::translate(
        "TMainWindow",
        "GCODE Files (*.nc *.ngc *.gcode *.tap *.cnc);;Text Files (*.txt);;Alle Dateien (*.*)");
}

// Shows the runner's progress on the machine page.
class TStreamPageObserver : public IGCodeStreamObserver
{
  public:
    TStreamPageObserver(TMainWindow& window, TMachinePage& page) : FWindow(window), FPage(page) {}

    void LineSent(int index) override { FPage.MarkLine(index); }
    void Progress(std::size_t acknowledged) override { FPage.ShowProgress(static_cast<int>(acknowledged)); }
    void Finished() override
    {
        FPage.FlushDisplay();
        FPage.RefreshProgramList(); // the current line is past the last row: all rows done
        FWindow.SetStatusPanel(2, QCoreApplication::translate("TMainWindow", "Fertig"));
    }
    void Failed(const std::string& message) override
    {
        // The state label is rewritten by the next status report, so the message goes to the
        // console and to the program's status panel as well.
        FPage.FlushDisplay();
        const QString text = QString::fromStdString(message);
        FPage.ShowState(text);
        FWindow.SetStatusPanel(2, text);
        FPage.AppendConsole(text, Red);
    }
    void Note(const std::string& message) override
    {
        FPage.AppendConsole(QString::fromStdString(message));
        FPage.FlushDisplay();
    }
    void ToolChange(int index, const std::string& tool) override
    {
        const QString what = tool.empty() ? QCoreApplication::translate("TMainWindow", "Werkzeug")
                                          : QCoreApplication::translate("TMainWindow", "Werkzeug T") +
                                                QString::fromStdString(tool);
        const QString text = QCoreApplication::translate(
                                 "TMainWindow", "Werkzeugwechsel in Zeile %1: %2 einsetzen, dann \"Resume\"")
                                 .arg(index + 1)
                                 .arg(what);
        FPage.ShowState(text);
        FWindow.SetStatusPanel(2, text);
        FPage.AppendConsole(text);
        FPage.FlushDisplay();
        FPage.SetResumeColour(Red);
    }

  private:
    TMainWindow& FWindow;
    TMachinePage& FPage;
};

} // namespace

void TMainWindow::ConnectProgramControls()
{
    FRunner = std::make_unique<TProgramRunner>(*FActiveLink);
    FStreamObserver = std::make_unique<TStreamPageObserver>(*this, *FMachinePage);
    FJournal =
        std::make_unique<TJobJournal>(JournalPath().toStdString(), &TProgramRunner::SteadyMilliseconds);
    FJournalObserver = std::make_unique<TJournalingObserver>(*FJournal, FStreamObserver.get());
    FRunner->SetObserver(FJournalObserver.get());
    FMachinePage->SetCurrentLineSource([this] { return FRunner->CurrentLine(); });

    TMachinePage* page = FMachinePage;
    Bind(page, &TMachinePage::LoadRequested, &TMainWindow::LoadProgramFile);
    Bind(page, &TMachinePage::StartRequested, &TMainWindow::StartJob);
    Bind(page, &TMachinePage::PauseRequested, &TMainWindow::PauseJob);
    Bind(page, &TMachinePage::ResumeRequested, &TMainWindow::ResumeJob);
    Bind(page, &TMachinePage::EmergencyStopRequested, &TMainWindow::EmergencyStop);
    Bind(page, &TMachinePage::StartFromLineRequested, &TMainWindow::StartFromLine);
    Bind(page, &TMachinePage::HomeRequested, &TMainWindow::HomeMachine);
    Bind(page, &TMachinePage::ZeroAllRequested, &TMainWindow::ZeroAllAxes);
    Bind(page, &TMachinePage::ZeroZRequested, &TMainWindow::ZeroZAxis);
    Bind(page, &TMachinePage::UnlockRequested, &TMainWindow::UnlockMachine);
    Bind(page, &TMachinePage::SendCommandRequested, &TMainWindow::SendCommandLine);
    Bind(page, &TMachinePage::ProbeRequested, &TMainWindow::Probe);
    Bind(page, &TMachinePage::ProbeAndZeroRequested, &TMainWindow::ProbeAndZero);
    // The plate thickness is remembered once the user changes it.
    Bind(page, &TMachinePage::PlateThicknessChanged, &TMainWindow::RememberPlateThickness);
    Bind(page, &TMachinePage::CornerProbeRequested, &TMainWindow::ProbeCorner);
    Bind(page, &TMachinePage::ToolLengthRequested, &TMainWindow::MeasureToolLength);
    Bind(page, &TMachinePage::TouchPlateChanged, &TMainWindow::RememberTouchPlate);

    // A jog runs while its button is held, with the feed of the moment of the press; any mouse
    // button jogs.
    connect(page, &TMachinePage::JogPressed, this, [this](char axis, int direction) {
        RunHandler([this, axis, direction] {
            JogForward(FRunner->Session(), axis, direction * JogDistance, FMachinePage->JogFeed);
        });
    });
    connect(page, &TMachinePage::JogReleased, this,
            [this] { RunHandler([this] { JogStop(FRunner->Session()); }); });
}

void TMainWindow::LoadProgramFile()
{
    if (FLoading) return;
    const QString path = Dialogs().OpenFileName(this, QString(), ProgramFilter());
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
        !Dialogs().Confirm(this, tr("Die Datei sieht nicht wie ein G-Code-Programm aus (%1).\n"
                                    "Trotzdem laden?")
                                     .arg(WordMessage(content.What))))
        return;
    LoadProgramPath(path);
}

void TMainWindow::LoadProgramPath(const QString& path)
{
    const std::string file = QFile::encodeName(path).toStdString();
    FProgramPath = QFileInfo(path).absoluteFilePath(); // the journal names the program by it
    LoadProgram([&file](const TProgramLoadProgress& progress) { return LoadGCodeFile(file, progress); });
}

void TMainWindow::LoadProgramFromCAM(const QString& name, const std::string& text)
{
    if (FLoading) return;
    if (FRunner->Sending()) {
        Dialogs().ShowMessage(this, tr("Ein Programm läuft gerade; bitte erst beenden."));
        return;
    }
    FProgramPath.clear();
    LoadProgram([&text](const TProgramLoadProgress& progress) { return CleanGCodeText(text, progress); });
    AppendConsole(tr("Programm aus MavlekCAM geladen: ") + name);
    Pages->setCurrentWidget(FMachinePage);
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
    FMachinePage->ShowProgram(nullptr);
    FRunner->SetProgram(nullptr);
    FMachinePage->ShowLoading();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    TProgramLoadProgress progress;
    progress.LinesRead = [this](std::size_t lines) {
        FMachinePage->SetLoadProgressMaximum(static_cast<int>(lines));
    };
    progress.Position = [this](std::size_t line) {
        FMachinePage->SetLoadProgress(static_cast<int>(line));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    std::shared_ptr<const TGCodeProgram> program = std::make_shared<const TGCodeProgram>(read(progress));

    FMachinePage->CompleteLoadProgress();
    FMachinePage->ShowState(tr("Erzeuge Vorschau..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FRunner->SetProgram(program);
    FMachinePage->ShowProgram(program.get());
    SetStatusPanel(1, tr("%1 saubere Zeilen geladen").arg(program->Count()));
    DrawGCodePreview();
    FMachinePage->ShowLoaded(program->Count());
}

void TMainWindow::StartJob()
{
    if (!FControllerLink->Connected() || FRunner->LineCount() == 0) return;
    // A job of this program broken before its end is offered to go on first.
    if (OfferResume()) return;
    PrepareJob();
    if (FRunner->Start()) BeginJournal(0);
}

void TMainWindow::PrepareJob()
{
    FMachinePage->ShowStreaming();
    // The buffer size is a setting; a size no controller has is kept within sane bounds.
    const std::size_t buffer = std::clamp(FSettings.BufferBytes, 16, 1024 * 1024);
    FRunner->SetBufferBytes(FMachinePage->Buffered() ? buffer : 0);
    FRunner->SetToolChangeHold(FMachinePage->ToolChangeHold());
    FMachinePage->SetResumeColour(Yellow);
    FToolChangeReturn.reset(); // a place to return to belongs to a hold of this job only
}

void TMainWindow::StartFromLine()
{
    if (FLoading) return;
    if (FRunner->Sending()) {
        Dialogs().ShowMessage(this, tr("Ein Programm läuft gerade; bitte erst beenden."));
        return;
    }
    if (!FControllerLink->Connected() || FRunner->LineCount() == 0) {
        Dialogs().ShowMessage(this, tr("Dazu muss ein Programm geladen und die Steuerung verbunden sein."));
        return;
    }
    const int line = FMachinePage->SelectedLine();
    if (line < 0 || static_cast<std::size_t>(line) >= FRunner->LineCount()) {
        Dialogs().ShowMessage(this, tr("Bitte zuerst die Startzeile in der Programmliste wählen."));
        return;
    }
    AskAndStartFrom(line, tr("Ab Zeile %1 starten?").arg(line + 1));
}

bool TMainWindow::AskAndStartFrom(int line, const QString& question)
{
    TStartPointOptions options;
    options.SafeZ = std::clamp(static_cast<double>(FSettings.SafeZ), 0.0, 1000.0);
    const std::shared_ptr<const TGCodeProgram> program = FRunner->Program();
    const TStartPreamble preamble = BuildStartPreamble(*program, static_cast<std::size_t>(line), options);
    QString text = question + tr("\n\nVorher wird gesendet:\n");
    for (const std::string& preambleLine : preamble.Lines)
        text += QStringLiteral("    ") + QString::fromStdString(preambleLine) + QLatin1Char('\n');
    if (!preamble.Warnings.empty()) {
        text += tr("\nBitte beachten:\n");
        for (const TMessage& warning : preamble.Warnings)
            text += QStringLiteral("- ") + WordMessage(warning) + QLatin1Char('\n');
    }
    if (!Dialogs().Confirm(this, text)) return false;
    // The link may have gone, or another program come, while the question was open.
    if (!FControllerLink->Connected() || FRunner->Sending() || FRunner->Program() != program) return false;
    PrepareJob();
    AppendConsole(tr("Start ab Zeile %1 nach %2 Zeilen Vorspann").arg(line + 1).arg(preamble.Lines.size()));
    if (!FRunner->StartFrom(line, preamble.Lines)) return false;
    BeginJournal(static_cast<std::size_t>(line));
    return true;
}

void TMainWindow::PauseJob()
{
    if (!FRunner->FeedHold()) return;
    FMachinePage->SetPauseColour(Red);
}

void TMainWindow::ResumeJob()
{
    // Held before a tool change, "Resume" sends the tool change line and the job goes on.
    if (FRunner->ToolChangeHeld()) {
        // After a tool-length probe the machine first goes back to where it stood.
        if (ReturnAfterToolChange()) return;
        FRunner->ContinueAfterToolChange();
        FMachinePage->SetResumeColour(Yellow);
        return;
    }
    if (!FRunner->CycleStart()) return;
    FMachinePage->SetPauseColour(Yellow);
}

void TMainWindow::EmergencyStop()
{
    if (!FRunner->EmergencyStop()) return;
    FMachinePage->RefreshProgramList();
    // The reset ends any hold: an old tool change text must not stay.
    SetStatusPanel(2, QStringLiteral("STOP"));
    FMachinePage->SetResumeColour(Yellow);
    AppendConsole(tr("STOP: Soft-Reset gesendet"), Red);
    FJournal->Ended(); // stopped on purpose: not to be continued
    FToolChangeReturn.reset();
    if (FProbe) {
        FProbe->Abort(TMessage{TMessageCode::Stopped, {}});
        AdvanceProbe();
    }
}

void TMainWindow::HomeMachine()
{
    if (!FControllerLink->Connected()) return;
    IsHoming = true;
    FRunner->Session().SendCommand("$H");
    QThread::msleep(100); // the window does not react meanwhile; received lines wait
    FRunner->Session().SendCommand("?");
    FMachinePage->ClearTrail();
}

void TMainWindow::ZeroAllAxes()
{
    if (FControllerLink->Connected()) {
        FRunner->Session().SendCommand("G10 L20 P0 X0 Y0 Z0");
        FRunner->Session().SendCommand("?");
    }
    DriverBoardZeroAfterZeroAll();
}

void TMainWindow::DriverBoardZeroAfterZeroAll()
{
    // The board is zeroed whenever it is connected, also without the controller.
    DriverBoardZero();
}

void TMainWindow::ZeroZAxis()
{
    if (!FControllerLink->Connected()) return;
    FRunner->Session().SendCommand("G10 L20 P0 Z0");
    FRunner->Session().SendCommand("?");
}

void TMainWindow::UnlockMachine()
{
    if (!FControllerLink->Connected()) return;
    FRunner->Session().SendCommand("$X");
    FRunner->Session().SendCommand("?");
}

// The three command lines go out exactly as typed: not trimmed, not upper-cased, not split.
void TMainWindow::SendTypedLine(const QString& text)
{
    if (FControllerLink->Connected()) FRunner->Session().SendCommand(text.toStdString());
}

void TMainWindow::SendCommandLine()
{
    SendTypedLine(FMachinePage->CommandText());
}

void TMainWindow::Probe()
{
    SendTypedLine(FMachinePage->ProbeText());
}
