#pragma once

#include <optional>
#include <string>

// A plain TCP client of the simulator run as its own process: sends bytes as they are and reads
// the lines the controller sends back.
class TSimLineClient
{
  public:
    explicit TSimLineClient(int port);
    ~TSimLineClient();
    TSimLineClient(const TSimLineClient&) = delete;
    TSimLineClient& operator=(const TSimLineClient&) = delete;

    bool Connected() const { return FConnected; }
    // Sends all bytes with one call where the socket allows, as a burst.
    void Send(const std::string& bytes);
    // The next line without its CR LF; nothing when none comes within the time (a guard against
    // hanging, not a measure of speed) or the link closes.
    std::optional<std::string> ReadLine(int timeoutSeconds = 60);
    // Asks for status reports until one shows `state` ("Idle", "Hold:0"); the reports before it
    // are dropped. Answers the first line that is no report, or nothing.
    std::optional<std::string> AwaitState(const std::string& state, int timeoutSeconds = 60);

  private:
    int FSocket = -1;
    bool FConnected = false;
    std::string FIn;
};
