#include "app/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ConfigPage.h"
#include "app/DisclaimerDialog.h"
#include "app/DriverSelectDialog.h"
#include "app/MachinePage.h"
#include "app/WidgetKit.h"
#include "cam_page/CamPage.h"
#include "controller/CurrentSliders.h"
#include "controller/GCodeStreamer.h"
#include "controller/ProbeSequence.h"
#include "controller/ProgramRunner.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "views/View3D.h"

using namespace WidgetKit;

namespace {

char LocaleDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

} // namespace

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

TMainWindow::~TMainWindow() = default;

void TMainWindow::RunHandler(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    } catch (...) {
        FDialogs.ShowMessage(this, QStringLiteral("Unbekannter Fehler"));
    }
}

int TMainWindow::CurrentLine() const
{
    return Runner->CurrentLine();
}
bool TMainWindow::Sending() const
{
    return Runner->Sending();
}
bool TMainWindow::SendingGCode() const
{
    return Runner->SendingGCode();
}

// ---------------------------------------------------------------------------------------
// Window layout: top bar, the three pages, status bar. Each page builds its own layout.

void TMainWindow::BuildWindow()
{
    setWindowTitle(QStringLiteral("Mavlek CNC  V1.0 for FluidNC "));
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(9);
    setFont(f);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, PanelDark);
    pal.setColor(QPalette::WindowText, Yellow);
    pal.setColor(QPalette::Base, Black);
    pal.setColor(QPalette::Text, Yellow);
    pal.setColor(QPalette::Button, PanelGrey);
    pal.setColor(QPalette::ButtonText, Yellow);
    setPalette(pal);

    QMenu* about = menuBar()->addMenu(QStringLiteral("About"));
    QAction* info = about->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("AboutAction"));
    Bind(info, &QAction::triggered, &TMainWindow::ShowAbout);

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
    DriverBoardLinkCheck = Named(new QCheckBox(QStringLiteral("TCP2"), TopBar), "DriverBoardLinkCheck");
    DriverBoardLinkCheck->setChecked(true);
    DriverBoardAddressEdit = MakeEdit(TopBar, "DriverBoardAddressEdit", QString());
    DriverBoardAddressEdit->setFixedWidth(140);
    top->addWidget(ConnectButton);
    top->addWidget(ControllerAddressEdit);
    top->addWidget(DriverBoardLinkCheck);
    top->addWidget(DriverBoardAddressEdit);
    top->addStretch(1);
    column->addWidget(TopBar);

    Pages = Named(new QTabWidget(central), "Pages");
    MachinePage = new TMachinePage(Pages);
    CamPageHost = MakePanel(Pages, PanelDark, "CamPageHost");
    ConfigPage = new TConfigPage(Pages);
    Pages->addTab(MachinePage, QStringLiteral("       CNC          "));
    Pages->addTab(CamPageHost, QStringLiteral("       MavlekCAM        "));
    Pages->addTab(ConfigPage, QStringLiteral("   FluidNC config.yaml"));
    column->addWidget(Pages, 1);
    setCentralWidget(central);

    // The CAM page holds the workspace frame, made at start-up once the disclaimer is accepted.
    auto* camLayout = new QVBoxLayout(CamPageHost);
    camLayout->setContentsMargins(0, 0, 0, 0);

    StatusBar = Named(new QStatusBar(this), "StatusBar");
    const int widths[3] = {100, 200, 100};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFixedWidth(widths[i]);
        StatusBar->addWidget(StatusPanels[i]);
    }
    setStatusBar(StatusBar);

    Bind(MachinePage, &TMachinePage::ClearConsoleRequested, &TMainWindow::ClearConsole);

    Pages->setCurrentIndex(0);
    resize(1403, 900 + menuBar()->sizeHint().height() + StatusBar->sizeHint().height());
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

// ---------------------------------------------------------------------------------------
// Start-up

