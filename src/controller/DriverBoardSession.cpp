#include "controller/DriverBoardSession.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "controller/ControllerProtocol.h"

namespace {

// Marks the session busy for the life of one exchange.
class TBusyScope
{
  public:
    explicit TBusyScope(int& depth) : FDepth(depth) { ++FDepth; }
    ~TBusyScope() { --FDepth; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

  private:
    int& FDepth;
};

const char* const BusyText = "Fehler: Treiberplatine wartet noch auf eine Antwort, nicht gesendet: ";

} // namespace

void TDriverBoardSession::Console(const std::string& text)
{
    if (FObserver) FObserver->BoardConsole(text);
}

bool TDriverBoardSession::SendDataAndCheck(std::string_view DataToSend)
{
    if (!FLink.Connected()) return false;
    if (Busy()) {
        // Only a handler run inside a waiting exchange gets here; its command would take the
        // other's reply.
        Console(BusyText + std::string(DataToSend));
        return false;
    }
    const bool result = CheckExchange(DataToSend);
    RunDeferred();
    return result;
}

bool TDriverBoardSession::CheckExchange(std::string_view command)
{
    TBusyScope busy(FBusy);
    // Lines the board sent on its own since the last exchange are no reply to this command.
    FLink.DiscardInput();
    FLink.WriteLine(command);
    const std::optional<std::string> line = FLink.ReadLine(ReplyTimeoutMs);
    const std::string_view reply =
        StripBlanksAndControls(line ? std::string_view(*line) : std::string_view());
    if (ReplyBeginsWith(reply, "READY")) {
        Console(std::string(reply.substr(5)));
        return true;
    }
    if (ReplyBeginsWith(reply, "TMC:")) {
        if (const std::optional<TTMCStatus> status = ParseTMCStatus(reply); status && FObserver)
            FObserver->BoardStatus(*status);
    }
    return false;
}

bool TDriverBoardSession::SendDataAndCheckReady(std::string_view DataToSend)
{
    if (!FLink.Connected()) return false;
    if (Busy()) {
        Console(BusyText + std::string(DataToSend));
        return false;
    }
    const bool result = ReadyExchange(DataToSend);
    RunDeferred();
    return result;
}

bool TDriverBoardSession::ReadyExchange(std::string_view command)
{
    TBusyScope busy(FBusy);
    try {
        FLink.WriteLine(command);
    } catch (const std::exception& error) {
        Console(std::string("Fehler: ") + error.what());
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::optional<std::string> line;
        try {
            line = FLink.ReadLine(ReplyTimeoutMs);
        } catch (const std::exception& error) {
            // The link is gone: no reply can come any more, so waiting out the time would only
            // hide the cause.
            Console(std::string("Fehler: ") + error.what());
            return false;
        }
        const std::string_view reply =
            StripBlanksAndControls(line ? std::string_view(*line) : std::string_view());
        if (ReplyBeginsWith(reply, "READY")) return true;
        if (ReplyBeginsWith(reply, "TEMP:")) {
            if (const std::optional<TDriverTemperatures> t = ParseTemperatur(reply)) {
                TemperatureX = t->X;
                TemperatureY = t->Y;
                TemperatureZ = t->Z;
                if (FObserver) FObserver->BoardTemperatures(*t);
            }
            return true;
        }
        FLink.ProcessEvents();
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::milliseconds(ReadyTimeoutMs)) {
            Console("*** Timeout bei: " + std::string(command));
            return false;
        }
    }
}

void TDriverBoardSession::RunDeferred()
{
    if (Busy() || !FZeroPending) return;
    FZeroPending = false;
    SendDataAndCheckReady("AVR_ZERO");
}

void TDriverBoardSession::Initialise(const std::vector<TBoardCommand>& commands)
{
    bool first = true;
    for (const TBoardCommand& command : commands) {
        if (!first) FLink.ProcessEvents();
        first = false;
        // A link lost between two commands ends the sequence as an error of the link does.
        if (!FLink.Connected()) throw std::runtime_error("Verbindung getrennt");
        const bool ok = SendDataAndCheck(command.Command);
        const std::string& text = ok ? command.OnSuccess : command.OnFailure;
        if (!text.empty()) Console(text);
    }
}

bool TDriverBoardSession::SendStepsPerMillimetre(char axis, const std::optional<std::string>& value)
{
    // Without a value from the controller the board would be told nothing sensible.
    const bool ok = value && SendDataAndCheck(std::string("AVRS") + axis + *value);
    if (!ok) Console(std::string("AVR ERROR S") + axis);
    return ok;
}

bool TDriverBoardSession::TakeStatusReport()
{
    if (!FLink.Connected()) return false;
    bool due = false;
    // While an exchange waits, a due poll is left to the next report.
    if (TemperaturePollCounter >= 5 && !Busy()) {
        TemperaturePollCounter = 0;
        due = true;
    }
    ++TemperaturePollCounter;
    return due;
}

void TDriverBoardSession::PollTemperatures()
{
    if (Busy()) return;
    SendDataAndCheckReady("TEMPALL");
}

void TDriverBoardSession::Zero()
{
    if (!FLink.Connected()) return;
    if (Busy()) {
        FZeroPending = true;
        return;
    }
    SendDataAndCheckReady("AVR_ZERO");
}
