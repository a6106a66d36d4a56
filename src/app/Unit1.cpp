/*
 * Builds and runs the main machine window. The constructor opens the settings file in the
 * application directory, lays out three tabs of widgets, connects them and then runs FormCreate.
 * FormCreate performs the start-up sequence: it creates the settings file, asks for the disclaimer
 * and the driver type, loads the settings and adapts the panels. The member fields hold the loaded
 * settings and the motor currents. LoadSettings, SaveSettings and the current-command builders all
 * read or write these fields. FStartupDeclined and FStartupFailed carry the start-up outcome to
 * closeEvent, which saves settings only after a complete start.
 */
#include "app/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

#include "app/TDriverSelectForm.h"
#include "app/uDisclaimer.h"
#include "controls/MavlekButton.h"
#include "controls/MavlekGauge.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "views/uMavlekOpenGL_3D.h"

namespace {

const QColor kYellow(255, 255, 0);
const QColor kPanelGrey(85, 85, 85);
const QColor kPanelDark(35, 35, 35);

// The first character of the system locale's decimal point, or '.' when the locale gives none; the
// constructor hands it to the settings file object.
char LocaleDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

// An auto-filled widget whose background is the given colour and whose window text is yellow;
// children placed on it inherit that palette.
QWidget* MakePanel(QWidget* parent, const QColor& colour, const char* name = nullptr)
{
    auto* panel = new QWidget(parent);
    if (name) panel->setObjectName(QString::fromLatin1(name));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, kYellow);
    panel->setPalette(pal);
    return panel;
}

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Panel buttons share a 28-pixel minimum height so rows of them line up.
TPanelButton* MakePanelButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = Named(new TPanelButton(caption, parent), name);
    button->setMinimumHeight(28);
    return button;
}

// A flat button with a silver border and a bold yellow caption of the given pixel size.
TMavlekButton* MakeFlatButton(QWidget* parent, const char* name, const QString& caption, const QColor& normal,
                              const QColor& hover, const QColor& pressed, int pixelSize)
{
    auto* button = Named(new TMavlekButton(parent), name);
    button->SetCaption(caption);
    button->BorderColor = QColor(192, 192, 192);
    button->NormalColor = normal;
    button->HoverColor = hover;
    button->PressedColor = pressed;
    QFont f = button->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    button->SetFont(f, kYellow);
    return button;
}

// Command buttons: grey idle and under the pointer, red pressed, 13-pixel caption.
TMavlekButton* MakeCommandButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = MakeFlatButton(parent, name, caption, QColor(128, 128, 128), QColor(128, 128, 128),
                                  QColor(255, 0, 0), 13);
    button->setMinimumSize(90, 30);
    return button;
}

// Jog arrows: black idle, navy under the pointer and pressed, 19-pixel caption.
TMavlekButton* MakeJogButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = MakeFlatButton(parent, name, caption, QColor(0, 0, 0), QColor(0, 0, 128), QColor(0, 0, 128), 19);
    button->setFixedSize(70, 40);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name = nullptr)
{
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text)
{
    return Named(new QLineEdit(text, parent), name);
}

}  // namespace

// The settings file path is the application directory joined with MavlekCNC.ini, and the file
// object also receives the system locale's decimal separator.
TForm1::TForm1(IUserDialogs& dialogs, const QString& appDir, QWidget* parent)
    : QMainWindow(parent),
      FDialogs(dialogs),
      FAppDir(appDir),
      FIni(QDir(appDir).filePath(QStringLiteral("MavlekCNC.ini")).toStdString(), LocaleDecimalSeparator())
{
    setObjectName(QStringLiteral("Form1"));
    // The widgets must exist before the Connect calls reach them. FormCreate runs last because it
    // fills those widgets and may ask the application to quit.
    BuildWindow();
    ConnectLinkControls();
    ConnectProgramControls();
    ConnectViewControls();
    FormCreate();
}

TForm1::~TForm1() = default;

// Runs an action and turns any exception into a message box showing its text; an exception of
// unknown type gets a fixed German message. Nothing is rethrown, so the caller always carries on.
void TForm1::RunHandler(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    } catch (...) {
        FDialogs.ShowMessage(this, QStringLiteral("Unbekannter Fehler"));
    }
}

// ---------------------------------------------------------------------------------------
// Window layout

