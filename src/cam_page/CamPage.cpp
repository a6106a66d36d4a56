#include "cam_page/CamPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <set>

#include "cam/CamWorkspace.h"
#include "cam/OperationBuilder.h"
#include "cam_page/BackgroundWork.h"
#include "cam_page/GCodeTextView.h"
#include "cam_page/ValueListEditor.h"
#include "controls/UserDialogs.h"
#include "dxf/DxfReader.h"
#include "dxf/EntityStore.h"
#include "views/View3D.h"

namespace {

QToolButton* MakeToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                            const QString& hint, const QString& text = QString())
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    if (!text.isEmpty()) {
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setAutoRaise(true);
    button->setMinimumHeight(30);
    return button;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QWidget* MakePanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// Numbers in messages and reports follow the user's locale.
QString LocaleFixed(double value, int decimals)
{
    return QLocale::system().toString(value, 'f', decimals);
}

char LocaleDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

std::vector<size_t> SelectedIndices(const TView3D& view)
{
    std::vector<size_t> indices;
    const std::vector<bool>& flags = view.Scene().SelectionFlags();
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) indices.push_back(i);
    return indices;
}

} // namespace

TCamPage::TCamPage(IUserDialogs& dialogs, const QString& appDir, QWidget* parent)
    : QWidget(parent), FDialogs(dialogs), FAppDir(appDir)
{
    setObjectName(QStringLiteral("Frame3"));
    BuildLayout();
    FNextToolpathGroupID = TOOLPATH_GROUP_BASE;
    FNextPartNumber = 1;
    FDisplayUnit = QStringLiteral("mm");
    FDummyViewer = std::make_unique<TEntityStore>();
    FToolIniPath = QDir(appDir).filePath(QStringLiteral("werkzeuge.ini"));
    FDrillIniPath = QDir(appDir).filePath(QStringLiteral("werkzeuge_bohrer.ini"));
    BuildGrids();
    ConnectHandlers();
    FCurrentOpKind = TOperationKind::Milling;
    ShowMillingMode(true);
}

TCamPage::~TCamPage() = default;

