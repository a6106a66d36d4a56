/*
 * The CAM page: a toolbar, a horizontal splitter holding the operation list with its G-code
 * preview, the 3D view and the parameter side, and a message pane below. A drawing is checked,
 * read into FDrawingContours and shown in the view. The contours picked in the view, together with
 * the grid values, go to the milling or drilling builder, and FCurrentKind decides which one
 * Calculate calls. Each operation built is appended to FOperations and to FOperationList at the
 * same index, so a list row always names the vector entry of that index, and SelectedRow guards
 * every lookup. Button handlers go through Run, which turns exceptions into messages.
 */
#include "cam_page/CamPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <set>

#include "cam/CamWorkspace.h"
#include "cam/DrawingCheck.h"
#include "cam/OperationBuilder.h"
#include "cam_page/BackgroundWork.h"
#include "cam_page/GCodeTextView.h"
#include "cam_page/ValueListEditor.h"
#include "common/AtomicFile.h"
#include "controls/CoreMessageText.h"
#include "controls/UserDialogs.h"
#include "dxf/DxfReader.h"
#include "dxf/EntityStore.h"
#include "views/View3D.h"

namespace {

// Without text the button shows only its icon, and the hint becomes its tooltip. With text, the
// text stands beside the icon. The object name is taken from the Latin-1 name given.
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
    // Rounds to the given number of decimals, with the system locale's decimal mark and digit
    // grouping.
    return QLocale::system().toString(value, 'f', decimals);
}