void TForm1::BuildWindow()
{
    setWindowTitle(QStringLiteral("Mavlek CNC  V1.0 for FluidNC "));
    // Font and palette set on the window pass down to every child widget that does not set its
    // own.
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(9);
    setFont(f);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanelDark);
    pal.setColor(QPalette::WindowText, kYellow);
    pal.setColor(QPalette::Base, QColor(0, 0, 0));
    pal.setColor(QPalette::Text, kYellow);
    pal.setColor(QPalette::Button, kPanelGrey);
    pal.setColor(QPalette::ButtonText, kYellow);
    setPalette(pal);

    QMenu* about = menuBar()->addMenu(QStringLiteral("About"));
    QAction* info = about->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("Info1"));
    Bind(info, &QAction::triggered, &TForm1::Info1Click);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The top strip is 41 pixels high and holds the link button and two address edits.
    // LoadSettings fills the edits from IP and IP1, and SaveSettings reads them back.
    Panel1 = MakePanel(central, kPanelGrey, "Panel1");
    Panel1->setFixedHeight(41);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(6, 4, 6, 4);
    Connect_TCP = MakePanelButton(Panel1, "Connect_TCP", QStringLiteral("Open LAN"));
    Connect_TCP->setFixedWidth(110);
    ED_IP = MakeEdit(Panel1, "ED_IP", QString());
    ED_IP->setFixedWidth(140);
    CB_MyTCP = Named(new QCheckBox(QStringLiteral("TCP2"), Panel1), "CB_MyTCP");
    // Checked by default; AdaptToDriverType unchecks and hides it for step/dir drivers.
    CB_MyTCP->setChecked(true);
    ED_IP1 = MakeEdit(Panel1, "ED_IP1", QString());
    ED_IP1->setFixedWidth(140);
    top->addWidget(Connect_TCP);
    top->addWidget(ED_IP);
    top->addWidget(CB_MyTCP);
    top->addWidget(ED_IP1);
    top->addStretch(1);
    column->addWidget(Panel1);

    // Tab 0 is the machine page, tab 1 the CAM page and tab 2 the controller configuration page.
    PageControl1 = Named(new QTabWidget(central), "PageControl1");
    TabSheet1 = MakePanel(PageControl1, kPanelDark, "TabSheet1");
    TabSheet2 = MakePanel(PageControl1, kPanelDark, "TabSheet2");
    TabSheet3 = MakePanel(PageControl1, kPanelDark, "TabSheet3");
    PageControl1->addTab(TabSheet1, QStringLiteral("       CNC          "));
    PageControl1->addTab(TabSheet2, QStringLiteral("       MavlekCAM        "));
    PageControl1->addTab(TabSheet3, QStringLiteral("   FluidNC config.yaml"));
    column->addWidget(PageControl1, 1);
    setCentralWidget(central);

    BuildMachinePage();
    BuildConfigPage();

    // The CAM page holds the workspace frame; until it is built the page stays empty.
    auto* camLayout = new QVBoxLayout(TabSheet2);
    camLayout->setContentsMargins(0, 0, 0, 0);

    // Three status labels of widths 100, 200 and 100; SetStatusPanel and StatusPanelText address
    // them by index 0 to 2.
    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    const int widths[3] = {100, 200, 100};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(StatusPanels[i]);
    }
    setStatusBar(StatusBar1);

    PageControl1->setCurrentIndex(0);
    // The menu bar and status bar heights are added, so they do not take space from a client area
    // of about 900 pixels.
    resize(1403, 900 + menuBar()->sizeHint().height() + StatusBar1->sizeHint().height());
    // Centres the window on the primary screen's available area; when there is no primary screen,
    // the window keeps its default position.
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TForm1::BuildMachinePage()
{
    // A row of buttons sits above a body of three columns: a fixed 330-pixel left column, a
    // stretching centre and a fixed 360-pixel right column.
    auto* page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);

    // Row of buttons.
    auto* row = new QHBoxLayout();
    Btn_Load_File = MakePanelButton(TabSheet1, "Btn_Load_File", QStringLiteral("Load"));
    Btn_Start = MakePanelButton(TabSheet1, "Btn_Start", QStringLiteral("Start"));
    Btn_Pause = MakePanelButton(TabSheet1, "Btn_Pause", QStringLiteral("Stop"));
    Btn_Resume = MakePanelButton(TabSheet1, "Btn_Resume", QStringLiteral("Resume"));
    Btn_EStopClick = MakePanelButton(TabSheet1, "Btn_EStopClick", QStringLiteral("STOP"));
    {
        // Only the stop button gets a red background, to set it apart from the grey panel buttons.
        QPalette pal = Btn_EStopClick->palette();
        pal.setColor(QPalette::Window, QColor(180, 0, 0));
        Btn_EStopClick->setPalette(pal);
    }
    LB_Status = MakeLabel(TabSheet1, QStringLiteral("Idle"), "LB_Status");
    LB_Status->setMinimumWidth(160);
    {
        QFont f = LB_Status->font();
        f.setBold(true);
        f.setPointSize(12);
        LB_Status->setFont(f);
    }
    Btn_Top = MakePanelButton(TabSheet1, "Btn_Top", QStringLiteral("Top"));
    Btn_Zoom = MakePanelButton(TabSheet1, "Btn_Zoom", QStringLiteral("Zoom"));
    Btn_ISI = MakePanelButton(TabSheet1, "Btn_ISI", QStringLiteral("ISI"));
    Btn_Front = MakePanelButton(TabSheet1, "Btn_Front", QStringLiteral("Front"));
    // The five program buttons come first at 90 pixels each. The stretch after the status label
    // pushes the four view buttons to the right edge.
    for (QWidget* w : {static_cast<QWidget*>(Btn_Load_File), static_cast<QWidget*>(Btn_Start),
                       static_cast<QWidget*>(Btn_Pause), static_cast<QWidget*>(Btn_Resume),
                       static_cast<QWidget*>(Btn_EStopClick)}) {
        w->setFixedWidth(90);
        row->addWidget(w);
    }
    row->addSpacing(12);
    row->addWidget(LB_Status);
    row->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(Btn_Top), static_cast<QWidget*>(Btn_Zoom),
                       static_cast<QWidget*>(Btn_ISI), static_cast<QWidget*>(Btn_Front)}) {
        w->setFixedWidth(70);
        row->addWidget(w);
    }
    page->addLayout(row);

    auto* body = new QHBoxLayout();
    body->setSpacing(6);
    page->addLayout(body, 1);

    // Left: program list, progress and console.
    auto* left = new QVBoxLayout();
    LB_GCode = Named(new QListView(TabSheet1), "LB_GCode");
    // Uniform item sizes let the list view size every row from one row, which keeps long programs
    // fast to display.
    LB_GCode->setUniformItemSizes(true);
    Lbl_GCodeInfo = MakeLabel(TabSheet1, QString(), "Lbl_GCodeInfo");
    PB_Send = Named(new QProgressBar(TabSheet1), "PB_Send");
    PB_Send->setTextVisible(false);
    PB_Send->setValue(0);
    rec_memo = Named(new QPlainTextEdit(TabSheet1), "rec_memo");
    rec_memo->setReadOnly(true);
    rec_memo->setMaximumBlockCount(20000);  // a long session must not grow the console without end
    {
        QPalette pal = rec_memo->palette();
        pal.setColor(QPalette::Base, QColor(0, 0, 0));
        pal.setColor(QPalette::Text, kYellow);
        rec_memo->setPalette(pal);
    }
    Panel6 = MakePanelButton(TabSheet1, "Panel6", QStringLiteral("Clear"));
    // The program list and the console share the column's height in a 3:2 ratio.
    left->addWidget(LB_GCode, 3);
    left->addWidget(Lbl_GCodeInfo);
    left->addWidget(PB_Send);
    left->addWidget(rec_memo, 2);
    left->addWidget(Panel6);
    auto* leftHost = new QWidget(TabSheet1);
    leftHost->setLayout(left);
    leftHost->setFixedWidth(330);
    body->addWidget(leftHost);

    // Centre: the 3D view, the gauges and the plate controls.
    auto* centre = new QVBoxLayout();
    ViewHost = Named(new QWidget(TabSheet1), "ViewHost");
    auto* viewLayout = new QVBoxLayout(ViewHost);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    GCodeViewer3D = Named(new TMavlekOpenGL3D(ViewHost), "GCodeViewer3D");  // the 3D view (views)
    viewLayout->addWidget(GCodeViewer3D);
    centre->addWidget(ViewHost, 1);

    auto* gaugeRow = new QHBoxLayout();
    // Creates a 100×100 gauge with a centred caption below it and adds the pair to the gauge row.
    // The caption label is stored through the reference parameter, and the gauge is returned.
    auto makeGauge = [&](const char* name, const char* captionName, const QString& caption, QLabel*& label) {
        auto* box = new QVBoxLayout();
        auto* gauge = Named(new TMavlekGauge(TabSheet1), name);
        gauge->setFixedSize(100, 100);
        label = MakeLabel(TabSheet1, caption, captionName);
        label->setAlignment(Qt::AlignCenter);
        box->addWidget(gauge);
        box->addWidget(label);
        gaugeRow->addLayout(box);
        return gauge;
    };
    MavlekGauge1 = makeGauge("MavlekGauge1", "Lab_TMC_X", QStringLiteral("TMC X"), Lab_TMC_X);
    MavlekGauge2 = makeGauge("MavlekGauge2", "Lab_TMC_Y", QStringLiteral("TMC Y"), Lab_TMC_Y);
    MavlekGauge3 = makeGauge("MavlekGauge3", "Lab_TMC_Z", QStringLiteral("TMC Z"), Lab_TMC_Z);
    gaugeRow->addStretch(1);
    // The plate grid places the Clear GLS button across two columns, the X and Y edits side by
    // side, and the Set Plate button across two columns. FormCreate fills the edits from MachineX
    // and MachineY.
    auto* plate = new QGridLayout();
    Btn_Clear_GLS = MakePanelButton(TabSheet1, "Btn_Clear_GLS", QStringLiteral("Clear GLS"));
    Ed_Patte_X = MakeEdit(TabSheet1, "Ed_Patte_X", QString());
    Ed_Patte_Y = MakeEdit(TabSheet1, "Ed_Patte_Y", QString());
    Btn_Set_Platte = MakePanelButton(TabSheet1, "Btn_Set_Platte", QStringLiteral("Set Plate"));
    Ed_Patte_X->setFixedWidth(70);
    Ed_Patte_Y->setFixedWidth(70);
    plate->addWidget(Btn_Clear_GLS, 0, 0, 1, 2);
    plate->addWidget(Ed_Patte_X, 1, 0);
    plate->addWidget(Ed_Patte_Y, 1, 1);
    plate->addWidget(Btn_Set_Platte, 2, 0, 1, 2);
    gaugeRow->addLayout(plate);
    centre->addLayout(gaugeRow);
    body->addLayout(centre, 1);

    // Right: manual control.
    auto* right = new QVBoxLayout();
    right->setSpacing(4);

    // Rows 0 to 2 of the jog grid hold an axis letter and a read-only position edit spanning
    // columns 1 to 3. The loop leaves r at 3 for the arrows.
    Panel_Jog = MakePanel(TabSheet1, kPanelGrey, "Panel_Jog");
    auto* jog = new QGridLayout(Panel_Jog);
    Edit_X = MakeEdit(Panel_Jog, "Edit_X", QStringLiteral("0.000"));
    Edit_Y = MakeEdit(Panel_Jog, "Edit_Y", QStringLiteral("0.000"));
    Edit_Z = MakeEdit(Panel_Jog, "Edit_Z", QStringLiteral("0.000"));
    int r = 0;
    // Each pair binds a position edit to its axis letter, so one loop styles all three edits the
    // same way.
    for (auto [edit, axis] : {std::pair{Edit_X, "X"}, std::pair{Edit_Y, "Y"}, std::pair{Edit_Z, "Z"}}) {
        edit->setReadOnly(true);
        QFont ef = edit->font();
        ef.setPointSize(14);
        ef.setBold(true);
        edit->setFont(ef);
        jog->addWidget(MakeLabel(Panel_Jog, QString::fromLatin1(axis)), r, 0);
        jog->addWidget(edit, r, 1, 1, 3);
        ++r;
    }
    Jog_YPlus = MakeJogButton(Panel_Jog, "Jog_YPlus", QStringLiteral("\u25B2 Y"));
    Jog_XMinus = MakeJogButton(Panel_Jog, "Jog_XMinus", QStringLiteral("\u25C4X"));
    Jog_XPlus = MakeJogButton(Panel_Jog, "Jog_XPlus", QStringLiteral("X\u25BA"));
    Jog_YMinus = MakeJogButton(Panel_Jog, "Jog_YMinus", QStringLiteral("Y \u25BC"));
    Jog_ZPlus = MakeJogButton(Panel_Jog, "Jog_ZPlus", QStringLiteral("Z \u25B2"));
    Jog_ZMinus = MakeJogButton(Panel_Jog, "Jog_ZMinus", QStringLiteral("Z \u25BC"));
    // With r = 3, Y+ sits at (3,1), X− at (4,0), X+ at (4,2) and Y− at (5,1), forming a cross. Z+
    // at (3,3) and Z− at (5,3) form a separate column.
    jog->addWidget(Jog_YPlus, r, 1);
    jog->addWidget(Jog_ZPlus, r, 3);
    jog->addWidget(Jog_XMinus, r + 1, 0);
    jog->addWidget(Jog_XPlus, r + 1, 2);
    jog->addWidget(Jog_YMinus, r + 2, 1);
    jog->addWidget(Jog_ZMinus, r + 2, 3);
    // r becomes 6, so the four command buttons fill rows 6 and 7, two columns each, and the feed
    // row lands on 8.
    r += 3;
    Btn_X0Y0Z0 = MakeCommandButton(Panel_Jog, "Btn_X0Y0Z0", QStringLiteral("X0Y0Z0"));
    Btn_Z0_Zerro = MakeCommandButton(Panel_Jog, "Btn_Z0_Zerro", QStringLiteral("Z0"));
    Btn_Home = MakeCommandButton(Panel_Jog, "Btn_Home", QStringLiteral("Home"));
    Btn_unlock = MakeCommandButton(Panel_Jog, "Btn_unlock", QStringLiteral("Unlock"));
    jog->addWidget(Btn_X0Y0Z0, r, 0, 1, 2);
    jog->addWidget(Btn_Z0_Zerro, r, 2, 1, 2);
    jog->addWidget(Btn_Home, r + 1, 0, 1, 2);
    jog->addWidget(Btn_unlock, r + 1, 2, 1, 2);
    r += 2;
    PB_Slider_Jog = Named(new QWidget(Panel_Jog), "PB_Slider_Jog");
    PB_Slider_Jog->setFixedSize(160, 22);
    // The starting text matches the 450 that FormCreate later puts into SliderValue.
    Lab_Feed = MakeLabel(Panel_Jog, QStringLiteral("F450"), "Lab_Feed");
    jog->addWidget(PB_Slider_Jog, r, 0, 1, 3);
    jog->addWidget(Lab_Feed, r, 3);
    right->addWidget(Panel_Jog);

    Panel_Sende = MakePanel(TabSheet1, kPanelGrey, "Panel_Sende");
    auto* send = new QGridLayout(Panel_Sende);
    // Each edit is paired with the button on its right; the probe edits start with preset command
    // lines.
    ED_Send = MakeEdit(Panel_Sende, "ED_Send", QStringLiteral("?"));
    Btn_Sende = MakeCommandButton(Panel_Sende, "Btn_Sende", QStringLiteral("Sende"));
    Ed_Probe = MakeEdit(Panel_Sende, "Ed_Probe", QStringLiteral("G38.2 Z-20 F100"));
    Btn_Probe = MakeCommandButton(Panel_Sende, "Btn_Probe", QStringLiteral("Probe"));
    Ed_Probe_Zero = MakeEdit(Panel_Sende, "Ed_Probe_Zero", QStringLiteral("G38.2 Z-20 F100   G10 L20 P0 Z0 G0 Z5 "));
    Btn_Probe_Zero = MakeCommandButton(Panel_Sende, "Btn_Probe_Zero", QStringLiteral("Probe + Zero"));
    for (TMavlekButton* b : {Btn_Sende, Btn_Probe, Btn_Probe_Zero}) b->setFixedWidth(120);
    send->addWidget(ED_Send, 0, 0);
    send->addWidget(Btn_Sende, 0, 1);
    send->addWidget(Ed_Probe, 1, 0);
    send->addWidget(Btn_Probe, 1, 1);
    send->addWidget(Ed_Probe_Zero, 2, 0);
    send->addWidget(Btn_Probe_Zero, 2, 1);
    right->addWidget(Panel_Sende);

    Panel_Machine = MakePanel(TabSheet1, kPanelGrey, "Panel_Machine");
    auto* machine = new QGridLayout(Panel_Machine);
    // "off" and "000.00" are placeholders shown until the labels receive other text.
    LA_SoftLimit = MakeLabel(Panel_Machine, QStringLiteral("off"), "LA_SoftLimit");
    LA_Homed = MakeLabel(Panel_Machine, QStringLiteral("off"), "LA_Homed");
    LA_Limit_X = MakeLabel(Panel_Machine, QStringLiteral("000.00"), "LA_Limit_X");
    LA_Limit_Y = MakeLabel(Panel_Machine, QStringLiteral("000.00"), "LA_Limit_Y");
    LA_Limit_Z = MakeLabel(Panel_Machine, QStringLiteral("000.00"), "LA_Limit_Z");
    machine->addWidget(MakeLabel(Panel_Machine, QStringLiteral("Soft limits")), 0, 0);
    machine->addWidget(LA_SoftLimit, 0, 1);
    machine->addWidget(MakeLabel(Panel_Machine, QStringLiteral("Homing")), 1, 0);
    machine->addWidget(LA_Homed, 1, 1);
    machine->addWidget(MakeLabel(Panel_Machine, QStringLiteral("Max X / Y / Z")), 2, 0);
    auto* limits = new QHBoxLayout();
    limits->addWidget(LA_Limit_X);
    limits->addWidget(LA_Limit_Y);
    limits->addWidget(LA_Limit_Z);
    machine->addLayout(limits, 2, 1);
    right->addWidget(Panel_Machine);

    TMC_Driver_Status = MakePanel(TabSheet1, kPanelGrey, "TMC_Driver_Status");
    auto* status = new QGridLayout(TMC_Driver_Status);
    // The microstep choices are the powers of two from 1 to 256, with 16 preselected.
    CB_Set_MicroStep = Named(new QComboBox(TMC_Driver_Status), "CB_Set_MicroStep");
    for (const char* m : {"1", "2", "4", "8", "16", "32", "64", "128", "256"})
        CB_Set_MicroStep->addItem(QString::fromLatin1(m));
    CB_Set_MicroStep->setCurrentText(QStringLiteral("16"));
    Btn_Sende_MicroStep = MakeCommandButton(TMC_Driver_Status, "Btn_Sende_MicroStep", QStringLiteral("Set"));
    CB_RunMode = Named(new QComboBox(TMC_Driver_Status), "CB_RunMode");
    CB_RunMode->addItems({QStringLiteral("StealthChop"), QStringLiteral("SpreadCycle")});
    Btn_Set_Run_Mode = MakeCommandButton(TMC_Driver_Status, "Btn_Set_Run_Mode", QStringLiteral("Set"));
    status->addWidget(MakeLabel(TMC_Driver_Status, QStringLiteral("Microsteps XYZ")), 0, 0);
    status->addWidget(CB_Set_MicroStep, 0, 1);
    status->addWidget(Btn_Sende_MicroStep, 0, 2);
    status->addWidget(MakeLabel(TMC_Driver_Status, QStringLiteral("RunMode")), 1, 0);
    status->addWidget(CB_RunMode, 1, 1);
    status->addWidget(Btn_Set_Run_Mode, 1, 2);
    status->addWidget(MakeLabel(TMC_Driver_Status, QStringLiteral("Driver Status")), 2, 0);
    auto* shapes = new QHBoxLayout();
    Shape_StatusX = MakeLabel(TMC_Driver_Status, QStringLiteral("X"), "Shape_StatusX");
    Shape_StatusY = MakeLabel(TMC_Driver_Status, QStringLiteral("Y"), "Shape_StatusY");
    Shape_StatusZ = MakeLabel(TMC_Driver_Status, QStringLiteral("Z"), "Shape_StatusZ");
    for (QLabel* s : {Shape_StatusX, Shape_StatusY, Shape_StatusZ}) {
        s->setAlignment(Qt::AlignCenter);
        s->setFixedSize(24, 24);
        // Auto-fill lets a background colour set in each label's palette show behind its letter.
        s->setAutoFillBackground(true);
        shapes->addWidget(s);
    }
    status->addLayout(shapes, 2, 1, 1, 2);
    right->addWidget(TMC_Driver_Status);

    TMC_Panel = MakePanel(TabSheet1, kPanelGrey, "TMC_Panel");
    auto* tmc = new QGridLayout(TMC_Panel);
    TMC_Label = MakeLabel(TMC_Panel, QStringLiteral("TMCxxxx Power"), "TMC_Label");
    tmc->addWidget(TMC_Label, 0, 0, 1, 3);
    // Each row holds the addresses of the member pointers, so the loop below creates every box and
    // label and stores them straight into their members.
    struct SliderRow {
        QWidget** box;
        const char* boxName;
        QLabel** label;
        const char* labelName;
        const char* caption;
    };
    const SliderRow rows[6] = {
        {&PB_XAmp, "PB_XAmp", &Lab_XAmp, "Lab_XAmp", "X"},
        {&PB_YAmp, "PB_YAmp", &Lab_YAmp, "Lab_YAmp", "Y"},
        {&PB_ZAmp, "PB_ZAmp", &Lab_ZAmp, "Lab_ZAmp", "Z"},
        {&PB_X_Hold, "PB_X_Hold", &Lab_X_Hold, "Lab_X_Hold", "X Hold"},
        {&PB_Y_Hold, "PB_Y_Hold", &Lab_Y_Hold, "Lab_Y_Hold", "Y Hold"},
        {&PB_Z_Hold, "PB_Z_Hold", &Lab_Z_Hold, "Lab_Z_Hold", "Z Hold"},
    };
    // Row 0 holds the heading, so the six slider rows take rows 1 to 6 and the two buttons row 7.
    int tr = 1;
    for (const SliderRow& s : rows) {
        *s.box = Named(new QWidget(TMC_Panel), s.boxName);
        (*s.box)->setFixedSize(160, 22);
        *s.label = MakeLabel(TMC_Panel, QString(), s.labelName);
        tmc->addWidget(MakeLabel(TMC_Panel, QString::fromLatin1(s.caption)), tr, 0);
        tmc->addWidget(*s.box, tr, 1);
        tmc->addWidget(*s.label, tr, 2);
        ++tr;
    }
    Btn_RUN_Apply = MakeCommandButton(TMC_Panel, "Btn_RUN_Apply", QStringLiteral("Apply"));
    Btn_Hold_Senden = MakeCommandButton(TMC_Panel, "Btn_Hold_Senden", QStringLiteral("Hold"));
    tmc->addWidget(Btn_RUN_Apply, tr, 0, 1, 2);
    tmc->addWidget(Btn_Hold_Senden, tr, 2);
    right->addWidget(TMC_Panel);
    right->addStretch(1);

    auto* rightHost = new QWidget(TabSheet1);
    rightHost->setLayout(right);
    rightHost->setFixedWidth(360);
    body->addWidget(rightHost);

    Bind(Panel6, &TPanelButton::clicked, &TForm1::Panel6Click);

    // Nothing here reacts before the controller link is open.
    Panel_Jog->setEnabled(false);
    Panel_Sende->setEnabled(false);
    TMC_Panel->setEnabled(false);
    Btn_Start->setEnabled(false);
    Btn_Pause->setEnabled(false);
    Btn_Resume->setEnabled(false);
}

