#include "SimClientSession.h"

#include <algorithm>
#include <cctype>
#include <vector>

TSimClientSession::TSimClientSession(int id, TSimMachine& machine, TSimFaults faults)
    : FId(id), FMachine(machine), FFaults(faults), FSplitter(!machine.Options().Grbl)
{
    // Grbl greets every client as it connects, since opening its serial port restarts it; a
    // settings memory it cannot read is reported before that. A mute controller says nothing,
    // and behind a bridge that keeps it running it does not restart.
    const TSimMachineOptions& options = FMachine.Options();
    if (options.Grbl && options.GreetsOnConnect && FFaults.MuteAfter != 0) {
        if (options.GreetingDelayMs > 0)
            FRestarting = true;
        else
            Greet();
    }
    ApplyFaults();
}

TSimClientSession::~TSimClientSession()
{
    FMachine.ClientGone(FId);
}

void TSimClientSession::Greet()
{
    FMachine.PowerUp();
    if (FMachine.Options().StartupError) Send("error:7");
    std::vector<std::string> welcome;
    FMachine.Welcome(welcome);
    for (const std::string& line : welcome)
        Send(line);
}

void TSimClientSession::FinishRestart()
{
    if (!FRestarting) return;
    FRestarting = false;
    Greet();
}

void TSimClientSession::Send(const std::string& line)
{
    if (FMuted || FClose) return;
    FOut += line;
    FOut += "\r\n";
}

void TSimClientSession::Deliver(const std::string& line)
{
    Send(line);
}

void TSimClientSession::Feed(std::string_view bytes)
{
    if (FMuted || FClose || FRestarting) return;
    const std::size_t capacity = FMachine.Options().RxBuffer;
    for (const char& raw : bytes) {
        // Byte by byte, since a line that runs makes room for the bytes behind it.
        if (capacity > 0 && FSplitter.TakesIn(static_cast<unsigned char>(raw)) &&
            BufferedBytes() >= capacity) {
            ++FLostBytes;
            continue;
        }
        for (TSimLineSplitter::TEvent& event : FSplitter.Feed(std::string_view(&raw, 1)))
            Take(event);
    }
    Pump();
}

void TSimClientSession::Take(TSimLineSplitter::TEvent& event)
{
    if (!event.IsRealtime) {
        // Lines run as soon as they can, so a real-time byte behind them acts after them
        // unless they have to wait.
        FQueuedBytes += event.Bytes;
        FQueue.push_back({std::move(event.Line), event.Overflow, event.Bytes});
        Pump();
        return;
    }
    if (event.Realtime == 0x18) {
        // A soft reset drops whatever this client had not yet had executed.
        ClearQueue();
        FSplitter.Reset();
    }
    std::vector<std::string> out;
    FMachine.Realtime(FId, event.Realtime, out);
    for (const std::string& line : out)
        Send(line);
}

void TSimClientSession::ClearQueue()
{
    FQueue.clear();
    FQueuedBytes = 0;
}

std::size_t TSimClientSession::BufferedBytes() const
{
    return FQueuedBytes + (FQueue.empty() ? 0 : FSplitter.PendingBytes());
}

std::size_t TSimClientSession::TakeLostBytes()
{
    const std::size_t lost = FLostBytes;
    FLostBytes = 0;
    return lost;
}

void TSimClientSession::Pump()
{
    while (!FQueue.empty() && !FMuted && !FClose) {
        TQueued& queued = FQueue.front();
        std::vector<std::string> out;
        std::string_view text = queued.Line;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        const bool bye = text.size() == 4 && text[0] == '$' &&
                         std::tolower(static_cast<unsigned char>(text[1])) == 'b' &&
                         std::tolower(static_cast<unsigned char>(text[2])) == 'y' &&
                         std::tolower(static_cast<unsigned char>(text[3])) == 'e';
        if (queued.Overflow) {
            FMachine.RefuseOverlongLine(out);
        } else if (bye && !FMachine.Options().Grbl) {
            // The controller restarts: no answer, the link goes down. Grbl knows no "$Bye"
            // and refuses it as any other unknown "$" command.
            std::vector<std::string> ignored;
            FMachine.Realtime(FId, 0x18, ignored);
            ClearQueue();
            FClose = true;
            return;
        } else if (FMachine.ExecuteLine(FId, queued.Line, out) == TSimMachine::TResult::Wait) {
            return;
        }
        FQueuedBytes -= queued.Bytes;
        FQueue.pop_front();
        // A lost answer: the line runs, its "ok" or "error:" never arrives.
        const bool lose = FFaults.LoseAnswerOf == FAnswered + 1;
        for (const std::string& line : out)
            if (!lose || (line != "ok" && line.rfind("error:", 0) != 0)) Send(line);
        LineAnswered();
    }
}

void TSimClientSession::LineAnswered()
{
    ++FAnswered;
    if (FFaults.ExtraAnswerAfter == FAnswered) Send("ok");
    ApplyFaults();
}

void TSimClientSession::ApplyFaults()
{
    if (FFaults.GarbageAfter == FAnswered && !FMuted) {
        // Bytes a broken line or a noisy link could bring: any value, stray line ends included.
        std::string garbage;
        for (int i = 0; i < 300; ++i) {
            FRandom = FRandom * 1103515245u + 12345u;
            garbage.push_back(static_cast<char>((FRandom >> 16) & 0xFF));
        }
        FOut += garbage + "\r\n";
    }
    if (FFaults.EndlessAfter == FAnswered && !FEndlessDone && !FEndlessRunning) {
        // What was answered so far still goes out first.
        FEndlessRunning = true;
        FEndlessPrefix.swap(FOut);
    }
    if (FFaults.AlarmAfter == FAnswered && !FMuted) {
        std::vector<std::string> out;
        FMachine.RaiseAlarm(1, out);
        for (const std::string& line : out)
            Send(line);
    }
    if (FFaults.MuteAfter >= 0 && FAnswered >= FFaults.MuteAfter) {
        FMuted = true;
        ClearQueue();
    }
    if (FFaults.DropAfter >= 0 && FAnswered >= FFaults.DropAfter) FClose = true;
}

std::string TSimClientSession::TakeOutput()
{
    // While the endless line runs, nothing else can be told apart from it.
    if (FEndlessRunning) return {};
    std::string out;
    out.swap(FOut);
    return out;
}

std::string TSimClientSession::TakeEndlessChunk(std::size_t maxBytes)
{
    if (!FEndlessRunning) return {};
    std::size_t count = maxBytes;
    if (FFaults.EndlessBytes > 0)
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, FFaults.EndlessBytes - FEndlessSent));
    std::string chunk;
    chunk.swap(FEndlessPrefix);
    chunk.append(count, 'A');
    FEndlessSent += count;
    if (FFaults.EndlessBytes > 0 && FEndlessSent >= FFaults.EndlessBytes) {
        chunk += "\r\n";
        FEndlessRunning = false;
        FEndlessDone = true;
    }
    return chunk;
}