char LocaleDecimalSeparator()
{
    // Only the first character of the locale's decimal point is used. An empty one falls back to
    // '.'.
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

// The parameter grids keep their keys and words; the window shows them in its language.
QString GridShownText(const QString& word)
{
    // The grid keeps the untranslated word as its key and shows the translation from the
    // "TCamPageGrid" context. A word with no translation is shown as it is.
    return QCoreApplication::translate("TCamPageGrid", word.toUtf8().constData());
}

std::vector<size_t> SelectedIndices(const TView3D& view)
{
    // Gives the positions of the set flags in the scene's selection, in ascending order, for
    // example flags {0,1,0,1} give {1,3}. Nothing selected gives an empty vector, which
    // CalculateOperation refuses.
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
    setObjectName(QStringLiteral("CamPage"));
    // BuildLayout must run before BuildGrids, because the grids fill the two parameter editors it
    // creates. ConnectHandlers comes after both, so no signal fires while the widgets are being
    // set up.
    BuildLayout();
    FNextToolpathGroupID = TOOLPATH_GROUP_BASE;
    FNextPartNumber = 1;
    FDisplayUnit = QStringLiteral("mm");
    // Both library files sit in the program's folder, under the same names as the tool library's
    // file name constants.
    FMillingToolLibraryPath = QDir(appDir).filePath(QStringLiteral("werkzeuge.ini"));
    FDrillToolLibraryPath = QDir(appDir).filePath(QStringLiteral("werkzeuge_bohrer.ini"));
    BuildGrids();
    ConnectHandlers();
    FCurrentKind = TOperationKind::Milling;
    // Shows the milling grid and checks the milling button, so the shown mode matches
    // FCurrentKind.
    ShowMillingMode(true);
    UpdateGridTitle();
}

TCamPage::~TCamPage() = default;

void TCamPage::BuildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    FToolBar = MakePanel(this, "ToolBar");
    // The toolbar keeps a fixed height of 41 pixels, and the splitter below takes all remaining
    // height.
    FToolBar->setFixedHeight(41);
    auto* top = new QHBoxLayout(FToolBar);
    top->setContentsMargins(4, 2, 4, 2);
    FLoadDrawingButton = MakeToolButton(FToolBar, "LoadDrawingButton", QStyle::SP_DialogOpenButton,
                                        tr("Load DXF"), tr("Load DXF"));
    FSaveProjectButton = MakeToolButton(FToolBar, "SaveProjectButton", QStyle::SP_DialogSaveButton,
                                        tr("Save project"), tr("Save project"));
    FLoadProjectButton = MakeToolButton(FToolBar, "LoadProjectButton", QStyle::SP_DirOpenIcon,
                                        tr("Load project"), tr("Load project"));
    // The two project buttons are as wide as "Load DXF" and 70 more, 8 pixels apart.
    const int projectWidth = FLoadDrawingButton->sizeHint().width() + 70;
    FSaveProjectButton->setFixedWidth(projectWidth);
    FLoadProjectButton->setFixedWidth(projectWidth);
    FZoomOutButton = MakeToolButton(FToolBar, "ZoomOutButton", QStyle::SP_ArrowDown, tr("Zoom out"));
    FZoomInButton = MakeToolButton(FToolBar, "ZoomInButton", QStyle::SP_ArrowUp, tr("Zoom in"));
    FClearViewButton =
        MakeToolButton(FToolBar, "ClearViewButton", QStyle::SP_DialogResetButton, tr("Clear All"));
    FFullReadingCheck = new QCheckBox(tr("Join pieces, units, blocks"), FToolBar);
    FFullReadingCheck->setObjectName(QStringLiteral("FullReadingCheck"));
    FFullReadingCheck->setToolTip(tr("Join lines and arcs whose ends meet into contours, scale the drawing "
                                     "to millimetres by its unit and draw the blocks it places"));
    // Full reading is on by default. ReadDrawingContours reads this state each time a drawing is
    // loaded.
    FFullReadingCheck->setChecked(true);
    top->addWidget(FLoadDrawingButton);
    top->addSpacing(8);
    top->addWidget(FFullReadingCheck);
    top->addSpacing(8);
    top->addWidget(FSaveProjectButton);
    top->addSpacing(8);
    top->addWidget(FLoadProjectButton);
    top->addSpacing(16);
    top->addWidget(FZoomOutButton);
    top->addWidget(FZoomInButton);
    top->addWidget(FClearViewButton);
    top->addStretch(1);
    column->addWidget(FToolBar);

    // The operations, the view and the parameters share the width in a splitter; the view takes
    // what a larger window adds.
    auto* middle = new QSplitter(Qt::Horizontal, this);
    middle->setObjectName(QStringLiteral("CamSplitter"));
    middle->setChildrenCollapsible(false);
    middle->setHandleWidth(2);
    column->addWidget(middle, 1);

    FOperationsPanel = MakePanel(this, "OperationsPanel");
    auto* left = new QVBoxLayout(FOperationsPanel);
    left->setContentsMargins(2, 2, 2, 2);
    auto* opButtons = new QHBoxLayout();
    FDeleteOperationButton =
        MakeToolButton(FOperationsPanel, "DeleteOperationButton", QStyle::SP_TrashIcon, tr("Delete"));
    FDeleteAllButton =
        MakeToolButton(FOperationsPanel, "DeleteAllButton", QStyle::SP_DialogDiscardButton, tr("Delete All"));
    FShowAllButton =
        MakeToolButton(FOperationsPanel, "ShowAllButton", QStyle::SP_FileDialogListView, tr("Show All"));
    FExportGCodeButton =
        MakeToolButton(FOperationsPanel, "ExportGCodeButton", QStyle::SP_DialogSaveButton, tr("Save"));
    FToMachineButton = MakeToolButton(FOperationsPanel, "ToMachineButton", QStyle::SP_MediaPlay,
                                      tr("Load the G-code into the machine page"), tr("To machine"));
    // The five operation buttons share the first row, and the stretch pushes them to the left.
    for (QToolButton* b :
         {FDeleteOperationButton, FDeleteAllButton, FShowAllButton, FExportGCodeButton, FToMachineButton})
        opButtons->addWidget(b);
    opButtons->addStretch(1);
    left->addLayout(opButtons);
    auto* jobButtons = new QHBoxLayout();
    FMoveUpButton =
        MakeToolButton(FOperationsPanel, "MoveUpButton", QStyle::SP_ArrowUp, tr("Move the operation up"));
    FMoveDownButton = MakeToolButton(FOperationsPanel, "MoveDownButton", QStyle::SP_ArrowDown,
                                     tr("Move the operation down"));
    FSaveJobButton =
        MakeToolButton(FOperationsPanel, "SaveJobButton", QStyle::SP_DialogSaveButton,
                       tr("Save one program for all operations (or those picked)"), tr("Save job"));
    FJobToMachineButton =
        MakeToolButton(FOperationsPanel, "JobToMachineButton", QStyle::SP_MediaPlay,
                       tr("Load one program for all operations (or those picked) into the machine page"),
                       tr("Job to machine"));
    for (QToolButton* b : {FMoveUpButton, FMoveDownButton, FSaveJobButton, FJobToMachineButton})
        jobButtons->addWidget(b);
    jobButtons->addStretch(1);
    left->addLayout(jobButtons);
    FOperationList = new QListWidget(FOperationsPanel);
    FOperationList->setObjectName(QStringLiteral("OperationList"));
    // Ctrl+click picks several operations for the job.
    FOperationList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGCodePreview = new TGCodeTextView(FOperationsPanel);
    FGCodePreview->setObjectName(QStringLiteral("GCodePreview"));
    FGCodePreview->SetText(tr("G-code preview - Select operation").toStdString());
    // The list and the preview split the panel's height 1:2.
    left->addWidget(FOperationList, 1);
    left->addWidget(FGCodePreview, 2);
    middle->addWidget(FOperationsPanel);

    FViewPanel = MakePanel(this, "ViewPanel");
    auto* centre = new QVBoxLayout(FViewPanel);
    centre->setContentsMargins(0, 0, 0, 0);
    FView = new TView3D(FViewPanel);
    FView->setObjectName(QStringLiteral("View"));
    centre->addWidget(FView);
    middle->addWidget(FViewPanel);

    FParameterPanel = MakePanel(this, "ParameterPanel");
    auto* right = new QVBoxLayout(FParameterPanel);
    right->setContentsMargins(2, 2, 2, 2);
    FModePanel = MakePanel(FParameterPanel, "ModePanel");
    auto* modeRow = new QHBoxLayout(FModePanel);
    modeRow->setContentsMargins(0, 0, 0, 0);
    FCalculateButton =
        MakeToolButton(FModePanel, "CalculateButton", QStyle::SP_MediaPlay, tr("Calculate"), tr("Calculate"));
    FMillingModeButton = MakeToolButton(FModePanel, "MillingModeButton", QStyle::SP_FileDialogDetailedView,
                                        tr("Milling"), tr("Milling"));
    FDrillingModeButton = MakeToolButton(FModePanel, "DrillingModeButton", QStyle::SP_DialogYesButton,
                                         tr("Drilling"), tr("Drilling"));
    // The two mode buttons form one exclusive group.
    for (QToolButton* b : {FMillingModeButton, FDrillingModeButton}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
    modeRow->addWidget(FCalculateButton);
    modeRow->addWidget(FMillingModeButton);
    modeRow->addWidget(FDrillingModeButton);
    right->addWidget(FModePanel);

    FGridPanel = MakePanel(FParameterPanel, "GridPanel");
    auto* grids = new QVBoxLayout(FGridPanel);
    grids->setContentsMargins(0, 0, 0, 0);
    FMillingParameters = new TValueListEditor(FGridPanel);
    FMillingParameters->setObjectName(QStringLiteral("MillingParameters"));
    // Both editors get fixed column widths of 79 and 163 pixels for key and value, which fills the
    // right panel's initial width of 252.
    FMillingParameters->SetShownText(GridShownText);
    FMillingParameters->setColumnWidth(0, 79);
    FMillingParameters->setColumnWidth(1, 163);
    FDrillingParameters = new TValueListEditor(FGridPanel);
    FDrillingParameters->setObjectName(QStringLiteral("DrillingParameters"));
    FDrillingParameters->SetShownText(GridShownText);
    FDrillingParameters->setColumnWidth(0, 79);
    FDrillingParameters->setColumnWidth(1, 163);
    FGridTitle = new QLabel(FGridPanel);
    FGridTitle->setObjectName(QStringLiteral("GridTitleLabel"));
    FGridTitle->setWordWrap(true);
    FNextOperationButton = MakeToolButton(
        FGridPanel, "NextOperationButton", QStyle::SP_FileIcon,
        tr("Set up the next operation; the operations made stay as they are"), tr("Next operation"));
    grids->addWidget(FGridTitle);
    grids->addWidget(FNextOperationButton);
    grids->addWidget(FMillingParameters);
    grids->addWidget(FDrillingParameters);
    right->addWidget(FGridPanel, 1);

    FToolPanel = MakePanel(FParameterPanel, "ToolPanel");
    auto* toolsRow = new QHBoxLayout(FToolPanel);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    FToolManagerButton = MakeButton(FToolPanel, "ToolManagerButton", tr("Tools..."));
    FToolManagerButton->setToolTip(tr("Open tool manager"));
    FEditTabsButton = MakeButton(FToolPanel, "EditTabsButton", tr("Edit bridges"));
    // The bridge button toggles. LoadDrawing unchecks it when operations are kept or dropped, so
    // tab editing never continues on an old toolpath.
    FEditTabsButton->setCheckable(true);
    toolsRow->addWidget(FToolManagerButton);
    toolsRow->addWidget(FEditTabsButton);
    right->addWidget(FToolPanel);

    FStockPanel = MakePanel(FParameterPanel, "StockPanel");
    auto* stock = new QGridLayout(FStockPanel);
    stock->setContentsMargins(0, 0, 0, 0);
    FStockWidthEdit = MakeEdit(FStockPanel, "StockWidthEdit", QStringLiteral("300"));
    FStockHeightEdit = MakeEdit(FStockPanel, "StockHeightEdit", QStringLiteral("200"));
    FStockThicknessEdit = MakeEdit(FStockPanel, "StockThicknessEdit", QStringLiteral("5"));
    FShowStockButton = MakeButton(FStockPanel, "ShowStockButton", tr("Show material"));
    FMoveXEdit = MakeEdit(FStockPanel, "MoveXEdit", QStringLiteral("0"));
    FMoveYEdit = MakeEdit(FStockPanel, "MoveYEdit", QStringLiteral("0"));
    FMoveDrawingButton = MakeButton(FStockPanel, "MoveDrawingButton", tr("Move DXF"));
    FShowGridButton = MakeButton(FStockPanel, "ShowGridButton", tr("Grid on"));
    FHideGridButton = MakeButton(FStockPanel, "HideGridButton", tr("Grid off"));
    // Row 0 holds width, height and thickness, row 1 the stock button, rows 2 and 3 the drawing
    // move, and row 4 the two grid buttons side by side.
    stock->addWidget(new QLabel(tr("W / H / T"), FStockPanel), 0, 0);
    stock->addWidget(FStockWidthEdit, 0, 1);
    stock->addWidget(FStockHeightEdit, 0, 2);
    stock->addWidget(FStockThicknessEdit, 0, 3);
    stock->addWidget(FShowStockButton, 1, 0, 1, 4);
    stock->addWidget(new QLabel(tr("X / Y"), FStockPanel), 2, 0);
    stock->addWidget(FMoveXEdit, 2, 1);
    stock->addWidget(FMoveYEdit, 2, 2);
    stock->addWidget(FMoveDrawingButton, 3, 0, 1, 4);
    stock->addWidget(FShowGridButton, 4, 0, 1, 2);
    stock->addWidget(FHideGridButton, 4, 2, 1, 2);
    right->addWidget(FStockPanel);
    middle->addWidget(FParameterPanel);

    FMessagePanel = MakePanel(this, "MessagePanel");
    FMessagePanel->setFixedHeight(86);
    auto* bottom = new QVBoxLayout(FMessagePanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    FMessages = new QPlainTextEdit(FMessagePanel);
    FMessages->setObjectName(QStringLiteral("Messages"));
    FMessages->setReadOnly(true);
    bottom->addWidget(FMessages);
    column->addWidget(FMessagePanel);
    // Only the view, at index 1, has a stretch factor. A larger window therefore widens the view,
    // and the operation and parameter panels keep their widths. The view starts at 964 pixels,
    // four times the left panel's 241.
    middle->setStretchFactor(0, 0);
    middle->setStretchFactor(1, 1);
    middle->setStretchFactor(2, 0);
    middle->setSizes({241, 241 * 4, 252});
}

void TCamPage::Run(void (TCamPage::*handler)())
{
    // A TMessageError is caught first and shown through WordMessage. Any other std::exception
    // shows its what() text. Exceptions of other types are not caught here.
    try {
        (this->*handler)();
    } catch (const TMessageError& e) {
        FDialogs.ShowMessage(this, WordMessage(e.Message()));
    } catch (const std::exception& e) {
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    }
}

void TCamPage::ConnectHandlers()
{
    // Wraps each handler in Run, so every failure from a button or list click ends as a message
    // box and not in the event loop.
    const auto bind = [this](auto* sender, auto signal, void (TCamPage::*handler)()) {
        connect(sender, signal, this, [this, handler] { Run(handler); });
    };
    bind(FLoadDrawingButton, &QToolButton::clicked, &TCamPage::ChooseAndLoadDrawing);
    // clicked, not toggled: a state set by the program is not a choice to remember.
    connect(FFullReadingCheck, &QCheckBox::clicked, this, &TCamPage::FullReadingChanged);
    bind(FSaveProjectButton, &QToolButton::clicked, &TCamPage::ChooseAndSaveProject);
    bind(FLoadProjectButton, &QToolButton::clicked, &TCamPage::ChooseAndLoadProject);
    bind(FZoomInButton, &QToolButton::clicked, &TCamPage::ZoomIn);
    bind(FZoomOutButton, &QToolButton::clicked, &TCamPage::ZoomOut);
    bind(FClearViewButton, &QToolButton::clicked, &TCamPage::ClearView);
    bind(FDeleteOperationButton, &QToolButton::clicked, &TCamPage::DeleteSelectedOperation);
    bind(FDeleteAllButton, &QToolButton::clicked, &TCamPage::DeleteAllOperations);
    bind(FShowAllButton, &QToolButton::clicked, &TCamPage::ShowAllOperations);
    bind(FExportGCodeButton, &QToolButton::clicked, &TCamPage::ExportGCode);
    bind(FToMachineButton, &QToolButton::clicked, &TCamPage::SendToMachine);
    bind(FCalculateButton, &QToolButton::clicked, &TCamPage::CalculateOperation);
    bind(FMillingModeButton, &QToolButton::clicked, &TCamPage::SelectMilling);
    bind(FDrillingModeButton, &QToolButton::clicked, &TCamPage::SelectDrilling);
    bind(FToolManagerButton, &QPushButton::clicked, &TCamPage::OpenToolManager);
    bind(FEditTabsButton, &QPushButton::clicked, &TCamPage::ToggleTabEditing);
    bind(FShowStockButton, &QPushButton::clicked, &TCamPage::ShowStock);
    bind(FMoveDrawingButton, &QPushButton::clicked, &TCamPage::MoveDrawing);
    bind(FShowGridButton, &QPushButton::clicked, &TCamPage::ShowGrid);
    bind(FHideGridButton, &QPushButton::clicked, &TCamPage::HideGrid);
    bind(FOperationList, &QListWidget::itemClicked, &TCamPage::ShowSelectedOperation);
    bind(FNextOperationButton, &QToolButton::clicked, &TCamPage::StartNextOperation);
    bind(FSaveJobButton, &QToolButton::clicked, &TCamPage::SaveJob);
    bind(FJobToMachineButton, &QToolButton::clicked, &TCamPage::SendJobToMachine);
    bind(FMoveUpButton, &QToolButton::clicked, &TCamPage::MoveOperationUp);
    bind(FMoveDownButton, &QToolButton::clicked, &TCamPage::MoveOperationDown);
    // Both signals update the title, because a Ctrl+click can change the selection without moving
    // the current row, and the reverse can happen too.
    connect(FOperationList, &QListWidget::itemSelectionChanged, this, &TCamPage::UpdateGridTitle);
    connect(FOperationList, &QListWidget::currentRowChanged, this, &TCamPage::UpdateGridTitle);
    bind(FView, &TView3D::TabsChanged, &TCamPage::StoreEditedTabs);
    // A committed grid cell is checked through its own try block, which shows the what() text of
    // any std::exception. These handlers take row, key and value, so they cannot go through Run.
    connect(FMillingParameters, &TValueListEditor::Validate, this,
            [this](int row, const QString& key, const QString& value) {
                try {
                    MillingParameterCommitted(row, key, value);
                } catch (const std::exception& e) {
                    FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
                }
            });
    connect(FDrillingParameters, &TValueListEditor::Validate, this,
            [this](int row, const QString& key, const QString& value) {
                try {
                    DrillingParameterCommitted(row, key, value);
                } catch (const std::exception& e) {
                    FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
                }
            });
}

bool TCamPage::FullReading() const
{
    return FFullReadingCheck->isChecked();
}

void TCamPage::SetFullReading(bool on)
{
    FFullReadingCheck->setChecked(on);
}

void TCamPage::AppendMessage(const QString& text)
{
    FMessages->appendPlainText(text);
}

int TCamPage::SelectedRow() const
{
    // The current row counts only when it lies inside FOperations and its item is also selected.
    // Example: with three operations and row 1 current but deselected by Ctrl+click, the result is
    // -1. Every caller treats -1 as "no operation", so a stale current row never edits or deletes
    // an operation.
    const int row = FOperationList->currentRow();
    return row >= 0 && row < int(FOperations.size()) && FOperationList->currentItem() &&
                   FOperationList->currentItem()->isSelected()
               ? row
               : -1;
}

// ---------------------------------------------------------------------------------------
// Drawing

void TCamPage::ChooseAndLoadDrawing()
{
    const QString file = FDialogs.OpenFileName(this, QString(), tr("DXF Dateien (*.dxf);;Alle Dateien (*)"));
    // An empty name means the dialog was cancelled, and the shown drawing stays.
    if (file.isEmpty()) return;
    LoadDrawing(file);
}

std::vector<std::string> TCamPage::ReadDrawingContours(const std::string& path, TDXFContourList& contours)
{
    // With full reading off, the contours come from a plain read and there is no report. With it
    // on, the Real options are used and their report is turned into message lines.
    if (!FFullReadingCheck->isChecked()) {
        contours = ReadDXFFile(path).Contours;
        return {};
    }
    const TDXFReadOptions options = TDXFReadOptions::Real();
    TDXFDrawing drawing = ReadDXFFile(path, options);
    contours = std::move(drawing.Contours);
    return DescribeDXFReadReport(options, drawing.Report);
}

void TCamPage::LoadDrawing(const QString& file)
{
    // The file name is converted to the local file system's 8-bit encoding for the std::string
    // reader.
    const std::string path = QFile::encodeName(file).toStdString();
    const QString name = QFileInfo(file).fileName();
    try {
        // A file that is no drawing, or one cut short, must not pass for a good drawing.
        const TDrawingFileCheck check =
            QFileInfo(file).isFile() ? CheckDrawingFile(ReadFileBytes(path)) : TDrawingFileCheck{};
        if (check.State == TDrawingFileState::NotADrawing) {
            FDialogs.ShowMessage(this, tr("%1 was not loaded. %2 The drawing shown stays as it was.")
                                           .arg(name, QString::fromStdString(check.Description)));
            return;
        }
        TDXFContourList contours;
        // The contours are read before the question about a damaged file, so the question can
        // state how many closed contours would be loaded.
        const std::vector<std::string> report = ReadDrawingContours(path, contours);
        if (check.State == TDrawingFileState::CutShort &&
            !FDialogs.Confirm(this, tr("%1 is damaged. %2\n%3 closed contour(s) could be read. Load "
                                       "them anyway?")
                                        .arg(name, QString::fromStdString(check.Description))
                                        .arg(contours.size()))) {
            AppendMessage(tr("%1 was not loaded: it is cut short.").arg(name));
            return;
        }
        // Existing operations were built from the old contours. Keeping them only deselects them.
        // Either way their toolpath leaves the view and bridge editing is switched off and
        // emptied.
        if (!FOperations.empty()) {
            const bool keep = FDialogs.Confirm(
                this, tr("Keep the %1 operation(s) made so far? They were made from the contours of "
                         "the drawing loaded before; kept, they are taken off the view.")
                          .arg(FOperations.size()));
            if (keep) {
                StartNextOperation();
            } else {
                FOperations.clear();
                FOperationList->clear();
            }
            FView->ClearToolpath();
            FEditTabsButton->setChecked(false);
            FView->SetTabEditMode(false);
            FView->SetTabEditContour(TContour{});
            FView->SetTabFractions({});
        }
        // Messages, contours and the view change only after every refusal above has returned. A
        // refused or declined load therefore leaves the old drawing, its messages and FDrawingPath
        // untouched.
        FMessages->clear();
        AppendMessage(QString::fromStdString(DiagnoseDXFEntities(path)));
        for (const std::string& line : report)
            AppendMessage(QString::fromStdString(line));
        if (check.State == TDrawingFileState::CutShort)
            AppendMessage(tr("Warning: %1 %2").arg(name, QString::fromStdString(check.Description)));
        FDrawingContours = std::move(contours);
        AppendMessage(tr("%1 closed contours found").arg(FDrawingContours.size()));
        FView->SetContours(FDrawingContours);
        FDrawingPath = file;
        double minX = 0, minY = 0;
        // The start position is the lower-left corner of the contours' bounds. It is reported only
        // when the bounds could be found.
        if (GetDXFContoursBounds(FDrawingContours, minX, minY))
            AppendMessage(tr("Start position: X=%1 Y=%2").arg(LocaleFixed(minX, 3), LocaleFixed(minY, 3)));
    } catch (const std::exception& e) {
        FDialogs.ShowMessage(this, tr("Error while loading: ") + QString::fromUtf8(e.what()));
    }
}

void TCamPage::MoveDrawing()
{
    double minX = 0, minY = 0;
    if (!GetDXFContoursBounds(FDrawingContours, minX, minY)) {
        FDialogs.ShowMessage(this, tr("No DXF loaded yet."));
        return;
    }
    // A text that cannot be read gives 0, the fallback passed here.
    const double targetX = GridNumber(FMoveXEdit->text().toStdString(), 0.0);
    const double targetY = GridNumber(FMoveYEdit->text().toStdString(), 0.0);
    // The drawing is moved so its lower-left corner lands on the target. Example: corner (12.5, 4)
    // and target (0, 0) give a shift of (-12.5, -4).
    const double deltaX = targetX - minX;
    const double deltaY = targetY - minY;
    OffsetDXFContours(FDrawingContours, deltaX, deltaY);
    FView->SetContours(FDrawingContours);
    // Every operation is moved by the same shift, so its toolpaths stay on the moved contours. The
    // selected operation is then redrawn in the view.
    for (TOperationData& op : FOperations)
        MoveOperation(op, deltaX, deltaY);
    if (const int row = SelectedRow(); row >= 0) ShowOperationInView(row, true);
    AppendMessage(tr("DXF moved by X=%1 Y=%2 (new start: X=%3 Y=%4)")
                      .arg(LocaleFixed(deltaX, 3), LocaleFixed(deltaY, 3), LocaleFixed(targetX, 3),
                           LocaleFixed(targetY, 3)));
}

void TCamPage::ClearView()
{
    FView->ClearContours();
    FView->ClearToolpath();
}

void TCamPage::ZoomIn()
{
    FView->ZoomIn();
}
void TCamPage::ZoomOut()
{
    FView->ZoomOut();
}
void TCamPage::ShowGrid()
{
    FView->SetShowGrid(true);
}
void TCamPage::HideGrid()
{
    FView->SetShowGrid(false);
}

double TCamPage::StockThickness() const
{
    const double thickness = GridNumber(FStockThicknessEdit->text().toStdString(), 5.0);
    // Zero, a negative value or the fallback for unreadable text give a thickness that is never
    // below 0. Unreadable text falls back to 5.
    return thickness > 0.0 ? thickness : 0.0;
}

void TCamPage::ShowStock()
{
    const double width = GridNumber(FStockWidthEdit->text().toStdString(), 300.0);
    const double height = GridNumber(FStockHeightEdit->text().toStdString(), 200.0);
    const double thickness = GridNumber(FStockThicknessEdit->text().toStdString(), 5.0);
    // The stock is drawn only when all three sizes are positive. It is always placed at the
    // origin.
    if (width <= 0 || height <= 0 || thickness <= 0) {
        FDialogs.ShowMessage(this, tr("Please enter valid (positive) values for width/height/thickness."));
        return;
    }
    FView->SetStock(0, 0, width, height, thickness);
}

void TCamPage::ShowMillingMode(bool milling)
{
    // Both buttons are set explicitly. setChecked does not emit clicked, so this never calls
    // SelectMilling or SelectDrilling again.
    FMillingModeButton->setChecked(milling);
    FDrillingModeButton->setChecked(!milling);
    FMillingParameters->setVisible(milling);
    FDrillingParameters->setVisible(!milling);
}

void TCamPage::SelectMilling()
{
    FCurrentKind = TOperationKind::Milling;
    ShowMillingMode(true);
}

void TCamPage::SelectDrilling()
{
    FCurrentKind = TOperationKind::Drilling;
    ShowMillingMode(false);
}

// ---------------------------------------------------------------------------------------
// Operations

void TCamPage::AddOperation(TOperationData operation)
{
    // The vector and the list grow together, which keeps row i naming FOperations[i].
    FOperations.push_back(std::move(operation));
    FOperationList->addItem(QString::fromStdString(FOperations.back().Name));
    // The new row is selected without the click handler, so the grid keeps the user's values.
    FOperationList->setCurrentRow(int(FOperations.size()) - 1, QItemSelectionModel::ClearAndSelect);
    // A project file may bring any number; the counter stops at its largest value.
    if (FNextPartNumber < std::numeric_limits<int32_t>::max()) ++FNextPartNumber;
    ShowOperationInView(int(FOperations.size()) - 1, true);
}

void TCamPage::CalculateOperation()
{
    // Drilling is built by ComputeDrillOperation, without a progress dialog. Only milling runs on
    // a background thread.
    if (FCurrentKind == TOperationKind::Drilling) {
        ComputeDrillOperation();
        return;
    }
    const std::vector<size_t> selected = SelectedIndices(*FView);
    if (selected.empty()) {
        FDialogs.ShowMessage(this, tr("Please select one or more contours first (click / Shift+click)."));
        return;
    }
    TMillingParameters p;
    // Reads the grid's text under its untranslated key. Lengths and rates go through
    // GridMillimetres, and step-over, counts and speed go through GridNumber or GridInteger with
    // the defaults given.
    const auto text = [this](const char* key) {
        return FMillingParameters->Value(QString::fromLatin1(key)).toStdString();
    };
    p.Method = MillingMethodFromWord(text("Method"));
    p.Direction = CutDirectionFromWord(text("Direction"));
    p.ToolDiameter = GridMillimetres("Diameter", 1.0);
    p.StepOverPercent = GridNumber(text("Stepover %"), 80.0);
    p.Depth = GridMillimetres("Depth", 0.0);
    p.DepthPerPass = GridMillimetres("Passes", 1.5);
    p.FeedRate = GridMillimetres("Feed rate", 500.0);
    p.PlungeRate = GridMillimetres("Plunge", 150.0);
    p.TabCount = GridInteger(text("Tab count"), 0);
    p.TabWidth = GridMillimetres("Tab width", 3.0);
    p.TabHeight = GridMillimetres("Tab height", 1.0);
    const std::string tabMode = text("Tab mode");
    p.TabMode = TabModeFromWord(tabMode);
    p.SpindleSpeed = GridInteger(text("Spindle speed"), 10000);
    ReadGridCutShaping(p.ArcsAsArcs, p.Entry, p.RampAngle, p.HelixDiameterPct);

    // The work gets its own copy of the drawing's contours.
    const TDXFContourList contours = FDrawingContours;
    // Everything the work needs is copied into locals and captured by value. The work runs on its
    // own thread and may outlive a cancel, so it must not reach back into the page.
    const int partNumber = FNextPartNumber;
    const uint32_t groupID = FNextToolpathGroupID;
    const char separator = LocaleDecimalSeparator();
    std::optional<TOperationBuildResult> result;
    // Only a builder's refusal is handled here. Other errors come back out of RunWithProgress and
    // reach Run.
    try {
        result = RunWithProgress<TOperationBuildResult>(this, tr("Calculating toolpaths..."), [=] {
            return BuildMillingOperation(contours, selected, p, partNumber, groupID, separator);
        });
    } catch (const TOperationBuildError& refusal) {
        FDialogs.ShowMessage(this, QString::fromStdString(refusal.what()));
        return;
    }
    // A cancel adds no operation and advances neither counter, so the next calculation reuses the
    // same part number and group ID.
    if (!result) {
        AppendMessage(tr("Calculation cancelled."));
        return;
    }
    // Each warning gets its own message box before the operation is added.
    for (const std::string& warning : result->Warnings)
        FDialogs.ShowMessage(this, QString::fromStdString(warning));
    // The operation keeps the grid's word, as the grid shows it for an operation read from a file.
    TakeTabModeWord(result->Operation, tabMode);
    // The tool name, cut ordering and tab stock thickness are filled in from the grid after the
    // build, on this thread.
    result->Operation.ToolName = text("Tool");
    result->Operation.OrderCuts = GridOrdersCuts();
    result->Operation.TabStockThickness = GridTabStockThickness();
    // The group ID advances only after a successful build. AddOperation advances the part number.
    ++FNextToolpathGroupID;
    AddOperation(std::move(result->Operation));
    AppendMessage(QString::fromStdString(result->Report));
}

void TCamPage::ComputeDrillOperation()
{
    TDrillParameters p;
    const auto text = [this](const char* key) {
        return FDrillingParameters->Value(QString::fromLatin1(key)).toStdString();
    };
    // Every drilling value goes through GridNumber with its own default, for example 3 for the
    // diameter and 0 for the peck step.
    p.ToolDiameter = GridNumber(text("Diameter"), 3.0);
    p.DrillDepth = GridNumber(text("Drill depth"), 5.0);
    p.DrillFeed = GridNumber(text("Feed rate"), 150.0);
    p.DrillDwell = GridNumber(text("Dwell (s)"), 1.0);
    p.DrillPeckStep = GridNumber(text("Peck step"), 0.0);
    p.DrillRetract = GridNumber(text("Retract height"), 5.0);
    TOperationBuildResult result;
    try {
        // Drilling uses the page's own contours directly, on this thread.
        result = BuildDrillOperation(FDrawingContours, SelectedIndices(*FView), p, FNextPartNumber,
                                     FNextToolpathGroupID);
    } catch (const TOperationBuildError& refusal) {
        FDialogs.ShowMessage(this, QString::fromStdString(refusal.what()));
        return;
    }
    result.Operation.ToolName = text("Tool");
    ++FNextToolpathGroupID;
    AddOperation(std::move(result.Operation));
    AppendMessage(QString::fromStdString(result.Report));
}

void TCamPage::ShowSelectedOperation()
{
    const int row = SelectedRow();
    if (row < 0) return;
    const TOperationData& op = FOperations[size_t(row)];
    // Picking an operation switches the mode and the shown grid to its kind and fills the grid
    // with its values. A later Calculate therefore builds that kind again.
    if (IsDrillingOperation(op)) {
        FCurrentKind = TOperationKind::Drilling;
        ShowMillingMode(false);
        ShowDrillingParameters(row);
    } else {
        FCurrentKind = TOperationKind::Milling;
        ShowMillingMode(true);
        ShowMillingParameters(row);
    }
    ShowOperationInView(row, true);
    const TOperationData& shown = FOperations[size_t(row)];
    // In bridge editing, the first toolpath becomes the contour being edited and the operation's
    // saved tab fractions are shown on it. An operation without toolpaths leaves the editor as it
    // was.
    if (FView->TabEditMode() && !shown.Toolpaths.empty()) {
        FView->SetTabEditContour(shown.Toolpaths.front());
        FView->SetTabFractions(shown.TabFractions);
    }
}

void TCamPage::StartNextOperation()
{
    // Clearing both the current row and the selection makes SelectedRow give -1, so grid edits
    // stop applying to any existing operation. The title is set by hand afterwards.
    FOperationList->setCurrentRow(-1);
    FOperationList->clearSelection();
    FView->ClearToolpath();
    FGCodePreview->SetText(tr("G-code preview - Select operation").toStdString());
    UpdateGridTitle();
}

void TCamPage::UpdateGridTitle()
{
    const int row = SelectedRow();
    // Example: with operation "Pocket 2" selected the title reads "Editing: Pocket 2"; with none
    // it names the next operation.
    FGridTitle->setText(row < 0
                            ? tr("Values for the next operation")
                            : tr("Editing: %1").arg(QString::fromStdString(FOperations[size_t(row)].Name)));
}

void TCamPage::DeleteSelectedOperation()
{
    const int row = SelectedRow();
    if (row < 0) {
        FDialogs.ShowMessage(this, tr("Please select an operation from the list first."));
        return;
    }
    FView->ClearToolpath();
    // The entry and the list row are removed at the same index to keep the two aligned. takeItem
    // hands the item over, so it is deleted here.
    FOperations.erase(FOperations.begin() + row);
    delete FOperationList->takeItem(row);
    // Nothing stays selected afterwards, so no neighbouring operation becomes the one being
    // edited.
    FOperationList->setCurrentRow(-1);
    FOperationList->clearSelection();
}

void TCamPage::DeleteAllOperations()
{
    // Nothing is removed unless the user confirms. The part and group counters are not reset, so
    // new operations continue numbering from where they were.
    if (!FDialogs.Confirm(this, tr("Wirklich alle Operationen loeschen?"))) return;
    FView->ClearToolpath();
    FOperations.clear();
    FOperationList->clear();
}
