#include "SimStoredRun.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

// Lines handed over per pump at most, so the clients are served meanwhile.
constexpr int MaxLinesPerPump = 2000;
constexpr int RunSessionId = 0; // line clients count from 1

} // namespace

void TSimStoredRun::Start(std::string path, std::string content)
{
    FSession = std::make_unique<TSimClientSession>(RunSessionId, FMachine, FFaults);
    FPath = std::move(path);
    FContent = std::move(content);
    FOffset = 0;
    FDoneBytes = 0;
    FNextLine = 1;
    FPending.clear();
    FResetCount = FMachine.ResetCount();
}

void TSimStoredRun::Stop()
{
    FSession.reset();
    FPending.clear();
    FContent.clear();
}

void TSimStoredRun::Pump(std::vector<std::string>& out)
{
    if (!FSession) return;
    // A reset ends the run; the lines not yet run are dropped with it.
    if (FMachine.ResetCount() != FResetCount) {
        Stop();
        return;
    }
    FSession->Pump();
    if (!TakeAnswers(out)) return;
    // One line at a time, each answered before the next goes in, so a refused line stops the
    // file right there; a line that waits for the planner holds the rest until the next pump.
    for (int taken = 0; taken < MaxLinesPerPump && FOffset < FContent.size() && FSession->QueuedLines() == 0;
         ++taken) {
        std::size_t end = FContent.find('\n', FOffset);
        end = end == std::string::npos ? FContent.size() : end + 1;
        std::string line = FContent.substr(FOffset, end - FOffset);
        if (line.empty() || line.back() != '\n') line += '\n'; // a last line without its end
        FOffset = end;
        FPending.emplace_back(FNextLine++, end);
        FSession->Feed(line);
        if (!TakeAnswers(out)) return;
    }
    if (FMachine.StateName() == "Alarm") {
        Stop();
        return;
    }
    // The end: every line answered and the machine at rest.
    if (FOffset >= FContent.size() && FPending.empty() && FSession->QueuedLines() == 0 &&
        FMachine.PlannedMoves() == 0 && FMachine.StateName() == "Idle") {
        std::fprintf(stderr, "mavlek-sim: %s done\n", FPath.c_str());
        std::fflush(stderr);
        Stop();
    }
}

bool TSimStoredRun::TakeAnswers(std::vector<std::string>& out)
{
    const std::string answers = FSession->TakeOutput();
    std::size_t begin = 0;
    while (begin < answers.size()) {
        std::size_t end = answers.find('\n', begin);
        if (end == std::string::npos) end = answers.size();
        std::string_view line = std::string_view(answers).substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == "ok") {
            if (!FPending.empty()) {
                FDoneBytes = FPending.front().second;
                FPending.pop_front();
            }
            continue;
        }
        out.emplace_back(line);
        if (line.rfind("error:", 0) == 0) {
            const long number = FPending.empty() ? FNextLine - 1 : FPending.front().first;
            // The machine's own text comes with the error; the line is named after it.
            const std::size_t next = answers.find('\n', begin);
            if (next != std::string::npos && answers.compare(begin, 9, "[MSG:ERR:") == 0) {
                std::string message = answers.substr(begin, next - begin);
                if (!message.empty() && message.back() == '\r') message.pop_back();
                out.push_back(std::move(message));
            }
            out.push_back("[MSG:ERR: " + std::string(line) + " in " + FPath + " at line " +
                          std::to_string(number) + ", file stopped]");
            std::fprintf(stderr, "mavlek-sim: %s stopped at line %ld: %s\n", FPath.c_str(), number,
                         std::string(line).c_str());
            std::fflush(stderr);
            Stop();
            return false;
        }
        if (line.rfind("ALARM:", 0) == 0) {
            Stop();
            return false;
        }
    }
    return true;
}

std::string TSimStoredRun::ReportField() const
{
    if (!FSession) return {};
    const double percent =
        FContent.empty() ? 100.0
                         : 100.0 * static_cast<double>(FDoneBytes) / static_cast<double>(FContent.size());
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, percent, std::chars_format::fixed, 2);
    return "SD:" + std::string(text, error == std::errc() ? end : text) + "," + FPath;
}
