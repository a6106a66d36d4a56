/*
 * Builds the main window, starts it up and closes it down. The constructor lays out the top bar,
 * the three pages and the status bar, wires the controls, and then runs StartUp. StartUp reads the
 * settings file, asks for the disclaimer and the driver type when they are missing, and pushes the
 * loaded settings into the machine page. Each user action goes through RunHandler, which turns an
 * exception into a message instead of letting it reach the event loop. Two flags set during
 * start-up, FStartupDeclined and FStartupFailed, decide whether closeEvent writes the settings
 * back.
 */
#include "app/MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

#include "app/ActiveControllerLink.h"
#include "app/ConfigPage.h"
#include "app/DisclaimerDialog.h"
#include "app/DriverSelectDialog.h"
#include "app/LinkChoice.h"
#include "app/MachinePage.h"
#include "app/UiLanguage.h"
#include "app/WidgetKit.h"
#include "cam_page/CamPage.h"
#include "common/AtomicFile.h"
#include "controller/CurrentSliders.h"
#include "controller/GCodeStreamer.h"
#include "controller/JobJournal.h"
#include "controller/ProbeSequence.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controller/TcpDriverBoardLink.h"
#include "controls/CoreMessageText.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "views/View3D.h"

using namespace WidgetKit;

namespace {

// Takes the first character of the system locale's decimal point and falls back to '.' when the
// locale gives an empty string; the constructor hands the result to the settings file.
char LocaleDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

} // namespace

// The settings file is MavlekCNC.ini in appDir. BuildWindow must run first because the other steps
// use the widgets and pages it creates. StartUp runs last, once every widget it fills exists.
TMainWindow::TMainWindow(IUserDialogs& dialogs, const QString& appDir, QWidget* parent)
    : QMainWindow(parent), FDialogs(dialogs), FAppDir(appDir),
      FIni(QDir(appDir).filePath(QStringLiteral("MavlekCNC.ini")).toStdString(), LocaleDecimalSeparator())
{
    setObjectName(QStringLiteral("MainWindow"));
    BuildWindow();
    ConnectLinkControls();
    ConnectProgramControls();
    ConnectViewControls();
    ConnectConfigControls();
    ConnectBoardControls();
    StartUp();
}

TMainWindow::~TMainWindow()
{
    // The Changed callback set in StartUp captures this. Clearing it here stops the dialogs from
    // calling into a destroyed window.
    FDialogs.Folders.Changed = nullptr; // the dialogs may outlive the window
}

// The catches are tried in order: a TMessageError shows its worded message, any other
// std::exception shows its what() text read as UTF-8, and anything else shows a generic text. The
// action stops at the throw and nothing is rethrown.
void TMainWindow::RunHandler(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TMessageError& e) {
        FDialogs.ShowMessage(this, WordMessage(e.Message()));
    } catch (const std::exception& e) {
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    } catch (...) {
        FDialogs.ShowMessage(this, tr("Unbekannter Fehler"));
    }
}

// These three read straight through to the runner, so FRunner must exist before they are called.
int TMainWindow::CurrentLine() const
{
    return FRunner->CurrentLine();
}
bool TMainWindow::Sending() const
{
    return FRunner->Sending();
}
bool TMainWindow::SendingGCode() const
{
    return FRunner->SendingGCode();
}

bool TMainWindow::ControllerConnected() const
{
    return FControllerLink->Connected();
}

bool TMainWindow::DriverBoardConnected() const
{
    return DriverBoardLink->Connected();
}

int TMainWindow::DraggedCurrentSlider() const
{
    // Returns 0, the value for "no slider dragged", while the sliders do not exist yet.
    return CurrentSliders ? CurrentSliders->DraggedSlider : 0;
}

bool TMainWindow::StatusPolling() const
{
    // StatusPollTimer is dereferenced directly, so this must not be called before the timer is
    // created.
    return StatusPollTimer->isActive();
}

// ---------------------------------------------------------------------------------------
// Window layout: top bar, the three pages, status bar. Each page builds its own layout.

