#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cam/OperationData.h"

class IUserDialogs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TGCodeTextView;
class TView3D;
class TValueListEditor;

// The CAM workspace: loads a drawing, lets the user pick contours in its 3D view, turns them
// into milling and drilling operations, shows their passes and G-code, exports the G-code and
// keeps the whole work in a project file. Operations, counters and geometry live in the cam
// core; this page holds the controls and calls it.
class TCamPage : public QWidget
{
    Q_OBJECT
  public:
    // appDir is the folder of the tool libraries.
    TCamPage(IUserDialogs& dialogs, const QString& appDir, QWidget* parent = nullptr);
    ~TCamPage() override;

    // Reads a drawing and shows its contours, with what the reading did in the message list.
    void LoadDrawing(const QString& AFileName);
    void SaveProjectToFile(const QString& AFileName);
    void LoadProjectFromFile(const QString& AFileName);
    // Builds an operation of the current kind from the contours picked in the view.
    void CalculateOperation();
    // Shows the operation selected in the list: its kind, its parameters, its passes and G-code.
    void ShowSelectedOperation();

    // Whether a load joins pieces into contours, applies the drawing unit, mirrors downward
    // extrusions and draws placed blocks (and says so in the messages). Setting it is not a
    // choice of the user: FullReadingChanged is not sent.
    bool FullReading() const;
    void SetFullReading(bool on);

    const std::vector<TOperationData>& Operations() const { return FOperations; }
    // The contours of the drawing read last, moved by "move DXF".
    const TDXFContourList& DrawingContours() const { return FDrawingContours; }
    // The selected row of the operation list, or -1.
    int SelectedRow() const;
    int32_t NextPartNumber() const { return FNextPartNumber; }
    uint32_t NextGroupID() const { return FNextToolpathGroupID; }
    const QString& DrawingPath() const { return FDrawingPath; }
    const QString& DisplayUnit() const { return FDisplayUnit; }
    const QStringList& MillingToolNames() const { return FMillingToolNames; }
    // How many times an operation's G-code was generated (the cache at work).
    int GCodeGenerations() const { return FGCodeGenerations; }

  signals:
    // "To machine": the selected operation's G-code, for the machine page to load.
    void ProgramForMachine(const QString& name, const std::string& text);
    // The user (not the program) switched the full reading of drawings on or off.
    void FullReadingChanged(bool on);

  private:
    void BuildLayout();
    void BuildGrids();
    void ConnectHandlers();
    void AddOperation(TOperationData operation);
    void ShowMillingMode(bool milling);
    // Runs a handler: an error it does not handle is shown with its own text.
    void Run(void (TCamPage::*handler)());

    // ----- handlers -----
    void ChooseAndLoadDrawing();
    void MoveDrawing();
    void ClearView();
    void ZoomIn();
    void ZoomOut();
    void ShowGrid();
    void HideGrid();
    void ShowStock();
    void SelectMilling();
    void SelectDrilling();
    void DeleteSelectedOperation();
    void DeleteAllOperations();
    void ChooseAndSaveProject();
    void ChooseAndLoadProject();
    void OpenToolManager();
    void ShowAllOperations();
    void ExportGCode();
    void ToggleTabEditing();
    void StoreEditedTabs();
    // The whole job: every operation, or the ones picked in the list when there are several.
    void SaveJob();
    void SendJobToMachine();
    void MoveOperationUp();
    void MoveOperationDown();
    void SendToMachine();
    void MillingParameterCommitted(int row, const QString& key, const QString& value);
    // Leaves the list without a selection, so the grids set up the next operation and touch
    // none of the made ones.
    void StartNextOperation();
    // The grid's title names the operation it edits, or says it sets up the next one.
    void UpdateGridTitle();
    void DrillingParameterCommitted(int row, const QString& key, const QString& value);

    // ----- workspace methods -----
    void ComputeDrillOperation();
    // The job's program text (lines ending CR LF), or empty when the user was told why not.
    std::string JobProgramText();
    void SwapOperations(int row, int other);
    void ShowOperationInView(int Idx, bool AKeepView);
    void UpdateGCodePreview(int Idx);
    // Reads a drawing into the entity store and the contour list, with the additions of the
    // full reading when it is on; answers the lines that say what they did.
    std::vector<std::string> ReadDrawingContours(const std::string& APath, TDXFContourList& AContours);
    // Appends one line to the message list.
    void AppendMessage(const QString& text);

