/*
 * Keeps a small text file that names the program a job runs and the first line the controller has
 * not answered, and reads that file back later. Begin, Progress, Stopped and Ended update one
 * TJobRecord in memory, and each write formats the whole record and replaces the file atomically.
 * Progress and the timer-driven Flush hold writes to one per interval. FActive lets only one final
 * state through: after Stopped or Ended, later calls change nothing until the next Begin.
 * TJournalingObserver sits in the streamer's observer chain, turns progress, finish and failure
 * into journal calls, and passes every call on to the next observer.
 */
#include "controller/JobJournal.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <sstream>

#include "common/AtomicFile.h"

namespace {

constexpr const char* Header = "[Job]";

const char* StateText(TJobRecord::TState state)
{
    switch (state) {
    case TJobRecord::TState::Running:
        return "running";
    case TJobRecord::TState::Interrupted:
        return "interrupted";
    case TJobRecord::TState::Ended:
        break;
    }
    return "ended";
}

bool ReadCount(const std::string& text, std::size_t& value)
{
    // Accepts only text that is a whole unsigned decimal number. "12" gives true, while "", "+3",
    // " 3" and "3x" give false, because from_chars takes no sign or blanks and must use up the
    // whole text.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// One line of text in the file: line ends would split it.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

} // namespace

TJobJournal::TJobJournal(std::string path, TClock clock) : FPath(std::move(path)), FClock(std::move(clock)) {}

void TJobJournal::Write()
{
    // The time and the dirty flag are reset before the attempt, so Flush does not retry a write
    // that threw; the next write comes with the next change.
    FWrittenAtMs = FClock();
    FDirty = false;
    try {
        WriteFileAtomically(FPath, Format(FRecord));
    } catch (const std::exception& error) {
        // The job matters more than its journal: it goes on, and the user is told.
        FError = error.what();
    }
}

void TJobJournal::Flush()
{
    // E.g. written at 5000 ms, a Progress at 5400 ms only marks the record dirty, and a Flush at
    // 6000 ms or later writes it.
    if (FActive && FDirty && FClock() - FWrittenAtMs >= ProgressIntervalMs) Write();
}

void TJobJournal::Begin(const std::string& program, std::size_t lines, std::size_t nextLine)
{
    FRecord = TJobRecord{program, lines, nextLine, TJobRecord::TState::Running, {}};
    FActive = true;
    Write();
}

void TJobJournal::Progress(std::size_t nextLine)
{
    // A call after Stopped or Ended is ignored, so late acknowledgements cannot reopen a finished
    // record.
    if (!FActive || nextLine == FRecord.NextLine) return;
    FRecord.NextLine = nextLine;
    FDirty = true;
    if (FClock() - FWrittenAtMs >= ProgressIntervalMs) Write();
}

void TJobJournal::Stopped(const std::string& cause)
{
    if (!FActive) return;
    // A lost link or an alarm broke the job; anything else (a refused line) is the program's own
    // fault and is not continued from the journal.
    const bool broken = cause.starts_with("ALARM:") || cause.starts_with("Verbindung unterbrochen");
    FRecord.State = broken ? TJobRecord::TState::Interrupted : TJobRecord::TState::Ended;
    // OneLine is applied here because Format writes Cause exactly as stored.
    FRecord.Cause = OneLine(cause);
    // Cleared before the write, so a second Stopped or a later Ended cannot overwrite this state.
    FActive = false;
    Write();
}

void TJobJournal::Ended()
{
    if (!FActive) return;
    FRecord.State = TJobRecord::TState::Ended;
    FActive = false;
    Write();
}

std::string TJobJournal::Format(const TJobRecord& record)
{
    std::string text = std::string(Header) + "\n";
    text += "Program=" + OneLine(record.Program) + "\n";
    text += "Lines=" + std::to_string(record.Lines) + "\n";
    text += "NextLine=" + std::to_string(record.NextLine) + "\n";
    text += std::string("State=") + StateText(record.State) + "\n";
    text += "Cause=" + record.Cause + "\n";
    return text;
}

// Only a journal with the header, numeric Lines and NextLine, a known State and NextLine not past
// Lines is returned; Program and Cause may be missing and then stay empty.
std::optional<TJobRecord> TJobJournal::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    TJobRecord record;
    std::string line;
    bool header = false, lines = false, next = false, state = false;
    // A journal is a few short lines; anything longer is not one.
    for (int count = 0; count < 16 && std::getline(in, line); ++count) {
        if (line.size() > 4096) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == Header) {
            header = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The line is split at the first "=", so a value such as the program path "a=b.nc" stays
        // whole. A repeated key overwrites the earlier one.
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "Program")
            record.Program = value;
        else if (key == "Lines")
            lines = ReadCount(value, record.Lines);
        else if (key == "NextLine")
            next = ReadCount(value, record.NextLine);
        else if (key == "Cause")
            record.Cause = value;
        else if (key == "State") {
            state = true;
            if (value == "running")
                record.State = TJobRecord::TState::Running;
            else if (value == "interrupted")
                record.State = TJobRecord::TState::Interrupted;
            else if (value == "ended")
                record.State = TJobRecord::TState::Ended;
            else
                state = false;
        }
    }
    // E.g. Lines=100 with NextLine=100 passes (Resumable is then false), while NextLine=101 is
    // rejected.
    if (!header || !lines || !next || !state || record.NextLine > record.Lines) return std::nullopt;
    return record;
}

void TJournalingObserver::LineSent(int index)
{
    if (FNext) FNext->LineSent(index);
}

void TJournalingObserver::Progress(std::size_t acknowledged)
{
    // The journal is updated before the next observer hears of it, so the file already holds the
    // new state when that observer reacts.
    FJournal.Progress(acknowledged);
    if (FNext) FNext->Progress(acknowledged);
}

void TJournalingObserver::Finished()
{
    FJournal.Ended();
    if (FNext) FNext->Finished();
}

void TJournalingObserver::Failed(const std::string& message)
{
    FJournal.Stopped(message);
    if (FNext) FNext->Failed(message);
}

void TJournalingObserver::Note(const std::string& message)
{
    if (FNext) FNext->Note(message);
}

void TJournalingObserver::ToolChange(int index, const std::string& tool)
{
    if (FNext) FNext->ToolChange(index, tool);
}
