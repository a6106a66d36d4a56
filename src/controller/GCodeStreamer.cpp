/*
 * Streams a program to the controller as a row of job positions: the preamble lines first, then
 * the program lines from the start line. Begin resets the per-job state and calls SendNextLine.
 * SendNextLine writes lines while no command awaits its answer, either one per answer or as many
 * as fit in FBufferBytes. Each answer that HandleAnswer matches to the oldest unanswered job line
 * advances FJobCurrent and calls SendNextLine again. FNextToSend runs ahead of FJobCurrent, and
 * FUnanswered holds the link bytes of every line between them. Errors, alarms and a lost link all
 * end in Fail, which stops sending and builds the message from FCurrentLine.
 */
#include "controller/GCodeStreamer.h"

#include <algorithm>

#include "controller/ControllerProtocol.h"
#include "controller/GCodeWords.h"

std::string TGCodeStreamer::FailureText(std::string_view what, int index, std::size_t fileLine)
{
    // `index` is zero based and shown plus one; a `fileLine` of 0 leaves the file part out, so
    // ("error:20", 3, 6) gives "error:20 in Zeile 4 (Datei-Zeile 6)".
    std::string text = std::string(StripBlanksAndControls(what)) + " in Zeile " + std::to_string(index + 1);
    if (fileLine > 0) text += " (Datei-Zeile " + std::to_string(fileLine) + ")";
    return text;
}

// Clears only the transfer state; the preamble, start line, failure and FCurrentLine are set by
// the callers.
void TGCodeStreamer::ResetLinesInFlight()
{
    FJobCurrent = 0;
    FHeldForTool = false;
    FToolChangeReleased = false;
    FHeldTool.clear();
    FNextToSend = 0;
    FMarkedLine = -1;
    FUnanswered.clear();
    FUnansweredBytes = 0;
}

void TGCodeStreamer::SetProgram(const TGCodeProgram* program)
{
    Stop();
    FPreamble.clear();
    FStartLine = 0;
    ResetLinesInFlight();
    FProgram = program;
    FCurrentLine = 0;
    FFinished = false;
    FFailure.clear();
    FFailureCause.clear();
}

void TGCodeStreamer::Stop()
{
    // Only the flags change; lines already written keep their session records, and HandleAnswer
    // still consumes their answers.
    FSending = false;
    FSendingGCode = false;
}

bool TGCodeStreamer::Start()
{
    return Begin(0, {});
}

bool TGCodeStreamer::StartFrom(int line, std::vector<std::string> preamble)
{
    if (line < 0 || static_cast<std::size_t>(line) >= LineCount()) return false;
    return Begin(line, std::move(preamble));
}

bool TGCodeStreamer::Begin(int line, std::vector<std::string> preamble)
{
    // Everything SendNextLine reads is set before it is called, and ResetLinesInFlight comes
    // before FCurrentLine is set.
    if (!FSession.Link().Connected() || LineCount() == 0) return false;
    FPreamble = std::move(preamble);
    FStartLine = line;
    FSendingGCode = true;
    ResetLinesInFlight();
    FCurrentLine = line;
    FSending = true;
    FFinished = false;
    FFailure.clear();
    FFailureCause.clear();
    FFailedInPreamble = false;
    if (FObserver) FObserver->Progress(static_cast<std::size_t>(line));
    SendNextLine();
    return true;
}

std::string_view TGCodeStreamer::JobLine(int job) const
{
    if (job < PreambleCount()) return FPreamble[static_cast<std::size_t>(job)];
    return FProgram->Line(static_cast<std::size_t>(ProgramLineOf(job)));
}

std::string_view TGCodeStreamer::OutstandingText() const
{
    if (FSendingGCode && FJobCurrent < JobCount()) return JobLine(FJobCurrent);
    return FProgram ? FProgram->Line(static_cast<std::size_t>(FCurrentLine)) : std::string_view();
}

std::string TGCodeStreamer::LastToolBefore(int job) const
{
    // The line's own T word wins; otherwise the search runs back from the program line before it,
    // so for a preamble job it starts just before the start line.
    const std::string own = ToolWordOf(JobLine(job));
    if (!own.empty()) return own;
    for (int line = ProgramLineOf(job) - 1; line >= 0; --line) {
        std::string tool = ToolWordOf(FProgram->Line(static_cast<std::size_t>(line)));
        if (!tool.empty()) return tool;
    }
    return {};
}

