#include "controller/ControllerIdentification.h"

#include <algorithm>

#include "controller/ControllerProtocol.h"

// Tracks one identification exchange using millisecond times that the caller supplies. TakeLine
// records each line and when it came. TakeQuestion hands out "$I" once the welcome wait is over,
// and again after AskAgainMs without an answer. Done and WaitMs read the same state to tell the
// caller when to stop or when to look again. A negative welcome wait counts as none.
TControllerIdentification::TControllerIdentification(std::int64_t nowMs, std::int64_t welcomeWaitMs)
    : FWelcomeUntilMs(nowMs + std::max<std::int64_t>(welcomeWaitMs, 0)), FLastLineMs(nowMs)
{
}

bool TControllerIdentification::WaitingForWelcome(std::int64_t nowMs) const
{
    // Once the question has gone out, the welcome wait is over for good.
    if (FAskedMs >= 0) return false;
    if (nowMs < FWelcomeUntilMs) return true;
    // A board still talking (a long start-up report) is not interrupted by the question.
    return FHeardLine && nowMs - FLastLineMs < SettleMs;
}

std::string TControllerIdentification::TakeQuestion(std::int64_t nowMs)
{
    if (FAnswered || FGreeted || WaitingForWelcome(nowMs)) return {};
    // When the question was asked at 1000, a call at 2000 gets nothing and one at 2500 asks again.
    if (FAskedMs >= 0 && nowMs - FAskedMs < AskAgainMs) return {};
    FAskedMs = nowMs;
    return std::string(Question);
}

void TControllerIdentification::TakeLine(std::string_view line, std::int64_t nowMs)
{
    // Every line, known or not, restarts the quiet that Done and WaitingForWelcome measure.
    FLastLineMs = nowMs;
    FHeardLine = true;
    line = StripBlanksAndControls(line);
    if (const TControllerKind kind = KindOfGreeting(line); kind != TControllerKind::Unknown) {
        FKind = kind;
        FGreeted = true;
        return;
    }
    // A version line tells the kind but ends nothing; the "ok" after it does.
    if (const TControllerKind kind = KindOfVersion(line); kind != TControllerKind::Unknown) {
        FKind = kind;
        return;
    }
    // Only "ok" answers the question: a controller may report an "error:" of its own right after
    // the link opens (Grbl about its settings memory), which cannot be told from a refusal.
    if (FAskedMs >= 0 && line == "ok") FAnswered = true;
}

bool TControllerIdentification::Done(std::int64_t nowMs) const
{
    if (FAnswered) return true;
    return FGreeted && nowMs - FLastLineMs >= SettleMs;
}

std::int64_t TControllerIdentification::WaitMs(std::int64_t nowMs) const
{
    if (FAnswered) return 1;
    // Greeted with the last line at 1000, a call at 1100 gets 250 - 100 = 150.
    if (FGreeted) return std::max<std::int64_t>(1, SettleMs - (nowMs - FLastLineMs));
    if (WaitingForWelcome(nowMs))
        return std::max<std::int64_t>(
            {1, FWelcomeUntilMs - nowMs, FHeardLine ? SettleMs - (nowMs - FLastLineMs) : 0});
    // Not yet asked and no longer waiting: TakeQuestion would ask now.
    if (FAskedMs < 0) return 1;
    return std::max<std::int64_t>(1, AskAgainMs - (nowMs - FAskedMs));
}

TControllerKind TControllerIdentification::KindOfGreeting(std::string_view line)
{
    line = StripBlanksAndControls(line);
    if (!line.starts_with("Grbl ")) return TControllerKind::Unknown;
    // A FluidNC greeting also begins with "Grbl ", so it is told apart by its name later in the
    // line.
    return line.find("FluidNC") != std::string_view::npos ? TControllerKind::FluidNC : TControllerKind::Grbl;
}

TControllerKind TControllerIdentification::KindOfVersion(std::string_view line)
{
    line = StripBlanksAndControls(line);
    if (!line.starts_with("[VER:")) return TControllerKind::Unknown;
    if (line.find("FluidNC") != std::string_view::npos) return TControllerKind::FluidNC;
    // Grbl numbers its versions 1.x ("[VER:1.1h.20190825:]").
    return line.starts_with("[VER:1.") ? TControllerKind::Grbl : TControllerKind::Unknown;
}
