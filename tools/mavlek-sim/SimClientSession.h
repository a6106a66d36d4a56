#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "SimLineSplitter.h"
#include "SimMachine.h"

// Ways a client session can be told to misbehave, each counted in answered lines
// (-1 = never, 0 = from the start).
struct TSimFaults {
    long DropAfter = -1;            // close the link after answering this many lines
    long MuteAfter = -1;            // stop answering anything after this many lines
    long GarbageAfter = -1;         // send a burst of random bytes after this many lines
    long EndlessAfter = -1;         // start a line that does not end after this many lines
    long AlarmAfter = -1;           // trip a hard limit (ALARM:1) after this many lines
    long LoseAnswerOf = -1;         // run this line (counted from 1) but never answer it
    long ExtraAnswerAfter = -1;     // after answering this many lines, one "ok" that no line asked for
    std::uint64_t EndlessBytes = 0; // length of that line before its LF; 0 = it never ends
};

// One connected client of the controller: its own line splitter and queue of lines; answers
// go back to it only. Lines run in order; a line the machine cannot take yet holds the
// ones behind it, as a full planner holds a real controller's line buffer. With an input
// buffer of limited size, the bytes waiting behind such a line fill it, and a byte that
// arrives while it is full is lost, as on a serial line without flow control.
class TSimClientSession
{
  public:
    TSimClientSession(int id, TSimMachine& machine, TSimFaults faults);
    ~TSimClientSession();
    TSimClientSession(const TSimClientSession&) = delete;
    TSimClientSession& operator=(const TSimClientSession&) = delete;

    int Id() const { return FId; }

    // Bytes received from the client: real-time bytes act at once, lines are queued and run.
    // While the controller restarts, they are lost.
    void Feed(std::string_view bytes);
    // Grbl restarts as a client opens its link; the server ends the restart after the delay.
    bool Restarting() const { return FRestarting; }
    void FinishRestart();
    // Runs queued lines until one has to wait (call again after time has moved on).
    void Pump();
    // A message of the machine meant for this client.
    void Deliver(const std::string& line);

    // Bytes to send to the client now.
    std::string TakeOutput();
    // A piece of the endless line, at most maxBytes; empty when none is due.
    std::string TakeEndlessChunk(std::size_t maxBytes);
    bool EndlessLineRunning() const { return FEndlessRunning; }

    // Without a limited input buffer the client is read only while few lines wait, so the
    // operating system holds the rest; with one, everything is read and what does not fit is lost.
    bool WantsInput() const { return FMachine.Options().RxBuffer > 0 || FQueue.size() < MaxQueuedLines; }
    bool CloseRequested() const { return FClose; }
    long AnsweredLines() const { return FAnswered; }
    std::size_t QueuedLines() const { return FQueue.size(); }
    // Bytes held in the input buffer: the waiting lines with their ends, and while lines wait,
    // the unfinished line (otherwise the machine reads it as it comes).
    std::size_t BufferedBytes() const;
    // Bytes lost to a full input buffer since the last call.
    std::size_t TakeLostBytes();

    static constexpr std::size_t MaxQueuedLines = 256;

  private:
    struct TQueued {
        std::string Line;
        bool Overflow = false;
        std::size_t Bytes = 0; // its share of the input buffer
    };
    void Take(TSimLineSplitter::TEvent& event);
    void ClearQueue();
    void Send(const std::string& line);
    void LineAnswered();
    void ApplyFaults();
    void Greet();

    int FId;
    TSimMachine& FMachine;
    TSimFaults FFaults;
    TSimLineSplitter FSplitter;
    std::deque<TQueued> FQueue;
    std::size_t FQueuedBytes = 0;
    std::size_t FLostBytes = 0;
    std::string FOut;
    std::string FEndlessPrefix;
    long FAnswered = 0;
    bool FMuted = false;
    bool FRestarting = false;
    bool FClose = false;
    bool FEndlessRunning = false;
    bool FEndlessDone = false;
    std::uint64_t FEndlessSent = 0;
    std::uint32_t FRandom = 12345;
};
