#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "controller/ControllerSession.h"
#include "controller/GCodeProgram.h"

// What the streamer tells the window (or the command-line sender) as a job runs.
class IGCodeStreamObserver
{
  public:
    virtual ~IGCodeStreamObserver() = default;
    // Program line `index` has just been written and awaits its answer.
    virtual void LineSent(int /*index*/) {}
    // `acknowledged` program lines have been answered with "ok".
    virtual void Progress(std::size_t /*acknowledged*/) {}
    // The last line was acknowledged.
    virtual void Finished() {}
    // The job stopped on its own: an error answer, an alarm or a lost link. `message` says
    // what happened and at which program line, e.g. "error:20 in Zeile 57 (Datei-Zeile 60)".
    virtual void Failed(const std::string& /*message*/) {}
    // Something the user should know that does not stop the job, for the console.
    virtual void Note(const std::string& /*message*/) {}
    // The job holds before the tool change at program line `index`, every line before it
    // answered; `tool` is the tool to put in ("2"), empty when the program does not say.
    virtual void ToolChange(int /*index*/, const std::string& /*tool*/) {}
};

// Streams a cleaned program one line per answer: the first line goes out with Start, each
// further line when the controller has answered its predecessor with "ok". Answers are matched
// to the lines they belong to through the session's record, so manual commands, feed hold and
// cycle start sent during a job never move the program on.
//
// Buffered streaming (an option) keeps the controller's receive buffer filled instead: lines go
// out as long as the bytes sent and not yet answered fit into the buffer, so a slow link does not
// starve the planner. Answers are matched to lines exactly as in the default mode.
class TGCodeStreamer
{
  public:
    explicit TGCodeStreamer(TControllerSession& session) : FSession(session) {}

    // The program to stream (not owned; it must outlive its use here). Ends any job and marks
    // line 0, as after a load.
    void SetProgram(const TGCodeProgram* program);
    void SetObserver(IGCodeStreamObserver* observer) { FObserver = observer; }

    // The controller's receive buffer in bytes for buffered streaming; 0 (the default) sends one
    // line per answer. Takes effect at the next Start.
    void SetBufferBytes(std::size_t bytes) { FBufferBytes = bytes; }
    std::size_t BufferBytes() const { return FBufferBytes; }
    // Bytes of program lines sent and not yet answered, line ends included.
    std::size_t UnansweredBytes() const { return FUnansweredBytes; }
    std::size_t UnansweredLines() const { return FUnanswered.size(); }

    // Starts at line 0. Does nothing (false) without a connected link or with an empty program.
    bool Start();
    // Starts at program line `line` after sending the preamble lines, each answered like a
    // program line; an error in the preamble stops the job before the program. False as Start,
    // and for a line the program does not have.
    bool StartFrom(int line, std::vector<std::string> preamble);
    // Whether the preamble is still being sent or answered.
    bool InPreamble() const { return FSendingGCode && FJobCurrent < PreambleCount(); }
    // Whether the last job failed on a preamble line, before any program line was answered.
    bool FailedInPreamble() const { return FFailedInPreamble; }

    // Tool change hold (off unless set): a line with M6 is held back until every line before it
    // is answered; the observer is told and the job goes on with ContinueAfterToolChange.
    void SetToolChangeHold(bool hold) { FToolChangeHold = hold; }
    bool ToolChangeHold() const { return FToolChangeHold; }
    bool ToolChangeHeld() const { return FHeldForTool && FSendingGCode; }
    const std::string& HeldTool() const { return FHeldTool; }
    // Sends the held tool change line and goes on; false when nothing is held.
    bool ContinueAfterToolChange();
    // The text of the oldest line not yet answered (a preamble line while the preamble runs).
    std::string_view OutstandingText() const;
    // An "ok" or "error:N" line arrived from the controller. Consumes the oldest awaited line of
    // the session whether or not a job runs. An answer that no line awaits means the count of
    // answers is lost (a line end taken twice, a line split, a controller that restarted): a
    // running job stops at once, and so does the verdict of a job that has just finished, as
    // long as nothing was sent since.
    void HandleAnswer(std::string_view answer);
    // An "ALARM:" line arrived: a running job stops at its outstanding line.
    void HandleAlarm(std::string_view alarm);
    // What a job stopped by an answer that no line awaited says (before " in Zeile N").
    static constexpr const char* LostCountText = "Antwort ohne gesendete Zeile, Zählung verloren";
    // The link closed or broke: nothing more will be answered.
    void HandleLinkLost();

