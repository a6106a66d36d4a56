#pragma once

#include <string>
#include <string_view>

// The controller's line session as the session logic sees it. The real one is a TCP socket
// (TcpControllerLink); tests may use a fake that records what was written.
class IControllerLink
{
  public:
    virtual ~IControllerLink() = default;
    virtual bool Connected() const = 0;
    // Sends the text, in its link form (AppendLinkText), followed by LineEnd(). Returns false
    // (and writes nothing) when not connected.
    virtual bool WriteLine(std::string_view text) = 0;
    // Sends bytes as they are: real-time characters such as "?", "!", "~" or byte 24.
    virtual bool WriteRaw(std::string_view bytes) = 0;

    // What ends a command line: CR LF, which FluidNC takes as one line end; a Grbl controller
    // takes CR and LF each as a line end of its own and is sent LF alone.
    void SetLineEnd(std::string_view lineEnd) { FLineEnd = lineEnd; }
    const std::string& LineEnd() const { return FLineEnd; }

  private:
    std::string FLineEnd = "\r\n";
};