void TForm1::BuildConfigPage()
{
    // The page shows a column of buttons, then the editable Memo_Config and the read-only Memo1
    // sharing the width 2:1.
    auto* page = new QHBoxLayout(TabSheet3);
    auto* buttons = new QVBoxLayout();
    Btn_Download_file = MakePanelButton(TabSheet3, "Btn_Download_file", QStringLiteral("Download"));
    Btn_Load_PC = MakePanelButton(TabSheet3, "Btn_Load_PC", QStringLiteral("Load from PC"));
    Btn_SaveToFluid = MakePanelButton(TabSheet3, "Btn_SaveToFluid", QStringLiteral("Save to Fluid"));
    Btn_Save_to_PC = MakePanelButton(TabSheet3, "Btn_Save_to_PC", QStringLiteral("Save to PC"));
    Btn_config_clear = MakePanelButton(TabSheet3, "Btn_config_clear", QStringLiteral("Clear Memo"));
    for (QWidget* b : {static_cast<QWidget*>(Btn_Download_file), static_cast<QWidget*>(Btn_Load_PC),
                       static_cast<QWidget*>(Btn_SaveToFluid), static_cast<QWidget*>(Btn_Save_to_PC),
                       static_cast<QWidget*>(Btn_config_clear)}) {
        b->setFixedWidth(130);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    Memo_Config = Named(new QPlainTextEdit(TabSheet3), "Memo_Config");
    Memo1 = Named(new QPlainTextEdit(TabSheet3), "Memo1");
    Memo1->setReadOnly(true);
    // The monospace style hint lets Qt substitute another fixed-pitch font where Consolas is not
    // installed.
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    Memo_Config->setFont(mono);
    Memo1->setFont(mono);
    page->addLayout(buttons);
    page->addWidget(Memo_Config, 2);
    page->addWidget(Memo1, 1);
}

// ---------------------------------------------------------------------------------------
// Start-up

void TForm1::FormCreate()
{
    // Any std::exception thrown by these start-up steps lands in the catch below.
    try {
        CheckIniFile();
        // Until the disclaimer has been accepted once, it is shown at every start. Declining sets
        // FStartupDeclined and posts a queued quit, which takes effect once the event loop runs.
        // The early return leaves the rest unset, and closeEvent then skips saving.
        if (!FIni.ReadBool("Disclaimer", "Accepted", false)) {
            if (!ShowDisclaimerDialog(FDialogs, this)) {
                FStartupDeclined = true;
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
                return;
            }
            // Stored so the disclaimer is not shown again.
            FIni.WriteBool("Disclaimer", "Accepted", true);
        }
        // The CAM workspace frame is placed on its page by the CAM subsystem.
        TempCounter = 4;
        Temperatur_X = Temperatur_Y = Temperatur_Z = 0;
        DragSlider = 0;
        SendingGCode = false;
        // CheckDriverType may write the chosen type to the file. LoadSettings then replaces
        // DriverType with the loaded value, and AdaptToDriverType acts on that value.
        CheckDriverType();
        LoadSettings();
        AdaptToDriverType();
        // The plate edits show the machine size just loaded.
        Ed_Patte_X->setText(QString::number(MachineX));
        Ed_Patte_Y->setText(QString::number(MachineY));
        ShowCurrentLabels();
        // Must follow LoadSettings, because the commands are built from the loaded currents.
        BuildCurrentCommands();
        for (QWidget* box : {PB_XAmp, PB_YAmp, PB_ZAmp}) box->update();
        // Example: SliderValue 450 gives the feed label "F450".
        SliderValue = 450;
        SliderDown = false;
        Lab_Feed->setText(QStringLiteral("F%1").arg(SliderValue));
        InitViewAtStartup();
        rec_memo->clear();
    } catch (const std::exception& e) {
        // A settings file that cannot be written: say so and skip the rest of the start.
        FStartupFailed = true;
        // FStartupFailed keeps closeEvent from saving settings that were never fully loaded.
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    }
}

// For "stepdir" this hides the driver panels, the gauges with their captions and the second
// address edit, and unchecks and hides CB_MyTCP. The two TMC types only rename the power heading.
// Any other value leaves the window as built.
void TForm1::AdaptToDriverType()
{
    if (DriverType == QLatin1String("stepdir")) {
        for (QWidget* w : {static_cast<QWidget*>(TMC_Driver_Status), TMC_Panel, static_cast<QWidget*>(ED_IP1),
                           static_cast<QWidget*>(MavlekGauge1), static_cast<QWidget*>(MavlekGauge2),
                           static_cast<QWidget*>(MavlekGauge3), static_cast<QWidget*>(Lab_TMC_X),
                           static_cast<QWidget*>(Lab_TMC_Y), static_cast<QWidget*>(Lab_TMC_Z)})
            w->hide();
        CB_MyTCP->setChecked(false);
        CB_MyTCP->hide();
    } else if (DriverType == QLatin1String("tmc_2209")) {
        TMC_Label->setText(QStringLiteral("TMC 2209 Power"));
    } else if (DriverType == QLatin1String("tmc_5160")) {
        TMC_Label->setText(QStringLiteral("TMC 5160 Power"));
    }
}

QString TForm1::CurrentLabelText(float amperes)
{
    // Two decimals in the system locale plus 'A'; for example, 1.5 shows as "1,50A" in a German
    // locale and "1.50A" in an English one.
    return QLocale::system().toString(double(amperes), 'f', 2) + QLatin1Char('A');
}

// The current in milliamperes after the prefix; for example, prefix "RX" with 0.8 A gives "RX800".
QString TForm1::CurrentCommand(const QString& prefix, float amperes)
{
    // lrint rounds half to even in the default rounding mode.
    return prefix + QString::number(std::lrint(double(amperes) * 1000.0));
}

// One byte per UTF-16 unit: ASCII is kept and anything else becomes '?'. For example, "Z-Höhe"
// becomes "Z-H?he", and a character outside the basic plane gives two '?'.
std::string TForm1::ToLinkText(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) bytes.push_back(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
    return bytes;
}

// Setting all three colour groups keeps the colour when the window is inactive or the widget is
// disabled.
void TForm1::SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void TForm1::ShowCurrentLabels()
{
    Lab_XAmp->setText(CurrentLabelText(XAmp));
    Lab_YAmp->setText(CurrentLabelText(YAmp));
    Lab_ZAmp->setText(CurrentLabelText(ZAmp));
    Lab_X_Hold->setText(CurrentLabelText(HoldXAmp));
    Lab_Y_Hold->setText(CurrentLabelText(HoldYAmp));
    Lab_Z_Hold->setText(CurrentLabelText(HoldZAmp));
}

// Run currents get the prefixes RX, RY and RZ, and hold currents HX, HY and HZ. These strings must
// be rebuilt whenever the current fields change.
void TForm1::BuildCurrentCommands()
{
    Send_X_Run = CurrentCommand(QStringLiteral("RX"), XAmp);
    Send_Y_Run = CurrentCommand(QStringLiteral("RY"), YAmp);
    Send_Z_Run = CurrentCommand(QStringLiteral("RZ"), ZAmp);
    Send_X_Hold = CurrentCommand(QStringLiteral("HX"), HoldXAmp);
    Send_Y_Hold = CurrentCommand(QStringLiteral("HY"), HoldYAmp);
    Send_Z_Hold = CurrentCommand(QStringLiteral("HZ"), HoldZAmp);
}

// ---------------------------------------------------------------------------------------
// Settings file

void TForm1::CheckIniFile() { CreateSettingsFileIfMissing(FIni); }

// An empty DRIVER/Type opens the driver selection dialog. On acceptance, the type, both addresses
// and a timeout of 300 are written. On rejection nothing is written, so the next start asks again.
void TForm1::CheckDriverType()
{
    DriverType = QString::fromStdString(FIni.ReadString("DRIVER", "Type", ""));
    if (!DriverType.isEmpty()) return;
    TfrmDriverSelect dialog(this);
    if (FDialogs.Exec(dialog) == QDialog::Accepted) {
        DriverType = QString::fromStdString(DriverTypeText(dialog.SelectedDriver));
        FIni.WriteString("DRIVER", "Type", DriverType.toStdString());
        FIni.WriteString("LAN", "IP", dialog.ED_FluidNC->text().toStdString());
        FIni.WriteString("LAN", "IP1", dialog.ED_MyESP32->text().toStdString());
        FIni.WriteInteger("LAN", "Timeout", 300);
    }
}

// Copies every loaded value into the edits and member fields, then repaints the three run-current
// boxes.
void TForm1::LoadSettings()
{
    const TAppSettings s = LoadAppSettings(FIni);
    ED_IP->setText(QString::fromStdString(s.IP));
    Port = s.Port;
    ED_IP1->setText(QString::fromStdString(s.IP1));
    Port1 = s.Port1;
    TimeOut = s.TimeOut;
    MachineX = s.MachineX;
    MachineY = s.MachineY;
    DriverType = QString::fromStdString(s.DriverType);
    XAmp = s.XAmp;
    YAmp = s.YAmp;
    ZAmp = s.ZAmp;
    MaxXAmp = s.MaxXAmp;
    MaxYAmp = s.MaxYAmp;
    MaxZAmp = s.MaxZAmp;
    RunXAmp = s.RunXAmp;
    RunYAmp = s.RunYAmp;
    RunZAmp = s.RunZAmp;
    HoldXAmp = s.HoldXAmp;
    HoldYAmp = s.HoldYAmp;
    HoldZAmp = s.HoldZAmp;
    microStep = QString::fromStdString(s.microStep);
    TMCmodus = QString::fromStdString(s.TMCmodus);
    for (QWidget* box : {PB_XAmp, PB_YAmp, PB_ZAmp}) box->update();
}

// The inverse of LoadSettings: the addresses come from the edits, so user changes persist, and
// every other value comes from the member fields as they are now.
void TForm1::SaveSettings()
{
    TAppSettings s;
    s.IP = ED_IP->text().toStdString();
    s.Port = Port;
    s.IP1 = ED_IP1->text().toStdString();
    s.Port1 = Port1;
    s.TimeOut = TimeOut;
    s.MachineX = MachineX;
    s.MachineY = MachineY;
    s.DriverType = DriverType.toStdString();
    s.XAmp = XAmp;
    s.YAmp = YAmp;
    s.ZAmp = ZAmp;
    s.MaxXAmp = MaxXAmp;
    s.MaxYAmp = MaxYAmp;
    s.MaxZAmp = MaxZAmp;
    s.RunXAmp = RunXAmp;
    s.RunYAmp = RunYAmp;
    s.RunZAmp = RunZAmp;
    s.HoldXAmp = HoldXAmp;
    s.HoldYAmp = HoldYAmp;
    s.HoldZAmp = HoldZAmp;
    s.microStep = microStep.toStdString();
    s.TMCmodus = TMCmodus.toStdString();
    SaveAppSettings(FIni, s);
}

// ---------------------------------------------------------------------------------------
// Console and status bar

void TForm1::AppendConsole(const QString& text) { AppendConsole(text, kYellow); }

// Each call adds its own block in its own colour. The first text in an empty console gets no
// leading empty line. The console's 20,000-block limit drops the oldest lines.
void TForm1::AppendConsole(const QString& text, const QColor& color)
{
    QTextCharFormat format;
    format.setForeground(color);
    QTextCursor cursor(rec_memo->document());
    cursor.movePosition(QTextCursor::End);
    if (!rec_memo->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(text, format);
    rec_memo->ensureCursorVisible();
}

void TForm1::SetStatusPanel(int index, const QString& text)
{
    // Indexes outside 0 to 2 are ignored here, and StatusPanelText returns an empty string for
    // them.
    if (index >= 0 && index < 3) StatusPanels[index]->setText(text);
}

QString TForm1::StatusPanelText(int index) const
{
    return index >= 0 && index < 3 ? StatusPanels[index]->text() : QString();
}

// ---------------------------------------------------------------------------------------
// Handlers of the window

void TForm1::Info1Click()
{
    FDialogs.ShowMessage(this, QStringLiteral("Mavlek CNC V1.0\n\n"
                                              "A G-code sender and machine panel compatible with FluidNC.\n"
                                              "It drives controllers running the FluidNC firmware, which is "
                                              "developed by its own authors.\n\n"
                                              "Free software, provided without any warranty; see the licence "
                                              "that comes with the program."));
}

void TForm1::Panel6Click() { rec_memo->clear(); }

// Resets the program position to −1 (no line), disables the buttons that need a running or loaded
// job, and clears the console.
void TForm1::FormActivate()
{
    CurrentLine = -1;
    Btn_SaveToFluid->setEnabled(false);
    Btn_Pause->setEnabled(false);
    Btn_Resume->setEnabled(false);
    rec_memo->clear();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The flag makes FormActivate run only on the first show, so later show events keep the
    // window's state.
    if (!FActivated) {
        FActivated = true;
        FormActivate();
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The window closes even when the settings cannot be written; the user is told.
    if (!FStartupDeclined && !FStartupFailed) RunHandler([this] { SaveSettings(); });
    // Cleared before the links close.
    Sending = false;
    try {
        // Errors while closing the links are swallowed, so the close is always accepted.
        CloseLinks();
    } catch (...) {
        // Closing the links as the program ends: nothing left to tell the user.
    }
    event->accept();
}
