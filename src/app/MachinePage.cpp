/*
 * Builds the machine page of a CNC controller front end and updates its widgets from controller
 * events. The constructor lays out a top button row and a splitter holding three columns (the
 * program list with the console, the 3D view with gauges and overrides, and a scrolling control
 * column), each built by its own Build method that stores the widgets in members. The Show, Mark
 * and Append methods are what the rest of the program calls to display state, position, settings,
 * progress and console text. While the BatchDisplay callback reports true, console lines, the
 * marked program line and the send progress are held in pending members and applied together by
 * FlushDisplay, either when a single-shot timer fires or before any direct update. Start, Stop and
 * Resume begin disabled and are enabled by ShowLoaded and ShowStreaming.
 */
#include "app/MachinePage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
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
    // The object name makes the page findable by name, as every widget given a name through Named
    // or the Make helpers below.
    setObjectName(QStringLiteral("MachinePage"));
    // Without auto fill the Window colour set in the palette would not be painted behind the page.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, PanelDark);
    pal.setColor(QPalette::WindowText, Yellow);
    setPalette(pal);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);
    // The top row goes in first so it sits above the splitter in the vertical layout.
    BuildTopRow(page);
    // The program column, the view and the control column share the width in a splitter: the
    // view takes what a larger window adds, the dividers move.
    auto* body = Named(new QSplitter(Qt::Horizontal, this), "MachineSplitter");
    // With collapsing off, dragging a divider cannot shrink a column to zero width and hide it.
    body->setChildrenCollapsible(false);
    body->setHandleWidth(6);
    // Stretch 1 gives the splitter all the height the top row leaves.
    page->addWidget(body, 1);
    body->addWidget(BuildProgramColumn());
    auto* centre = new QWidget(body);
    QLayout* centreLayout = BuildViewColumn();
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centre->setLayout(centreLayout);
    body->addWidget(centre);
    body->addWidget(BuildControlColumn());
    // Only the centre widget at index 1 has a non-zero stretch factor, so a wider window grows the
    // view while both side columns keep their size.
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    body->setStretchFactor(2, 0);
    // These are only the starting widths, in the ratio 1:4:1 between program, view and control
    // column when the two side constants are equal; the user may move the dividers afterwards.
    body->setSizes({ProgramColumnWidth, ProgramColumnWidth * 4, ControlColumnWidth});

    // The model is created after BuildProgramColumn has made ProgramList, which AttachTo needs.
    GCodeListModel = new TGCodeListModel(this);
    GCodeListModel->AttachTo(*ProgramList);
    // The callback rewrites the feed label on each change, so a feed of 1500 shows as "F1500";
    // JogFeedSlider, JogFeed and JogFeedDragging must already exist, which BuildJogPanel ensures.
    new TJogSlider(*JogFeedSlider, JogFeed, JogFeedDragging,
                   [this](int feed) { JogFeedLabel->setText(QStringLiteral("F%1").arg(feed)); });

    SetUpKeyboardJog();
    // Ticking or unticking the G0 box tells the view directly whether to draw rapid moves.
    connect(RapidsCheck, &QCheckBox::toggled, View3D, &TView3D::SetShowRapids);

    // Nothing here reacts before the controller link is open.
    SetLinkPanelsEnabled(false);
    // These three stay disabled until ShowLoaded enables them once a program is loaded.
    StartButton->setEnabled(false);
    PauseButton->setEnabled(false);
    ResumeButton->setEnabled(false);

    // Runs last, when every widget and action built above already exists.
    ForwardRequests();
}

