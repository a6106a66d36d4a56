#include "app/MachinePage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

#include "app/WidgetKit.h"
#include "controller/ControllerProtocol.h"
#include "controller/GCodeListModel.h"
#include "controller/JogSlider.h"
#include "controller/MachineSettingsListing.h"
#include "controls/FlatButton.h"
#include "controls/PanelButton.h"
#include "controls/RoundGauge.h"
#include "views/View3D.h"

using namespace WidgetKit;

TMachinePage::TMachinePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet1"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, PanelDark);
    pal.setColor(QPalette::WindowText, Yellow);
    setPalette(pal);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);
    BuildTopRow(page);
    auto* body = new QHBoxLayout();
    body->setSpacing(6);
    page->addLayout(body, 1);
    body->addWidget(BuildProgramColumn());
    body->addLayout(BuildViewColumn(), 1);
    body->addWidget(BuildControlColumn());

    GCodeListModel = new TGCodeListModel(this);
    GCodeListModel->AttachTo(*LB_GCode);
    new TJogSlider(*PB_Slider_Jog, SliderValue, SliderDown,
                   [this](int feed) { Lab_Feed->setText(QStringLiteral("F%1").arg(feed)); });

    SetUpKeyboardJog();

    // Nothing here reacts before the controller link is open.
    Panel_Jog->setEnabled(false);
    Panel_Sende->setEnabled(false);
    TMC_Panel->setEnabled(false);
    Btn_Start->setEnabled(false);
    Btn_Pause->setEnabled(false);
    Btn_Resume->setEnabled(false);
}

void TMachinePage::BuildTopRow(QVBoxLayout* page)
{
    auto* row = new QHBoxLayout();
    Btn_Load_File = MakePanelButton(this, "Btn_Load_File", QStringLiteral("Load"));
    Btn_Start = MakePanelButton(this, "Btn_Start", QStringLiteral("Start"));
    Btn_Pause = MakePanelButton(this, "Btn_Pause", QStringLiteral("Stop"));
    Btn_Resume = MakePanelButton(this, "Btn_Resume", QStringLiteral("Resume"));
    Btn_EStopClick = MakePanelButton(this, "Btn_EStopClick", QStringLiteral("STOP"));
    {
        QPalette pal = Btn_EStopClick->palette();
        pal.setColor(QPalette::Window, QColor(180, 0, 0));
        Btn_EStopClick->setPalette(pal);
    }
    LB_Status = MakeLabel(this, QStringLiteral("Idle"), "LB_Status");
    LB_Status->setMinimumWidth(160);
    {
        QFont f = LB_Status->font();
        f.setBold(true);
        f.setPointSize(12);
        LB_Status->setFont(f);
    }
    Btn_Top = MakePanelButton(this, "Btn_Top", QStringLiteral("Top"));
    Btn_Zoom = MakePanelButton(this, "Btn_Zoom", QStringLiteral("Zoom"));
    Btn_ISI = MakePanelButton(this, "Btn_ISI", QStringLiteral("ISI"));
    Btn_Front = MakePanelButton(this, "Btn_Front", QStringLiteral("Front"));
    for (QWidget* w : {Btn_Load_File, Btn_Start, Btn_Pause, Btn_Resume, Btn_EStopClick}) {
        w->setFixedWidth(90);
        row->addWidget(w);
    }
    CB_Buffered = Named(new QCheckBox(QStringLiteral("Buffered"), this), "CB_Buffered");
    CB_Buffered->setToolTip(QStringLiteral("Keep the controller's receive buffer filled (for slow links)"));
    row->addWidget(CB_Buffered);
    CB_ToolChangeHold = Named(new QCheckBox(QStringLiteral("Halt bei M6"), this), "CB_ToolChangeHold");
    CB_ToolChangeHold->setToolTip(
        QStringLiteral("Vor einem Werkzeugwechsel (M6) anhalten; weiter mit \"Resume\""));
    CB_ToolChangeHold->setChecked(true);
    row->addWidget(CB_ToolChangeHold);
    row->addSpacing(12);
    row->addWidget(LB_Status);
    row->addStretch(1);
    for (QWidget* w : {Btn_Top, Btn_Zoom, Btn_ISI, Btn_Front}) {
        w->setFixedWidth(70);
        row->addWidget(w);
    }
    page->addLayout(row);
}