void TCamPage::BuildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    Panel1 = MakePanel(this, "Panel1");
    Panel1->setFixedHeight(41);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(4, 2, 4, 2);
    Btn_OpenFile = MakeToolButton(Panel1, "Btn_OpenFile", QStyle::SP_DialogOpenButton,
                                  QStringLiteral("Load DXF"), QStringLiteral("Load DXF"));
    FBtn_SaveProject = MakeToolButton(Panel1, "FBtn_SaveProject", QStyle::SP_DialogSaveButton,
                                      QStringLiteral("Save project"), QStringLiteral("Save project"));
    FBtn_LoadProject = MakeToolButton(Panel1, "FBtn_LoadProject", QStyle::SP_DirOpenIcon,
                                      QStringLiteral("Load project"), QStringLiteral("Load project"));
    // The two project buttons are as wide as "Load DXF" and 70 more, 8 pixels apart.
    const int projectWidth = Btn_OpenFile->sizeHint().width() + 70;
    FBtn_SaveProject->setFixedWidth(projectWidth);
    FBtn_LoadProject->setFixedWidth(projectWidth);
    SpeedButton2 = MakeToolButton(Panel1, "SpeedButton2", QStyle::SP_ArrowDown, QStringLiteral("Zoom out"));
    SpeedButton1 = MakeToolButton(Panel1, "SpeedButton1", QStyle::SP_ArrowUp, QStringLiteral("Zoom in"));
    SpeedButton3 =
        MakeToolButton(Panel1, "SpeedButton3", QStyle::SP_DialogResetButton, QStringLiteral("Clear All"));
    CB_RealDXF = new QCheckBox(QStringLiteral("Join pieces, units, blocks"), Panel1);
    CB_RealDXF->setObjectName(QStringLiteral("CB_RealDXF"));
    CB_RealDXF->setToolTip(
        QStringLiteral("Join lines and arcs whose ends meet into contours, scale the drawing "
                       "to millimetres by its unit and draw the blocks it places"));
    CB_RealDXF->setChecked(true);
    top->addWidget(Btn_OpenFile);
    top->addSpacing(8);
    top->addWidget(CB_RealDXF);
    top->addSpacing(8);
    top->addWidget(FBtn_SaveProject);
    top->addSpacing(8);
    top->addWidget(FBtn_LoadProject);
    top->addSpacing(16);
    top->addWidget(SpeedButton2);
    top->addWidget(SpeedButton1);
    top->addWidget(SpeedButton3);
    top->addStretch(1);
    column->addWidget(Panel1);

    auto* middle = new QHBoxLayout();
    middle->setSpacing(2);
    column->addLayout(middle, 1);

    Panel3 = MakePanel(this, "Panel3");
    Panel3->setFixedWidth(241);
    auto* left = new QVBoxLayout(Panel3);
    left->setContentsMargins(2, 2, 2, 2);
    auto* opButtons = new QHBoxLayout();
    Btn_DeleteOp = MakeToolButton(Panel3, "Btn_DeleteOp", QStyle::SP_TrashIcon, QStringLiteral("Delete"));
    Btn_DeleteAll =
        MakeToolButton(Panel3, "Btn_DeleteAll", QStyle::SP_DialogDiscardButton, QStringLiteral("Delete All"));
    Btn_ShowAllOps =
        MakeToolButton(Panel3, "Btn_ShowAllOps", QStyle::SP_FileDialogListView, QStringLiteral("Show All"));
    Btn_ExportGCode =
        MakeToolButton(Panel3, "Btn_ExportGCode", QStyle::SP_DialogSaveButton, QStringLiteral("Save"));
    Btn_ToMachine =
        MakeToolButton(Panel3, "Btn_ToMachine", QStyle::SP_MediaPlay,
                       QStringLiteral("Load the G-code into the machine page"), QStringLiteral("To machine"));
    for (QToolButton* b : {Btn_DeleteOp, Btn_DeleteAll, Btn_ShowAllOps, Btn_ExportGCode, Btn_ToMachine})
        opButtons->addWidget(b);
    opButtons->addStretch(1);
    left->addLayout(opButtons);
    ListBox_Ops = new QListWidget(Panel3);
    ListBox_Ops->setObjectName(QStringLiteral("ListBox_Ops"));
    FGCodeMemo = new TGCodeTextView(Panel3);
    FGCodeMemo->setObjectName(QStringLiteral("FGCodeMemo"));
    FGCodeMemo->SetText("G-code preview - Select operation");
    left->addWidget(ListBox_Ops, 1);
    left->addWidget(FGCodeMemo, 2);
    middle->addWidget(Panel3);

    Panel5 = MakePanel(this, "Panel5");
    auto* centre = new QVBoxLayout(Panel5);
    centre->setContentsMargins(0, 0, 0, 0);
    MavlekOpenGL3D1 = new TView3D(Panel5);
    MavlekOpenGL3D1->setObjectName(QStringLiteral("MavlekOpenGL3D1"));
    centre->addWidget(MavlekOpenGL3D1);
    middle->addWidget(Panel5, 1);

    Panel6 = MakePanel(this, "Panel6");
    Panel6->setFixedWidth(252);
    auto* right = new QVBoxLayout(Panel6);
    right->setContentsMargins(2, 2, 2, 2);
    Panel8 = MakePanel(Panel6, "Panel8");
    auto* modeRow = new QHBoxLayout(Panel8);
    modeRow->setContentsMargins(0, 0, 0, 0);
    ComputeToolpath = MakeToolButton(Panel8, "ComputeToolpath", QStyle::SP_MediaPlay,
                                     QStringLiteral("Calculate"), QStringLiteral("Calculate"));
    SpeedButton4 = MakeToolButton(Panel8, "SpeedButton4", QStyle::SP_FileDialogDetailedView,
                                  QStringLiteral("Milling"), QStringLiteral("Milling"));
    SpeedButton5 = MakeToolButton(Panel8, "SpeedButton5", QStyle::SP_DialogYesButton,
                                  QStringLiteral("Drilling"), QStringLiteral("Drilling"));
    // The two mode buttons form one exclusive group.
    for (QToolButton* b : {SpeedButton4, SpeedButton5}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
    modeRow->addWidget(ComputeToolpath);
    modeRow->addWidget(SpeedButton4);
    modeRow->addWidget(SpeedButton5);
    right->addWidget(Panel8);

    Panel10 = MakePanel(Panel6, "Panel10");
    auto* grids = new QVBoxLayout(Panel10);
    grids->setContentsMargins(0, 0, 0, 0);
    VLE_Params = new TValueListEditor(Panel10);
    VLE_Params->setObjectName(QStringLiteral("VLE_Params"));
    VLE_Params->setColumnWidth(0, 79);
    VLE_Params->setColumnWidth(1, 163);
    FVLE_Drill = new TValueListEditor(Panel10);
    FVLE_Drill->setObjectName(QStringLiteral("FVLE_Drill"));
    FVLE_Drill->setColumnWidth(0, 79);
    FVLE_Drill->setColumnWidth(1, 163);
    grids->addWidget(VLE_Params);
    grids->addWidget(FVLE_Drill);
    right->addWidget(Panel10, 1);

    Panel11 = MakePanel(Panel6, "Panel11");
    auto* toolsRow = new QHBoxLayout(Panel11);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    Btn_SaveTool = MakeButton(Panel11, "Btn_SaveTool", QStringLiteral("Tools..."));
    Btn_SaveTool->setToolTip(QStringLiteral("Open tool manager"));
    Btn_EditTabs = MakeButton(Panel11, "Btn_EditTabs", QStringLiteral("Edit bridges"));
    Btn_EditTabs->setCheckable(true);
    toolsRow->addWidget(Btn_SaveTool);
    toolsRow->addWidget(Btn_EditTabs);
    right->addWidget(Panel11);

    Panel12 = MakePanel(Panel6, "Panel12");
    auto* stock = new QGridLayout(Panel12);
    stock->setContentsMargins(0, 0, 0, 0);
    Edit_StockWidth = MakeEdit(Panel12, "Edit_StockWidth", QStringLiteral("300"));
    Edit_StockHeight = MakeEdit(Panel12, "Edit_StockHeight", QStringLiteral("200"));
    Edit_StockThickness = MakeEdit(Panel12, "Edit_StockThickness", QStringLiteral("5"));
    Btn_ShowStock = MakeButton(Panel12, "Btn_ShowStock", QStringLiteral("Show material"));
    Ed_Move_X = MakeEdit(Panel12, "Ed_Move_X", QStringLiteral("0"));
    Ed_Move_Y = MakeEdit(Panel12, "Ed_Move_Y", QStringLiteral("0"));
    Btn_MoveDXF = MakeButton(Panel12, "Btn_MoveDXF", QStringLiteral("Move DXF"));
    Button2 = MakeButton(Panel12, "Button2", QStringLiteral("Grid on"));
    Button1 = MakeButton(Panel12, "Button1", QStringLiteral("Grid off"));
    stock->addWidget(new QLabel(QStringLiteral("W / H / T"), Panel12), 0, 0);
    stock->addWidget(Edit_StockWidth, 0, 1);
    stock->addWidget(Edit_StockHeight, 0, 2);
    stock->addWidget(Edit_StockThickness, 0, 3);
    stock->addWidget(Btn_ShowStock, 1, 0, 1, 4);
    stock->addWidget(new QLabel(QStringLiteral("X / Y"), Panel12), 2, 0);
    stock->addWidget(Ed_Move_X, 2, 1);
    stock->addWidget(Ed_Move_Y, 2, 2);
    stock->addWidget(Btn_MoveDXF, 3, 0, 1, 4);
    stock->addWidget(Button2, 4, 0, 1, 2);
    stock->addWidget(Button1, 4, 2, 1, 2);
    right->addWidget(Panel12);
    middle->addWidget(Panel6);

    Panel4 = MakePanel(this, "Panel4");
    Panel4->setFixedHeight(86);
    auto* bottom = new QVBoxLayout(Panel4);
    bottom->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(Panel4);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    bottom->addWidget(Memo1);
    column->addWidget(Panel4);
}