void TMachinePage::BuildTopRow(QVBoxLayout* page)
{
    auto* row = new QHBoxLayout();
    LoadButton = MakePanelButton(this, "LoadButton", tr("Load"));
    StartButton = MakePanelButton(this, "StartButton", tr("Start"));
    PauseButton = MakePanelButton(this, "PauseButton", tr("Stop"));
    ResumeButton = MakePanelButton(this, "ResumeButton", tr("Resume"));
    // The emergency stop's caption is a fixed literal and not passed through tr, so it reads
    // "STOP" in every language.
    EmergencyStopButton = MakePanelButton(this, "EmergencyStopButton", QStringLiteral("STOP"));
    {
        QPalette pal = EmergencyStopButton->palette();
        // The red Window colour sets the emergency stop apart from the other panel buttons.
        pal.setColor(QPalette::Window, QColor(180, 0, 0));
        EmergencyStopButton->setPalette(pal);
    }
    StateLabel = MakeLabel(this, QStringLiteral("Idle"), "StateLabel");
    StateLabel->setMinimumWidth(160);
    // It takes the room left beside the view buttons and wraps a long message rather than cut it.
    StateLabel->setWordWrap(true);
    // An Ignored horizontal policy keeps a long state text from widening the row; the label only
    // gets what the stretch factor gives it.
    StateLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    {
        QFont f = StateLabel->font();
        f.setBold(true);
        f.setPointSize(12);
        StateLabel->setFont(f);
    }
    TopViewButton = MakePanelButton(this, "TopViewButton", tr("Top"));
    ZoomButton = MakePanelButton(this, "ZoomButton", tr("Zoom"));
    IsometricViewButton = MakePanelButton(this, "IsometricViewButton", QStringLiteral("ISI"));
    FrontViewButton = MakePanelButton(this, "FrontViewButton", tr("Front"));
    // The five job buttons get one fixed width so the row does not shift as their captions change.
    for (QWidget* w : {LoadButton, StartButton, PauseButton, ResumeButton, EmergencyStopButton}) {
        w->setFixedWidth(90);
        row->addWidget(w);
    }
    BufferedCheck = Named(new QCheckBox(tr("Buffered"), this), "BufferedCheck");
    BufferedCheck->setToolTip(tr("Keep the controller's receive buffer filled (for slow links)"));
    row->addWidget(BufferedCheck);
    ToolChangeHoldCheck = Named(new QCheckBox(tr("Halt bei M6"), this), "ToolChangeHoldCheck");
    ToolChangeHoldCheck->setToolTip(tr("Vor einem Werkzeugwechsel (M6) anhalten; weiter mit \"Resume\""));
    // Holding at a tool change is on by default; the user resumes with the Resume button.
    ToolChangeHoldCheck->setChecked(true);
    row->addWidget(ToolChangeHoldCheck);
    row->addSpacing(12);
    // Stretch 1 lets the state label absorb all spare width between the check boxes and the view
    // buttons.
    row->addWidget(StateLabel, 1);
    // The program's rapid moves are drawn thin and orange in the view unless this is unticked.
    RapidsCheck = Named(new QCheckBox(QStringLiteral("G0"), this), "RapidsCheck");
    RapidsCheck->setToolTip(tr("Eilgänge (G0) des Programms in der Ansicht zeigen"));
    RapidsCheck->setChecked(true);
    row->addWidget(RapidsCheck);
    for (QWidget* w : {TopViewButton, ZoomButton, IsometricViewButton, FrontViewButton}) {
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
    ProgramList = Named(new QListView(host), "ProgramList");
    ProgramList->setUniformItemSizes(true);
    // The action belongs to the list, so it appears in the list's context menu set up two lines
    // below.
    StartFromLineAction = new QAction(tr("Ab dieser Zeile starten…"), ProgramList);
    StartFromLineAction->setObjectName(QStringLiteral("StartFromLineAction"));
    ProgramList->addAction(StartFromLineAction);
    // ActionsContextMenu shows the widget's own actions, here only StartFromLineAction, on a right
    // click.
    ProgramList->setContextMenuPolicy(Qt::ActionsContextMenu);
    ProgramInfoLabel = MakeLabel(host, QString(), "ProgramInfoLabel");
    SendProgress = Named(new QProgressBar(host), "SendProgress");
    SendProgress->setTextVisible(false);
    SendProgress->setValue(0);
    Console = Named(new QPlainTextEdit(host), "Console");
    Console->setReadOnly(true);
    // Once ConsoleLines blocks are held, QPlainTextEdit drops the oldest block for each new one;
    // AppendConsoleNow warns once when that begins.
    Console->setMaximumBlockCount(ConsoleLines); // a long session must not grow the console without end
    // Its context menu can save what it holds before older lines are dropped.
    SaveConsoleAction = new QAction(tr("Konsole speichern…"), Console);
    SaveConsoleAction->setObjectName(QStringLiteral("SaveConsoleAction"));
    // The action only forwards to the SaveConsoleRequested signal; the page itself writes no file.
    connect(SaveConsoleAction, &QAction::triggered, this, &TMachinePage::SaveConsoleRequested);
    Console->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Console, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The standard menu keeps the usual copy and select-all entries, and the save action is
        // added below a separator.
        QMenu* menu = Console->createStandardContextMenu(at);
        menu->addSeparator();
        menu->addAction(SaveConsoleAction);
        // Each right click makes a new menu, and deleting it on close keeps those menus from
        // piling up.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The click point comes in viewport coordinates, so it is mapped to global coordinates
        // from the viewport and not from the editor.
        menu->popup(Console->viewport()->mapToGlobal(at));
    });
    {
        QPalette pal = Console->palette();
        pal.setColor(QPalette::Base, Black);
        pal.setColor(QPalette::Text, Yellow);
        Console->setPalette(pal);
    }
    ClearConsoleButton = MakePanelButton(host, "ClearConsoleButton", tr("Clear"));
    // The stretch factors 3 and 2 share the column's free height between the program list and the
    // console in that ratio.
    left->addWidget(ProgramList, 3);
    left->addWidget(ProgramInfoLabel);
    left->addWidget(SendProgress);
    JobTimeLabel = MakeLabel(host, QString(), "JobTimeLabel");
    // A long summary or job time wraps: the column's width stays the user's.
    for (QLabel* label : {ProgramInfoLabel, JobTimeLabel})
        label->setWordWrap(true);
    left->addWidget(JobTimeLabel);
    left->addWidget(Console, 2);
    left->addWidget(ClearConsoleButton);
    // The minimum width keeps the splitter from squeezing the program column below a usable size.
    host->setMinimumWidth(ProgramColumnMinimumWidth);
    return host;
}

