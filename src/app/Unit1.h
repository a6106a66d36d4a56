#pragma once

#include <QMainWindow>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "app/AppSettings.h"
#include "app/SettingsFile.h"
#include "controller/ControllerProtocol.h"
#include "controller/ControllerSession.h"

class IUserDialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class QWidget;
class TMavlekButton;
class TMavlekGauge;
class TMavlekOpenGL3D;
class TPanelButton;
class TTcpControllerLink;

// The main window: the machine page, the CAM page and the controller configuration page.
// Its handlers are thin; the work is done by the subsystems' own classes. The handlers of
// each subsystem live in a source file of their own (Unit1Link.cpp, Unit1Program.cpp,
// Unit1Views.cpp).
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // appDir is the folder of the settings file and the other files kept beside the program.
    TForm1(IUserDialogs& dialogs, const QString& appDir, QWidget* parent = nullptr);
    ~TForm1() override;

    // True when the user declined the disclaimer: the program ends without being used.
    bool StartupDeclined() const { return FStartupDeclined; }
    // True when a start-up step failed and the remaining steps were skipped.
    bool StartupFailed() const { return FStartupFailed; }

    // Runs a user action: an error it does not handle itself is shown with its own text,
    // the rest of the action is skipped and the program goes on.
    void RunHandler(const std::function<void()>& action);
    // Connects a signal to a handler of this window through RunHandler.
    template <typename Sender, typename Signal>
    void Bind(Sender* sender, Signal signal, void (TForm1::*handler)())
    {
        connect(sender, signal, this, [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    }

    IUserDialogs& Dialogs() { return FDialogs; }
    TSettingsFile& Ini() { return FIni; }
    QString AppDir() const { return FAppDir; }

    // Settings file (start-up and close).
    void CheckIniFile();
    void CheckDriverType();
    void LoadSettings();
    void SaveSettings();

    // Console: one line at its end, yellow unless a colour is given.
    void AppendConsole(const QString& text);
    void AppendConsole(const QString& text, const QColor& color);
    // Status bar panels 0, 1 and 2.
    void SetStatusPanel(int index, const QString& text);
    QString StatusPanelText(int index) const;

    // Text of a current label: "0.00" in the user's locale followed by "A".
    static QString CurrentLabelText(float amperes);
    // A prepared driver-board current command: prefix and milliamperes, ties to even.
    static QString CurrentCommand(const QString& prefix, float amperes);
    // The controller link carries 7-bit ASCII; every other character goes out as one "?".
    static std::string ToLinkText(const QString& text);
    // Sets the text colour of a label or panel in every state.
    static void SetTextColour(QWidget* widget, const QColor& colour);

    // ----- in-memory settings -----
    int Port = 23;
    int Port1 = 5000;
    int TimeOut = 300;
    int MachineX = 305;
    int MachineY = 465;
    float XAmp = 1.2f, YAmp = 1.2f, ZAmp = 1.2f;
    float MaxXAmp = 2.5f, MaxYAmp = 2.5f, MaxZAmp = 2.5f;
    float RunXAmp = 0.5f, RunYAmp = 0.5f, RunZAmp = 0.5f;
    float HoldXAmp = 0.2f, HoldYAmp = 0.2f, HoldZAmp = 0.2f;
    QString microStep = QStringLiteral("16");
    QString TMCmodus = QStringLiteral("StealthChop");
    QString DriverType;

    // ----- state of the machine page -----
    int CurrentLine = -1;
    bool Sending = false;
    bool SendingGCode = false;
    int TempCounter = 4;
    double Temperatur_X = 0, Temperatur_Y = 0, Temperatur_Z = 0;
    int SliderValue = 450;
    bool SliderDown = false;
    int DragSlider = 0;
    QString Send_X_Run, Send_Y_Run, Send_Z_Run, Send_X_Hold, Send_Y_Hold, Send_Z_Hold;

    // ----- controls: top bar -----
    QWidget* Panel1 = nullptr;
    TPanelButton* Connect_TCP = nullptr;
    QLineEdit* ED_IP = nullptr;
    QCheckBox* CB_MyTCP = nullptr;
    QLineEdit* ED_IP1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // machine page
    QWidget* TabSheet2 = nullptr;  // CAM page
    QWidget* TabSheet3 = nullptr;  // controller configuration page

    // ----- controls: machine page -----
    TPanelButton* Btn_Load_File = nullptr;
    TPanelButton* Btn_Start = nullptr;
    TPanelButton* Btn_Pause = nullptr;
    TPanelButton* Btn_Resume = nullptr;
    TPanelButton* Btn_EStopClick = nullptr;
    QLabel* LB_Status = nullptr;
    TPanelButton* Btn_Top = nullptr;
    TPanelButton* Btn_Zoom = nullptr;
    TPanelButton* Btn_ISI = nullptr;
    TPanelButton* Btn_Front = nullptr;
    QListView* LB_GCode = nullptr;
    QLabel* Lbl_GCodeInfo = nullptr;
    QProgressBar* PB_Send = nullptr;
    QPlainTextEdit* rec_memo = nullptr;
    TPanelButton* Panel6 = nullptr;
    QWidget* ViewHost = nullptr;       // holds the 3D view and fills the centre
    TMavlekOpenGL3D* GCodeViewer3D = nullptr;  // the 3D view of the machine page
    TMavlekGauge* MavlekGauge1 = nullptr;
    TMavlekGauge* MavlekGauge2 = nullptr;
    TMavlekGauge* MavlekGauge3 = nullptr;
    QLabel* Lab_TMC_X = nullptr;
    QLabel* Lab_TMC_Y = nullptr;
    QLabel* Lab_TMC_Z = nullptr;
    TPanelButton* Btn_Clear_GLS = nullptr;
    QLineEdit* Ed_Patte_X = nullptr;
    QLineEdit* Ed_Patte_Y = nullptr;
    TPanelButton* Btn_Set_Platte = nullptr;

    QWidget* Panel_Jog = nullptr;
    QLineEdit* Edit_X = nullptr;
    QLineEdit* Edit_Y = nullptr;
    QLineEdit* Edit_Z = nullptr;
    TMavlekButton* Jog_XMinus = nullptr;
    TMavlekButton* Jog_XPlus = nullptr;
    TMavlekButton* Jog_YPlus = nullptr;
    TMavlekButton* Jog_YMinus = nullptr;
    TMavlekButton* Jog_ZPlus = nullptr;
    TMavlekButton* Jog_ZMinus = nullptr;
    TMavlekButton* Btn_X0Y0Z0 = nullptr;
    TMavlekButton* Btn_Z0_Zerro = nullptr;
    TMavlekButton* Btn_Home = nullptr;
    TMavlekButton* Btn_unlock = nullptr;
    QWidget* PB_Slider_Jog = nullptr;  // paint box of the jog feed slider, 160 x 22
    QLabel* Lab_Feed = nullptr;

    QWidget* Panel_Sende = nullptr;
    QLineEdit* ED_Send = nullptr;
    TMavlekButton* Btn_Sende = nullptr;
    QLineEdit* Ed_Probe = nullptr;
    TMavlekButton* Btn_Probe = nullptr;
    QLineEdit* Ed_Probe_Zero = nullptr;
    TMavlekButton* Btn_Probe_Zero = nullptr;

    QWidget* Panel_Machine = nullptr;  // settings read at connect
    QLabel* LA_SoftLimit = nullptr;
    QLabel* LA_Homed = nullptr;
    QLabel* LA_Limit_X = nullptr;
    QLabel* LA_Limit_Y = nullptr;
    QLabel* LA_Limit_Z = nullptr;

    QWidget* TMC_Driver_Status = nullptr;
    QComboBox* CB_Set_MicroStep = nullptr;
    TMavlekButton* Btn_Sende_MicroStep = nullptr;
    QComboBox* CB_RunMode = nullptr;
    TMavlekButton* Btn_Set_Run_Mode = nullptr;
    QLabel* Shape_StatusX = nullptr;
    QLabel* Shape_StatusY = nullptr;
    QLabel* Shape_StatusZ = nullptr;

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
    TMavlekButton* Btn_RUN_Apply = nullptr;
    TMavlekButton* Btn_Hold_Senden = nullptr;

    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[3] = {nullptr, nullptr, nullptr};

    // ----- controls: CAM page -----
    QWidget* FMavlekCAMFrame = nullptr;  // the CAM workspace fills its page

    // ----- controls: configuration page -----
    QPlainTextEdit* Memo_Config = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TPanelButton* Btn_Download_file = nullptr;
    TPanelButton* Btn_Load_PC = nullptr;
    TPanelButton* Btn_SaveToFluid = nullptr;
    TPanelButton* Btn_Save_to_PC = nullptr;
    TPanelButton* Btn_config_clear = nullptr;

    // ----- handlers of the window itself (Unit1.cpp) -----
    void Info1Click();
    void Panel6Click();
    void FormActivate();

    // ===== controller link (Unit1Link.cpp) =====
    void ConnectLinkControls();
    void Connect_TCPClick();
    // Closes both links as on "Close LAN"; errors are ignored. Used when the window closes.
    void CloseLinks();
    // --- members of the controller link go here ---
    // The TCP session with the controller; owned by the window.
    TTcpControllerLink* TCPClient = nullptr;
    // Every command line to the controller goes through the session, so answers can be matched.
    std::unique_ptr<TControllerSession> ControllerSession;
    // The 300 ms status poll, off while the link is closed.
    QTimer* TimerAnfrageFluid = nullptr;
    // Set by "Home"; while set, status reports update only the position boxes.
    bool IsHoming = false;
    // The last X and Y added to the trail of the 3D view.
    TTrailFilter TrailFilter;
    // How long a connect may take before it counts as failed.
    int ConnectTimeoutMs = 5000;

    // Waits while the window keeps handling its messages (received lines included).
    static void NonBlockingDelay(unsigned Milliseconds);
    void TimerAnfrageFluidTimer();
    // Closes the driver-board link and then the controller link; ignores every error.
    void CloseConnection();
    void StartReceiveThread();
    // Handles one received line: acknowledgements, homing, status reports, refusals.
    void ParseIncomingLine(const QString& S);
    void ParsePosition(const QString& S);
    // The synchronous "$$" exchange of the connect sequence.
    void LoadMachineSettings();
    // The controller closed the link or the network failed.
    void ControllerLinkLost(const QString& reason);
    // Steps of "Open LAN" / "Close LAN".
    void OpenDriverBoardLink();
    void OpenControllerLink();
    void CloseLinkSequence();
    void ShowLinkCaption(bool open);

    // ===== program loading, streaming, jogging and manual commands (Unit1Program.cpp) =====
    void ConnectProgramControls();
    // An "ok" or "error:N" line from the controller.
    void HandleControllerAnswer(const QString& line);
    // An "ALARM:" line from the controller.
    void HandleControllerAlarm(const QString& line);
    // --- members of program streaming go here ---
    void Btn_Load_FileClick();
    void Btn_StartClick();
    // Sends the line at CurrentLine, or finishes the program.
    void SendNextLine();
    void Btn_PauseClick();
    void Btn_ResumeClick();
    void Btn_EStopClickClick();
    void Btn_HomeClick();
    void Btn_X0Y0Z0Click();
    void Btn_Z0_ZerroClick();
    void Btn_unlockClick();
    void Btn_SendeClick();
    void Btn_ProbeClick();
    void Btn_Probe_ZeroClick();
    // The controller link was lost: a running program stops and says so.
    void HandleProgramLinkLost();
    // The driver board's zero command that follows "X0Y0Z0"; filled in with the board's link.
    void DriverBoardZeroAfterX0Y0Z0();
    // The cleaned program shown in LB_GCode and streamed to the controller.
    std::shared_ptr<class TGCodeProgram> Program;
    class TGCodeListModel* GCodeListModel = nullptr;
    std::shared_ptr<class TGCodeStreamer> Streamer;
    std::shared_ptr<class IGCodeStreamObserver> StreamObserver;

    // ===== 3D view and preview (Unit1Views.cpp) =====
    void ConnectViewControls();
    // Start-up steps of the 3D view: plate, tool marker, empty trail.
    void InitViewAtStartup();
    // --- members of the views go here ---
    void Btn_TopClick();
    void Btn_FrontClick();
    void Btn_ISIClick();
    void Btn_ZoomClick();
    void Btn_Clear_GLSClick();
    void Btn_Set_PlatteClick();
    // Builds the preview of the loaded program for the 3D view; the summary goes to Lbl_GCodeInfo.
    // Pending events other than user input (the program list's layout and paint) are handled
    // while it is built.
    void DrawGCodePreview();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildMachinePage();
    void BuildConfigPage();
    void FormCreate();
    void AdaptToDriverType();
    void ShowCurrentLabels();
    void BuildCurrentCommands();

    IUserDialogs& FDialogs;
    QString FAppDir;
    TSettingsFile FIni;
    bool FStartupDeclined = false;
    bool FStartupFailed = false;
    bool FActivated = false;
};