void TCamPage::Run(void (TCamPage::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& e) {
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    }
}

void TCamPage::ConnectHandlers()
{
    const auto bind = [this](auto* sender, auto signal, void (TCamPage::*handler)()) {
        connect(sender, signal, this, [this, handler] { Run(handler); });
    };
    bind(Btn_OpenFile, &QToolButton::clicked, &TCamPage::Btn_OpenFileClick);
    // clicked, not toggled: a state set by the program is not a choice to remember.
    connect(CB_RealDXF, &QCheckBox::clicked, this, [this](bool checked) {
        if (OnRealDXFChanged) OnRealDXFChanged(checked);
    });
    bind(FBtn_SaveProject, &QToolButton::clicked, &TCamPage::Btn_SaveProjectClick);
    bind(FBtn_LoadProject, &QToolButton::clicked, &TCamPage::Btn_LoadProjectClick);
    bind(SpeedButton1, &QToolButton::clicked, &TCamPage::SpeedButton1Click);
    bind(SpeedButton2, &QToolButton::clicked, &TCamPage::SpeedButton2Click);
    bind(SpeedButton3, &QToolButton::clicked, &TCamPage::SpeedButton3Click);
    bind(Btn_DeleteOp, &QToolButton::clicked, &TCamPage::Btn_DeleteOpClick);
    bind(Btn_DeleteAll, &QToolButton::clicked, &TCamPage::Btn_DeleteAllClick);
    bind(Btn_ShowAllOps, &QToolButton::clicked, &TCamPage::Btn_ShowAllOpsClick);
    bind(Btn_ExportGCode, &QToolButton::clicked, &TCamPage::Btn_ExportGCodeClick);
    bind(Btn_ToMachine, &QToolButton::clicked, &TCamPage::Btn_ToMachineClick);
    bind(ComputeToolpath, &QToolButton::clicked, &TCamPage::ComputeToolpathClick);
    bind(SpeedButton4, &QToolButton::clicked, &TCamPage::SpeedButton4Click);
    bind(SpeedButton5, &QToolButton::clicked, &TCamPage::SpeedButton5Click);
    bind(Btn_SaveTool, &QPushButton::clicked, &TCamPage::Btn_ToolManagerClick);
    bind(Btn_EditTabs, &QPushButton::clicked, &TCamPage::Btn_EditTabsClick);
    bind(Btn_ShowStock, &QPushButton::clicked, &TCamPage::Btn_ShowStockClick);
    bind(Btn_MoveDXF, &QPushButton::clicked, &TCamPage::Btn_MoveDXFClick);
    bind(Button2, &QPushButton::clicked, &TCamPage::Button2Click);
    bind(Button1, &QPushButton::clicked, &TCamPage::Button1Click);
    bind(ListBox_Ops, &QListWidget::itemClicked, &TCamPage::ListBox_OpsClick);
    bind(MavlekOpenGL3D1, &TView3D::TabsChanged, &TCamPage::MavlekOpenGL3D1TabsChanged);
    connect(VLE_Params, &TValueListEditor::Validate, this,
            [this](int row, const QString& key, const QString& value) {
                try {
                    VLE_ParamsValidate(row, key, value);
                } catch (const std::exception& e) {
                    FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
                }
            });
    connect(FVLE_Drill, &TValueListEditor::Validate, this,
            [this](int row, const QString& key, const QString& value) {
                try {
                    VLE_DrillValidate(row, key, value);
                } catch (const std::exception& e) {
                    FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
                }
            });
}

