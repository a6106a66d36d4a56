/*
 * Gathers bytes into a pending line and moves that line into a queue at each LF. A CR is held back
 * one byte so it can be dropped when an LF follows. Lines are taken oldest first.
 */
#include "controller/LineFraming.h"

void TLineFramer::Feed(std::string_view bytes)
{
    for (char raw : bytes) {
        if (raw == '\n') {
            FinishLine();
            continue;
        }
        // A CR counts only right before LF; anywhere else it is part of the line.
        if (FPendingCR) {
            FPendingCR = false;
            // The held-back CR counts against the cap like any other byte.
            if (FPending.size() < FMaxLineLength)
                FPending.push_back('\r');
            else
                FDropping = true;
        }
        if (raw == '\r') {
            FPendingCR = true;
            continue;
        }
        const char c = (static_cast<unsigned char>(raw) < 0x80) ? raw : '?';
        if (FPending.size() < FMaxLineLength)
            FPending.push_back(c);
        else
            FDropping = true;
    }
}

void TLineFramer::FinishLine()
{
    // A truncated line is still queued, with the bytes it kept.
    FLines.push_back(std::move(FPending));
    FPending.clear();
    FPendingCR = false;
    FDropping = false;
}

std::optional<std::string> TLineFramer::TakeLine()
{
    if (FLines.empty()) return std::nullopt;
    std::string line = std::move(FLines.front());
    FLines.pop_front();
    return line;
}

void TLineFramer::Reset()
{
    FPending.clear();
    FPendingCR = false;
    FDropping = false;
    FLines.clear();
}