void TMainWindow::BuildWindow()
{
    setWindowTitle(QStringLiteral("Mavlek CNC  V1.0 for FluidNC "));
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(9);
    setFont(f);

    // Dark panels with yellow text. Child widgets inherit this palette unless they set their own.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, PanelDark);
    pal.setColor(QPalette::WindowText, Yellow);
    pal.setColor(QPalette::Base, Black);
    pal.setColor(QPalette::Text, Yellow);
    pal.setColor(QPalette::Button, PanelGrey);
    pal.setColor(QPalette::ButtonText, Yellow);
    setPalette(pal);

    QMenu* about = menuBar()->addMenu(tr("About"));
    QAction* info = about->addAction(tr("Info"));
    info->setObjectName(QStringLiteral("AboutAction"));
    Bind(info, &QAction::triggered, &TMainWindow::ShowAbout);
    // The language of the texts, each named in its own language.
    QMenu* language = menuBar()->addMenu(tr("Sprache"));
    language->setObjectName(QStringLiteral("LanguageMenu"));
    // A QActionGroup is exclusive by default, so checking one language unchecks the other.
    auto* languages = new QActionGroup(language);
    for (const auto& [choice, name, objectName] :
         {std::tuple{TUiLanguage::German, "Deutsch", "GermanAction"},
          std::tuple{TUiLanguage::English, "English", "EnglishAction"}}) {
        QAction* action = language->addAction(QString::fromLatin1(name));
        action->setObjectName(QString::fromLatin1(objectName));
        action->setCheckable(true);
        // Only the language currently in use starts checked. Picking the other one checks it at
        // once, although the texts only change at the next start.
        action->setChecked(choice == CurrentUiLanguage());
        languages->addAction(action);
        // choice is captured by value because the action outlives the loop. The inner lambda runs
        // inside RunHandler before the outer one returns, so capturing by reference is enough
        // there.
        connect(action, &QAction::triggered, this,
                [this, choice] { RunHandler([&] { ChooseLanguage(choice); }); });
    }

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TopBar = MakePanel(central, PanelGrey, "TopBar");
    TopBar->setFixedHeight(41);
    auto* top = new QHBoxLayout(TopBar);
    top->setContentsMargins(6, 4, 6, 4);
    ConnectButton = MakePanelButton(TopBar, "ConnectButton", QStringLiteral("Open LAN"));
    ConnectButton->setFixedWidth(110);
    ControllerAddressEdit = MakeEdit(TopBar, "ControllerAddressEdit", QString());
    ControllerAddressEdit->setFixedWidth(140);
    LinkChoice = new TLinkChoice(TopBar);
    DriverBoardLinkCheck = Named(new QCheckBox(QStringLiteral("TCP2"), TopBar), "DriverBoardLinkCheck");
    // Checked by default. StartUp unchecks and hides it when the driver type is "stepdir".
    DriverBoardLinkCheck->setChecked(true);
    DriverBoardAddressEdit = MakeEdit(TopBar, "DriverBoardAddressEdit", QString());
    DriverBoardAddressEdit->setFixedWidth(140);
    top->addWidget(ConnectButton);
    top->addWidget(LinkChoice);
    top->addWidget(ControllerAddressEdit);
    top->addWidget(DriverBoardLinkCheck);
    top->addWidget(DriverBoardAddressEdit);
    top->addStretch(1);
    column->addWidget(TopBar);

    // Tab indices are 0 for the machine page, 1 for the CAM host and 2 for the config page. The
    // CAM host stays an empty panel until StartUp adds the CAM page to it.
    Pages = Named(new QTabWidget(central), "Pages");
    FMachinePage = new TMachinePage(Pages);
    CamPageHost = MakePanel(Pages, PanelDark, "CamPageHost");
    FConfigPage = new TConfigPage(Pages);
    Pages->addTab(FMachinePage, QStringLiteral("       CNC          "));
    Pages->addTab(CamPageHost, QStringLiteral("       MavlekCAM        "));
    Pages->addTab(FConfigPage, QStringLiteral("   FluidNC config.yaml"));
    column->addWidget(Pages, 1);
    setCentralWidget(central);

    // The CAM page holds the workspace frame, made at start-up once the disclaimer is accepted.
    auto* camLayout = new QVBoxLayout(CamPageHost);
    // StartUp reaches this layout through CamPageHost->layout() to add the CAM page.
    camLayout->setContentsMargins(0, 0, 0, 0);

    StatusBar = Named(new QStatusBar(this), "StatusBar");
    // Panel widths are 100, 200 and 100 pixels. SetStatusPanel and StatusPanelText only accept
    // these three indices.
    const int widths[3] = {100, 200, 100};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFixedWidth(widths[i]);
        StatusBar->addWidget(StatusPanels[i]);
    }
    setStatusBar(StatusBar);

    Bind(FMachinePage, &TMachinePage::ClearConsoleRequested, &TMainWindow::ClearConsole);
    Bind(FMachinePage, &TMachinePage::SaveConsoleRequested, &TMainWindow::SaveConsole);

    Pages->setCurrentIndex(0);
    // The window opens filling the screen's free area, whatever its size: the pages scroll or
    // share their width where the screen is small, and the views take the room of a large one.
    resize(1403, 900 + menuBar()->sizeHint().height() + StatusBar->sizeHint().height());
    if (QScreen* screen = QApplication::primaryScreen()) setGeometry(screen->availableGeometry());
}