std::size_t TGCodeStreamer::DropAwaitedCommands()
{
    const std::size_t dropped = FSession.DropCommands();
    // Dropping the awaited commands may lift the wait in SendNextLine, so sending resumes here.
    if (dropped > 0) SendNextLine();
    return dropped;
}

void TGCodeStreamer::SendNextLine()
{
    if (!FSending || FHeldForTool || FSession.AwaitedCommandCount() > 0) return;
    const int count = JobCount();
    if (FJobCurrent >= count) {
        Stop();
        FFinished = true;
        // The sent count is kept so HandleAnswer can tell whether a stray answer arrived before
        // anything else was sent.
        FSentAtFinish = FSession.SentCount();
        if (FObserver) FObserver->Finished();
        return;
    }
    bool toolChange = false;
    while (FNextToSend < count) {
        const std::string_view line = JobLine(FNextToSend);
        if (FToolChangeHold && !FToolChangeReleased && FNextToSend >= PreambleCount() &&
            IsToolChangeLine(line)) {
            // The tool is changed with the machine standing: every line before it answered.
            if (FUnanswered.empty()) {
                FHeldForTool = true;
                FHeldTool = LastToolBefore(FNextToSend);
                toolChange = true;
            }
            // With lines before it still unanswered the loop stops without holding; a later call
            // from HandleAnswer sets the hold once FUnanswered is empty.
            break;
        }
        FScratch.clear();
        AppendLinkText(FScratch, line);
        // With a 128-byte buffer and 100 bytes unanswered, a 30-byte line gives 130 and waits;
        // with FBufferBytes 0 a line goes out only when nothing is unanswered.
        const std::size_t bytes = FScratch.size() + FSession.Link().LineEnd().size();
        // One line at a time, or as many as the controller's buffer takes (at least one).
        if (!FUnanswered.empty() && (FBufferBytes == 0 || FUnansweredBytes + bytes > FBufferBytes)) break;
        if (!FSession.SendProgramLine(line, FNextToSend)) {
            Fail("Verbindung unterbrochen");
            return;
        }
        // Cleared after the released line is sent, so a later M6 line is held again.
        FToolChangeReleased = false;
        FUnanswered.push_back(bytes);
        FUnansweredBytes += bytes;
        ++FNextToSend;
    }
    // The marked line is the oldest one not yet answered; each is told once.
    if (FMarkedLine != FCurrentLine) {
        FMarkedLine = FCurrentLine;
        if (FObserver) FObserver->LineSent(FCurrentLine);
    }
    if (toolChange && FObserver) FObserver->ToolChange(FCurrentLine, FHeldTool);
}

bool TGCodeStreamer::ContinueAfterToolChange()
{
    if (!FHeldForTool || !FSendingGCode) return false;
    FHeldForTool = false;
    FToolChangeReleased = true;
    SendNextLine();
    return true;
}

void TGCodeStreamer::HandleAnswer(std::string_view answer)
{
    // The oldest session record is consumed even when no job runs.
    const std::optional<TAwaitedLine> awaited = FSession.TakeAnswer();
    if (!awaited) {
        if (FSendingGCode) {
            Fail(LostCountText);
        } else if (FFinished && FSession.SentCount() == FSentAtFinish) {
            // The job's last answers were not its own: it did not finish as it seemed.
            FFinished = false;
            // The failure is put on the last job's program line; std::max keeps the position at 0
            // for a job with no lines.
            FCurrentLine = ProgramLineOf(std::max(JobCount() - 1, 0));
            FFailureCause = LostCountText;
            FFailure = FailureText(LostCountText, FCurrentLine,
                                   static_cast<std::size_t>(FCurrentLine) < LineCount()
                                       ? FProgram->FileLine(static_cast<std::size_t>(FCurrentLine))
                                       : 0);
            if (FObserver) FObserver->Failed(FFailure);
        }
        return;
    }
    // A command the job waited for is answered: the job may go on.
    if (awaited && !awaited->IsProgramLine() && FSendingGCode) {
        SendNextLine();
        return;
    }
    // Answers to manual commands, to feed hold or cycle start, or to a line of an earlier job
    // leave the program where it is.
    if (!awaited || !FSendingGCode || awaited->ProgramLine != FJobCurrent) return;
    if (StripBlanksAndControls(answer).starts_with("error:")) {
        Fail(answer);
        HoldLinesBehind(true);
        return;
    }
    // Popping the oldest line's bytes frees buffer room for the next SendNextLine.
    if (!FUnanswered.empty()) {
        FUnansweredBytes -= FUnanswered.front();
        FUnanswered.pop_front();
    }
    ++FJobCurrent;
    // After the last answer FJobCurrent equals JobCount and FCurrentLine is one past the last
    // program line: start 0, no preamble, 5 lines gives 5, which Progress reports as the
    // acknowledged count.
    FCurrentLine = ProgramLineOf(FJobCurrent);
    if (FObserver) FObserver->Progress(static_cast<std::size_t>(FCurrentLine));
    SendNextLine();
}

