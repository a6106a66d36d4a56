#pragma once

#include <optional>
#include <string>
#include <string_view>

// The driver board's line session as the exchanges see it. The real one is a TCP socket whose
// waits keep the window responsive (TcpDriverBoardLink); tests may use a fake.
class IDriverBoardLink
{
  public:
    virtual ~IDriverBoardLink() = default;
    virtual bool Connected() const = 0;
    // Sends the text in 7-bit ASCII followed by CR LF. Throws std::runtime_error when the link
    // is closed or broken.
    virtual void WriteLine(std::string_view text) = 0;
    // One received line without its end, or no value when timeoutMs pass without one. Throws
    // std::runtime_error when the link is closed or broken and no line is left.
    virtual std::optional<std::string> ReadLine(int timeoutMs) = 0;
    // Drops every byte received and not yet read.
    virtual void DiscardInput() = 0;
    // Handles pending events of the program (painting, lines of the controller) without waiting.
    virtual void ProcessEvents() = 0;
};
