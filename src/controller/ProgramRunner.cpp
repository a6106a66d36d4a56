#include "controller/ProgramRunner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

std::int64_t TProgramRunner::SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TProgramRunner::TProgramRunner(IControllerLink& link, TClock clock)
    : FClock(std::move(clock)), FSession(link), FStreamer(FSession)
{
    FStreamer.SetObserver(this);
}

void TProgramRunner::LinkOpened()
{
    FControllerKind = TControllerKind::Unknown;
    ApplyLineEnd();
}

void TProgramRunner::SetLineEndChoice(TLineEndChoice choice)
{
    FLineEndChoice = choice;
    ApplyLineEnd();
}

TLineEndChoice TProgramRunner::ParseLineEndChoice(std::string_view text)
{
    std::string lower;
    for (const char c : StripBlanksAndControls(text))
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "crlf") return TLineEndChoice::CRLF;
    if (lower == "lf") return TLineEndChoice::LF;
    return TLineEndChoice::Automatic;
}

void TProgramRunner::ApplyLineEnd()
{
    const bool lf = FLineEndChoice == TLineEndChoice::LF ||
                    (FLineEndChoice == TLineEndChoice::Automatic && FControllerKind == TControllerKind::Grbl);
    FSession.Link().SetLineEnd(lf ? "\n" : "\r\n");
}

void TProgramRunner::TakeWelcome(std::string_view line)
{
    // FluidNC introduces itself as "Grbl 3.x [FluidNC ...]"; Grbl itself as "Grbl 1.1h ['$' for
    // help]", on connect or after a soft reset.
    const TControllerKind kind = TControllerIdentification::KindOfGreeting(line);
    if (kind != TControllerKind::Unknown) SetControllerKind(kind);
}

void TProgramRunner::SetControllerKind(TControllerKind kind)
{
    FControllerKind = kind;
    ApplyLineEnd();
}

void TProgramRunner::SetProgram(std::shared_ptr<const TGCodeProgram> program)
{
    // The streamer lets go of the old program before it may be freed.
    FStreamer.SetProgram(program.get());
    FProgram = std::move(program);
}

bool TProgramRunner::Start()
{
    return Begin(0, nullptr);
}

bool TProgramRunner::StartFrom(int line, std::vector<std::string> preamble)
{
    if (line < 0 || static_cast<std::size_t>(line) >= LineCount()) return false;
    return Begin(line, &preamble);
}

bool TProgramRunner::Begin(int line, std::vector<std::string>* preamble)
{
    if (!FSession.Link().Connected() || LineCount() == 0) return false;
    if (const std::size_t left = FSession.AwaitedCount(); left > 0 && FRecordLost) {
        FSession.Clear();
        Note(DroppedText(left, true));
    }
    // Anything else still awaited is answered before the first line goes out (or dropped by the
    // watch, should its answer be lost too).
    FSession.ForgetProgramLines();
    FRecordLost = false;
    FIdleSinceMs = -1;
    FLastHeardMs = FClock();
    return preamble ? FStreamer.StartFrom(line, std::move(*preamble)) : FStreamer.Start();
}

TIncomingLine TProgramRunner::TakeIncomingLine(std::string_view line)
{
    FLastHeardMs = FClock();
    const TIncomingLine incoming = ClassifyIncomingLine(line);
    switch (incoming.Kind) {
    case TIncomingLineKind::Acknowledgement:
    case TIncomingLineKind::ControllerError:
        FStreamer.HandleAnswer(line);
        break;
    case TIncomingLineKind::ControllerAlarm:
        // The controller drops what it had not yet answered.
        FRecordLost = true;
        FStreamer.HandleAlarm(line);
        break;
    default:
        break;
    }
    if (incoming.Kind == TIncomingLineKind::Ignored) TakeWelcome(line);
    // Reports with machine positions only count too: the state is all the watch needs.
    if (const std::string_view state = StatusReportState(line); !state.empty()) WatchStatus(state);
    return incoming;
}

void TProgramRunner::CheckSilence()
{
    // Held for a tool change, nothing is outstanding.
    if (!FStreamer.SendingGCode() || FStreamer.ToolChangeHeld() || FLastHeardMs < 0) return;
    if (FClock() - FLastHeardMs < FLostAnswerMs) return;
    FRecordLost = true;
    FStreamer.Abort(LostAnswerText);
}

std::string TProgramRunner::DroppedText(std::size_t count, bool beforeStart)
{
    return std::to_string(count) + (count == 1 ? " unbeantworteter Befehl" : " unbeantwortete Befehle") +
           (beforeStart ? " vor dem Start verworfen" : " verworfen");
}

void TProgramRunner::WatchStatus(std::string_view state)
{
    // Held for a tool change, the machine stands with nothing outstanding.
    if (!FStreamer.SendingGCode() || FStreamer.ToolChangeHeld()) {
        FIdleSinceMs = -1;
        return;
    }
    if (state != "Idle") {
        // Moving, holding, homing: the answer may well still come.
        FIdleSinceMs = -1;
        return;
    }
    const std::int64_t now = FClock();
    if (FIdleSinceMs < 0) FIdleSinceMs = now;
    const std::string_view outstanding = FStreamer.OutstandingText();
    if (now - FIdleSinceMs < FLostAnswerMs + DwellMilliseconds(outstanding)) return;
    if (FStreamer.WaitingForCommands() && FStreamer.UnansweredLines() == 0) {
        // Only commands from outside the job are outstanding: their answers are lost, the job
        // itself is sound and goes on.
        const bool beforeStart = !FStreamer.SentAnyLine();
        FIdleSinceMs = -1;
        Note(DroppedText(FStreamer.DropAwaitedCommands(), beforeStart));
        return;
    }
    FRecordLost = true;
    FStreamer.Abort(LostAnswerText);
}

std::int64_t TProgramRunner::DwellMilliseconds(std::string_view line)
{
    // Words are a letter and a number, with or without blanks between them ("G4 P2", "G04P2").
    bool dwell = false;
    double seconds = 0.0;
    std::size_t i = 0;
    while (i < line.size()) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
        ++i;
        if (letter == ';' || letter == '(') break;
        if (!std::isalpha(static_cast<unsigned char>(letter))) continue;
        while (i < line.size() && line[i] == ' ')
            ++i;
        const std::size_t begin = i;
        while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.' ||
                                   line[i] == '-' || line[i] == '+'))
            ++i;
        if (begin == i) continue;
        const double value = ParsePointDecimal(line.substr(begin, i - begin));
        if (letter == 'G' && value == 4.0) dwell = true;
        if (letter == 'P') seconds = value;
    }
    if (!dwell || !std::isfinite(seconds) || seconds <= 0.0) return 0;
    // A day at most: a typing error must not switch the watch off for good.
    return static_cast<std::int64_t>(std::min(seconds, 86400.0) * 1000.0);
}

void TProgramRunner::LineSent(int index)
{
    FIdleSinceMs = -1;
    if (FObserver) FObserver->LineSent(index);
}

void TProgramRunner::Progress(std::size_t acknowledged)
{
    if (FObserver) FObserver->Progress(acknowledged);
}

void TProgramRunner::Finished()
{
    if (FObserver) FObserver->Finished();
}

void TProgramRunner::Failed(const std::string& message)
{
    if (FObserver) FObserver->Failed(message);
}

void TProgramRunner::Note(const std::string& message)
{
    if (FObserver) FObserver->Note(message);
}

void TProgramRunner::ToolChange(int index, const std::string& tool)
{
    if (FObserver) FObserver->ToolChange(index, tool);
}