QLayout* TMachinePage::BuildViewColumn()
{
    auto* centre = new QVBoxLayout();
    ViewHost = Named(new QWidget(this), "ViewHost");
    auto* viewLayout = new QVBoxLayout(ViewHost);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    // The view sits in its own host widget so ViewHost can be addressed by name apart from the
    // view.
    View3D = Named(new TView3D(ViewHost), "View3D");
    viewLayout->addWidget(View3D);
    centre->addWidget(ViewHost, 1);

    auto* gaugeRow = new QHBoxLayout();
    // Each call makes a fixed 100 by 100 gauge with a centred caption below it, adds the pair to
    // the gauge row, hands the caption label back through the reference and returns the gauge.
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
    TemperatureGaugeX =
        makeGauge("TemperatureGaugeX", "TemperatureLabelX", QStringLiteral("TMC X"), TemperatureLabelX);
    TemperatureGaugeY =
        makeGauge("TemperatureGaugeY", "TemperatureLabelY", QStringLiteral("TMC Y"), TemperatureLabelY);
    TemperatureGaugeZ =
        makeGauge("TemperatureGaugeZ", "TemperatureLabelZ", QStringLiteral("TMC Z"), TemperatureLabelZ);
    // The stretch pushes the plate controls to the right end of the row, away from the gauges.
    gaugeRow->addStretch(1);
    auto* plate = new QGridLayout();
    ClearTrailButton = MakePanelButton(this, "ClearTrailButton", tr("Clear GLS"));
    PlateWidthEdit = MakeEdit(this, "PlateWidthEdit", QString());
    PlateDepthEdit = MakeEdit(this, "PlateDepthEdit", QString());
    SetPlateButton = MakePanelButton(this, "SetPlateButton", tr("Set Plate"));
    PlateWidthEdit->setFixedWidth(70);
    PlateDepthEdit->setFixedWidth(70);
    // The clear button and the set button span both edit columns, framing the width and depth
    // edits between them.
    plate->addWidget(ClearTrailButton, 0, 0, 1, 2);
    plate->addWidget(PlateWidthEdit, 1, 0);
    plate->addWidget(PlateDepthEdit, 1, 1);
    plate->addWidget(SetPlateButton, 2, 0, 1, 2);
    gaugeRow->addLayout(plate);
    centre->addLayout(gaugeRow);
    // The override panel goes under the gauges, inside the centre column.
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
    // The host's minimum width is what fitWidth below builds on.
    host->setMinimumWidth(ControlColumnWidth);
    // A column taller than the page scrolls; its scroll bar takes room beside it only while it
    // is needed, so a page tall enough shows the column as it is.
    auto* scroll = Named(new QScrollArea(this), "ControlScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget lets the host fill the scroll area's width, and the horizontal bar is off
    // so the column never scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(host);
    // The scroll area's minimum becomes the larger of the host's set minimum and its layout hint,
    // plus the vertical bar's width only while the bar has range; for example a 260 wide host with
    // a 15 wide bar needs 275 when the column is too tall and 260 otherwise.
    const auto fitWidth = [scroll, host] {
        const QScrollBar* bar = scroll->verticalScrollBar();
        const int content = std::max(host->minimumWidth(), host->minimumSizeHint().width());
        scroll->setMinimumWidth(content + (bar->maximum() > 0 ? bar->sizeHint().width() : 0));
    };
    // The bar's range changes whenever the content or the page height does, so the minimum width
    // is recomputed exactly when the bar appears or goes.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, fitWidth);
    // One call now sets the width before any range change has happened.
    fitWidth();
    return scroll;
}

void TMachinePage::BuildJogPanel(QVBoxLayout* column)
{
    JogPanel = MakePanel(this, PanelGrey, "JogPanel");
    auto* jog = new QGridLayout(JogPanel);
    PositionXEdit = MakeEdit(JogPanel, "PositionXEdit", QStringLiteral("0.000"));
    PositionYEdit = MakeEdit(JogPanel, "PositionYEdit", QStringLiteral("0.000"));
    PositionZEdit = MakeEdit(JogPanel, "PositionZEdit", QStringLiteral("0.000"));
    // Row counter: rows 0 to 2 hold the positions, 3 the report age, 4 to 6 the jog cross, 7 and 8
    // the command buttons and 9 the feed slider.
    int r = 0;
    for (auto [edit, axis] :
         {std::pair{PositionXEdit, "X"}, std::pair{PositionYEdit, "Y"}, std::pair{PositionZEdit, "Z"}}) {
        // The position fields only display reports; the user cannot type into them.
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont ef = edit->font();
        ef.setPointSize(14);
        ef.setBold(true);
        edit->setFont(ef);
        jog->addWidget(MakeLabel(JogPanel, QString::fromLatin1(axis)), r, 0);
        // Each position spans columns 1 to 3, beside its axis letter in column 0.
        jog->addWidget(edit, r, 1, 1, 3);
        ++r;
    }
    // Empty while status reports come; says how old the shown position is once they stop.
    ReportAgeLabel = MakeLabel(JogPanel, QString(), "ReportAgeLabel");
    jog->addWidget(ReportAgeLabel, r++, 0, 1, 4);
    JogYPlusButton = MakeJogButton(JogPanel, "JogYPlusButton", QStringLiteral("\u25B2 Y"));
    JogXMinusButton = MakeJogButton(JogPanel, "JogXMinusButton", QStringLiteral("\u25C4X"));
    JogXPlusButton = MakeJogButton(JogPanel, "JogXPlusButton", QStringLiteral("X\u25BA"));
    JogYMinusButton = MakeJogButton(JogPanel, "JogYMinusButton", QStringLiteral("Y \u25BC"));
    JogZPlusButton = MakeJogButton(JogPanel, "JogZPlusButton", QStringLiteral("Z \u25B2"));
    JogZMinusButton = MakeJogButton(JogPanel, "JogZMinusButton", QStringLiteral("Z \u25BC"));
    // X and Y form a cross around the empty cell at row r+1, column 1, while the Z buttons stand
    // apart in column 3.
    jog->addWidget(JogYPlusButton, r, 1);
    jog->addWidget(JogZPlusButton, r, 3);
    jog->addWidget(JogXMinusButton, r + 1, 0);
    jog->addWidget(JogXPlusButton, r + 1, 2);
    jog->addWidget(JogYMinusButton, r + 2, 1);
    jog->addWidget(JogZMinusButton, r + 2, 3);
    r += 3;
    ZeroAllButton = MakeCommandButton(JogPanel, "ZeroAllButton", QStringLiteral("X0Y0Z0"));
    ZeroZButton = MakeCommandButton(JogPanel, "ZeroZButton", QStringLiteral("Z0"));
    HomeButton = MakeCommandButton(JogPanel, "HomeButton", tr("Home"));
    UnlockButton = MakeCommandButton(JogPanel, "UnlockButton", tr("Unlock"));
    jog->addWidget(ZeroAllButton, r, 0, 1, 2);
    jog->addWidget(ZeroZButton, r, 2, 1, 2);
    jog->addWidget(HomeButton, r + 1, 0, 1, 2);
    jog->addWidget(UnlockButton, r + 1, 2, 1, 2);
    r += 2;
    // A plain widget of fixed size, which TJogSlider in the constructor turns into the feed
    // slider.
    JogFeedSlider = Named(new QWidget(JogPanel), "JogFeedSlider");
    JogFeedSlider->setFixedSize(160, 24);
    // Starts with the current JogFeed value so the label is right before the slider first reports.
    JogFeedLabel = MakeLabel(JogPanel, QStringLiteral("F%1").arg(JogFeed), "JogFeedLabel");
    jog->addWidget(JogFeedSlider, r, 0, 1, 3);
    jog->addWidget(JogFeedLabel, r, 3);
    column->addWidget(JogPanel);
}

void TMachinePage::BuildOverridePanel(QVBoxLayout* column)
{
    OverridePanel = MakePanel(this, PanelGrey, "OverridePanel");
    auto* grid = new QGridLayout(OverridePanel);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    // Each entry names the member that receives the button, its object name, its caption and the
    // override command it stands for.
    struct TButton {
        TFlatButton** Button;
        const char* Name;
        const char* Caption;
        TOverrideCommand Command;
    };
    // A row is one override kind: its value label and its buttons, placed left to right.
    struct TRow {
        QLabel** Label;
        const char* LabelName;
        const char* Caption;
        std::vector<TButton> Buttons;
    };
    using C = TOverrideCommand;
    const TRow rows[] = {
        {&FeedOverrideLabel,
         "FeedOverrideLabel",
         QT_TR_NOOP("Feed"),
         {{&FeedMinus10Button, "FeedMinus10Button", "-10", C::FeedMinus10},
          {&FeedMinus1Button, "FeedMinus1Button", "-1", C::FeedMinus1},
          {&FeedResetButton, "FeedResetButton", "100%", C::FeedReset},
          {&FeedPlus1Button, "FeedPlus1Button", "+1", C::FeedPlus1},
          {&FeedPlus10Button, "FeedPlus10Button", "+10", C::FeedPlus10}}},
        {&RapidOverrideLabel,
         "RapidOverrideLabel",
         QT_TR_NOOP("Rapid"),
         {{&RapidQuarterButton, "RapidQuarterButton", "25%", C::RapidQuarter},
          {&RapidHalfButton, "RapidHalfButton", "50%", C::RapidHalf},
          {&RapidFullButton, "RapidFullButton", "100%", C::RapidFull}}},
        {&SpindleOverrideLabel,
         "SpindleOverrideLabel",
         QT_TR_NOOP("Spindle"),
         {{&SpindleMinus10Button, "SpindleMinus10Button", "-10", C::SpindleMinus10},
          {&SpindleMinus1Button, "SpindleMinus1Button", "-1", C::SpindleMinus1},
          {&SpindleResetButton, "SpindleResetButton", "100%", C::SpindleReset},
          {&SpindlePlus1Button, "SpindlePlus1Button", "+1", C::SpindlePlus1},
          {&SpindlePlus10Button, "SpindlePlus10Button", "+10", C::SpindlePlus10}}},
    };
    int r = 0;
    for (const TRow& row : rows) {
        // The value is unknown until a status report carries the override field.
        *row.Label = MakeLabel(OverridePanel, QStringLiteral("%1 ---").arg(tr(row.Caption)), row.LabelName);
        (*row.Label)->setMinimumWidth(100);
        grid->addWidget(*row.Label, r, 0);
        int c = 1;
        for (const TButton& b : row.Buttons) {
            *b.Button = MakeCommandButton(OverridePanel, b.Name, QString::fromLatin1(b.Caption));
            (*b.Button)->setFixedSize(56, 24);
            grid->addWidget(*b.Button, r, c++);
            // Every button is recorded with its command in OverrideButtons, so the button to
            // command pairing lives in this one table.
            OverrideButtons.emplace_back(*b.Button, b.Command);
        }
        ++r;
    }
    // Columns 1 to 5 hold the buttons, so the stretch on column 6 takes the spare width and keeps
    // the buttons packed beside their labels.
    grid->setColumnStretch(6, 1);
    column->addWidget(OverridePanel);
}

void TMachinePage::BuildSendPanel(QVBoxLayout* column)
{
    CommandPanel = MakePanel(this, PanelGrey, "CommandPanel");
    auto* send = new QGridLayout(CommandPanel);
    // The default command "?" is the status query of the GRBL protocol these G-code and $ setting
    // texts follow.
    CommandEdit = MakeEdit(CommandPanel, "CommandEdit", QStringLiteral("?"));
    SendCommandButton = MakeCommandButton(CommandPanel, "SendCommandButton", tr("Sende"));
    ProbeEdit = MakeEdit(CommandPanel, "ProbeEdit", QStringLiteral("G38.2 Z-20 F100"));
    ProbeButton = MakeCommandButton(CommandPanel, "ProbeButton", tr("Probe"));
    ProbeAndZeroEdit =
        MakeEdit(CommandPanel, "ProbeAndZeroEdit", QStringLiteral("G38.2 Z-20 F100   G10 L20 P0 Z0 G0 Z5 "));
    ProbeAndZeroButton = MakeCommandButton(CommandPanel, "ProbeAndZeroButton", tr("Probe + Zero"));
    for (TFlatButton* b : {SendCommandButton, ProbeButton, ProbeAndZeroButton})
        b->setFixedWidth(120);
    send->addWidget(CommandEdit, 0, 0);
    send->addWidget(SendCommandButton, 0, 1);
    send->addWidget(ProbeEdit, 1, 0);
    send->addWidget(ProbeButton, 1, 1);
    send->addWidget(ProbeAndZeroEdit, 2, 0);
    send->addWidget(ProbeAndZeroButton, 2, 1);
    // "Probe + Zero" sets Z zero this far below the probe's touch (a plate on the work).
    auto* plate = new QHBoxLayout();
    plate->addWidget(MakeLabel(CommandPanel, tr("Plattendicke mm:")));
    PlateThicknessEdit = MakeEdit(CommandPanel, "PlateThicknessEdit", QStringLiteral("0"));
    PlateThicknessEdit->setFixedWidth(70);
    plate->addWidget(PlateThicknessEdit);
    plate->addStretch(1);
    // The thickness row sits in column 0 only; column 1 stays empty in this row.
    send->addLayout(plate, 3, 0);
    // A corner: the plate's size and which corner of the work it lies on, then the tool's
    // diameter beside the button; two rows, so the column keeps its width.
    auto* corner = new QHBoxLayout();
    corner->addWidget(MakeLabel(CommandPanel, tr("Ecke B×T mm:")));
    TouchPlateWidthEdit = MakeEdit(CommandPanel, "TouchPlateWidthEdit", QStringLiteral("0"));
    TouchPlateDepthEdit = MakeEdit(CommandPanel, "TouchPlateDepthEdit", QStringLiteral("0"));
    corner->addWidget(TouchPlateWidthEdit);
    corner->addWidget(TouchPlateDepthEdit);
    corner->addStretch(1);
    send->addLayout(corner, 4, 0);
    CornerCombo = Named(new QComboBox(CommandPanel), "CornerCombo");
    // The four corners are listed front left, front right, back left, back right; the position in
    // this list is the choice the combo reports.
    CornerCombo->addItems({tr("vorne links"), tr("vorne rechts"), tr("hinten links"), tr("hinten rechts")});
    CornerCombo->setFixedWidth(120);
    send->addWidget(CornerCombo, 4, 1);
    auto* tool = new QHBoxLayout();
    tool->addWidget(MakeLabel(CommandPanel, tr("Fräser Ø:")));
    ToolDiameterEdit = MakeEdit(CommandPanel, "ToolDiameterEdit", QStringLiteral("0"));
    tool->addWidget(ToolDiameterEdit);
    tool->addStretch(1);
    // The three small number edits share one fixed width so the two rows line up.
    for (QLineEdit* edit : {TouchPlateWidthEdit, TouchPlateDepthEdit, ToolDiameterEdit})
        edit->setFixedWidth(50);
    send->addLayout(tool, 5, 0);
    CornerProbeButton = MakeCommandButton(CommandPanel, "CornerProbeButton", tr("Ecke antasten"));
    CornerProbeButton->setToolTip(tr("Werkzeug über der Plattenmitte: Z, X und Y antasten, dann "
                                     "den Nullpunkt an die Werkstückecke setzen"));
    send->addWidget(CornerProbeButton, 5, 1);
    // The fixed plate for tool lengths, in machine coordinates.
    auto* setter = new QHBoxLayout();
    setter->addWidget(MakeLabel(CommandPanel, tr("Längentaster X Y Z:")));
    ToolSetterEdit = MakeEdit(CommandPanel, "ToolSetterEdit", QString());
    // The setter position is free text in one edit, three machine coordinates, which the edit
    // itself does not check.
    ToolSetterEdit->setToolTip(tr("Maschinenkoordinaten über dem festen Taster, von wo aus "
                                  "nach unten angetastet wird"));
    setter->addWidget(ToolSetterEdit, 1);
    send->addLayout(setter, 6, 0);
    ToolLengthButton = MakeCommandButton(CommandPanel, "ToolLengthButton", tr("Länge messen"));
    ToolLengthButton->setToolTip(tr("Erstes Mal: Referenz des Werkzeugs; beim Werkzeugwechsel: "
                                    "Z-Nullpunkt um den Längenunterschied verschieben"));
    send->addWidget(ToolLengthButton, 6, 1);
    for (TFlatButton* b : {CornerProbeButton, ToolLengthButton})
        b->setFixedWidth(120);
    ZeroOnConnectCheck =
        Named(new QCheckBox(tr("Verbinden: $X + Nullpunkt"), CommandPanel), "ZeroOnConnectCheck");
    ZeroOnConnectCheck->setToolTip(
        tr("Beim ersten Verbinden entsperren und die Position zum Werkstück-Nullpunkt machen"));
    // Unlocking and zeroing on the first connect is on by default.
    ZeroOnConnectCheck->setChecked(true);
    send->addWidget(ZeroOnConnectCheck, 7, 0, 1, 2);
    // The page forwards the tick as its own ZeroOnConnectChanged signal rather than acting on it.
    connect(ZeroOnConnectCheck, &QCheckBox::toggled, this, &TMachinePage::ZeroOnConnectChanged);
    // editingFinished fires on Return or when focus leaves, so a value is passed on once per edit
    // and not per key.
    connect(PlateThicknessEdit, &QLineEdit::editingFinished, this, &TMachinePage::PlateThicknessChanged);
    for (QLineEdit* edit : {TouchPlateWidthEdit, TouchPlateDepthEdit, ToolDiameterEdit, ToolSetterEdit})
        connect(edit, &QLineEdit::editingFinished, this, &TMachinePage::TouchPlateChanged);
    // activated fires only on a choice by the user, so setting the corner from code does not raise
    // TouchPlateChanged.
    connect(CornerCombo, &QComboBox::activated, this, &TMachinePage::TouchPlateChanged);
    column->addWidget(CommandPanel);
}

void TMachinePage::BuildMachinePanel(QVBoxLayout* column)
{
    MachinePanel = MakePanel(this, PanelGrey, "MachinePanel");
    auto* machine = new QGridLayout(MachinePanel);
    // Both switch labels read "off" until ShowMachineSetting reports them.
    SoftLimitLabel = MakeLabel(MachinePanel, tr("off"), "SoftLimitLabel");
    HomingLabel = MakeLabel(MachinePanel, tr("off"), "HomingLabel");
    MaxTravelXLabel = MakeLabel(MachinePanel, QStringLiteral("000.00"), "MaxTravelXLabel");
    MaxTravelYLabel = MakeLabel(MachinePanel, QStringLiteral("000.00"), "MaxTravelYLabel");
    MaxTravelZLabel = MakeLabel(MachinePanel, QStringLiteral("000.00"), "MaxTravelZLabel");
    // Each caption names the controller setting number whose value is shown beside it.
    const std::pair<const char*, QLabel*> rows[] = {
        {"$20 SoftLimit :", SoftLimitLabel}, {"$22 Homed :", HomingLabel},
        {"$130  X Max :", MaxTravelXLabel},  {"$131  Y Max :", MaxTravelYLabel},
        {"$132  Z Max :", MaxTravelZLabel},
    };
    int r = 0;
    for (const auto& [caption, value] : rows) {
        machine->addWidget(MakeLabel(MachinePanel, QString::fromLatin1(caption)), r, 0);
        machine->addWidget(value, r, 1);
        ++r;
    }
    column->addWidget(MachinePanel);
}

void TMachinePage::BuildDriverPanels(QVBoxLayout* column)
{
    DriverStatusPanel = MakePanel(this, PanelGrey, "DriverStatusPanel");
    auto* status = new QGridLayout(DriverStatusPanel);
    MicrostepsCombo = Named(new QComboBox(DriverStatusPanel), "MicrostepsCombo");
    // Microstep choices are the powers of two from 1 to 256.
    for (const char* m : {"1", "2", "4", "8", "16", "32", "64", "128", "256"})
        MicrostepsCombo->addItem(QString::fromLatin1(m));
    // Sixteen microsteps is preselected.
    MicrostepsCombo->setCurrentText(QStringLiteral("16"));
    SetMicrostepsButton = MakeCommandButton(DriverStatusPanel, "SetMicrostepsButton", tr("Set"));
    RunModeCombo = Named(new QComboBox(DriverStatusPanel), "RunModeCombo");
    RunModeCombo->addItems({QStringLiteral("StealthChop"), QStringLiteral("SpreadCycle")});
    SetRunModeButton = MakeCommandButton(DriverStatusPanel, "SetRunModeButton", tr("Set"));
    status->addWidget(MakeLabel(DriverStatusPanel, tr("Microsteps XYZ")), 0, 0);
    status->addWidget(MicrostepsCombo, 0, 1);
    status->addWidget(SetMicrostepsButton, 0, 2);
    status->addWidget(MakeLabel(DriverStatusPanel, tr("RunMode")), 1, 0);
    status->addWidget(RunModeCombo, 1, 1);
    status->addWidget(SetRunModeButton, 1, 2);
    status->addWidget(MakeLabel(DriverStatusPanel, tr("Driver Status")), 2, 0);
    // Per axis: its name, a 20-pixel square in the driver's colour and the driver's status word.
    auto* shapes = new QGridLayout();
    // Each tuple is the axis caption, the swatch member with its object name and the status label
    // member with its object name.
    const std::tuple<const char*, QLabel**, const char*, QLabel**, const char*> axes[] = {
        {"X :", &DriverStatusSwatchX, "DriverStatusSwatchX", &DriverStatusLabelX, "DriverStatusLabelX"},
        {"Y :", &DriverStatusSwatchY, "DriverStatusSwatchY", &DriverStatusLabelY, "DriverStatusLabelY"},
        {"Z :", &DriverStatusSwatchZ, "DriverStatusSwatchZ", &DriverStatusLabelZ, "DriverStatusLabelZ"},
    };
    int row = 0;
    for (const auto& [caption, shape, shapeName, label, labelName] : axes) {
        *shape = MakeLabel(DriverStatusPanel, QString(), shapeName);
        (*shape)->setFixedSize(20, 20);
        (*shape)->setAutoFillBackground(true);
        *label = MakeLabel(DriverStatusPanel, QStringLiteral("ok"), labelName);
        shapes->addWidget(MakeLabel(DriverStatusPanel, QString::fromLatin1(caption)), row, 0);
        shapes->addWidget(*shape, row, 1);
        shapes->addWidget(*label, row, 2);
        ++row;
    }
    // The status text column takes the spare width so the swatches stay fixed beside the captions.
    shapes->setColumnStretch(2, 1);
    status->addLayout(shapes, 2, 1, 1, 2);
    column->addWidget(DriverStatusPanel);

    CurrentPanel = MakePanel(this, PanelGrey, "CurrentPanel");
    auto* tmc = new QGridLayout(CurrentPanel);
    // The generic title stays until AdaptToDriverType names a TMC 2209 or TMC 5160.
    CurrentPanelTitle = MakeLabel(CurrentPanel, QStringLiteral("TMCxxxx Power"), "CurrentPanelTitle");
    tmc->addWidget(CurrentPanelTitle, 0, 0, 1, 3);
    struct TSliderRow {
        QWidget** Box;
        const char* BoxName;
        QLabel** Label;
        const char* LabelName;
        const char* Caption;
    };
    // Three run current rows come first, then three hold current rows, each a fixed size box with
    // its value label beside it.
    const TSliderRow rows[6] = {
        {&RunCurrentSliderX, "RunCurrentSliderX", &RunCurrentLabelX, "RunCurrentLabelX", "X"},
        {&RunCurrentSliderY, "RunCurrentSliderY", &RunCurrentLabelY, "RunCurrentLabelY", "Y"},
        {&RunCurrentSliderZ, "RunCurrentSliderZ", &RunCurrentLabelZ, "RunCurrentLabelZ", "Z"},
        {&HoldCurrentSliderX, "HoldCurrentSliderX", &HoldCurrentLabelX, "HoldCurrentLabelX",
         QT_TR_NOOP("X Hold")},
        {&HoldCurrentSliderY, "HoldCurrentSliderY", &HoldCurrentLabelY, "HoldCurrentLabelY",
         QT_TR_NOOP("Y Hold")},
        {&HoldCurrentSliderZ, "HoldCurrentSliderZ", &HoldCurrentLabelZ, "HoldCurrentLabelZ",
         QT_TR_NOOP("Z Hold")},
    };
    // Rows start at 1 because row 0 holds the title; after the loop r is 7, the row of the two
    // apply buttons.
    int r = 1;
    for (const TSliderRow& s : rows) {
        *s.Box = Named(new QWidget(CurrentPanel), s.BoxName);
        (*s.Box)->setFixedSize(160, 22);
        *s.Label = MakeLabel(CurrentPanel, QString(), s.LabelName);
        tmc->addWidget(MakeLabel(CurrentPanel, tr(s.Caption)), r, 0);
        tmc->addWidget(*s.Box, r, 1);
        tmc->addWidget(*s.Label, r, 2);
        ++r;
    }
    ApplyRunCurrentsButton = MakeCommandButton(CurrentPanel, "ApplyRunCurrentsButton", tr("Apply"));
    ApplyHoldCurrentsButton = MakeCommandButton(CurrentPanel, "ApplyHoldCurrentsButton", tr("Hold"));
    tmc->addWidget(ApplyRunCurrentsButton, r, 0, 1, 2);
    tmc->addWidget(ApplyHoldCurrentsButton, r, 2);
    column->addWidget(CurrentPanel);
}

// ---------------------------------------------------------------------------------------

void TMachinePage::AppendConsole(const QString& text)
{
    // Text without a colour is written in yellow.
    AppendConsole(text, Yellow);
}

void TMachinePage::AppendConsole(const QString& text, const QColor& colour)
{
    // While batching, the line waits in FPendingConsole with its colour and the console is not
    // touched.
    if (Batching()) {
        FPendingConsole.emplace_back(text, colour);
        return;
    }
    // Flushing first writes any waiting lines ahead of this one, so the console keeps the order in
    // which lines arrived.
    FlushDisplay();
    AppendConsoleNow(text, colour);
    Console->ensureCursorVisible();
}

void TMachinePage::AppendConsoleNow(const QString& text, const QColor& colour)
{
    // Each line carries its own colour as a character format, so lines of different colours share
    // the console.
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor cursor(Console->document());
    cursor.movePosition(QTextCursor::End);
    // The first time the console holds ConsoleLines blocks, one red note is written saying older
    // lines now drop out; FConsoleFull keeps the note to that single time.
    if (!FConsoleFull && Console->document()->blockCount() >= ConsoleLines) {
        FConsoleFull = true;
        QTextCharFormat note;
        note.setForeground(Red);
        cursor.insertBlock();
        cursor.insertText(tr("Die Konsole hält %1 Zeilen: ab jetzt fallen die ältesten weg "
                             "(Rechtsklick: \"Konsole speichern…\").")
                              .arg(ConsoleLines),
                          note);
    }
    // A new document already has one empty block, so the first line goes into it instead of
    // leaving a blank line above.
    if (!Console->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(text, format);
}

bool TMachinePage::Batching()
{
    // With no BatchDisplay callback set, or while it returns false, every update is shown at once.
    if (!BatchDisplay || !BatchDisplay()) return false;
    // The timer is created on first use and reused for every later batch.
    if (!FDisplayTimer) {
        FDisplayTimer = new QTimer(this);
        FDisplayTimer->setSingleShot(true);
        FDisplayTimer->setInterval(DisplayBatchMs);
        connect(FDisplayTimer, &QTimer::timeout, this, &TMachinePage::FlushDisplay);
    }
    // A running timer is not restarted, so a steady stream of updates still gets flushed after
    // DisplayBatchMs and does not wait forever.
    if (!FDisplayTimer->isActive()) FDisplayTimer->start();
    return true;
}

void TMachinePage::FlushDisplay()
{
    // Stopping the timer means a flush made directly by a caller is not repeated when the timer
    // would have fired.
    if (FDisplayTimer) FDisplayTimer->stop();
    if (!FPendingConsole.empty()) {
        for (const auto& [text, colour] : FPendingConsole)
            AppendConsoleNow(text, colour);
        FPendingConsole.clear();
        Console->ensureCursorVisible();
    }
    // Only the latest mark and the latest progress are kept while batching; std::exchange applies
    // each and resets it to -1, the value that means nothing is waiting.
    if (FPendingMark >= 0) MarkLineNow(std::exchange(FPendingMark, -1));
    if (FPendingProgress >= 0) SendProgress->setValue(std::exchange(FPendingProgress, -1));
}

void TMachinePage::ShowProgress(int acknowledged)
{
    // While batching only the last acknowledged count is kept, so many updates in one interval
    // cost a single bar update.
    if (Batching()) {
        FPendingProgress = acknowledged;
        return;
    }
    // Clearing the pending value keeps a later flush from setting the bar back to an older count.
    FPendingProgress = -1;
    SendProgress->setValue(acknowledged);
}

void TMachinePage::ShowStatusReport(const TStatusReport& report)
{
    // Each part of the report is shown only when its flag says the report carried it; a report
    // without a state leaves the last state shown.
    if (report.HasState) {
        // An alarm locks the machine: it shows red until the controller reports otherwise.
        const QString state = QString::fromStdString(report.State);
        StateLabel->setText(state);
        // A state such as "Alarm:1" shows red; every other state shows lime.
        SetTextColour(StateLabel, state.startsWith(QLatin1String("Alarm")) ? Red : Lime);
    }
    if (report.HasOverrides) {
        FeedOverrideLabel->setText(tr("Feed %1%").arg(report.FeedOverride));
        RapidOverrideLabel->setText(tr("Rapid %1%").arg(report.RapidOverride));
        SpindleOverrideLabel->setText(tr("Spindle %1%").arg(report.SpindleOverride));
    }
    // A report without a position leaves the fields as they were.
    if (!report.HasPosition) return;
    PositionXEdit->setText(QString::fromStdString(report.TextX));
    PositionYEdit->setText(QString::fromStdString(report.TextY));
    PositionZEdit->setText(QString::fromStdString(report.TextZ));
}

void TMachinePage::ShowJobTime(const QString& text)
{
    // The label is set only when the text differs, so callers may pass the same text on every
    // tick.
    if (JobTimeLabel->text() != text) JobTimeLabel->setText(text);
}

void TMachinePage::ShowWorkZero()
{
    // The fields show zero at once, before the next status report brings the new work position.
    for (QLineEdit* edit : {PositionXEdit, PositionYEdit, PositionZEdit})
        edit->setText(QStringLiteral("0.000"));
    // The drawn trail ends at the old origin, so it is cleared and the tool drawn at the new zero.
    View3D->ClearTrail();
    View3D->SetToolPosition(0, 0, 0);
}

void TMachinePage::ShowMachineSetting(const TMachineSettingLine& setting)
{
    // Switch settings show "ON" in lime or "OFF" in red.
    const auto showSwitch = [&setting](QLabel* label) {
        label->setText(setting.On ? tr("ON") : tr("OFF"));
        SetTextColour(label, setting.On ? Lime : Red);
    };
    // Travel limits are shown as the text the controller sent, without reformatting.
    const QString value = QString::fromStdString(setting.Value);
    switch (setting.Target) {
    case TMachineSettingTarget::SoftLimit:
        showSwitch(SoftLimitLabel);
        break;
    case TMachineSettingTarget::Homed:
        showSwitch(HomingLabel);
        break;
    case TMachineSettingTarget::LimitX:
        MaxTravelXLabel->setText(value);
        break;
    case TMachineSettingTarget::LimitY:
        MaxTravelYLabel->setText(value);
        break;
    case TMachineSettingTarget::LimitZ:
        MaxTravelZLabel->setText(value);
        break;
    // Settings with no target on this page are ignored.
    case TMachineSettingTarget::None:
        break;
    }
}

void TMachinePage::ShowProgram(const TGCodeProgram* program)
{
    // The model shows the new program, and the list goes back to its first line.
    GCodeListModel->SetProgram(program);
    ProgramList->scrollToTop();
    ProgramList->viewport()->update();
}

void TMachinePage::MarkLine(int index)
{
    // While batching only the last index asked for is kept.
    if (Batching()) {
        FPendingMark = index;
        return;
    }
    // Clearing the pending mark keeps a later flush from moving the mark back to an older line.
    FPendingMark = -1;
    MarkLineNow(index);
}

void TMachinePage::MarkLineNow(int index)
{
    // The index is used as the model row directly.
    const QModelIndex row = GCodeListModel->index(index);
    ProgramList->setCurrentIndex(row);
    ProgramList->viewport()->update();
    // The outstanding line stays the sixth visible row.
    if (index > 5) ProgramList->scrollTo(GCodeListModel->index(index - 5), QAbstractItemView::PositionAtTop);
}

void TMachinePage::RefreshProgramList()
{
    // Flushing first applies any pending mark, progress and console lines before the list
    // repaints.
    FlushDisplay();
    ProgramList->viewport()->update();
}

void TMachinePage::ShowLoading()
{
    // The flush comes before the reset to zero so a pending progress value cannot overwrite that
    // reset afterwards.
    FlushDisplay();
    StateLabel->setText(tr("Lade G-Code..."));
    SetTextColour(StateLabel, Yellow);
    SendProgress->setValue(0);
}

void TMachinePage::ShowLoaded(std::size_t lineCount)
{
    StateLabel->setText(QStringLiteral("Idle"));
    SetTextColour(StateLabel, Lime);
    SendProgress->setValue(0);
    // The bar's maximum is the program's line count, so acknowledged lines passed to ShowProgress
    // fill it in proportion.
    SendProgress->setMaximum(static_cast<int>(lineCount));
    // Loading a program is what enables the three job buttons; Start is highlighted in yellow as
    // the next step.
    StartButton->setEnabled(true);
    SetTextColour(StartButton, Yellow);
    PauseButton->setEnabled(true);
    SetTextColour(PauseButton, Black);
    ResumeButton->setEnabled(true);
    SetTextColour(ResumeButton, Black);
}

void TMachinePage::ShowStreaming()
{
    // While streaming, Start is disabled and Stop and Resume are highlighted.
    StartButton->setEnabled(false);
    SetTextColour(StartButton, Black);
    PauseButton->setEnabled(true);
    SetTextColour(PauseButton, Yellow);
    ResumeButton->setEnabled(true);
    SetTextColour(ResumeButton, Yellow);
    SendProgress->setValue(0);
}

void TMachinePage::AdaptToDriverType(const QString& driverType)
{
    // A step and direction driver reports no driver status, currents or temperatures, so those
    // panels, gauges and captions are hidden.
    if (driverType == QLatin1String("stepdir")) {
        for (QWidget* w : {DriverStatusPanel, CurrentPanel, static_cast<QWidget*>(TemperatureGaugeX),
                           static_cast<QWidget*>(TemperatureGaugeY), static_cast<QWidget*>(TemperatureGaugeZ),
                           static_cast<QWidget*>(TemperatureLabelX), static_cast<QWidget*>(TemperatureLabelY),
                           static_cast<QWidget*>(TemperatureLabelZ)})
            w->hide();
    } else if (driverType == QLatin1String("tmc_2209")) {
        CurrentPanelTitle->setText(QStringLiteral("TMC 2209 Power"));
    } else if (driverType == QLatin1String("tmc_5160")) {
        CurrentPanelTitle->setText(QStringLiteral("TMC 5160 Power"));
    }
}

QString TMachinePage::CurrentLabelText(float amperes)
{
    // The system locale picks the decimal sign, so 1.2 A reads "1.20A" or "1,20A" depending on it.
    return QLocale::system().toString(double(amperes), 'f', 2) + QLatin1Char('A');
}

void TMachinePage::ShowCurrents(const TAppSettings& s)
{
    RunCurrentLabelX->setText(CurrentLabelText(s.XAmp));
    RunCurrentLabelY->setText(CurrentLabelText(s.YAmp));
    RunCurrentLabelZ->setText(CurrentLabelText(s.ZAmp));
    HoldCurrentLabelX->setText(CurrentLabelText(s.HoldXAmp));
    HoldCurrentLabelY->setText(CurrentLabelText(s.HoldYAmp));
    HoldCurrentLabelZ->setText(CurrentLabelText(s.HoldZAmp));
    // The three run current boxes are repainted so they follow the new values.
    for (QWidget* box : {RunCurrentSliderX, RunCurrentSliderY, RunCurrentSliderZ})
        box->update();
}
