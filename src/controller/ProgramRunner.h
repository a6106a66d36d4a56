#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/ControllerIdentification.h"
#include "controller/ControllerProtocol.h"
#include "controller/ControllerSession.h"
#include "controller/GCodeProgram.h"
#include "controller/GCodeStreamer.h"

// Runs programs on the controller: it owns the loaded program (shared read-only), the record of
// lines awaiting their answer and the streamer, and is the one place where the current line and
// the sending state live. Every line received from the controller passes through
// TakeIncomingLine, which hands answers and alarms to the job and watches the status reports
// for an answer that never came.
// How command lines end: chosen by the controller's welcome line, or fixed by a setting.
enum class TLineEndChoice { Automatic, CRLF, LF };

class TProgramRunner : private IGCodeStreamObserver
{
  public:
    // Milliseconds of a steady clock; tests pass their own.
    using TClock = std::function<std::int64_t()>;
    static std::int64_t SteadyMilliseconds();

    // How long the controller may report Idle while a program line still awaits its answer
    // before the answer counts as lost. Lines are accepted within milliseconds once the machine
    // stands; a dwell on the outstanding line adds its own time.
    static constexpr std::int64_t DefaultLostAnswerMs = 5000;

    explicit TProgramRunner(IControllerLink& link, TClock clock = &SteadyMilliseconds);
    TProgramRunner(const TProgramRunner&) = delete;
    TProgramRunner& operator=(const TProgramRunner&) = delete;

    TControllerSession& Session() { return FSession; }
    IControllerLink& Link() { return FSession.Link(); }
    void SetObserver(IGCodeStreamObserver* observer) { FObserver = observer; }
    void SetLostAnswerMs(std::int64_t ms) { FLostAnswerMs = ms; }
    // Buffered streaming: the controller's receive buffer in bytes; 0 (the default) sends one line
    // per answer. Takes effect at the next Start.
    void SetBufferBytes(std::size_t bytes) { FStreamer.SetBufferBytes(bytes); }
    std::size_t BufferBytes() const { return FStreamer.BufferBytes(); }
    std::size_t UnansweredBytes() const { return FStreamer.UnansweredBytes(); }
    // The receive buffer every controller of this family accepts.
    static constexpr std::size_t DefaultBufferBytes = 127;

    // The link was (re)opened: the controller is not known yet, and lines end with CR LF unless
    // the choice says otherwise. A welcome line "Grbl 1.1..." later switches to LF alone.
    void LinkOpened();
    void SetLineEndChoice(TLineEndChoice choice);
    TLineEndChoice LineEndChoice() const { return FLineEndChoice; }
    TControllerKind ControllerKind() const { return FControllerKind; }
    // The controller was identified (TControllerIdentification): its kind sets the line end.
    void SetControllerKind(TControllerKind kind);
    // "auto", "crlf" or "lf", without regard to case; anything else is automatic.
    static TLineEndChoice ParseLineEndChoice(std::string_view text);

    // The program to run (null for none). Ends any job and marks line 0.
    void SetProgram(std::shared_ptr<const TGCodeProgram> program);
    const std::shared_ptr<const TGCodeProgram>& Program() const { return FProgram; }
    std::size_t LineCount() const { return FProgram ? FProgram->Count() : 0; }

    // Starts at line 0 on a clean record, so that no answer from before can shift the answers of
    // the job. Lines known lost (outstanding when an alarm came or when the watch stopped the last
    // job) are dropped at once with a note. Other commands still awaited (typed just before, the
    // connect's own) are answered before the first line goes out; should the controller stand
    // Idle for the lost-answer time without answering them, they are dropped with the same note
    // and the job goes on. False without a link or without lines.
    bool Start();
    // The same from program line `line`, after the preamble lines (see BuildStartPreamble). False
    // also for a line the program does not have.
    bool StartFrom(int line, std::vector<std::string> preamble);
    bool InPreamble() const { return FStreamer.InPreamble(); }
    bool FailedInPreamble() const { return FStreamer.FailedInPreamble(); }
    // A line with M6 holds the job until ContinueAfterToolChange; off unless set.
    void SetToolChangeHold(bool hold) { FStreamer.SetToolChangeHold(hold); }
    bool ToolChangeHeld() const { return FStreamer.ToolChangeHeld(); }
    const std::string& HeldTool() const { return FStreamer.HeldTool(); }
    bool ContinueAfterToolChange() { return FStreamer.ContinueAfterToolChange(); }
    // Ends the job without sending anything (a new load, the window closing).
    void Stop() { FStreamer.Stop(); }
    bool FeedHold() { return FStreamer.FeedHold(); }
    bool CycleStart() { return FStreamer.CycleStart(); }
    // Soft reset: the job is abandoned and line 0 is marked.
    bool EmergencyStop() { return FStreamer.EmergencyStop(); }

    // A line received from the controller, as it came. Answers move the job, alarms stop it,
    // status reports feed the lost-answer watch. Returns what the line is, for the display.
    TIncomingLine TakeIncomingLine(std::string_view line);
    // Called with every status poll. A controller answers the poll whatever it is doing, so a job
    // during which no line at all has come for the lost-answer time (no report, no answer, or a
    // line that never ends) stops instead of waiting for ever.
    void CheckSilence();
    // The link closed or broke: nothing more will be answered.
    void LinkLost() { FStreamer.HandleLinkLost(); }

    int CurrentLine() const { return FStreamer.CurrentLine(); }
    void SetCurrentLine(int line) { FStreamer.SetCurrentLine(line); }
    bool Sending() const { return FStreamer.Sending(); }
    bool SendingGCode() const { return FStreamer.SendingGCode(); }
    bool FinishedJob() const { return FStreamer.FinishedJob(); }
    const std::string& FailureMessage() const { return FStreamer.FailureMessage(); }
    const std::string& FailureCause() const { return FStreamer.FailureCause(); }

    // The dwell of a line ("G4 P2.5" waits 2.5 s) in milliseconds, 0 for any other line.
    static std::int64_t DwellMilliseconds(std::string_view line);

    // What a job stopped by a lost answer says (before " in Zeile N").
    static constexpr const char* LostAnswerText = "Keine Antwort der Steuerung";

  private:
    void WatchStatus(std::string_view state);
    static std::string DroppedText(std::size_t count, bool beforeStart);
    void TakeWelcome(std::string_view line);
    void ApplyLineEnd();

    void LineSent(int index) override;
    void Progress(std::size_t acknowledged) override;
    void Finished() override;
    void Failed(const std::string& message) override;
    void Note(const std::string& message) override;
    void ToolChange(int index, const std::string& tool) override;
    bool Begin(int line, std::vector<std::string>* preamble);

    TClock FClock;
    TControllerSession FSession;
    TGCodeStreamer FStreamer;
    std::shared_ptr<const TGCodeProgram> FProgram;
    IGCodeStreamObserver* FObserver = nullptr;
    std::int64_t FLostAnswerMs = DefaultLostAnswerMs;
    std::int64_t FIdleSinceMs = -1; // first Idle report since the outstanding line went out
    std::int64_t FLastHeardMs = -1; // the last complete line from the controller, or the job's start
    bool FRecordLost = false;       // what the record still awaits will not be answered
    TLineEndChoice FLineEndChoice = TLineEndChoice::Automatic;
    TControllerKind FControllerKind = TControllerKind::Unknown;
};