void TCamPage::AppendMessage(const QString& text)
{
    Memo1->appendPlainText(text);
}

int TCamPage::SelectedRow() const
{
    const int row = ListBox_Ops->currentRow();
    return row >= 0 && row < int(FOperations.size()) && ListBox_Ops->currentItem() &&
                   ListBox_Ops->currentItem()->isSelected()
               ? row
               : -1;
}

// ---------------------------------------------------------------------------------------
// Drawing

void TCamPage::Btn_OpenFileClick()
{
    const QString file =
        FDialogs.OpenFileName(this, QString(), QStringLiteral("DXF Dateien (*.dxf);;Alle Dateien (*)"));
    if (file.isEmpty()) return;
    LoadDXF(file);
}

std::vector<std::string> TCamPage::ReadDXFIntoStore(const std::string& path)
{
    if (!CB_RealDXF->isChecked()) {
        LoadDXFIntoViewer(path, *FDummyViewer);
        return {};
    }
    const TDXFReadOptions options = TDXFReadOptions::Real();
    return DescribeDXFReadReport(options, LoadDXFIntoViewer(path, *FDummyViewer, options));
}

void TCamPage::LoadDXF(const QString& file)
{
    const std::string path = QFile::encodeName(file).toStdString();
    Memo1->clear();
    try {
        AppendMessage(QString::fromStdString(DiagnoseDXFEntities(path)));
        for (const std::string& line : ReadDXFIntoStore(path))
            AppendMessage(QString::fromStdString(line));
        const std::shared_ptr<TDXFContourList> contours = GetLastDXFContours();
        AppendMessage(QStringLiteral("%1 closed contours found").arg(contours->size()));
        MavlekOpenGL3D1->SetContours(*contours);
        FCurrentDXFPath = file;
        double minX = 0, minY = 0;
        if (GetDXFContoursBounds(minX, minY))
            AppendMessage(
                QStringLiteral("Start position: X=%1 Y=%2").arg(LocaleFixed(minX, 3), LocaleFixed(minY, 3)));
    } catch (const std::exception& e) {
        FDialogs.ShowMessage(this, QStringLiteral("Error while loading: ") + QString::fromUtf8(e.what()));
    }
}

