#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/DriverBoardLink.h"
#include "controller/DriverBoardProtocol.h"

// What the exchanges show: console lines, the driver status and the temperatures.
class IDriverBoardObserver
{
  public:
    virtual ~IDriverBoardObserver() = default;
    // One line at the end of the console.
    virtual void BoardConsole(const std::string& text) = 0;
    virtual void BoardStatus(const TTMCStatus& status) = 0;
    virtual void BoardTemperatures(const TDriverTemperatures& temperatures) = 0;
};

// The exchanges with the driver board and the state they keep: the temperature poll counter and
// the last temperatures. Every exchange waits with the program's events handled, so lines of
// the controller may be handled inside it; such a line may ask for a temperature poll or the
// zero command while an exchange waits for its reply. Those never run inside the waiting
// exchange, where they would take its reply: the poll is left to the next report and the zero
// command follows as soon as the exchange has ended.
class TDriverBoardSession
{
  public:
    // How long a reply may take, and how long the ready wait lasts in all.
    static constexpr int ReplyTimeoutMs = 500;
    static constexpr int ReadyTimeoutMs = 1000;
    // The counter value at start: the first poll goes out with the second report.
    static constexpr int TemperaturePollCounterAtStart = 4;

    explicit TDriverBoardSession(IDriverBoardLink& link) : FLink(link) {}
    TDriverBoardSession(const TDriverBoardSession&) = delete;
    TDriverBoardSession& operator=(const TDriverBoardSession&) = delete;

    void SetObserver(IDriverBoardObserver* observer) { FObserver = observer; }
    IDriverBoardLink& Link() { return FLink; }
    bool Connected() const { return FLink.Connected(); }
    // An exchange is waiting for its reply.
    bool Busy() const { return FBusy > 0; }

    // Sends one command after dropping unread input and reads exactly one reply. True only for
    // "READY", whose text after the first five characters goes to the console; a "TMC:" reply
    // shows the driver status. Errors of the link reach the caller.
    bool SendDataAndCheck(std::string_view DataToSend);
    // Sends one command and reads replies until "READY" or "TEMP:" (which shows the
    // temperatures) or until 1000 ms have passed; other lines are skipped. Errors are shown in
    // the console, never raised.
    bool SendDataAndCheckReady(std::string_view DataToSend);

    // The connect sequence: every command of `commands` in order, the console told the success or
    // failure text; a failed command does not stop it. Errors of the link reach the caller.
    void Initialise(const std::vector<TBoardCommand>& commands);
    // One axis of the steps-per-millimetre transfer ('X', 'Y', 'Z'); `value` is the controller's
    // text. No value sends nothing and counts as a failure.
    bool SendStepsPerMillimetre(char axis, const std::optional<std::string>& value);

    // Counts a status report that qualifies for the temperature poll; true when the poll is due
    // now (the caller then runs PollTemperatures, possibly a little later).
    bool TakeStatusReport();
    // Asks for the temperatures, unless an exchange is waiting: then this poll is dropped.
    void PollTemperatures();
    // The zero command; while an exchange is waiting it follows once that has ended.
    void Zero();
    bool ZeroPending() const { return FZeroPending; }

    // Status reports since the last temperature poll; the poll goes out when it reaches 5.
    int TemperaturePollCounter = TemperaturePollCounterAtStart;
    // The drivers' temperatures of the last poll answer.
    double TemperatureX = 0.0, TemperatureY = 0.0, TemperatureZ = 0.0;

  private:
    bool CheckExchange(std::string_view command);
    bool ReadyExchange(std::string_view command);
    void RunDeferred();
    void Console(const std::string& text);

    IDriverBoardLink& FLink;
    IDriverBoardObserver* FObserver = nullptr;
    int FBusy = 0;
    bool FZeroPending = false;
};
