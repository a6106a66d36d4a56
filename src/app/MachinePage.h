#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "app/AppSettings.h"
#include "controller/ControllerProtocol.h"
#include "controller/JogUnit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class TGCodeListModel;
class TGCodeProgram;
class TFlatButton;
class TRoundGauge;
class TView3D;
class TPanelButton;
struct TMachineSettingLine;
struct TStatusReport;

// The machine page: program list, console, 3D view, gauges and the manual-control panels. It
// builds its own layout and shows what it is told; the window's handlers decide what happens.
class TMachinePage : public QWidget
{
    Q_OBJECT
  public:
    explicit TMachinePage(QWidget* parent = nullptr);

    // Console: one line at its end, yellow unless a colour is given.
    void AppendConsole(const QString& text);
    void AppendConsole(const QString& text, const QColor& colour);

    // The state word and the position boxes from a status report, and the override values when
    // the report carries them (the last values stay shown otherwise).
    void ShowStatusReport(const TStatusReport& report);
    // Elapsed time, lines per second and time left of the running job, or the estimate of a
    // loaded program; an empty text clears it.
    void ShowJobTime(const QString& text);
    // The position boxes read 0.000 and the tool stands at the origin with no trail.
    void ShowWorkZero();
    // A line of the "$$" listing that sets a label of the "Maschine" panel.
    void ShowMachineSetting(const TMachineSettingLine& setting);

    // The program list shows `program` (null for none); the current line is read from the model's
    // source.
    void ShowProgram(const TGCodeProgram* program);
    // Marks the line being sent and keeps it the sixth visible row.
    void MarkLine(int index);
    // Repaints the program list after the current line changed.
    void RefreshProgramList();
    // "Lade G-Code...", progress and the loaded state of the buttons.
    void ShowLoading();
    void ShowLoaded(std::size_t lineCount);
    void ShowStreaming();

    // Hides the driver-board controls for external drivers, names the driver panel otherwise.
    void AdaptToDriverType(const QString& driverType);
    // The six current labels from the settings.
    void ShowCurrents(const TAppSettings& settings);
    // Text of a current label: "0.00" in the user's locale followed by "A".
    static QString CurrentLabelText(float amperes);

    // The jog feed of the slider; 450 at start.
    int SliderValue = JogFeedAtStart;
    // True while the mouse button is held on the slider.
    bool SliderDown = false;

    TGCodeListModel* GCodeListModel = nullptr;

    // Keyboard jogging: the arrow keys jog X and Y, Page Up and Page Down jog Z, held to jog and
    // released to stop, through the jog buttons' own press and release. Only while the 3D view
    // or the jog panel (not one of its text boxes) has the focus, and only while this says yes
    // (the window says no during a job).
    std::function<bool()> KeyboardJogAllowed;
    // While this says yes (the window: while a job runs) console lines, the marked row and the
    // progress are shown together every DisplayBatchMs instead of one by one: with a software
    // renderer every change redraws the whole window, which would slow a fast job down. Anything
    // shown while it says no shows what is pending first, so the order never changes.
    std::function<bool()> BatchDisplay;
    static constexpr int DisplayBatchMs = 100;
    void FlushDisplay();
    void ShowProgress(int acknowledged);
    // The jog button a held key drives, or null.
    TFlatButton* KeyboardJogButton() const { return FKeyJogButton; }

    // ----- top row -----
    TPanelButton* Btn_Load_File = nullptr;
    TPanelButton* Btn_Start = nullptr;
    TPanelButton* Btn_Pause = nullptr;
    TPanelButton* Btn_Resume = nullptr;
    TPanelButton* Btn_EStopClick = nullptr;
    // Buffered streaming instead of one line per answer; off unless chosen.
    class QCheckBox* CB_Buffered = nullptr;
    // Holds a job before each tool change (M6) until "Resume"; on unless the settings say no.
    class QCheckBox* CB_ToolChangeHold = nullptr;
    QLabel* LB_Status = nullptr;
    TPanelButton* Btn_Top = nullptr;
    TPanelButton* Btn_Zoom = nullptr;
    TPanelButton* Btn_ISI = nullptr;
    TPanelButton* Btn_Front = nullptr;

    // ----- left: program and console -----
    QListView* LB_GCode = nullptr;
    // The program list's context menu: run the program from the selected line.
    class QAction* Act_StartFromLine = nullptr;
    QLabel* Lbl_GCodeInfo = nullptr;
    QProgressBar* PB_Send = nullptr;
    // Elapsed, lines per second and time left while a job runs.
    QLabel* Lab_JobTime = nullptr;
    QPlainTextEdit* rec_memo = nullptr;
    TPanelButton* Panel6 = nullptr;

    // ----- centre: 3D view, gauges, plate -----
    QWidget* ViewHost = nullptr;
    TView3D* GCodeViewer3D = nullptr;
    TRoundGauge* MavlekGauge1 = nullptr;
    TRoundGauge* MavlekGauge2 = nullptr;
    TRoundGauge* MavlekGauge3 = nullptr;
    QLabel* Lab_TMC_X = nullptr;
    QLabel* Lab_TMC_Y = nullptr;
    QLabel* Lab_TMC_Z = nullptr;
    TPanelButton* Btn_Clear_GLS = nullptr;
    QLineEdit* Ed_Patte_X = nullptr;
    QLineEdit* Ed_Patte_Y = nullptr;
    TPanelButton* Btn_Set_Platte = nullptr;