void TGCodeStreamer::HandleAlarm(std::string_view alarm)
{
    if (!FSendingGCode) return;
    Fail(alarm);
    // The controller drops the lines in its buffer with the alarm; the hold keeps it from
    // taking up anything still on its way.
    HoldLinesBehind(false);
}

void TGCodeStreamer::HoldLinesBehind(bool tellLines)
{
    // Lines written after the failing one: FJobCurrent 4 and FNextToSend 7 gives 2, jobs 5 and 6.
    const int behind = FNextToSend - FJobCurrent - 1;
    if (behind <= 0 || !FSession.Link().Connected()) return;
    FSession.SendRealtime('!');
    if (!tellLines || !FObserver) return;
    // Shown counted from 1; a preamble job maps to the start line.
    const int first = ProgramLineOf(FJobCurrent + 1) + 1;
    const int last = ProgramLineOf(FNextToSend - 1) + 1;
    const std::string lines =
        first == last ? "Zeile " + std::to_string(first) + " lag"
                      : "Zeilen " + std::to_string(first) + " bis " + std::to_string(last) + " lagen";
    FObserver->Note("Vorschub angehalten: " + lines +
                    " schon im Puffer der Steuerung (Fortsetzen oder Reset)");
}

void TGCodeStreamer::HandleLinkLost()
{
    // The records go first, so no later answer is matched to a line.
    FSession.Clear();
    if (FSendingGCode) Fail("Verbindung unterbrochen");
}

void TGCodeStreamer::Abort(std::string_view what)
{
    if (FSendingGCode) Fail(what);
}

void TGCodeStreamer::Fail(std::string_view what)
{
    // Read before Stop, which clears FSendingGCode and with it InPreamble.
    const bool inPreamble = InPreamble();
    FFailedInPreamble = inPreamble;
    Stop();
    FFailureCause = std::string(StripBlanksAndControls(what));
    if (inPreamble) {
        // A preamble line is not a line of the file: the message names it and the start line.
        FFailure = FFailureCause + " in Vorspann-Zeile " + std::to_string(FJobCurrent + 1) + " (" +
                   std::string(JobLine(FJobCurrent)) + ") vor Zeile " + std::to_string(FStartLine + 1);
        if (FObserver) FObserver->Failed(FFailure);
        return;
    }
    // Past the program's end (after its last line) or without a program, the file line is 0 and
    // FailureText leaves it out.
    const std::size_t fileLine = FProgram && static_cast<std::size_t>(FCurrentLine) < FProgram->Count()
                                     ? FProgram->FileLine(FCurrentLine)
                                     : 0;
    FFailure = FailureText(what, FCurrentLine, fileLine);
    if (FObserver) FObserver->Failed(FFailure);
}

bool TGCodeStreamer::FeedHold()
{
    if (!FSession.Link().Connected()) return false;
    // Sent through SendCommand as a command line, unlike the realtime '!' of HoldLinesBehind.
    return FSession.SendCommand("!");
}

bool TGCodeStreamer::CycleStart()
{
    if (!FSession.Link().Connected()) return false;
    return FSession.SendCommand("~");
}

bool TGCodeStreamer::EmergencyStop()
{
    if (!FSession.Link().Connected()) return false;
    // The preamble and start line stay until the next Begin; the failure message is kept.
    FSession.SendSoftReset();
    Stop();
    FCurrentLine = 0;
    ResetLinesInFlight();
    return true;
}
