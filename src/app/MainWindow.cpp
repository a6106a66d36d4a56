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
    setObjectName(QStringLiteral("Form1"));
    BuildWindow();
    ConnectLinkControls();
    ConnectProgramControls();
    ConnectViewControls();
    ConnectConfigControls();
    ConnectBoardControls();
    FormCreate();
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
    info->setObjectName(QStringLiteral("Info1"));
    Bind(info, &QAction::triggered, &TMainWindow::Info1Click);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = MakePanel(central, PanelGrey, "Panel1");
    Panel1->setFixedHeight(41);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(6, 4, 6, 4);
    Connect_TCP = MakePanelButton(Panel1, "Connect_TCP", QStringLiteral("Open LAN"));
    Connect_TCP->setFixedWidth(110);
    ED_IP = MakeEdit(Panel1, "ED_IP", QString());
    ED_IP->setFixedWidth(140);
    CB_MyTCP = Named(new QCheckBox(QStringLiteral("TCP2"), Panel1), "CB_MyTCP");
    CB_MyTCP->setChecked(true);
    ED_IP1 = MakeEdit(Panel1, "ED_IP1", QString());
    ED_IP1->setFixedWidth(140);
    top->addWidget(Connect_TCP);
    top->addWidget(ED_IP);
    top->addWidget(CB_MyTCP);
    top->addWidget(ED_IP1);
    top->addStretch(1);
    column->addWidget(Panel1);

    PageControl1 = Named(new QTabWidget(central), "PageControl1");
    MachinePage = new TMachinePage(PageControl1);
    TabSheet2 = MakePanel(PageControl1, PanelDark, "TabSheet2");
    ConfigPage = new TConfigPage(PageControl1);
    PageControl1->addTab(MachinePage, QStringLiteral("       CNC          "));
    PageControl1->addTab(TabSheet2, QStringLiteral("       MavlekCAM        "));
    PageControl1->addTab(ConfigPage, QStringLiteral("   FluidNC config.yaml"));
    column->addWidget(PageControl1, 1);
    setCentralWidget(central);

    // The CAM page holds the workspace frame, made at start-up once the disclaimer is accepted.
    auto* camLayout = new QVBoxLayout(TabSheet2);
    camLayout->setContentsMargins(0, 0, 0, 0);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    const int widths[3] = {100, 200, 100};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(StatusPanels[i]);
    }
    setStatusBar(StatusBar1);

    Bind(MachinePage->Panel6, &TPanelButton::clicked, &TMainWindow::Panel6Click);

    PageControl1->setCurrentIndex(0);
    resize(1403, 900 + menuBar()->sizeHint().height() + StatusBar1->sizeHint().height());
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

// ---------------------------------------------------------------------------------------
// Start-up

void TMainWindow::FormCreate()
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
        FMavlekCAMFrame = new TCamPage(FDialogs, FAppDir, TabSheet2);
        TabSheet2->layout()->addWidget(FMavlekCAMFrame);
        connect(FMavlekCAMFrame, &TCamPage::ProgramForMachine, this,
                [this](const QString& name, const std::string& text) {
                    RunHandler([&] { LoadProgramFromCAM(name, text); });
                });
        // The CAM page's reading option is remembered only once the user changes it.
        FMavlekCAMFrame->SetFullReading(FIni.ReadBool("CAM", "RealDXF", true));
        connect(FMavlekCAMFrame, &TCamPage::FullReadingChanged, this,
                [this](bool checked) { RunHandler([&] { FIni.WriteBool("CAM", "RealDXF", checked); }); });
        DriverBoard->TempCounter = TDriverBoardSession::TempCounterAtStart;
        DriverBoard->Temperatur_X = DriverBoard->Temperatur_Y = DriverBoard->Temperatur_Z = 0;
        CurrentSliders->DragSlider = 0;
        Runner->Stop();
        CheckDriverType();
        LoadSettings();
        const QString driverType = QString::fromStdString(Settings.DriverType);
        MachinePage->AdaptToDriverType(driverType);
        if (driverType == QLatin1String("stepdir")) {
            // External drivers: the driver board is never connected.
            ED_IP1->hide();
            CB_MyTCP->setChecked(false);
            CB_MyTCP->hide();
        }
        MachinePage->Ed_Patte_X->setText(QString::number(Settings.MachineX));
        MachinePage->Ed_Patte_Y->setText(QString::number(Settings.MachineY));
        MachinePage->ShowCurrents(Settings);
        MachinePage->CB_ToolChangeHold->setChecked(Settings.ToolChangeHold != 0);
        BuildCurrentCommands();
        MachinePage->SliderValue = JogFeedAtStart;
        MachinePage->SliderDown = false;
        MachinePage->Lab_Feed->setText(QStringLiteral("F%1").arg(MachinePage->SliderValue));
        MachinePage->GCodeViewer3D->SetStock(0, 0, Settings.MachineX, Settings.MachineY, 5);
        MachinePage->GCodeViewer3D->SetToolPosition(0, 0, 0);
        MachinePage->GCodeViewer3D->ClearTrail();
        MachinePage->rec_memo->clear();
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
    Send_X_Run = CurrentCommand(QStringLiteral("RX"), Settings.XAmp);
    Send_Y_Run = CurrentCommand(QStringLiteral("RY"), Settings.YAmp);
    Send_Z_Run = CurrentCommand(QStringLiteral("RZ"), Settings.ZAmp);
    Send_X_Hold = CurrentCommand(QStringLiteral("HX"), Settings.HoldXAmp);
    Send_Y_Hold = CurrentCommand(QStringLiteral("HY"), Settings.HoldYAmp);
    Send_Z_Hold = CurrentCommand(QStringLiteral("HZ"), Settings.HoldZAmp);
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
        SaveDriverDialogAnswers(FIni, Settings.DriverType, dialog.ED_FluidNC->text().toStdString(),
                                dialog.ED_MyESP32->text().toStdString());
    }
}

void TMainWindow::LoadSettings()
{
    Settings = LoadAppSettings(FIni);
    ED_IP->setText(QString::fromStdString(Settings.IP));
    ED_IP1->setText(QString::fromStdString(Settings.IP1));
    for (QWidget* box : {MachinePage->PB_XAmp, MachinePage->PB_YAmp, MachinePage->PB_ZAmp})
        box->update();
}

void TMainWindow::SaveSettings()
{
    Settings.IP = ED_IP->text().toStdString();
    Settings.IP1 = ED_IP1->text().toStdString();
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

void TMainWindow::Info1Click()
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

void TMainWindow::Panel6Click()
{
    MachinePage->rec_memo->clear();
}

void TMainWindow::FormActivate()
{
    Runner->SetCurrentLine(-1);
    ConfigPage->Btn_SaveToFluid->setEnabled(false);
    MachinePage->Btn_Pause->setEnabled(false);
    MachinePage->Btn_Resume->setEnabled(false);
    MachinePage->rec_memo->clear();
}

void TMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FActivated) {
        FActivated = true;
        FormActivate();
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