    // ----- right: manual control -----
    QWidget* Panel_Jog = nullptr;
    QLineEdit* Edit_X = nullptr;
    QLineEdit* Edit_Y = nullptr;
    QLineEdit* Edit_Z = nullptr;
    TFlatButton* Jog_XMinus = nullptr;
    TFlatButton* Jog_XPlus = nullptr;
    TFlatButton* Jog_YPlus = nullptr;
    TFlatButton* Jog_YMinus = nullptr;
    TFlatButton* Jog_ZPlus = nullptr;
    TFlatButton* Jog_ZMinus = nullptr;
    TFlatButton* Btn_X0Y0Z0 = nullptr;
    TFlatButton* Btn_Z0_Zerro = nullptr;
    TFlatButton* Btn_Home = nullptr;
    TFlatButton* Btn_unlock = nullptr;
    QWidget* PB_Slider_Jog = nullptr;
    QLabel* Lab_Feed = nullptr;

    QWidget* Panel_Sende = nullptr;
    QLineEdit* ED_Send = nullptr;
    TFlatButton* Btn_Sende = nullptr;
    QLineEdit* Ed_Probe = nullptr;
    TFlatButton* Btn_Probe = nullptr;
    QLineEdit* Ed_Probe_Zero = nullptr;
    TFlatButton* Btn_Probe_Zero = nullptr;

    // ----- overrides: feed, rapid and spindle, each button one real-time byte -----
    QWidget* Panel_Override = nullptr;
    QLabel* Lab_Feed_Override = nullptr;
    QLabel* Lab_Rapid_Override = nullptr;
    QLabel* Lab_Spindle_Override = nullptr;
    TFlatButton* Btn_Feed_Minus10 = nullptr;
    TFlatButton* Btn_Feed_Minus1 = nullptr;
    TFlatButton* Btn_Feed_Reset = nullptr;
    TFlatButton* Btn_Feed_Plus1 = nullptr;
    TFlatButton* Btn_Feed_Plus10 = nullptr;
    TFlatButton* Btn_Rapid_Quarter = nullptr;
    TFlatButton* Btn_Rapid_Half = nullptr;
    TFlatButton* Btn_Rapid_Full = nullptr;
    TFlatButton* Btn_Spindle_Minus10 = nullptr;
    TFlatButton* Btn_Spindle_Minus1 = nullptr;
    TFlatButton* Btn_Spindle_Reset = nullptr;
    TFlatButton* Btn_Spindle_Plus1 = nullptr;
    TFlatButton* Btn_Spindle_Plus10 = nullptr;
    // Each override button with the byte it sends.
    std::vector<std::pair<TFlatButton*, TOverrideCommand>> OverrideButtons;

    QWidget* Panel_Machine = nullptr;
    QLabel* LA_SoftLimit = nullptr;
    QLabel* LA_Homed = nullptr;
    QLabel* LA_Limit_X = nullptr;
    QLabel* LA_Limit_Y = nullptr;
    QLabel* LA_Limit_Z = nullptr;

    QWidget* TMC_Driver_Status = nullptr;
    QComboBox* CB_Set_MicroStep = nullptr;
    TFlatButton* Btn_Sende_MicroStep = nullptr;
    QComboBox* CB_RunMode = nullptr;
    TFlatButton* Btn_Set_Run_Mode = nullptr;
    QLabel* Shape_StatusX = nullptr;
    QLabel* Shape_StatusY = nullptr;
    QLabel* Shape_StatusZ = nullptr;
    QLabel* lblStatusX = nullptr;
    QLabel* lblStatusY = nullptr;
    QLabel* lblStatusZ = nullptr;

    QWidget* TMC_Panel = nullptr;
    QLabel* TMC_Label = nullptr;
    QWidget* PB_XAmp = nullptr;
    QWidget* PB_YAmp = nullptr;
    QWidget* PB_ZAmp = nullptr;
    QWidget* PB_X_Hold = nullptr;
    QWidget* PB_Y_Hold = nullptr;
    QWidget* PB_Z_Hold = nullptr;
    QLabel* Lab_XAmp = nullptr;
    QLabel* Lab_YAmp = nullptr;
    QLabel* Lab_ZAmp = nullptr;
    QLabel* Lab_X_Hold = nullptr;
    QLabel* Lab_Y_Hold = nullptr;
    QLabel* Lab_Z_Hold = nullptr;
    TFlatButton* Btn_RUN_Apply = nullptr;
    TFlatButton* Btn_Hold_Senden = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildOverridePanel(class QVBoxLayout* column);
    void SetUpKeyboardJog();
    TFlatButton* JogButtonForKey(int key) const;
    void EndKeyboardJog();

    bool Batching();
    void AppendConsoleNow(const QString& text, const QColor& colour);
    void MarkLineNow(int index);
    std::vector<std::pair<QString, QColor>> FPendingConsole;
    int FPendingMark = -1;
    int FPendingProgress = -1;
    class QTimer* FDisplayTimer = nullptr;

    TFlatButton* FKeyJogButton = nullptr;
    int FKeyJogKey = 0;

    void BuildTopRow(class QVBoxLayout* page);
    QWidget* BuildProgramColumn();
    class QLayout* BuildViewColumn();
    QWidget* BuildControlColumn();
    void BuildJogPanel(class QVBoxLayout* column);
    void BuildSendPanel(class QVBoxLayout* column);
    void BuildMachinePanel(class QVBoxLayout* column);
    void BuildDriverPanels(class QVBoxLayout* column);
};