QWidget* TMachinePage::BuildProgramColumn()
{
    auto* host = new QWidget(this);
    auto* left = new QVBoxLayout(host);
    left->setContentsMargins(0, 0, 0, 0);
    LB_GCode = Named(new QListView(host), "LB_GCode");
    LB_GCode->setUniformItemSizes(true);
    Act_StartFromLine = new QAction(QStringLiteral("Ab dieser Zeile starten…"), LB_GCode);
    Act_StartFromLine->setObjectName(QStringLiteral("Act_StartFromLine"));
    LB_GCode->addAction(Act_StartFromLine);
    LB_GCode->setContextMenuPolicy(Qt::ActionsContextMenu);
    Lbl_GCodeInfo = MakeLabel(host, QString(), "Lbl_GCodeInfo");
    PB_Send = Named(new QProgressBar(host), "PB_Send");
    PB_Send->setTextVisible(false);
    PB_Send->setValue(0);
    rec_memo = Named(new QPlainTextEdit(host), "rec_memo");
    rec_memo->setReadOnly(true);
    rec_memo->setMaximumBlockCount(20000); // a long session must not grow the console without end
    {
        QPalette pal = rec_memo->palette();
        pal.setColor(QPalette::Base, Black);
        pal.setColor(QPalette::Text, Yellow);
        rec_memo->setPalette(pal);
    }
    Panel6 = MakePanelButton(host, "Panel6", QStringLiteral("Clear"));
    left->addWidget(LB_GCode, 3);
    left->addWidget(Lbl_GCodeInfo);
    left->addWidget(PB_Send);
    Lab_JobTime = MakeLabel(host, QString(), "Lab_JobTime");
    left->addWidget(Lab_JobTime);
    left->addWidget(rec_memo, 2);
    left->addWidget(Panel6);
    host->setFixedWidth(330);
    return host;
}