void TCamPage::Btn_MoveDXFClick()
{
    double minX = 0, minY = 0;
    if (!GetDXFContoursBounds(minX, minY)) {
        FDialogs.ShowMessage(this, QStringLiteral("No DXF loaded yet."));
        return;
    }
    const double targetX = GridNumber(Ed_Move_X->text().toStdString(), 0.0);
    const double targetY = GridNumber(Ed_Move_Y->text().toStdString(), 0.0);
    const double deltaX = targetX - minX;
    const double deltaY = targetY - minY;
    OffsetLastDXFContours(deltaX, deltaY);
    MavlekOpenGL3D1->SetContours(*GetLastDXFContours());
    for (TOperationData& op : FOperations)
        MoveOperation(op, deltaX, deltaY);
    if (const int row = SelectedRow(); row >= 0) ShowOperationInViewer(row, true);
    AppendMessage(QStringLiteral("DXF moved by X=%1 Y=%2 (new start: X=%3 Y=%4)")
                      .arg(LocaleFixed(deltaX, 3), LocaleFixed(deltaY, 3), LocaleFixed(targetX, 3),
                           LocaleFixed(targetY, 3)));
}

void TCamPage::SpeedButton3Click()
{
    MavlekOpenGL3D1->ClearContours();
    MavlekOpenGL3D1->ClearToolpath();
}