    // Grids and units.
    double ToMM(double Value) const;
    double ToDisplayUnit(double MM) const;
    void RefreshLengthFieldsForUnitChange(const QString& AOldUnit);
    // Stores the grid into the operation. A change of a value that shapes the toolpaths (tool,
    // diameter, method, direction, step-over) recalculates them; when that cannot be done the
    // operation keeps its values, the grid shows them again and the reason is thrown.
    // AKey is the grid row just committed, empty when none.
    void StoreMillingParameters(int Idx, const QString& AKey = QString());
    // A length row's value in millimetres: what the user typed, converted once, or the exact
    // value shown there while its text is unchanged, so a unit switch never rounds it.
    double GridMillimetres(const char* AKey, double ADefault) const;
    // The grid's "Cut order" and "Tabs from" rows as an operation keeps them: whether its cuts
    // are ordered, and the stock thickness its tabs count from (0: from the bottom of the cut).
    bool GridOrdersCuts() const;
    double GridTabStockThickness() const;
    void ReadGridCutShaping(bool& AArcs, TEntryMove& AEntry, double& ARampAngle, double& AHelixPct) const;
    // The stock thickness typed in the stock panel (0 when it is not a positive number).
    double StockThickness() const;
    void ShowGridMillimetres(const char* AKey, double AMillimetres);
    void ShowMillingParameters(int Idx);
    void StoreDrillingParameters(int Idx);
    void ShowDrillingParameters(int Idx);

    // Tool libraries.
    void ReloadMillingToolList();
    void ReloadDrillToolList();
    void ApplyMillingToolValues(const QString& AToolName);
    void ApplyDrillToolValues(const QString& AToolName);
    void SaveMillingTool(const QString& AName, double ADiameter, double AStepOverPct, double AFeed,
                         double APlunge);

    IUserDialogs& FDialogs;
    QString FAppDir;

    // ----- state of the workspace -----
    std::vector<TOperationData> FOperations;
    uint32_t FNextToolpathGroupID = 100000;
    int32_t FNextPartNumber = 1;
    QStringList FMillingToolNames;
    QString FMillingToolLibraryPath;
    QStringList FDrillToolNames;
    QString FDrillToolLibraryPath;
    TDXFContourList FDrawingContours; // the contours of the drawing read last
    TOperationKind FCurrentKind = TOperationKind::Milling;
    QString FDrawingPath;
    QString FDisplayUnit = QStringLiteral("mm");
    int FGCodeGenerations = 0;
    // The exact millimetres behind the length rows of the milling grid, by row key.
    std::map<QString, double> FGridMillimetres;

    // ----- controls -----
    QWidget* FToolBar = nullptr;
    QToolButton* FLoadDrawingButton = nullptr;
    QCheckBox* FFullReadingCheck = nullptr;
    QToolButton* FSaveProjectButton = nullptr;
    QToolButton* FLoadProjectButton = nullptr;
    QToolButton* FZoomOutButton = nullptr;
    QToolButton* FZoomInButton = nullptr;
    QToolButton* FClearViewButton = nullptr; // clears the drawing and the passes from the view
    QWidget* FOperationsPanel = nullptr;
    QToolButton* FDeleteOperationButton = nullptr;
    QToolButton* FDeleteAllButton = nullptr;
    QToolButton* FShowAllButton = nullptr;
    QToolButton* FExportGCodeButton = nullptr;
    QToolButton* FToMachineButton = nullptr;
    QToolButton* FMoveUpButton = nullptr;
    QToolButton* FMoveDownButton = nullptr;
    QToolButton* FSaveJobButton = nullptr;
    QToolButton* FJobToMachineButton = nullptr;
    QListWidget* FOperationList = nullptr;
    TGCodeTextView* FGCodePreview = nullptr;
    QWidget* FMessagePanel = nullptr;
    QPlainTextEdit* FMessages = nullptr;
    QWidget* FViewPanel = nullptr;
    TView3D* FView = nullptr;
    QWidget* FParameterPanel = nullptr;
    QWidget* FModePanel = nullptr;
    QToolButton* FCalculateButton = nullptr;
    QToolButton* FMillingModeButton = nullptr;
    QToolButton* FDrillingModeButton = nullptr;
    QWidget* FGridPanel = nullptr;
    QLabel* FGridTitle = nullptr;
    QToolButton* FNextOperationButton = nullptr;
    TValueListEditor* FMillingParameters = nullptr;
    TValueListEditor* FDrillingParameters = nullptr;
    QWidget* FToolPanel = nullptr;
    QPushButton* FToolManagerButton = nullptr;
    QPushButton* FEditTabsButton = nullptr;
    QWidget* FStockPanel = nullptr;
    QLineEdit* FStockWidthEdit = nullptr;
    QLineEdit* FStockHeightEdit = nullptr;
    QLineEdit* FStockThicknessEdit = nullptr;
    QPushButton* FShowStockButton = nullptr;
    QLineEdit* FMoveXEdit = nullptr;
    QLineEdit* FMoveYEdit = nullptr;
    QPushButton* FMoveDrawingButton = nullptr;
    QPushButton* FShowGridButton = nullptr; // the floor grid of the view
    QPushButton* FHideGridButton = nullptr;
};