    // Feed hold and cycle start as command lines ("!", "~"); the program does not move.
    bool FeedHold();
    bool CycleStart();
    // The soft reset: the job is abandoned and line 0 is marked. Does nothing without a link.
    bool EmergencyStop();
    // Ends the job without sending anything (a new load, the window closing).
    void Stop();
    // Ends a running job as failed at its outstanding line, e.g. when its answer was lost.
    void Abort(std::string_view what);

    // Commands awaiting their answer (typed, or left from before the job) come first: no line of
    // the job goes out while one is outstanding, so its answer is never taken for a job line and
    // the controller's buffer holds only what is counted.
    bool WaitingForCommands() const { return FSendingGCode && FSession.AwaitedCommandCount() > 0; }
    // Gives up the awaited commands whose answer was lost and goes on; answers how many went.
    std::size_t DropAwaitedCommands();
    // Whether the job has written any line yet.
    bool SentAnyLine() const { return FNextToSend > 0; }

    // The oldest line not yet answered (the one sent last in the default mode).
    int CurrentLine() const { return FCurrentLine; }
    void SetCurrentLine(int line) { FCurrentLine = line; }
    bool Sending() const { return FSending; }
    bool SendingGCode() const { return FSendingGCode; }
    bool FinishedJob() const { return FFinished; }
    const std::string& FailureMessage() const { return FFailure; }
    // What ended the job, as the controller said it ("error:20", "ALARM:1"), without the line.
    const std::string& FailureCause() const { return FFailureCause; }
    std::size_t LineCount() const { return FProgram ? FProgram->Count() : 0; }

    // The message for a failure at program line `index` (shown counted from 1): "error:20 in
    // Zeile 4", followed by the line of the file it came from, " (Datei-Zeile 6)", when known.
    static std::string FailureText(std::string_view what, int index, std::size_t fileLine = 0);

  private:
    void SendNextLine();
    void Fail(std::string_view what);
    // An error or alarm ends a job with lines behind the failing one in the controller's buffer:
    // the machine is held before it runs them.
    void HoldLinesBehind(bool tellLines);
    void ResetLinesInFlight();
    bool Begin(int line, std::vector<std::string> preamble);
    // Job positions count the preamble lines first, then the program lines from the start line.
    int PreambleCount() const { return static_cast<int>(FPreamble.size()); }
    int JobCount() const { return PreambleCount() + static_cast<int>(LineCount()) - FStartLine; }
    std::string_view JobLine(int job) const;
    int ProgramLineOf(int job) const
    {
        return job < PreambleCount() ? FStartLine : FStartLine + job - PreambleCount();
    }
    std::string LastToolBefore(int job) const;

    TControllerSession& FSession;
    const TGCodeProgram* FProgram = nullptr;
    IGCodeStreamObserver* FObserver = nullptr;
    int FCurrentLine = -1;
    bool FSending = false;
    bool FSendingGCode = false;
    bool FFinished = false;
    std::string FFailure;
    std::string FFailureCause;
    std::size_t FBufferBytes = 0;
    std::vector<std::string> FPreamble;
    int FStartLine = 0;
    int FJobCurrent = 0; // the job position of the oldest line not yet answered
    bool FFailedInPreamble = false;
    bool FToolChangeHold = false;
    bool FHeldForTool = false;
    bool FToolChangeReleased = false; // the held line may go out
    std::string FHeldTool;
    int FNextToSend = 0;                 // the job position of the next line to write
    int FMarkedLine = -1;                // the line last told as the current one
    std::deque<std::size_t> FUnanswered; // link bytes of each line sent and not yet answered
    std::size_t FUnansweredBytes = 0;
    std::size_t FSentAtFinish = 0; // the session's sent count when the last job finished
    std::string FScratch;
};