// ---------------------------------------------------------------------------------------
// Start-up

void TMainWindow::StartUp()
{
    // Any std::exception from the steps below sets FStartupFailed and skips the rest. Because of
    // that flag, closeEvent later does not write back settings that were never fully loaded.
    try {
        CheckIniFile();
        // The disclaimer is asked only until it has been accepted once, since the acceptance is
        // written to the file.
        if (!FIni.ReadBool("Disclaimer", "Accepted", false)) {
            if (!ShowDisclaimerDialog(FDialogs, this)) {
                FStartupDeclined = true;
                // The quit is queued, so it takes effect once the event loop runs; the constructor
                // still finishes. FStartupDeclined tells the caller why the program is ending.
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
                return;
            }
            FIni.WriteBool("Disclaimer", "Accepted", true);
        }
        // The CAM page is only built after the disclaimer has been accepted, so a declined start
        // never creates it.
        FCamPage = new TCamPage(FDialogs, FAppDir, CamPageHost);
        CamPageHost->layout()->addWidget(FCamPage);
        connect(FCamPage, &TCamPage::ProgramForMachine, this,
                [this](const QString& name, const std::string& text) {
                    RunHandler([&] { LoadProgramFromCAM(name, text); });
                });
        // The CAM page's reading option is remembered only once the user changes it.
        FCamPage->SetFullReading(FIni.ReadBool("CAM", "RealDXF", true));
        connect(FCamPage, &TCamPage::FullReadingChanged, this,
                [this](bool checked) { RunHandler([&] { FIni.WriteBool("CAM", "RealDXF", checked); }); });
        // The file dialogs start in the folder last used for each kind of file; a folder is kept
        // once a file of its kind was chosen.
        for (const char* kind : {"nc", "dxf", "mavlek", "yaml"})
            FDialogs.Folders.Set(QString::fromLatin1(kind),
                                 QString::fromStdString(FIni.ReadString("Folders", kind, "")));
        // Every folder change is written to the "Folders" section at once. The callback is cleared
        // in the destructor.
        FDialogs.Folders.Changed = [this](const QString& kind, const QString& folder) {
            RunHandler([&] { FIni.WriteString("Folders", kind.toStdString(), folder.toStdString()); });
        };
        // Resets the temperature polling and the readings before any board link is open.
        FDriverBoard->TemperaturePollCounter = TDriverBoardSession::TemperaturePollCounterAtStart;
        FDriverBoard->TemperatureX = FDriverBoard->TemperatureY = FDriverBoard->TemperatureZ = 0;
        CurrentSliders->DraggedSlider = 0;
        FRunner->Stop();
        // Must come before LoadSettings. It may write a driver type picked in the dialog, and
        // LoadSettings reloads every setting from the file.
        CheckDriverType();
        LoadSettings();
        // The driver type shapes the machine page and the top bar, so it is read only after
        // LoadSettings.
        const QString driverType = QString::fromStdString(FSettings.DriverType);
        FMachinePage->AdaptToDriverType(driverType);
        if (driverType == QLatin1String("stepdir")) {
            // External drivers: the driver board is never connected.
            DriverBoardAddressEdit->hide();
            DriverBoardLinkCheck->setChecked(false);
            DriverBoardLinkCheck->hide();
        }
        FMachinePage->ShowPlateSize(FSettings.MachineX, FSettings.MachineY);
        FMachinePage->ShowCurrents(FSettings);
        FMachinePage->SetToolChangeHold(FSettings.ToolChangeHold != 0);
        FMachinePage->SetZeroOnConnect(FSettings.ZeroOnConnect != 0);
        FMachinePage->ShowPlateThickness(FSettings.ProbePlateThickness);
        ShowTouchPlateSettings();
        // Runs after LoadSettings so the commands use the loaded amperes.
        BuildCurrentCommands();
        FMachinePage->ResetJogFeed();
        FMachinePage->ShowPlate(FSettings.MachineX, FSettings.MachineY);
        FMachinePage->ShowToolPosition(0, 0, 0);
        FMachinePage->ClearTrail();
        FMachinePage->ClearConsole();
    } catch (const std::exception& e) {
        // A settings file that cannot be read or written: say so and skip the rest of the start.
        FStartupFailed = true;
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    }
}

