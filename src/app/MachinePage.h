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
class TCurrentSliders;
class TGCodeListModel;
class TGCodePreview;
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
    // The console keeps this many lines; once full, each new line drops the oldest, and a note
    // says so the first time.
    static constexpr int ConsoleLines = 20000;
    QString ConsoleText() const;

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
    // The jog, command and current panels: usable only while the controller link is open.
    void SetLinkPanelsEnabled(bool enabled);
    // Text of a current label: "0.00" in the user's locale followed by "A".
    static QString CurrentLabelText(float amperes);

    // The console is emptied.
    void ClearConsole();
    // The state word's place in the top row, for what the window has to say there.
    void ShowState(const QString& text);
    void ShowState(const QString& text, const QColor& colour);
    // The position boxes and the gauges are marked stale with the age of the last status report
    // in seconds; a negative age marks them current.
    void ShowReportAge(double seconds);
    // The summary of the loaded program under the list.
    void ShowProgramInfo(const QString& text);
    // The progress bar while a program is read: the line count first, then the line reached;
    // CompleteLoadProgress fills it.
    void SetLoadProgressMaximum(int lines);
    void SetLoadProgress(int line);
    void CompleteLoadProgress();
    // The row selected in the program list, -1 for none.
    int SelectedLine() const;
    // Where the program list reads the line being sent.
    void SetCurrentLineSource(std::function<int()> source);
    // Text colours of "Pause" and "Resume": red while the action is pending.
    void SetPauseColour(const QColor& colour);
    void SetResumeColour(const QColor& colour);
    void SetPauseResumeEnabled(bool enabled);
    // The two job options of the top row.
    bool Buffered() const;
    bool ToolChangeHold() const;
    void SetToolChangeHold(bool hold);
    // The three command lines, as typed.
    QString CommandText() const;
    QString ProbeText() const;
    QString ProbeAndZeroText() const;
    // The touch plate's thickness as typed, and as read from the settings.
    QString PlateThicknessText() const;
    // The corner plate's size, the tool's diameter, the corner (in the order of TPlateCorner) and
    // the fixed plate for tool lengths ("X Y Z" in machine coordinates), as typed.
    struct TTouchPlateEntries {
        QString Width, Depth, ToolDiameter, ToolSetter;
        int Corner = 0;
    };
    TTouchPlateEntries TouchPlateEntries() const;
    void ShowTouchPlateEntries(const TTouchPlateEntries& entries);
    void ShowPlateThickness(double millimetres);
    // Whether a plain first connect unlocks and zeroes.
    bool ZeroOnConnect() const;
    void SetZeroOnConnect(bool zero);
    // The plate size boxes: shown from the settings, read as typed.
    void ShowPlateSize(int width, int depth);
    QString PlateWidthText() const;
    QString PlateDepthText() const;
    // The jog feed back to its value at start, not dragged.
    void ResetJogFeed();

    // The 3D view: the plate (5 mm thick, at the origin), the tool, its trail, the camera presets
    // and the G-code preview.
    void ShowPlate(int width, int depth);
    void ShowToolPosition(double x, double y, double z);
    void AddTrailPoint(double x, double y, double z);
    void ClearTrail();
    void ShowTopView();
    void ShowFrontView();
    void ShowIsometricView();
    void ShowGCodePreview(TGCodePreview&& preview);

    // Driver board: the two mode boxes, each driver's status word (green when ok, red
    // otherwise), the three temperatures and the six current labels (run X, Y, Z, hold X, Y, Z).
    void ShowDriverModes(const QString& microsteps, const QString& runMode);
    QString Microsteps() const;
    QString RunMode() const;
    void ShowDriverStatus(int axis, const QString& word, bool ok);
    void ShowTemperatures(float x, float y, float z);
    void ShowCurrent(int slider, float amperes);
    void RefreshRunCurrentSliders();
    // Makes the six current boxes sliders over the settings' currents and maxima.
    TCurrentSliders* MakeCurrentSliders(TAppSettings& settings, QObject* owner);

    // The jog feed of the slider; 450 at start.
    int JogFeed = JogFeedAtStart;
    // True while the mouse button is held on the slider.
    bool JogFeedDragging = false;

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

  signals:
    // A button, menu entry or key of the page asks for an action; the window decides.
    void LoadRequested();
    void StartRequested();
    void PauseRequested();
    void ResumeRequested();
    void EmergencyStopRequested();
    void StartFromLineRequested();
    void HomeRequested();
    void ZeroAllRequested();
    void ZeroZRequested();
    void UnlockRequested();
    void SendCommandRequested();
    void ProbeRequested();
    void ProbeAndZeroRequested();
    // The user changed the connect's zero choice or the plate thickness.
    void ZeroOnConnectChanged(bool zero);
    void PlateThicknessChanged();
    // The corner probe, the tool-length probe, and a change of their entries.
    void CornerProbeRequested();
    void ToolLengthRequested();
    void TouchPlateChanged();
    void TopViewRequested();
    void FrontViewRequested();
    void IsometricViewRequested();
    void ZoomRequested();
    void ClearTrailRequested();
    void SetPlateRequested();
    void ClearConsoleRequested();
    void SaveConsoleRequested();
    void ApplyRunCurrentsRequested();
    void ApplyHoldCurrentsRequested();
    void SetMicrostepsRequested();
    void SetRunModeRequested();
    void OverrideRequested(TOverrideCommand command);
    // A jog button went down (with any mouse button, or its key): axis 'X', 'Y' or 'Z',
    // direction +1 or -1. Released when it comes up.
    void JogPressed(char axis, int direction);
    void JogReleased();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TGCodeListModel* GCodeListModel = nullptr;

    // ----- top row -----
    TPanelButton* LoadButton = nullptr;
    TPanelButton* StartButton = nullptr;
    TPanelButton* PauseButton = nullptr;
    TPanelButton* ResumeButton = nullptr;
    TPanelButton* EmergencyStopButton = nullptr;
    // Buffered streaming instead of one line per answer; off unless chosen.
    class QCheckBox* BufferedCheck = nullptr;
    // Holds a job before each tool change (M6) until "Resume"; on unless the settings say no.
    class QCheckBox* ToolChangeHoldCheck = nullptr;
    QLabel* StateLabel = nullptr;
    class QCheckBox* RapidsCheck = nullptr;
    TPanelButton* TopViewButton = nullptr;
    TPanelButton* ZoomButton = nullptr;
    TPanelButton* IsometricViewButton = nullptr;
    TPanelButton* FrontViewButton = nullptr;

    // ----- left: program and console -----
    QListView* ProgramList = nullptr;
    // The program list's context menu: run the program from the selected line.
    class QAction* StartFromLineAction = nullptr;
    QLabel* ProgramInfoLabel = nullptr;
    QProgressBar* SendProgress = nullptr;
    // Elapsed, lines per second and time left while a job runs.
    QLabel* JobTimeLabel = nullptr;
    QPlainTextEdit* Console = nullptr;
    QAction* SaveConsoleAction = nullptr;
    TPanelButton* ClearConsoleButton = nullptr;

    // ----- centre: 3D view, gauges, plate -----
    TView3D* View3D = nullptr;
    TRoundGauge* TemperatureGaugeX = nullptr;
    TRoundGauge* TemperatureGaugeY = nullptr;
    TRoundGauge* TemperatureGaugeZ = nullptr;
    TPanelButton* ClearTrailButton = nullptr;
    QLineEdit* PlateWidthEdit = nullptr;
    QLineEdit* PlateDepthEdit = nullptr;
    TPanelButton* SetPlateButton = nullptr;

    // ----- right: manual control -----
    QLineEdit* PositionXEdit = nullptr;
    QLineEdit* PositionYEdit = nullptr;
    QLineEdit* PositionZEdit = nullptr;
    QLabel* ReportAgeLabel = nullptr;
    TFlatButton* JogXMinusButton = nullptr;
    TFlatButton* JogXPlusButton = nullptr;
    TFlatButton* JogYPlusButton = nullptr;
    TFlatButton* JogYMinusButton = nullptr;
    TFlatButton* JogZPlusButton = nullptr;
    TFlatButton* JogZMinusButton = nullptr;
    TFlatButton* ZeroAllButton = nullptr;
    TFlatButton* ZeroZButton = nullptr;
    TFlatButton* HomeButton = nullptr;
    TFlatButton* UnlockButton = nullptr;
    QWidget* JogFeedSlider = nullptr;
    QLabel* JogFeedLabel = nullptr;

    QLineEdit* CommandEdit = nullptr;
    TFlatButton* SendCommandButton = nullptr;
    QLineEdit* ProbeEdit = nullptr;
    TFlatButton* ProbeButton = nullptr;
    QLineEdit* ProbeAndZeroEdit = nullptr;
    TFlatButton* ProbeAndZeroButton = nullptr;
    QLineEdit* PlateThicknessEdit = nullptr;
    QLineEdit* TouchPlateWidthEdit = nullptr;
    QLineEdit* TouchPlateDepthEdit = nullptr;
    QLineEdit* ToolDiameterEdit = nullptr;
    QComboBox* CornerCombo = nullptr;
    TFlatButton* CornerProbeButton = nullptr;
    QLineEdit* ToolSetterEdit = nullptr;
    TFlatButton* ToolLengthButton = nullptr;
    class QCheckBox* ZeroOnConnectCheck = nullptr;

    // ----- overrides: feed, rapid and spindle, each button one real-time byte -----
    QLabel* FeedOverrideLabel = nullptr;
    QLabel* RapidOverrideLabel = nullptr;
    QLabel* SpindleOverrideLabel = nullptr;
    TFlatButton* FeedMinus10Button = nullptr;
    TFlatButton* FeedMinus1Button = nullptr;
    TFlatButton* FeedResetButton = nullptr;
    TFlatButton* FeedPlus1Button = nullptr;
    TFlatButton* FeedPlus10Button = nullptr;
    TFlatButton* RapidQuarterButton = nullptr;
    TFlatButton* RapidHalfButton = nullptr;
    TFlatButton* RapidFullButton = nullptr;
    TFlatButton* SpindleMinus10Button = nullptr;
    TFlatButton* SpindleMinus1Button = nullptr;
    TFlatButton* SpindleResetButton = nullptr;
    TFlatButton* SpindlePlus1Button = nullptr;
    TFlatButton* SpindlePlus10Button = nullptr;
    // Each override button with the byte it sends.
    std::vector<std::pair<TFlatButton*, TOverrideCommand>> OverrideButtons;

    QLabel* SoftLimitLabel = nullptr;
    QLabel* HomingLabel = nullptr;
    QLabel* MaxTravelXLabel = nullptr;
    QLabel* MaxTravelYLabel = nullptr;
    QLabel* MaxTravelZLabel = nullptr;

    QWidget* DriverStatusPanel = nullptr;
    QComboBox* MicrostepsCombo = nullptr;
    TFlatButton* SetMicrostepsButton = nullptr;
    QComboBox* RunModeCombo = nullptr;
    TFlatButton* SetRunModeButton = nullptr;
    QLabel* DriverStatusSwatchX = nullptr;
    QLabel* DriverStatusSwatchY = nullptr;
    QLabel* DriverStatusSwatchZ = nullptr;
    QLabel* DriverStatusLabelX = nullptr;
    QLabel* DriverStatusLabelY = nullptr;
    QLabel* DriverStatusLabelZ = nullptr;

    QLabel* CurrentPanelTitle = nullptr;
    QWidget* RunCurrentSliderX = nullptr;
    QWidget* RunCurrentSliderY = nullptr;
    QWidget* RunCurrentSliderZ = nullptr;
    QWidget* HoldCurrentSliderX = nullptr;
    QWidget* HoldCurrentSliderY = nullptr;
    QWidget* HoldCurrentSliderZ = nullptr;
    QLabel* RunCurrentLabelX = nullptr;
    QLabel* RunCurrentLabelY = nullptr;
    QLabel* RunCurrentLabelZ = nullptr;
    QLabel* HoldCurrentLabelX = nullptr;
    QLabel* HoldCurrentLabelY = nullptr;
    QLabel* HoldCurrentLabelZ = nullptr;
    TFlatButton* ApplyRunCurrentsButton = nullptr;
    TFlatButton* ApplyHoldCurrentsButton = nullptr;

    // The panels and their captions.
    QWidget* ViewHost = nullptr;
    QLabel* TemperatureLabelX = nullptr;
    QLabel* TemperatureLabelY = nullptr;
    QLabel* TemperatureLabelZ = nullptr;
    QWidget* JogPanel = nullptr;
    QWidget* CommandPanel = nullptr;
    QWidget* OverridePanel = nullptr;
    QWidget* MachinePanel = nullptr;
    QWidget* CurrentPanel = nullptr;

    // The page's buttons, menu entry and keys reach the window only as its request signals.
    void ForwardRequests();
    void BuildOverridePanel(class QVBoxLayout* column);
    void SetUpKeyboardJog();
    TFlatButton* JogButtonForKey(int key) const;
    void EndKeyboardJog();

    bool Batching();
    void AppendConsoleNow(const QString& text, const QColor& colour);
    void MarkLineNow(int index);
    std::vector<std::pair<QString, QColor>> FPendingConsole;
    bool FConsoleFull = false;
    int FPendingMark = -1;
    int FPendingProgress = -1;
    class QTimer* FDisplayTimer = nullptr;

    TFlatButton* FKeyJogButton = nullptr;
    int FKeyJogKey = 0;
    // A release of the jogging key waits this long for a press of the same key that would make
    // it one of the server's repeats, which are not always marked as such.
    static constexpr int KeyRepeatGraceMs = 30;
    class QTimer* FKeyReleaseTimer = nullptr;

    // The side columns' widths at start; the program column can be narrowed to its minimum.
    static constexpr int ProgramColumnWidth = 330;
    static constexpr int ProgramColumnMinimumWidth = 240;
    static constexpr int ControlColumnWidth = 360;
    void BuildTopRow(class QVBoxLayout* page);
    QWidget* BuildProgramColumn();
    class QLayout* BuildViewColumn();
    QWidget* BuildControlColumn();
    void BuildJogPanel(class QVBoxLayout* column);
    void BuildSendPanel(class QVBoxLayout* column);
    void BuildMachinePanel(class QVBoxLayout* column);
    void BuildDriverPanels(class QVBoxLayout* column);
};
