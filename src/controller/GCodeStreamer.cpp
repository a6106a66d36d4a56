#include "controller/GCodeStreamer.h"

#include "controller/ControllerProtocol.h"

std::string TGCodeStreamer::FailureText(std::string_view what, int index, std::size_t fileLine)
{
    std::string text = std::string(StripBlanksAndControls(what)) + " in Zeile " + std::to_string(index + 1);
    if (fileLine > 0) text += " (Datei-Zeile " + std::to_string(fileLine) + ")";
    return text;
}

void TGCodeStreamer::ResetLinesInFlight()
{
    FNextToSend = 0;
    FMarkedLine = -1;
    FUnanswered.clear();
    FUnansweredBytes = 0;
}

void TGCodeStreamer::SetProgram(const TGCodeProgram* program)
{
    Stop();
    ResetLinesInFlight();
    FProgram = program;
    FCurrentLine = 0;
    FFinished = false;
    FFailure.clear();
    FFailureCause.clear();
}

void TGCodeStreamer::Stop()
{
    FSending = false;
    FSendingGCode = false;
}

bool TGCodeStreamer::Start()
{
    if (!FSession.Link().Connected() || LineCount() == 0) return false;
    FSendingGCode = true;
    FCurrentLine = 0;
    ResetLinesInFlight();
    FSending = true;
    FFinished = false;
    FFailure.clear();
    FFailureCause.clear();
    if (FObserver) FObserver->Progress(0);
    SendNextLine();
    return true;
}

void TGCodeStreamer::SendNextLine()
{
    if (!FSending) return;
    const std::size_t count = LineCount();
    if (static_cast<std::size_t>(FCurrentLine) >= count) {
        Stop();
        FFinished = true;
        if (FObserver) FObserver->Finished();
        return;
    }
    while (static_cast<std::size_t>(FNextToSend) < count) {
        const std::string_view line = FProgram->Line(static_cast<std::size_t>(FNextToSend));
        FScratch.clear();
        AppendLinkText(FScratch, line);
        const std::size_t bytes = FScratch.size() + FSession.Link().LineEnd().size();
        // One line at a time, or as many as the controller's buffer takes (at least one).
        if (!FUnanswered.empty() && (FBufferBytes == 0 || FUnansweredBytes + bytes > FBufferBytes)) break;
        if (!FSession.SendProgramLine(line, FNextToSend)) {
            Fail("Verbindung unterbrochen");
            return;
        }
        FUnanswered.push_back(bytes);
        FUnansweredBytes += bytes;
        ++FNextToSend;
    }
    // The marked line is the oldest one not yet answered; each is told once.
    if (FMarkedLine != FCurrentLine) {
        FMarkedLine = FCurrentLine;
        if (FObserver) FObserver->LineSent(FCurrentLine);
    }
}

void TGCodeStreamer::HandleAnswer(std::string_view answer)
{
    const std::optional<TAwaitedLine> awaited = FSession.TakeAnswer();
    // Answers to manual commands, to feed hold or cycle start, or to a line of an earlier job
    // leave the program where it is.
    if (!awaited || !FSendingGCode || awaited->ProgramLine != FCurrentLine) return;
    if (StripBlanksAndControls(answer).starts_with("error:")) {
        Fail(answer);
        return;
    }
    if (!FUnanswered.empty()) {
        FUnansweredBytes -= FUnanswered.front();
        FUnanswered.pop_front();
    }
    ++FCurrentLine;
    if (FObserver) FObserver->Progress(static_cast<std::size_t>(FCurrentLine));
    SendNextLine();
}

void TGCodeStreamer::HandleAlarm(std::string_view alarm)
{
    if (FSendingGCode) Fail(alarm);
}

void TGCodeStreamer::HandleLinkLost()
{
    FSession.Clear();
    if (FSendingGCode) Fail("Verbindung unterbrochen");
}

void TGCodeStreamer::Abort(std::string_view what)
{
    if (FSendingGCode) Fail(what);
}

void TGCodeStreamer::Fail(std::string_view what)
{
    Stop();
    FFailureCause = std::string(StripBlanksAndControls(what));
    const std::size_t fileLine = FProgram && static_cast<std::size_t>(FCurrentLine) < FProgram->Count()
                                     ? FProgram->FileLine(FCurrentLine)
                                     : 0;
    FFailure = FailureText(what, FCurrentLine, fileLine);
    if (FObserver) FObserver->Failed(FFailure);
}

bool TGCodeStreamer::FeedHold()
{
    if (!FSession.Link().Connected()) return false;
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
    FSession.SendSoftReset();
    Stop();
    FCurrentLine = 0;
    ResetLinesInFlight();
    return true;
}