QString TMainWindow::CurrentCommand(const QString& prefix, float amperes)
{
    // The member function of the same name hides the free one, so the global scope operator is
    // needed to call it.
    return QString::fromStdString(::CurrentCommand(prefix.toStdString(), amperes));
}

void TMainWindow::BuildCurrentCommands()
{
    // Six commands, one run and one hold current per axis, each built from its prefix and the
    // amperes held in FSettings.
    RunCurrentCommandX = CurrentCommand(QStringLiteral("RX"), FSettings.XAmp);
    RunCurrentCommandY = CurrentCommand(QStringLiteral("RY"), FSettings.YAmp);
    RunCurrentCommandZ = CurrentCommand(QStringLiteral("RZ"), FSettings.ZAmp);
    HoldCurrentCommandX = CurrentCommand(QStringLiteral("HX"), FSettings.HoldXAmp);
    HoldCurrentCommandY = CurrentCommand(QStringLiteral("HY"), FSettings.HoldYAmp);
    HoldCurrentCommandZ = CurrentCommand(QStringLiteral("HZ"), FSettings.HoldZAmp);
}

// ---------------------------------------------------------------------------------------
// Settings file

void TMainWindow::ChooseLanguage(TUiLanguage language)
{
    // Kept once picked; the texts change at the next start, when the window is built anew.
    FIni.WriteString("GUI", "Language", UiLanguageCode(language).toStdString());
    // The choice is written even when it equals the current language; the note is shown only when
    // the language actually changes.
    if (language != CurrentUiLanguage())
        FDialogs.ShowMessage(this, language == TUiLanguage::German
                                       ? QStringLiteral("Die Texte sind beim nächsten Start deutsch.")
                                       : QStringLiteral("The texts will be in English from the next start."));
}

void TMainWindow::CheckIniFile()
{
    CreateSettingsFileIfMissing(FIni);
}

void TMainWindow::CheckDriverType()
{
    // Only the driver type is taken from this read. When it is empty the dialog asks for it. If
    // the dialog is not accepted, DriverType stays empty and nothing is written here.
    FSettings.DriverType = LoadAppSettings(FIni).DriverType;
    if (!FSettings.DriverType.empty()) return;
    TDriverSelectDialog dialog(this);
    if (FDialogs.Exec(dialog) == QDialog::Accepted) {
        FSettings.DriverType = DriverTypeText(dialog.SelectedDriver);
        SaveDriverDialogAnswers(FIni, FSettings.DriverType, dialog.ControllerAddress().toStdString(),
                                dialog.DriverBoardAddress().toStdString());
    }
}

