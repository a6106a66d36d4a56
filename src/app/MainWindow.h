#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppSettings.h"
#include "app/SettingsFile.h"
#include "app/UiLanguage.h"
#include "controller/ControllerProtocol.h"
#include "controller/DriverBoardSession.h"
#include "controller/ProbeSequence.h"
#include "controller/ProgramTime.h"

class IUserDialogs;
class IGCodeStreamObserver;
class QCheckBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTabWidget;
class QTimer;
class QWidget;
class TConfigPage;
class TCurrentSliders;
class TCamPage;
class TGCodeProgram;
class TMachinePage;
class TPanelButton;
class TProgramRunner;
class TActiveControllerLink;
class TDeviceControllerLink;
class TLinkChoice;
class TSerialControllerLink;
class TTcpControllerLink;
class TTcpDriverBoardLink;

// The main window: a shell around the machine page, the CAM page and the controller
// configuration page. It owns the settings, the controller link and the program runner; each
// handler is a thin slot that calls the subsystem's own class. The handlers of each subsystem
// live in a source file of their own (MainWindowLink.cpp, MainWindowProgram.cpp, MainWindowViews.cpp,
// MainWindowBoard.cpp).
class TMainWindow : public QMainWindow
{
    Q_OBJECT
  public:
    // appDir is the folder of the settings file and the other files kept beside the program.
    TMainWindow(IUserDialogs& dialogs, const QString& appDir, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // True when the user declined the disclaimer: the program ends without being used.
    bool StartupDeclined() const { return FStartupDeclined; }
    // True when a start-up step failed and the remaining steps were skipped.
    bool StartupFailed() const { return FStartupFailed; }

    // Runs a user action: an error it does not handle itself is shown with its own text,
    // the rest of the action is skipped and the program goes on.
    void RunHandler(const std::function<void()>& action);
    // Connects a signal to a handler of this window through RunHandler.
    template <typename Sender, typename Signal>
    void Bind(Sender* sender, Signal signal, void (TMainWindow::*handler)())
    {
        connect(sender, signal, this,
                [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    }

    IUserDialogs& Dialogs() { return FDialogs; }
    TSettingsFile& Ini() { return FIni; }
    QString AppDir() const { return FAppDir; }

    // Settings file (start-up and close).
    void CheckIniFile();
    void CheckDriverType();
    void LoadSettings();
    void SaveSettings();

    // Console of the machine page: one line at its end, yellow unless a colour is given.
    void AppendConsole(const QString& text);
    void AppendConsole(const QString& text, const QColor& color);
    // Status bar panels 0, 1 and 2.
    void SetStatusPanel(int index, const QString& text);
    QString StatusPanelText(int index) const;

    // A prepared driver-board current command: prefix and milliamperes, ties to even.
    static QString CurrentCommand(const QString& prefix, float amperes);

    // The running job lives in the runner; these read through to it.
    int CurrentLine() const;
    bool Sending() const;
    bool SendingGCode() const;

    // ===== driver board (MainWindowBoard.cpp) =====
    TPreparedCurrents PreparedCurrents() const;

    // The connect sequence's parts: the initialisation after the board connects, and the
    // steps per millimetre from the controller to the board before the receive loop starts.
    void InitialiseDriverBoard();
    void TransferStepsPerMillimetre();
    // A status report with a work position, not homing: counts toward the temperature poll.
    void DriverBoardStatusReport();
    // The zero command: status poll paused, a short wait, "AVR_ZERO".
    void DriverBoardZero();
    // The same once the handling of the current controller line is over.
    void QueueDriverBoardZero();
    // Right button on a run slider: the maximum current of axis 0..2.
    void AskMaximumCurrent(int axis);
    void ApplyRunCurrents();
    void ApplyHoldCurrents();
    void SendMicrosteps();
    void SendRunMode();

    // ----- handlers of the window itself (MainWindow.cpp) -----
    void ShowAbout();
    // Keeps the language picked from the menu for the next start.
    void ChooseLanguage(TUiLanguage language);
    void ClearConsole();
    // Writes what the console holds to a file the user picks (whole or not at all).
    void SaveConsole();
    void PrepareOnActivation();

    // ===== controller link (MainWindowLink.cpp) =====

    void ToggleConnection();
    // Closes both links as on "Close LAN"; errors are ignored. Used when the window closes.
    void CloseLinks();
    // Waits while the window keeps handling its messages (received lines included).
    static void NonBlockingDelay(unsigned Milliseconds);
    void PollStatus();
    // Closes the driver-board link and then the controller link; ignores every error.
    void CloseConnection();
    void StartReceiving();
    // Handles one received line: answers, homing, status reports, refusals.
    void ParseIncomingLine(const QString& S);
    void ParsePosition(const QString& S);
    // The lines a controller sends on its own right after the connect, before the first command.
    void IdentifyController();
    // The synchronous "$$" exchange of the connect sequence.
    void LoadMachineSettings();
    // The controller closed the link or the network failed.
    void ControllerLinkLost(const QString& reason);

    // ----- overrides, job time, keyboard jogging (MainWindowLink.cpp) -----
    // Sends an override's single real-time byte when the link is open; it gets no answer.
    void SendOverride(TOverrideCommand command);
    // Half a second: refreshes elapsed, lines per second and time left of a running job.
    void RefreshJobTime();
    // The estimate of the loaded program (null before one is loaded).
    std::shared_ptr<const TProgramTime> ProgramTimeEstimate() const;

    // ===== program loading, streaming, jogging and manual commands (MainWindowProgram.cpp) =====
    void LoadProgramFile();
    // Loads a program into the list and the preview, as a file load does; `read` gives the
    // cleaned program. Pending events other than user input are handled meanwhile.
    void LoadProgram(const std::function<TGCodeProgram(const struct TProgramLoadProgress&)>& read);
    // "To machine" of the CAM page: its G-code goes into the program list without a file.
    void LoadProgramFromCAM(const QString& name, const std::string& text);
    void StartJob();
    void PauseJob();
    void ResumeJob();
    void EmergencyStop();
    // The program list's "Ab dieser Zeile starten…": shows the preamble that restores the state of
    // the skipped lines and moves the tool to the start point, and starts there once confirmed.
    void StartFromLine();
    // Buffer and tool change options of the machine page for the job about to start.
    void PrepareJob();
    void HomeMachine();
    void ZeroAllAxes();
    void ZeroZAxis();
    void UnlockMachine();
    void SendCommandLine();
    void Probe();
    // ===== Probing (MainWindowProbe.cpp) =====
    // "Probe + Zero": the checked sequence of probing move, zero at the plate thickness, retract.
    void ProbeAndZero();
    // The zero at a corner of the work with the touch plate: Z, X and Y probed, then set at once.
    void ProbeCorner();
    // The tool's length on the fixed plate: the first time the reference, later (at a tool
    // change) Z zero shifted by the difference.
    void MeasureToolLength();
    // Sends a typed command line exactly as typed, when the link is open.
    void SendTypedLine(const QString& text);

    // ===== 3D view and preview (MainWindowViews.cpp) =====
    void ShowTopView();
    void ShowFrontView();
    void ShowIsometricView();
    void ZoomView();
    void ClearTrail();
    void SetPlateSize();
    // Builds the preview of the loaded program for the 3D view; the summary goes to ProgramInfoLabel.
    // Pending events other than user input (the program list's layout and paint) are handled
    // while it is built.
    void DrawGCodePreview();

    // ===== controller configuration page (MainWindowConfig.cpp) =====
    void DownloadConfig();
    void LoadConfigFromComputer();
    void UploadConfig();
    void SaveConfigToComputer();
    void ClearConfig();

    // ----- what the window holds, for the pages, the tools and the tests -----
    // The settings in memory: read at start-up, written by SaveSettings.
    TAppSettings& Settings() { return FSettings; }
    TMachinePage& MachinePage() { return *FMachinePage; }
    TConfigPage& ConfigPage() { return *FConfigPage; }
    // The CAM page; null when the CAM workspace could not be built.
    TCamPage* CamPage() { return FCamPage; }
    // The loaded program, the record of awaited answers and the streamer.
    TProgramRunner& Runner() { return *FRunner; }
    // The controller's line session last chosen, network or serial (its LineReceived signal
    // carries every line received).
    TDeviceControllerLink& ControllerLink() { return *FControllerLink; }
    bool ControllerConnected() const;
    bool DriverBoardConnected() const;
    // The exchanges with the driver board and their state.
    TDriverBoardSession& DriverBoard() { return *FDriverBoard; }
    // The current slider being dragged: 0 for none, else its index plus 1 (run X, Y, Z, hold X, Y, Z).
    int DraggedCurrentSlider() const;
    // True while the 300 ms status poll runs.
    bool StatusPolling() const;
    // True from "Home" until the controller reports the machine homed.
    bool Homing() const { return IsHoming; }
    void SetHttpTimeout(int milliseconds) { HttpTimeoutMs = milliseconds; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The settings in memory: read at start-up, written by SaveSettings. The two addresses are
    // edited in the top bar and taken from there when saved.
    TAppSettings FSettings;
    // The TCP session with the driver board; owned by the window.
    TTcpDriverBoardLink* DriverBoardLink = nullptr;
    // The exchanges with the board and their state (TemperaturePollCounter, TemperatureX/Y/Z).
    std::unique_ptr<TDriverBoardSession> FDriverBoard;
    // The six current sliders of CurrentPanel (DraggedSlider: the one being dragged).
    TCurrentSliders* CurrentSliders = nullptr;
    // The prepared current commands ("RX1200", ...): built at start-up and when a drag ends.
    QString RunCurrentCommandX, RunCurrentCommandY, RunCurrentCommandZ, HoldCurrentCommandX,
        HoldCurrentCommandY, HoldCurrentCommandZ;
    // One current of the panel: its slider value, the index of its slider and label on the page and
    // its prepared command.
    struct TCurrentControl {
        float* Value;
        int Slider;
        QString* Command;
        const char* Prefix;
    };
    // The six currents in the order of the sliders: run X, Y, Z, hold X, Y, Z.
    std::array<TCurrentControl, 6> CurrentControls();
    // ----- the pages -----
    TMachinePage* FMachinePage = nullptr; // first page
    TConfigPage* FConfigPage = nullptr;   // third page
    TCamPage* FCamPage = nullptr;         // the CAM workspace fills the second page
    // The controller's sessions over the network and over a serial port, owned by the window, and
    // the one the top bar chose when the link was opened last.
    TTcpControllerLink* FTcpLink = nullptr;
    TSerialControllerLink* FSerialLink = nullptr;
    TDeviceControllerLink* FControllerLink = nullptr;
    // What the program runner writes through: the chosen session.
    std::unique_ptr<TActiveControllerLink> FActiveLink;
    // The 300 ms status poll, off while the link is closed.
    QTimer* StatusPollTimer = nullptr;
    // Set by "Home"; while set, status reports update only the position boxes.
    bool IsHoming = false;
    // The last X and Y added to the trail of the 3D view.
    TTrailFilter TrailFilter;
    TWorkPositionTracker WorkPositions;
    // How long a connect may take before it counts as failed.
    int ConnectTimeoutMs = 5000;
    QTimer* JobTimeTimer = nullptr;
    // The rapid rates of the time estimate: the controller's $110..$112 once listed.
    TRapidRates RapidRates{DefaultRapidRate, DefaultRapidRate, DefaultRapidRate};
    // Owns the loaded program, the record of awaited answers and the streamer.
    std::unique_ptr<TProgramRunner> FRunner;
    // How long a config.yaml transfer may take before it is abandoned.
    int HttpTimeoutMs = 10000;

    // ----- top bar, page tabs, status bar -----
    QWidget* TopBar = nullptr;
    TPanelButton* ConnectButton = nullptr;
    QLineEdit* ControllerAddressEdit = nullptr;
    TLinkChoice* LinkChoice = nullptr;
    QCheckBox* DriverBoardLinkCheck = nullptr;
    QLineEdit* DriverBoardAddressEdit = nullptr;
    QTabWidget* Pages = nullptr;
    QWidget* CamPageHost = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanels[3] = {nullptr, nullptr, nullptr};

    void BuildWindow();
    void StartUp();
    void BuildCurrentCommands();
    void ConnectLinkControls();
    void ConnectProgramControls();
    void ConnectViewControls();
    void ConnectBoardControls();
    void ConnectConfigControls();
    // Shows that the function needs FluidNC when a Grbl controller is connected; true then.
    bool RefuseUnlessFluidNC();
    // "$Bye" on the controller link, or a message when the link is closed.
    void SendRestartCommand();
    void OpenDriverBoardLink();
    void CloseDriverBoardLink();
    void OpenControllerLink();
    void CloseLinkSequence();
    void ShowLinkCaption(bool open);
    // "LAN" or "USB": the link the top bar has chosen, for the button and the status bar.
    QString LinkName() const;
    // Opens the chosen session: the network address or the serial port; throws with the message.
    void OpenChosenLink();
    // The top bar's link choice from the settings, and back into them once a serial port was chosen.
    void LoadLinkChoice();
    void RememberLinkChoice();
    // The connect's state question: the state word of the controller's status report ("Alarm"),
    // empty when none came in time.
    std::string AskStateOnConnect();
    // The connect's last lines: zero and unlock on a plain first connect, otherwise only a
    // status question and a console line saying why the zero and the lock stay.
    void SendConnectStartup(bool controllerInAlarm);
    // The last job stopped before its end.
    bool JobInterrupted() const;
    // The plate thickness box as millimetres; throws with a message for a text that is none.
    double PlateThickness() const;
    void RememberPlateThickness();
    // The corner plate of the machine page; throws with a message for a value that is none.
    TCornerPlate CornerPlate() const;
    void ShowTouchPlateSettings();
    void RememberTouchPlate();
    // False (with a message when busy) when a probing sequence cannot start now.
    bool ProbeMayStart(bool atToolChange);
    enum class TProbeKind { ZeroZ, Corner, ToolLength, ReturnAfterToolChange };
    void StartProbe(std::vector<TProbeStep> steps, TProbeKind kind, const QString& note);
    // Sends the probing sequence's next line, or shows how it ended.
    void AdvanceProbe();
    // After a tool-length probe at a tool change: back to where the machine stood, then the job
    // goes on. False when there is nothing to return from.
    bool ReturnAfterToolChange();
    // Marks the readout stale when status reports have stopped.
    void RefreshReportAge();
    // The job journal (MainWindowJournal.cpp): beside the settings file.
    QString JournalPath() const;
    void BeginJournal(std::size_t line);
    void RefreshJournal();
    void ShowJournalError();
    bool JournalSaysInterrupted() const;
    // Offers to continue a broken job of the journal; true when it started.
    bool OfferResume();
    // Asks with the preamble shown and starts at `line`; true when it started.
    bool AskAndStartFrom(int line, const QString& question);
    // Loads a program file and remembers its path.
    void LoadProgramPath(const QString& path);
    // The driver board's zero command that follows "X0Y0Z0".
    void DriverBoardZeroAfterZeroAll();

    IUserDialogs& FDialogs;
    QString FAppDir;
    TSettingsFile FIni;
    std::unique_ptr<IGCodeStreamObserver> FStreamObserver;
    std::unique_ptr<IDriverBoardObserver> FBoardObserver;
    // The running job's clock and the estimate it reads (MainWindowLink.cpp).
    std::shared_ptr<struct TJobClock> FJobClock;
    bool FStartupDeclined = false;
    bool FStartupFailed = false;
    bool FActivated = false;
    bool FLoading = false;
    std::unique_ptr<class TJobJournal> FJournal;
    std::unique_ptr<class TJournalingObserver> FJournalObserver;
    QString FProgramPath; // the loaded program's file, empty for one from the CAM page
    std::unique_ptr<class TProbeSequence> FProbe; // the probing sequence under way
    double FProbeThickness = 0.0;
    TProbeKind FProbeKind = TProbeKind::ZeroZ;
    TCornerPlate FProbeCorner;
    std::optional<double> FToolReferenceZ; // machine Z of the last tool's touch on the fixed plate
    double FToolSetterZ = 0.0;             // the fixed plate's start height of the last measurement
    struct TToolChangeReturn {
        std::array<double, 3> Machine; // where the machine stood when the tool change held
        double LengthChange = 0.0;     // the new tool is this much longer
    };
    std::optional<TToolChangeReturn> FToolChangeReturn;
    QElapsedTimer FLastReport;     // since the last status report
    bool FInAlarm = false;         // the last status report said Alarm
    bool FConnectedBefore = false; // this run has had the controller link open
    bool FLinkWasLost = false;     // the last controller link ended without "Close LAN"
    bool FLinkChoiceKept = false;  // the settings file holds the link choice
};