void TMainWindow::StartUp()
{
    try {
        CheckIniFile();
        if (!FIni.ReadBool("Disclaimer", "Accepted", false)) {
            if (!ShowDisclaimerDialog(FDialogs, this)) {
                FStartupDeclined = true;
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
                return;
            }
            FIni.WriteBool("Disclaimer", "Accepted", true);
        }
        CamPage = new TCamPage(FDialogs, FAppDir, CamPageHost);
        CamPageHost->layout()->addWidget(CamPage);
        connect(CamPage, &TCamPage::ProgramForMachine, this,
                [this](const QString& name, const std::string& text) {
                    RunHandler([&] { LoadProgramFromCAM(name, text); });
                });
        // The CAM page's reading option is remembered only once the user changes it.
        CamPage->SetFullReading(FIni.ReadBool("CAM", "RealDXF", true));
        connect(CamPage, &TCamPage::FullReadingChanged, this,
                [this](bool checked) { RunHandler([&] { FIni.WriteBool("CAM", "RealDXF", checked); }); });
        DriverBoard->TemperaturePollCounter = TDriverBoardSession::TemperaturePollCounterAtStart;
        DriverBoard->TemperatureX = DriverBoard->TemperatureY = DriverBoard->TemperatureZ = 0;
        CurrentSliders->DraggedSlider = 0;
        Runner->Stop();
        CheckDriverType();
        LoadSettings();
        const QString driverType = QString::fromStdString(Settings.DriverType);
        MachinePage->AdaptToDriverType(driverType);
        if (driverType == QLatin1String("stepdir")) {
            // External drivers: the driver board is never connected.
            DriverBoardAddressEdit->hide();
            DriverBoardLinkCheck->setChecked(false);
            DriverBoardLinkCheck->hide();
        }
        MachinePage->ShowPlateSize(Settings.MachineX, Settings.MachineY);
        MachinePage->ShowCurrents(Settings);
        MachinePage->SetToolChangeHold(Settings.ToolChangeHold != 0);
        MachinePage->SetZeroOnConnect(Settings.ZeroOnConnect != 0);
        MachinePage->ShowPlateThickness(Settings.ProbePlateThickness);
        BuildCurrentCommands();
        MachinePage->ResetJogFeed();
        MachinePage->ShowPlate(Settings.MachineX, Settings.MachineY);
        MachinePage->ShowToolPosition(0, 0, 0);
        MachinePage->ClearTrail();
        MachinePage->ClearConsole();
    } catch (const std::exception& e) {
        // A settings file that cannot be read or written: say so and skip the rest of the start.
        FStartupFailed = true;
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    }
}

QString TMainWindow::CurrentCommand(const QString& prefix, float amperes)
{
    return QString::fromStdString(::CurrentCommand(prefix.toStdString(), amperes));
}

void TMainWindow::BuildCurrentCommands()
{
    RunCurrentCommandX = CurrentCommand(QStringLiteral("RX"), Settings.XAmp);
    RunCurrentCommandY = CurrentCommand(QStringLiteral("RY"), Settings.YAmp);
    RunCurrentCommandZ = CurrentCommand(QStringLiteral("RZ"), Settings.ZAmp);
    HoldCurrentCommandX = CurrentCommand(QStringLiteral("HX"), Settings.HoldXAmp);
    HoldCurrentCommandY = CurrentCommand(QStringLiteral("HY"), Settings.HoldYAmp);
    HoldCurrentCommandZ = CurrentCommand(QStringLiteral("HZ"), Settings.HoldZAmp);
}

// ---------------------------------------------------------------------------------------
// Settings file

void TMainWindow::CheckIniFile()
{
    CreateSettingsFileIfMissing(FIni);
}

void TMainWindow::CheckDriverType()
{
    Settings.DriverType = LoadAppSettings(FIni).DriverType;
    if (!Settings.DriverType.empty()) return;
    TDriverSelectDialog dialog(this);
    if (FDialogs.Exec(dialog) == QDialog::Accepted) {
        Settings.DriverType = DriverTypeText(dialog.SelectedDriver);
        SaveDriverDialogAnswers(FIni, Settings.DriverType, dialog.ControllerAddress().toStdString(),
                                dialog.DriverBoardAddress().toStdString());
    }
}

void TMainWindow::LoadSettings()
{
    Settings = LoadAppSettings(FIni);
    ControllerAddressEdit->setText(QString::fromStdString(Settings.IP));
    DriverBoardAddressEdit->setText(QString::fromStdString(Settings.IP1));
    MachinePage->RefreshRunCurrentSliders();
}

void TMainWindow::SaveSettings()
{
    Settings.IP = ControllerAddressEdit->text().toStdString();
    Settings.IP1 = DriverBoardAddressEdit->text().toStdString();
    SaveAppSettings(FIni, Settings);
}

// ---------------------------------------------------------------------------------------
// Console and status bar

void TMainWindow::AppendConsole(const QString& text)
{
    MachinePage->AppendConsole(text);
}

void TMainWindow::AppendConsole(const QString& text, const QColor& color)
{
    MachinePage->AppendConsole(text, color);
}

void TMainWindow::SetStatusPanel(int index, const QString& text)
{
    if (index >= 0 && index < 3) StatusPanels[index]->setText(text);
}

QString TMainWindow::StatusPanelText(int index) const
{
    return index >= 0 && index < 3 ? StatusPanels[index]->text() : QString();
}

// ---------------------------------------------------------------------------------------
// Handlers of the window

void TMainWindow::ShowAbout()
{
    FDialogs.ShowMessage(this, QStringLiteral("Mavlek CNC V1.0\n\n"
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
    MachinePage->ClearConsole();
}

void TMainWindow::PrepareOnActivation()
{
    Runner->SetCurrentLine(-1);
    ConfigPage->SetUploadEnabled(false);
    MachinePage->SetPauseResumeEnabled(false);
    MachinePage->ClearConsole();
}

void TMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FActivated) {
        FActivated = true;
        PrepareOnActivation();
    }
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    // The window closes even when the settings cannot be written; the user is told.
    if (!FStartupDeclined && !FStartupFailed) RunHandler([this] { SaveSettings(); });
    Runner->Stop();
    try {
        CloseLinks();
    } catch (...) {
        // Closing the links as the program ends: nothing left to tell the user.
    }
    event->accept();
}