void TMainWindow::LoadSettings()
{
    // Replaces all of FSettings, including the driver type, with what the file holds.
    FSettings = LoadAppSettings(FIni);
    ControllerAddressEdit->setText(QString::fromStdString(FSettings.IP));
    DriverBoardAddressEdit->setText(QString::fromStdString(FSettings.IP1));
    LoadLinkChoice();
    FMachinePage->RefreshRunCurrentSliders();
}

void TMainWindow::SaveSettings()
{
    // The addresses are taken from the top bar edits first, so whatever is typed there is what
    // gets saved.
    FSettings.IP = ControllerAddressEdit->text().toStdString();
    FSettings.IP1 = DriverBoardAddressEdit->text().toStdString();
    SaveAppSettings(FIni, FSettings);
}

// ---------------------------------------------------------------------------------------
// Console and status bar

void TMainWindow::AppendConsole(const QString& text)
{
    FMachinePage->AppendConsole(text);
}

void TMainWindow::AppendConsole(const QString& text, const QColor& color)
{
    FMachinePage->AppendConsole(text, color);
}

void TMainWindow::SetStatusPanel(int index, const QString& text)
{
    // Any index outside 0..2 is ignored.
    if (index >= 0 && index < 3) StatusPanels[index]->setText(text);
}

QString TMainWindow::StatusPanelText(int index) const
{
    // Any index outside 0..2 gives an empty string.
    return index >= 0 && index < 3 ? StatusPanels[index]->text() : QString();
}

// ---------------------------------------------------------------------------------------
// Handlers of the window

void TMainWindow::ShowAbout()
{
    FDialogs.ShowMessage(this, tr("Mavlek CNC V1.0\n\n"
                                  "A G-code sender and machine panel compatible with FluidNC.\n"
                                  "It drives controllers running the FluidNC firmware, which is "
                                  "developed by its own authors.\n\n"
                                  "Free software, provided without any warranty; see the licence "
                                  "that comes with the program.\n\n"
                                  "Settings and tool libraries are kept in:\n") +
                                   QDir::toNativeSeparators(FAppDir));
}

void TMainWindow::ClearConsole()
{
    FMachinePage->ClearConsole();
}

void TMainWindow::SaveConsole()
{
    const QString path = Dialogs().SaveFileName(this, QString(), tr("Textdateien (*.txt);;Alle Dateien (*)"),
                                                QStringLiteral("console.txt"));
    // An empty path means the dialog was cancelled; nothing is written.
    if (path.isEmpty()) return;
    QString text = FMachinePage->ConsoleText();
    // The trailing newline is added only to non-empty text, so an empty console gives an empty
    // file.
    if (!text.isEmpty()) text += QLatin1Char('\n');
    // QFile::encodeName converts the path to the local 8-bit form used for file names.
    WriteFileAtomically(QFile::encodeName(path).toStdString(), text.toUtf8().toStdString());
    SetStatusPanel(2, tr("Konsole gespeichert: %1").arg(QDir::toNativeSeparators(path)));
}

void TMainWindow::PrepareOnActivation()
{
    // -1 marks that no program line is current.
    FRunner->SetCurrentLine(-1);
    FConfigPage->SetUploadEnabled(false);
    FMachinePage->SetPauseResumeEnabled(false);
    FMachinePage->ClearConsole();
}

void TMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // FActivated limits the preparation to the first show, not every later show of the window.
    if (!FActivated) {
        FActivated = true;
        PrepareOnActivation();
    }
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    // The window closes even when the settings cannot be written; the user is told.
    if (!FStartupDeclined && !FStartupFailed) RunHandler([this] { SaveSettings(); });
    // The runner is stopped before the links close, so nothing is written to a link while it is
    // being closed.
    FRunner->Stop();
    try {
        CloseLinks();
    } catch (...) {
        // Closing the links as the program ends: nothing left to tell the user.
    }
    // The close is always accepted, whatever happened above.
    event->accept();
}
