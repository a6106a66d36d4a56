#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The controller's side of the byte stream: CR, LF or CR LF end a line (CR LF counts once,
// unless CR and LF are told to end a line each, as Grbl does), and real-time bytes act at once
// wherever they appear, so they are taken out of the stream before lines are cut. A line longer
// than the controller's line buffer is kept short and marked, so it can be refused.
class TSimLineSplitter
{
  public:
    static constexpr std::size_t MaxLineLength = 255;

    struct TEvent {
        bool IsRealtime = false;
        unsigned char Realtime = 0; // when IsRealtime
        std::string Line;           // otherwise: the line without its end
        bool Overflow = false;      // the line was longer than MaxLineLength
        std::size_t Bytes = 0;      // bytes the line took in the stream, its end included
    };

    // crLfIsOneEnd: CR LF ends one line (FluidNC); otherwise CR and LF each end a line (Grbl).
    explicit TSimLineSplitter(bool crLfIsOneEnd = true) : FCrLfIsOneEnd(crLfIsOneEnd) {}

    static bool IsRealtimeByte(unsigned char c);

    // Splits the bytes of one read into real-time bytes and complete lines, in stream order.
    std::vector<TEvent> Feed(std::string_view bytes);

    // Whether this byte becomes part of a line: not a real-time byte, and not the LF that
    // completes a CR LF pair.
    bool TakesIn(unsigned char c) const;
    // Bytes of the unfinished line received so far (those beyond MaxLineLength included).
    std::size_t PendingBytes() const { return FPendingBytes; }

    // Drops the unfinished line (after a soft reset).
    void Reset();

  private:
    bool FCrLfIsOneEnd;
    std::string FLine;
    std::size_t FPendingBytes = 0;
    bool FOverflow = false;
    bool FLastWasCR = false; // an LF right after a CR that ended a line ends nothing
};