void TCamPage::SpeedButton1Click()
{
    MavlekOpenGL3D1->ZoomIn();
}
void TCamPage::SpeedButton2Click()
{
    MavlekOpenGL3D1->ZoomOut();
}
void TCamPage::Button2Click()
{
    MavlekOpenGL3D1->SetShowGrid(true);
}
void TCamPage::Button1Click()
{
    MavlekOpenGL3D1->SetShowGrid(false);
}

void TCamPage::Btn_ShowStockClick()
{
    const double width = GridNumber(Edit_StockWidth->text().toStdString(), 300.0);
    const double height = GridNumber(Edit_StockHeight->text().toStdString(), 200.0);
    const double thickness = GridNumber(Edit_StockThickness->text().toStdString(), 5.0);
    if (width <= 0 || height <= 0 || thickness <= 0) {
        FDialogs.ShowMessage(
            this, QStringLiteral("Please enter valid (positive) values for width/height/thickness."));
        return;
    }
    MavlekOpenGL3D1->SetStock(0, 0, width, height, thickness);
}

void TCamPage::ShowMillingMode(bool milling)
{
    SpeedButton4->setChecked(milling);
    SpeedButton5->setChecked(!milling);
    VLE_Params->setVisible(milling);
    FVLE_Drill->setVisible(!milling);
}

void TCamPage::SpeedButton4Click()
{
    FCurrentOpKind = TOperationKind::Milling;
    ShowMillingMode(true);
}

void TCamPage::SpeedButton5Click()
{
    FCurrentOpKind = TOperationKind::Drilling;
    ShowMillingMode(false);
}

// ---------------------------------------------------------------------------------------
// Operations

void TCamPage::AddOperation(TOperationData operation)
{
    FOperations.push_back(std::move(operation));
    ListBox_Ops->addItem(QString::fromStdString(FOperations.back().Name));
    // The new row is selected without the click handler, so the grid keeps the user's values.
    ListBox_Ops->setCurrentRow(int(FOperations.size()) - 1);
    // A project file may bring any number; the counter stops at its largest value.
    if (FNextPartNumber < std::numeric_limits<int32_t>::max()) ++FNextPartNumber;
    ShowOperationInViewer(int(FOperations.size()) - 1, true);
}

void TCamPage::ComputeToolpathClick()
{
    if (FCurrentOpKind == TOperationKind::Drilling) {
        ComputeDrillOperation();
        return;
    }
    const std::vector<size_t> selected = SelectedIndices(*MavlekOpenGL3D1);
    if (selected.empty()) {
        FDialogs.ShowMessage(
            this, QStringLiteral("Please select one or more contours first (click / Shift+click)."));
        return;
    }
    TMillingParameters p;
    const auto text = [this](const char* key) {
        return VLE_Params->Value(QString::fromLatin1(key)).toStdString();
    };
    p.Method = MillingMethodFromWord(text("Method"));
    p.Direction = CutDirectionFromWord(text("Direction"));
    p.ToolDiameter = ToMM(GridNumber(text("Diameter"), 1.0));
    p.StepOverPercent = GridNumber(text("Stepover %"), 80.0);
    p.Depth = ToMM(GridNumber(text("Depth"), 0.0));
    p.DepthPerPass = ToMM(GridNumber(text("Passes"), 1.5));
    p.FeedRate = ToMM(GridNumber(text("Feed rate"), 500.0));
    p.PlungeRate = ToMM(GridNumber(text("Plunge"), 150.0));
    p.TabCount = GridInteger(text("Tab count"), 0);
    p.TabWidth = ToMM(GridNumber(text("Tab width"), 3.0));
    p.TabHeight = ToMM(GridNumber(text("Tab height"), 1.0));
    const std::string tabMode = text("Tab mode");
    p.TabMode = TabModeFromWord(tabMode);
    p.SpindleSpeed = GridInteger(text("Spindle speed"), 10000);

    // The contour list is shared with the reader; the work gets its own copy.
    const TDXFContourList contours = *GetLastDXFContours();
    const int partNumber = FNextPartNumber;
    const uint32_t groupID = FNextToolpathGroupID;
    const char separator = LocaleDecimalSeparator();
    std::optional<TOperationBuildResult> result;
    try {
        result =
            RunWithProgress<TOperationBuildResult>(this, QStringLiteral("Calculating toolpaths..."), [=] {
                return BuildMillingOperation(contours, selected, p, partNumber, groupID, separator);
            });
    } catch (const TOperationBuildError& refusal) {
        FDialogs.ShowMessage(this, QString::fromStdString(refusal.what()));
        return;
    }
    if (!result) {
        AppendMessage(QStringLiteral("Calculation cancelled."));
        return;
    }
    for (const std::string& warning : result->Warnings)
        FDialogs.ShowMessage(this, QString::fromStdString(warning));
    // The operation keeps the grid's word, as the grid shows it for an operation read from a file.
    TakeTabModeWord(result->Operation, tabMode);
    ++FNextToolpathGroupID;
    AddOperation(std::move(result->Operation));
    AppendMessage(QString::fromStdString(result->Report));
}

