// Fuzz target of the simulator's own input handling: a client session of a simulated machine
// fed the bytes in chunks (real-time bytes included) with simulated time moving on between
// them, the line splitter in both line-end modes, the HTTP request parser and its form-data
// reader, and the driver board's command answers. The first byte picks the machine's options.
// Time is simulated only, so no input waits in real time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SimBoard.h"
#include "SimClientSession.h"
#include "SimHttpRequest.h"
#include "SimLineSplitter.h"
#include "SimMachine.h"

namespace {

void RunSession(uint8_t flags, std::string_view bytes)
{
    TSimMachineOptions options;
    options.Grbl = flags & 1;
    options.Fast = flags & 2;
    options.AlarmAtStart = flags & 4;
    options.RxBuffer = (flags & 8) ? 128 : 0;
    options.StartupError = flags & 16;
    options.PlannerDepth = (flags & 32) ? 2 : 16;
    TSimMachine machine(options);
    // The fault switches change what the session does with the lines it answers.
    TSimFaults faults;
    if (flags & 64) {
        faults.LoseAnswerOf = 2;
        faults.AlarmAfter = 3;
        faults.DropAfter = 12;
    }
    if (flags & 128) {
        faults.GarbageAfter = 1;
        faults.EndlessAfter = 2;
        faults.EndlessBytes = (flags & 64) ? 0 : 300;
        faults.MuteAfter = 8;
    }
    TSimClientSession session(1, machine, faults);
    size_t output = 0;
    auto step = [&](double seconds) {
        session.Pump();
        for (const TSimMessage& message : machine.Advance(seconds))
            if (message.Client < 0 || message.Client == 1) session.Deliver(message.Line);
        session.Pump();
        output += session.TakeOutput().size();
        output += session.TakeEndlessChunk(64).size();
        (void)session.TakeLostBytes();
    };
    FuzzSupport::TChunker chunker(bytes);
    std::string_view chunk;
    while (chunker.Next(chunk) && !session.CloseRequested()) {
        // As the server does: a client is read only while the session wants input; until then
        // the bytes wait in the operating system while simulated time runs.
        for (int wait = 0; wait < 64 && !session.WantsInput(); ++wait)
            step(1.0);
        if (!session.WantsInput()) break;
        session.Feed(chunk);
        step(0.25);
        // One read (a chunk here) may end many lines; no more than that pile up.
        FuzzSupport::Require(options.RxBuffer > 0 ||
                                 session.QueuedLines() <= TSimClientSession::MaxQueuedLines + chunk.size(),
                             "the line queue stays bounded");
    }
    if (!options.Fast || session.CloseRequested() || (flags & 192)) return;
    // A fast machine that is told to go on finishes every queued line at once.
    session.Feed("~");
    for (int i = 0; i < 4; ++i)
        step(1.0);
    FuzzSupport::Require(session.QueuedLines() == 0, "a fast machine leaves no line waiting");
    (void)output;
}

void RunHttp(std::string_view bytes)
{
    TSimHttpLimits limits;
    limits.MaxHeadBytes = 2048;
    limits.MaxHeaders = 16;
    limits.MaxBodyBytes = 8192;
    TSimHttpParser parser(limits);
    FuzzSupport::TChunker chunker(bytes);
    std::string_view chunk;
    while (chunker.Next(chunk) && parser.Feed(chunk) == TSimHttpParser::TState::Incomplete) {
    }
    if (parser.State() == TSimHttpParser::TState::Failed) {
        (void)SimHttpReason(parser.FailureStatus());
        return;
    }
    if (parser.State() != TSimHttpParser::TState::Complete) return;
    const TSimHttpRequest& request = parser.Request();
    FuzzSupport::Require(request.Body.size() <= limits.MaxBodyBytes, "a body stays within its limit");
    if (const std::string* type = request.Header("content-type")) {
        std::vector<TSimFormPart> parts;
        std::string error;
        (void)ParseMultipartFormData(*type, request.Body, parts, error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A session's worth of commands; the line buffer is 255 bytes.
    if (size < 1 || size > 16 * 1024) return 0;
    const std::string_view bytes = FuzzSupport::AsText(data + 1, size - 1);

    RunSession(data[0], bytes);

    for (bool crLfIsOneEnd : {true, false}) {
        TSimLineSplitter splitter(crLfIsOneEnd);
        FuzzSupport::TChunker chunker(bytes);
        std::string_view chunk;
        while (chunker.Next(chunk))
            for (const TSimLineSplitter::TEvent& event : splitter.Feed(chunk))
                FuzzSupport::Require(event.IsRealtime || event.Line.size() <= TSimLineSplitter::MaxLineLength,
                                     "a split line stays within the line buffer");
    }

    RunHttp(bytes);

    TSimBoard board(data[0] % 4 == 0 ? 'Y' : 0);
    double seconds = 0;
    for (std::string_view line : FuzzSupport::SplitLines(bytes))
        (void)board.Answer(line, seconds += 0.5);
    return 0;
}
