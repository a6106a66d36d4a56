#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cam/OperationData.h"

class IUserDialogs;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TGCodeTextView;
class TView3D;
class TEntityStore;
class TValueListEditor;

// The CAM workspace: loads a drawing, lets the user pick contours in its 3D view, turns them
// into milling and drilling operations, shows their passes and G-code, exports the G-code and
// keeps the whole work in a project file. Operations, counters and geometry live in the cam
// core; this frame holds the controls and calls it.
class TCamPage : public QWidget
{
    Q_OBJECT
  public:
    // appDir is the folder of the tool libraries.
    TCamPage(IUserDialogs& dialogs, const QString& appDir, QWidget* parent = nullptr);
    ~TCamPage() override;

    // ----- state of the workspace -----
    std::vector<TOperationData> FOperations;
    uint32_t FNextToolpathGroupID = 100000;
    int32_t FNextPartNumber = 1;
    QStringList FToolNames;
    QString FToolIniPath;
    QStringList FDrillToolNames;
    QString FDrillIniPath;
    std::unique_ptr<TEntityStore> FDummyViewer;
    TOperationKind FCurrentOpKind = TOperationKind::Milling;
    QString FCurrentDXFPath;
    QString FDisplayUnit = QStringLiteral("mm");
    // How many times an operation's G-code was generated (the cache at work).
    int GCodeGenerations = 0;

    // ----- controls -----
    QWidget* Panel1 = nullptr;
    QToolButton* Btn_OpenFile = nullptr;
    // On: a load joins pieces into contours, applies the drawing unit, mirrors downward
    // extrusions and draws placed blocks, and says so in Memo1.
    QCheckBox* CB_RealDXF = nullptr;
    // Called with the new state when the user (not the program) changes CB_RealDXF.
    std::function<void(bool)> OnRealDXFChanged;
    QToolButton* FBtn_SaveProject = nullptr;
    QToolButton* FBtn_LoadProject = nullptr;
    QToolButton* SpeedButton2 = nullptr; // zoom out
    QToolButton* SpeedButton1 = nullptr; // zoom in
    QToolButton* SpeedButton3 = nullptr; // clear all
    QWidget* Panel3 = nullptr;
    QToolButton* Btn_DeleteOp = nullptr;
    QToolButton* Btn_DeleteAll = nullptr;
    QToolButton* Btn_ShowAllOps = nullptr;
    QToolButton* Btn_ExportGCode = nullptr;
    QToolButton* Btn_ToMachine = nullptr;
    QListWidget* ListBox_Ops = nullptr;
    TGCodeTextView* FGCodeMemo = nullptr;
    QWidget* Panel4 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel5 = nullptr;
    TView3D* MavlekOpenGL3D1 = nullptr;
    QWidget* Panel6 = nullptr;
    QWidget* Panel8 = nullptr;
    QToolButton* ComputeToolpath = nullptr;
    QToolButton* SpeedButton4 = nullptr; // milling mode
    QToolButton* SpeedButton5 = nullptr; // drilling mode
    QWidget* Panel10 = nullptr;
    TValueListEditor* VLE_Params = nullptr;
    TValueListEditor* FVLE_Drill = nullptr;
    QWidget* Panel11 = nullptr;
    QPushButton* Btn_SaveTool = nullptr;
    QPushButton* Btn_EditTabs = nullptr;
    QWidget* Panel12 = nullptr;
    QLineEdit* Edit_StockWidth = nullptr;
    QLineEdit* Edit_StockHeight = nullptr;
    QLineEdit* Edit_StockThickness = nullptr;
    QPushButton* Btn_ShowStock = nullptr;
    QLineEdit* Ed_Move_X = nullptr;
    QLineEdit* Ed_Move_Y = nullptr;
    QPushButton* Btn_MoveDXF = nullptr;
    QPushButton* Button2 = nullptr; // grid on
    QPushButton* Button1 = nullptr; // grid off

    // ----- handlers -----
    void Btn_OpenFileClick();
    void Btn_MoveDXFClick();
    void SpeedButton3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Button2Click();
    void Button1Click();
    void Btn_ShowStockClick();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void ComputeToolpathClick();
    void ListBox_OpsClick();
    void Btn_DeleteOpClick();
    void Btn_DeleteAllClick();
    void Btn_SaveProjectClick();
    void Btn_LoadProjectClick();
    void Btn_ToolManagerClick();
    void Btn_ShowAllOpsClick();
    void Btn_ExportGCodeClick();
    void Btn_EditTabsClick();
    void MavlekOpenGL3D1TabsChanged();
    void Btn_ToMachineClick();
    void VLE_ParamsValidate(int row, const QString& key, const QString& value);
    void VLE_DrillValidate(int row, const QString& key, const QString& value);

    // ----- workspace methods -----
    void ComputeDrillOperation();
    void ShowOperationInViewer(int Idx, bool AKeepView);
    void UpdateGCodePreview(int Idx);
    void SaveProjectToFile(const QString& AFileName);
    void LoadProjectFromFile(const QString& AFileName);
    void LoadDXF(const QString& AFileName);
    // Reads a drawing into the entity store and the contour list, with the additions of
    // CB_RealDXF when it is checked; answers the lines that say what they did.
    std::vector<std::string> ReadDXFIntoStore(const std::string& APath);

    // Grids and units.
    double ToMM(double Value) const;
    double ToDisplayUnit(double MM) const;
    void RefreshLengthFieldsForUnitChange(const QString& AOldUnit);
    void SaveParamsToOperation(int Idx);
    void LoadParamsFromOperation(int Idx);
    void SaveDrillParamsToOperation(int Idx);
    void LoadDrillParamsFromOperation(int Idx);

    // Tool libraries.
    void LoadToolListFromIni();
    void LoadDrillToolListFromIni();
    void ApplyToolValuesFromIni(const QString& AToolName);
    void ApplyDrillToolValuesFromIni(const QString& AToolName);
    void SaveToolToIni(const QString& AName, double ADiameter, double AStepOverPct, double AFeed,
                       double APlunge);

    // The selected row of the operation list, or -1.
    int SelectedRow() const;
    // Appends one line to the message memo.
    void AppendMessage(const QString& text);

  signals:
    // "To machine": the selected operation's G-code, for the machine page to load.
    void ProgramForMachine(const QString& name, const std::string& text);

  private:
    void BuildLayout();
    void BuildGrids();
    void ConnectHandlers();
    void AddOperation(TOperationData operation);
    void ShowMillingMode(bool milling);
    // Runs a handler: an error it does not handle is shown with its own text.
    void Run(void (TCamPage::*handler)());

    IUserDialogs& FDialogs;
    QString FAppDir;
};
