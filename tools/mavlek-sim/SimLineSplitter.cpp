/*
 * Cuts received bytes into events in stream order: real-time bytes become events at once, and
 * other bytes gather into a pending line until CR or LF emits it with its overflow flag and byte
 * count. The partial line, its count, the overflow flag and a pending CR are kept between Feed
 * calls, so a line may span several reads; Reset drops all four.
 */
#include "SimLineSplitter.h"

bool TSimLineSplitter::IsRealtimeByte(unsigned char c)
{
    return c == '?' || c == '!' || c == '~' || c == 0x18 || c == 0x85 || (c >= 0x90 && c <= 0x9D);
}

bool TSimLineSplitter::TakesIn(unsigned char c) const
{
    // Repeats Feed's first two checks without changing any state, so a caller can tell beforehand
    // whether Feed will treat the byte as part of the line stream.
    return !IsRealtimeByte(c) && !(c == '\n' && FLastWasCR);
}

std::vector<TSimLineSplitter::TEvent> TSimLineSplitter::Feed(std::string_view bytes)
{
    std::vector<TEvent> events;
    for (char raw : bytes) {
        const auto c = static_cast<unsigned char>(raw);
        if (IsRealtimeByte(c)) {
            // Real-time bytes do not break a CR LF pair: "\r?\n" is still one line end.
            TEvent event;
            event.IsRealtime = true;
            event.Realtime = c;
            events.push_back(std::move(event));
            continue;
        }
        if (c == '\n' && FLastWasCR) {
            FLastWasCR = false;
            continue;
        }
        // Set only when CR LF is one end; in Grbl mode it stays false, so the LF after a CR ends a
        // second, empty line.
        FLastWasCR = FCrLfIsOneEnd && c == '\r';
        if (c == '\r' || c == '\n') {
            TEvent event;
            event.Line = std::move(FLine);
            event.Overflow = FOverflow;
            // The end byte is counted: "G0\r" gives Bytes 3. The LF swallowed after a CR counts
            // toward no line.
            event.Bytes = FPendingBytes + 1;
            events.push_back(std::move(event));
            FLine.clear();
            FPendingBytes = 0;
            FOverflow = false;
            continue;
        }
        // Bytes dropped beyond MaxLineLength still count, so Bytes matches what the stream carried
        // and not the kept text.
        ++FPendingBytes;
        if (FLine.size() < MaxLineLength)
            FLine.push_back(raw);
        else
            FOverflow = true;
    }
    return events;
}

void TSimLineSplitter::Reset()
{
    FLine.clear();
    FPendingBytes = 0;
    FOverflow = false;
    FLastWasCR = false;
}