void TCamPage::ComputeDrillOperation()
{
    TDrillParameters p;
    const auto text = [this](const char* key) {
        return FVLE_Drill->Value(QString::fromLatin1(key)).toStdString();
    };
    p.ToolDiameter = GridNumber(text("Diameter"), 3.0);
    p.DrillDepth = GridNumber(text("Drill depth"), 5.0);
    p.DrillFeed = GridNumber(text("Feed rate"), 150.0);
    p.DrillDwell = GridNumber(text("Dwell (s)"), 1.0);
    p.DrillPeckStep = GridNumber(text("Peck step"), 0.0);
    p.DrillRetract = GridNumber(text("Retract height"), 5.0);
    TOperationBuildResult result;
    try {
        result = BuildDrillOperation(*GetLastDXFContours(), SelectedIndices(*MavlekOpenGL3D1), p,
                                     FNextPartNumber, FNextToolpathGroupID);
    } catch (const TOperationBuildError& refusal) {
        FDialogs.ShowMessage(this, QString::fromStdString(refusal.what()));
        return;
    }
    ++FNextToolpathGroupID;
    AddOperation(std::move(result.Operation));
    AppendMessage(QString::fromStdString(result.Report));
}

void TCamPage::ListBox_OpsClick()
{
    const int row = SelectedRow();
    if (row < 0) return;
    const TOperationData& op = FOperations[size_t(row)];
    if (IsDrillingOperation(op)) {
        FCurrentOpKind = TOperationKind::Drilling;
        ShowMillingMode(false);
        LoadDrillParamsFromOperation(row);
    } else {
        FCurrentOpKind = TOperationKind::Milling;
        ShowMillingMode(true);
        LoadParamsFromOperation(row);
    }
    ShowOperationInViewer(row, true);
    const TOperationData& shown = FOperations[size_t(row)];
    if (MavlekOpenGL3D1->TabEditMode() && !shown.Toolpaths.empty()) {
        MavlekOpenGL3D1->SetTabEditContour(shown.Toolpaths.front());
        MavlekOpenGL3D1->SetTabFractions(shown.TabFractions);
    }
}

void TCamPage::Btn_DeleteOpClick()
{
    const int row = SelectedRow();
    if (row < 0) {
        FDialogs.ShowMessage(this, QStringLiteral("Please select an operation from the list first."));
        return;
    }
    MavlekOpenGL3D1->ClearToolpath();
    FOperations.erase(FOperations.begin() + row);
    delete ListBox_Ops->takeItem(row);
    ListBox_Ops->setCurrentRow(-1);
    ListBox_Ops->clearSelection();
}

void TCamPage::Btn_DeleteAllClick()
{
    if (!FDialogs.Confirm(this, QStringLiteral("Wirklich alle Operationen loeschen?"))) return;
    MavlekOpenGL3D1->ClearToolpath();
    FOperations.clear();
    ListBox_Ops->clear();
}