QLayout* TMachinePage::BuildViewColumn()
{
    auto* centre = new QVBoxLayout();
    ViewHost = Named(new QWidget(this), "ViewHost");
    auto* viewLayout = new QVBoxLayout(ViewHost);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    GCodeViewer3D = Named(new TView3D(ViewHost), "GCodeViewer3D");
    viewLayout->addWidget(GCodeViewer3D);
    centre->addWidget(ViewHost, 1);

    auto* gaugeRow = new QHBoxLayout();
    auto makeGauge = [&](const char* name, const char* captionName, const QString& caption, QLabel*& label) {
        auto* box = new QVBoxLayout();
        auto* gauge = Named(new TRoundGauge(this), name);
        gauge->setFixedSize(100, 100);
        label = MakeLabel(this, caption, captionName);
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
    auto* plate = new QGridLayout();
    Btn_Clear_GLS = MakePanelButton(this, "Btn_Clear_GLS", QStringLiteral("Clear GLS"));
    Ed_Patte_X = MakeEdit(this, "Ed_Patte_X", QString());
    Ed_Patte_Y = MakeEdit(this, "Ed_Patte_Y", QString());
    Btn_Set_Platte = MakePanelButton(this, "Btn_Set_Platte", QStringLiteral("Set Plate"));
    Ed_Patte_X->setFixedWidth(70);
    Ed_Patte_Y->setFixedWidth(70);
    plate->addWidget(Btn_Clear_GLS, 0, 0, 1, 2);
    plate->addWidget(Ed_Patte_X, 1, 0);
    plate->addWidget(Ed_Patte_Y, 1, 1);
    plate->addWidget(Btn_Set_Platte, 2, 0, 1, 2);
    gaugeRow->addLayout(plate);
    centre->addLayout(gaugeRow);
    BuildOverridePanel(centre);
    return centre;
}

QWidget* TMachinePage::BuildControlColumn()
{
    auto* host = new QWidget(this);
    auto* right = new QVBoxLayout(host);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(4);
    BuildJogPanel(right);
    BuildSendPanel(right);
    BuildMachinePanel(right);
    BuildDriverPanels(right);
    right->addStretch(1);
    host->setFixedWidth(360);
    return host;
}

void TMachinePage::BuildJogPanel(QVBoxLayout* column)
{
    Panel_Jog = MakePanel(this, PanelGrey, "Panel_Jog");
    auto* jog = new QGridLayout(Panel_Jog);
    Edit_X = MakeEdit(Panel_Jog, "Edit_X", QStringLiteral("0.000"));
    Edit_Y = MakeEdit(Panel_Jog, "Edit_Y", QStringLiteral("0.000"));
    Edit_Z = MakeEdit(Panel_Jog, "Edit_Z", QStringLiteral("0.000"));
    int r = 0;
    for (auto [edit, axis] : {std::pair{Edit_X, "X"}, std::pair{Edit_Y, "Y"}, std::pair{Edit_Z, "Z"}}) {
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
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
    jog->addWidget(Jog_YPlus, r, 1);
    jog->addWidget(Jog_ZPlus, r, 3);
    jog->addWidget(Jog_XMinus, r + 1, 0);
    jog->addWidget(Jog_XPlus, r + 1, 2);
    jog->addWidget(Jog_YMinus, r + 2, 1);
    jog->addWidget(Jog_ZMinus, r + 2, 3);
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
    PB_Slider_Jog->setFixedSize(160, 24);
    Lab_Feed = MakeLabel(Panel_Jog, QStringLiteral("F%1").arg(SliderValue), "Lab_Feed");
    jog->addWidget(PB_Slider_Jog, r, 0, 1, 3);
    jog->addWidget(Lab_Feed, r, 3);
    column->addWidget(Panel_Jog);
}

void TMachinePage::BuildOverridePanel(QVBoxLayout* column)
{
    Panel_Override = MakePanel(this, PanelGrey, "Panel_Override");
    auto* grid = new QGridLayout(Panel_Override);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    struct TButton {
        TFlatButton** Button;
        const char* Name;
        const char* Caption;
        TOverrideCommand Command;
    };
    struct TRow {
        QLabel** Label;
        const char* LabelName;
        const char* Caption;
        std::vector<TButton> Buttons;
    };
    using C = TOverrideCommand;
    const TRow rows[] = {
        {&Lab_Feed_Override,
         "Lab_Feed_Override",
         "Feed",
         {{&Btn_Feed_Minus10, "Btn_Feed_Minus10", "-10", C::FeedMinus10},
          {&Btn_Feed_Minus1, "Btn_Feed_Minus1", "-1", C::FeedMinus1},
          {&Btn_Feed_Reset, "Btn_Feed_Reset", "100%", C::FeedReset},
          {&Btn_Feed_Plus1, "Btn_Feed_Plus1", "+1", C::FeedPlus1},
          {&Btn_Feed_Plus10, "Btn_Feed_Plus10", "+10", C::FeedPlus10}}},
        {&Lab_Rapid_Override,
         "Lab_Rapid_Override",
         "Rapid",
         {{&Btn_Rapid_Quarter, "Btn_Rapid_Quarter", "25%", C::RapidQuarter},
          {&Btn_Rapid_Half, "Btn_Rapid_Half", "50%", C::RapidHalf},
          {&Btn_Rapid_Full, "Btn_Rapid_Full", "100%", C::RapidFull}}},
        {&Lab_Spindle_Override,
         "Lab_Spindle_Override",
         "Spindle",
         {{&Btn_Spindle_Minus10, "Btn_Spindle_Minus10", "-10", C::SpindleMinus10},
          {&Btn_Spindle_Minus1, "Btn_Spindle_Minus1", "-1", C::SpindleMinus1},
          {&Btn_Spindle_Reset, "Btn_Spindle_Reset", "100%", C::SpindleReset},
          {&Btn_Spindle_Plus1, "Btn_Spindle_Plus1", "+1", C::SpindlePlus1},
          {&Btn_Spindle_Plus10, "Btn_Spindle_Plus10", "+10", C::SpindlePlus10}}},
    };
    int r = 0;
    for (const TRow& row : rows) {
        // The value is unknown until a status report carries the override field.
        *row.Label = MakeLabel(Panel_Override, QStringLiteral("%1 ---").arg(QLatin1String(row.Caption)),
                               row.LabelName);
        (*row.Label)->setMinimumWidth(100);
        grid->addWidget(*row.Label, r, 0);
        int c = 1;
        for (const TButton& b : row.Buttons) {
            *b.Button = MakeCommandButton(Panel_Override, b.Name, QString::fromLatin1(b.Caption));
            (*b.Button)->setFixedSize(56, 24);
            grid->addWidget(*b.Button, r, c++);
            OverrideButtons.emplace_back(*b.Button, b.Command);
        }
        ++r;
    }
    grid->setColumnStretch(6, 1);
    column->addWidget(Panel_Override);
}

void TMachinePage::SetUpKeyboardJog()
{
    // The view and the jog panel take the focus on a click, so the keys work after one; the
    // position boxes are text boxes and never jog.
    Panel_Jog->setFocusPolicy(Qt::ClickFocus);
    GCodeViewer3D->installEventFilter(this);
    Panel_Jog->installEventFilter(this);
    for (QWidget* child : Panel_Jog->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(child)) continue;
        child->setFocusPolicy(Qt::ClickFocus);
        child->installEventFilter(this);
    }
}

TFlatButton* TMachinePage::JogButtonForKey(int key) const
{
    switch (key) {
    case Qt::Key_Left:
        return Jog_XMinus;
    case Qt::Key_Right:
        return Jog_XPlus;
    case Qt::Key_Up:
        return Jog_YPlus;
    case Qt::Key_Down:
        return Jog_YMinus;
    case Qt::Key_PageUp:
        return Jog_ZPlus;
    case Qt::Key_PageDown:
        return Jog_ZMinus;
    default:
        return nullptr;
    }
}

void TMachinePage::EndKeyboardJog()
{
    TFlatButton* button = FKeyJogButton;
    if (!button) return;
    FKeyJogButton = nullptr;
    FKeyJogKey = 0;
    button->SetPressed(false);
    emit button->OnMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
}

bool TMachinePage::eventFilter(QObject* watched, QEvent* event)
{
    // A key released elsewhere is never seen here, so losing the focus ends the jog at once
    // instead of leaving the machine moving.
    if (event->type() == QEvent::FocusOut) {
        EndKeyboardJog();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    TFlatButton* button = JogButtonForKey(key->key());
    if (!button) return QWidget::eventFilter(watched, event);
    // Only the widget holding the focus jogs: a key a text box passed on to its panel does not.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window()->focusWidget() != widget) return QWidget::eventFilter(watched, event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    // A held key repeats press and release; only the first press and the real release count.
    if (key->isAutoRepeat()) return true;
    if (event->type() == QEvent::KeyRelease) {
        if (key->key() == FKeyJogKey) EndKeyboardJog();
        return true;
    }
    if (FKeyJogButton) return true; // one jog at a time
    if (!KeyboardJogAllowed || !KeyboardJogAllowed()) return true;
    FKeyJogButton = button;
    FKeyJogKey = key->key();
    button->SetPressed(true);
    emit button->OnMouseDown(Qt::LeftButton, Qt::NoModifier, 0, 0);
    return true;
}

void TMachinePage::BuildSendPanel(QVBoxLayout* column)
{
    Panel_Sende = MakePanel(this, PanelGrey, "Panel_Sende");
    auto* send = new QGridLayout(Panel_Sende);
    ED_Send = MakeEdit(Panel_Sende, "ED_Send", QStringLiteral("?"));
    Btn_Sende = MakeCommandButton(Panel_Sende, "Btn_Sende", QStringLiteral("Sende"));
    Ed_Probe = MakeEdit(Panel_Sende, "Ed_Probe", QStringLiteral("G38.2 Z-20 F100"));
    Btn_Probe = MakeCommandButton(Panel_Sende, "Btn_Probe", QStringLiteral("Probe"));
    Ed_Probe_Zero =
        MakeEdit(Panel_Sende, "Ed_Probe_Zero", QStringLiteral("G38.2 Z-20 F100   G10 L20 P0 Z0 G0 Z5 "));
    Btn_Probe_Zero = MakeCommandButton(Panel_Sende, "Btn_Probe_Zero", QStringLiteral("Probe + Zero"));
    for (TFlatButton* b : {Btn_Sende, Btn_Probe, Btn_Probe_Zero})
        b->setFixedWidth(120);
    send->addWidget(ED_Send, 0, 0);
    send->addWidget(Btn_Sende, 0, 1);
    send->addWidget(Ed_Probe, 1, 0);
    send->addWidget(Btn_Probe, 1, 1);
    send->addWidget(Ed_Probe_Zero, 2, 0);
    send->addWidget(Btn_Probe_Zero, 2, 1);
    column->addWidget(Panel_Sende);
}

void TMachinePage::BuildMachinePanel(QVBoxLayout* column)
{
    Panel_Machine = MakePanel(this, PanelGrey, "Panel_Machine");
    auto* machine = new QGridLayout(Panel_Machine);
    LA_SoftLimit = MakeLabel(Panel_Machine, QStringLiteral("off"), "LA_SoftLimit");
    LA_Homed = MakeLabel(Panel_Machine, QStringLiteral("off"), "LA_Homed");
    LA_Limit_X = MakeLabel(Panel_Machine, QStringLiteral("000.00"), "LA_Limit_X");
    LA_Limit_Y = MakeLabel(Panel_Machine, QStringLiteral("000.00"), "LA_Limit_Y");
    LA_Limit_Z = MakeLabel(Panel_Machine, QStringLiteral("000.00"), "LA_Limit_Z");
    const std::pair<const char*, QLabel*> rows[] = {
        {"$20 SoftLimit :", LA_SoftLimit}, {"$22 Homed :", LA_Homed},     {"$130  X Max :", LA_Limit_X},
        {"$131  Y Max :", LA_Limit_Y},     {"$132  Z Max :", LA_Limit_Z},
    };
    int r = 0;
    for (const auto& [caption, value] : rows) {
        machine->addWidget(MakeLabel(Panel_Machine, QString::fromLatin1(caption)), r, 0);
        machine->addWidget(value, r, 1);
        ++r;
    }
    column->addWidget(Panel_Machine);
}

void TMachinePage::BuildDriverPanels(QVBoxLayout* column)
{
    TMC_Driver_Status = MakePanel(this, PanelGrey, "TMC_Driver_Status");
    auto* status = new QGridLayout(TMC_Driver_Status);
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
    // Per axis: its name, a 20-pixel square in the driver's colour and the driver's status word.
    auto* shapes = new QGridLayout();
    const std::tuple<const char*, QLabel**, const char*, QLabel**, const char*> axes[] = {
        {"X :", &Shape_StatusX, "Shape_StatusX", &lblStatusX, "lblStatusX"},
        {"Y :", &Shape_StatusY, "Shape_StatusY", &lblStatusY, "lblStatusY"},
        {"Z :", &Shape_StatusZ, "Shape_StatusZ", &lblStatusZ, "lblStatusZ"},
    };
    int row = 0;
    for (const auto& [caption, shape, shapeName, label, labelName] : axes) {
        *shape = MakeLabel(TMC_Driver_Status, QString(), shapeName);
        (*shape)->setFixedSize(20, 20);
        (*shape)->setAutoFillBackground(true);
        *label = MakeLabel(TMC_Driver_Status, QStringLiteral("ok"), labelName);
        shapes->addWidget(MakeLabel(TMC_Driver_Status, QString::fromLatin1(caption)), row, 0);
        shapes->addWidget(*shape, row, 1);
        shapes->addWidget(*label, row, 2);
        ++row;
    }
    shapes->setColumnStretch(2, 1);
    status->addLayout(shapes, 2, 1, 1, 2);
    column->addWidget(TMC_Driver_Status);

    TMC_Panel = MakePanel(this, PanelGrey, "TMC_Panel");
    auto* tmc = new QGridLayout(TMC_Panel);
    TMC_Label = MakeLabel(TMC_Panel, QStringLiteral("TMCxxxx Power"), "TMC_Label");
    tmc->addWidget(TMC_Label, 0, 0, 1, 3);
    struct TSliderRow {
        QWidget** Box;
        const char* BoxName;
        QLabel** Label;
        const char* LabelName;
        const char* Caption;
    };
    const TSliderRow rows[6] = {
        {&PB_XAmp, "PB_XAmp", &Lab_XAmp, "Lab_XAmp", "X"},
        {&PB_YAmp, "PB_YAmp", &Lab_YAmp, "Lab_YAmp", "Y"},
        {&PB_ZAmp, "PB_ZAmp", &Lab_ZAmp, "Lab_ZAmp", "Z"},
        {&PB_X_Hold, "PB_X_Hold", &Lab_X_Hold, "Lab_X_Hold", "X Hold"},
        {&PB_Y_Hold, "PB_Y_Hold", &Lab_Y_Hold, "Lab_Y_Hold", "Y Hold"},
        {&PB_Z_Hold, "PB_Z_Hold", &Lab_Z_Hold, "Lab_Z_Hold", "Z Hold"},
    };
    int r = 1;
    for (const TSliderRow& s : rows) {
        *s.Box = Named(new QWidget(TMC_Panel), s.BoxName);
        (*s.Box)->setFixedSize(160, 22);
        *s.Label = MakeLabel(TMC_Panel, QString(), s.LabelName);
        tmc->addWidget(MakeLabel(TMC_Panel, QString::fromLatin1(s.Caption)), r, 0);
        tmc->addWidget(*s.Box, r, 1);
        tmc->addWidget(*s.Label, r, 2);
        ++r;
    }
    Btn_RUN_Apply = MakeCommandButton(TMC_Panel, "Btn_RUN_Apply", QStringLiteral("Apply"));
    Btn_Hold_Senden = MakeCommandButton(TMC_Panel, "Btn_Hold_Senden", QStringLiteral("Hold"));
    tmc->addWidget(Btn_RUN_Apply, r, 0, 1, 2);
    tmc->addWidget(Btn_Hold_Senden, r, 2);
    column->addWidget(TMC_Panel);
}

// ---------------------------------------------------------------------------------------

void TMachinePage::AppendConsole(const QString& text)
{
    AppendConsole(text, Yellow);
}

void TMachinePage::AppendConsole(const QString& text, const QColor& colour)
{
    if (Batching()) {
        FPendingConsole.emplace_back(text, colour);
        return;
    }
    FlushDisplay();
    AppendConsoleNow(text, colour);
    rec_memo->ensureCursorVisible();
}

void TMachinePage::AppendConsoleNow(const QString& text, const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor cursor(rec_memo->document());
    cursor.movePosition(QTextCursor::End);
    if (!rec_memo->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(text, format);
}

bool TMachinePage::Batching()
{
    if (!BatchDisplay || !BatchDisplay()) return false;
    if (!FDisplayTimer) {
        FDisplayTimer = new QTimer(this);
        FDisplayTimer->setSingleShot(true);
        FDisplayTimer->setInterval(DisplayBatchMs);
        connect(FDisplayTimer, &QTimer::timeout, this, &TMachinePage::FlushDisplay);
    }
    if (!FDisplayTimer->isActive()) FDisplayTimer->start();
    return true;
}

void TMachinePage::FlushDisplay()
{
    if (FDisplayTimer) FDisplayTimer->stop();
    if (!FPendingConsole.empty()) {
        for (const auto& [text, colour] : FPendingConsole)
            AppendConsoleNow(text, colour);
        FPendingConsole.clear();
        rec_memo->ensureCursorVisible();
    }
    if (FPendingMark >= 0) MarkLineNow(std::exchange(FPendingMark, -1));
    if (FPendingProgress >= 0) PB_Send->setValue(std::exchange(FPendingProgress, -1));
}

void TMachinePage::ShowProgress(int acknowledged)
{
    if (Batching()) {
        FPendingProgress = acknowledged;
        return;
    }
    FPendingProgress = -1;
    PB_Send->setValue(acknowledged);
}

void TMachinePage::ShowStatusReport(const TStatusReport& report)
{
    if (report.HasState) LB_Status->setText(QString::fromStdString(report.State));
    if (report.HasOverrides) {
        Lab_Feed_Override->setText(QStringLiteral("Feed %1%").arg(report.FeedOverride));
        Lab_Rapid_Override->setText(QStringLiteral("Rapid %1%").arg(report.RapidOverride));
        Lab_Spindle_Override->setText(QStringLiteral("Spindle %1%").arg(report.SpindleOverride));
    }
    if (!report.HasPosition) return;
    Edit_X->setText(QString::fromStdString(report.TextX));
    Edit_Y->setText(QString::fromStdString(report.TextY));
    Edit_Z->setText(QString::fromStdString(report.TextZ));
}

void TMachinePage::ShowJobTime(const QString& text)
{
    if (Lab_JobTime->text() != text) Lab_JobTime->setText(text);
}

void TMachinePage::ShowWorkZero()
{
    for (QLineEdit* edit : {Edit_X, Edit_Y, Edit_Z})
        edit->setText(QStringLiteral("0.000"));
    GCodeViewer3D->ClearTrail();
    GCodeViewer3D->SetToolPosition(0, 0, 0);
}

void TMachinePage::ShowMachineSetting(const TMachineSettingLine& setting)
{
    const auto showSwitch = [&setting](QLabel* label) {
        label->setText(setting.On ? QStringLiteral("ON") : QStringLiteral("OFF"));
        SetTextColour(label, setting.On ? Lime : Red);
    };
    const QString value = QString::fromStdString(setting.Value);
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

void TMachinePage::ShowProgram(const TGCodeProgram* program)
{
    GCodeListModel->SetProgram(program);
    LB_GCode->scrollToTop();
    LB_GCode->viewport()->update();
}

void TMachinePage::MarkLine(int index)
{
    if (Batching()) {
        FPendingMark = index;
        return;
    }
    FPendingMark = -1;
    MarkLineNow(index);
}

void TMachinePage::MarkLineNow(int index)
{
    const QModelIndex row = GCodeListModel->index(index);
    LB_GCode->setCurrentIndex(row);
    LB_GCode->viewport()->update();
    // The outstanding line stays the sixth visible row.
    if (index > 5) LB_GCode->scrollTo(GCodeListModel->index(index - 5), QAbstractItemView::PositionAtTop);
}

void TMachinePage::RefreshProgramList()
{
    FlushDisplay();
    LB_GCode->viewport()->update();
}

void TMachinePage::ShowLoading()
{
    FlushDisplay();
    LB_Status->setText(QStringLiteral("Lade G-Code..."));
    SetTextColour(LB_Status, Yellow);
    PB_Send->setValue(0);
}

void TMachinePage::ShowLoaded(std::size_t lineCount)
{
    LB_Status->setText(QStringLiteral("Idle"));
    SetTextColour(LB_Status, Lime);
    PB_Send->setValue(0);
    PB_Send->setMaximum(static_cast<int>(lineCount));
    Btn_Start->setEnabled(true);
    SetTextColour(Btn_Start, Yellow);
    Btn_Pause->setEnabled(true);
    SetTextColour(Btn_Pause, Black);
    Btn_Resume->setEnabled(true);
    SetTextColour(Btn_Resume, Black);
}

void TMachinePage::ShowStreaming()
{
    Btn_Start->setEnabled(false);
    SetTextColour(Btn_Start, Black);
    Btn_Pause->setEnabled(true);
    SetTextColour(Btn_Pause, Yellow);
    Btn_Resume->setEnabled(true);
    SetTextColour(Btn_Resume, Yellow);
    PB_Send->setValue(0);
}

void TMachinePage::AdaptToDriverType(const QString& driverType)
{
    if (driverType == QLatin1String("stepdir")) {
        for (QWidget* w : {TMC_Driver_Status, TMC_Panel, static_cast<QWidget*>(MavlekGauge1),
                           static_cast<QWidget*>(MavlekGauge2), static_cast<QWidget*>(MavlekGauge3),
                           static_cast<QWidget*>(Lab_TMC_X), static_cast<QWidget*>(Lab_TMC_Y),
                           static_cast<QWidget*>(Lab_TMC_Z)})
            w->hide();
    } else if (driverType == QLatin1String("tmc_2209")) {
        TMC_Label->setText(QStringLiteral("TMC 2209 Power"));
    } else if (driverType == QLatin1String("tmc_5160")) {
        TMC_Label->setText(QStringLiteral("TMC 5160 Power"));
    }
}

QString TMachinePage::CurrentLabelText(float amperes)
{
    return QLocale::system().toString(double(amperes), 'f', 2) + QLatin1Char('A');
}

void TMachinePage::ShowCurrents(const TAppSettings& s)
{
    Lab_XAmp->setText(CurrentLabelText(s.XAmp));
    Lab_YAmp->setText(CurrentLabelText(s.YAmp));
    Lab_ZAmp->setText(CurrentLabelText(s.ZAmp));
    Lab_X_Hold->setText(CurrentLabelText(s.HoldXAmp));
    Lab_Y_Hold->setText(CurrentLabelText(s.HoldYAmp));
    Lab_Z_Hold->setText(CurrentLabelText(s.HoldZAmp));
    for (QWidget* box : {PB_XAmp, PB_YAmp, PB_ZAmp})
        box->update();
}
