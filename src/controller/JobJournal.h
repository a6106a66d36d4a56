#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "controller/GCodeStreamer.h"

// What the journal of the last job says.
struct TJobRecord {
    enum class TState { Running, Interrupted, Ended };
    std::string Program;      // the program file, empty for a program without a file
    std::size_t Lines = 0;    // its line count, to tell a changed file
    std::size_t NextLine = 0; // the first program line not answered (counted from 0)
    TState State = TState::Ended;
    std::string Cause; // why it stopped, as the job said it
    // A job that the controller stopped (link, alarm) or that never came to its end (the program
    // was killed) can go on from NextLine.
    bool Resumable() const { return State != TState::Ended && NextLine < Lines; }
};

// The journal of the running job: a small file that says which program runs and the first line
// the controller has not answered yet, so a job broken by a lost link, an alarm or the end of the
// program itself can go on from there. Each write replaces the whole file atomically; progress is
// written at most once a second, a start and an end at once.
class TJobJournal
{
  public:
    using TClock = std::function<std::int64_t()>; // milliseconds of a steady clock
    static constexpr std::int64_t ProgressIntervalMs = 1000;

    TJobJournal(std::string path, TClock clock);

    void Begin(const std::string& program, std::size_t lines, std::size_t nextLine);
    void Progress(std::size_t nextLine);
    // Stopped before its end: `cause` is the job's failure message. Lost links and alarms leave
    // it resumable; a refused line or STOP end it.
    void Stopped(const std::string& cause);
    void Ended();
    // Writes progress held back by the interval once the interval has passed (called by a timer,
    // so a long move does not keep it unwritten).
    void Flush();
    // The last write that failed (a full disk, a folder without rights), once; the job goes on.
    std::string TakeError() { return std::exchange(FError, std::string()); }
    // The program file of the job being written.
    const std::string& Path() const { return FPath; }

    // Reads a journal; nothing when there is none or it cannot be read as one.
    static std::optional<TJobRecord> Read(const std::string& path);
    static std::string Format(const TJobRecord& record);

  private:
    void Write();

    std::string FPath;
    TClock FClock;
    TJobRecord FRecord;
    bool FActive = false;
    bool FDirty = false;
    std::int64_t FWrittenAtMs = 0;
    std::string FError;
};

// Keeps the journal as the job runs, then tells the next observer.
class TJournalingObserver : public IGCodeStreamObserver
{
  public:
    TJournalingObserver(TJobJournal& journal, IGCodeStreamObserver* next) : FJournal(journal), FNext(next) {}
    void LineSent(int index) override;
    void Progress(std::size_t acknowledged) override;
    void Finished() override;
    void Failed(const std::string& message) override;
    void Note(const std::string& message) override;
    void ToolChange(int index, const std::string& tool) override;

  private:
    TJobJournal& FJournal;
    IGCodeStreamObserver* FNext;
};
