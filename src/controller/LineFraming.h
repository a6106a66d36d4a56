#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// Cuts the byte stream received from the controller into lines. A line ends at LF; a CR
// right before the LF is dropped. Bytes outside 7-bit ASCII are turned into "?", as the
// link reads ASCII only. A peer that never sends LF cannot make a line grow without bound:
// a line keeps its first MaxLineLength bytes, the rest up to its LF is dropped.
class TLineFramer
{
  public:
    static constexpr std::size_t DefaultMaxLineLength = 64 * 1024;

    explicit TLineFramer(std::size_t maxLineLength = DefaultMaxLineLength) : FMaxLineLength(maxLineLength) {}

    // Takes the bytes of one read; complete lines are queued.
    void Feed(std::string_view bytes);

    bool HasLine() const { return !FLines.empty(); }
    std::size_t QueuedLines() const { return FLines.size(); }
    // The oldest complete line, without its line end.
    std::optional<std::string> TakeLine();

    // Bytes of the unfinished line kept so far (never more than MaxLineLength).
    std::size_t PendingLength() const { return FPending.size(); }
    // Whether the unfinished line has already lost bytes to the cap.
    bool PendingTruncated() const { return FDropping; }

    // Forgets everything: the link was closed or reopened.
    void Reset();

  private:
    void FinishLine();

    std::size_t FMaxLineLength;
    std::string FPending;
    bool FPendingCR = false; // the kept part ends in a CR that may precede LF
    bool FDropping = false;
    std::deque<std::string> FLines;
};
