#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Which firmware answers on the link.
enum class TControllerKind { Unknown, FluidNC, Grbl };

// Finds out which controller answers on a freshly opened link before anything goes out whose
// bytes depend on it (a Grbl controller takes CR and LF each as a line end, so every CR LF line
// would bring two answers). The controller is asked with "$I" ended by LF alone, which every
// firmware of the family takes as one line and answers with its version and "ok".
//
// A controller that restarts when the link opens greets about a second later and may lose a
// question that came before: the question is asked again after AskAgainMs without an answer.
// A greeting tells the kind at once; what the controller still answers to a question it kept is
// taken here during SettleMs of quiet after it, so no answer can reach the record of awaited
// lines. A controller that answers at once costs no wait at all.
class TControllerIdentification
{
  public:
    static constexpr std::int64_t AskAgainMs = 1500;
    static constexpr std::int64_t SettleMs = 250;
    static constexpr std::string_view Question = "$I\n";

    // How long a serial link waits for the welcome of a board that restarts as it is opened.
    static constexpr std::int64_t SerialWelcomeWaitMs = 2500;

    explicit TControllerIdentification(std::int64_t nowMs, std::int64_t welcomeWaitMs = 0);

    // The bytes to write now, empty when nothing is to be asked. The first call asks.
    std::string TakeQuestion(std::int64_t nowMs);
    // A line the controller sent while identifying (blank lines are not handed over).
    void TakeLine(std::string_view line, std::int64_t nowMs);
    // The controller answered the question with "ok", or greeted and has been quiet for SettleMs.
    // A firmware that refuses the question is asked again until the caller gives up.
    bool Done(std::int64_t nowMs) const;
    // Milliseconds until Done or TakeQuestion may change by time alone (at least 1).
    std::int64_t WaitMs(std::int64_t nowMs) const;
    TControllerKind Kind() const { return FKind; }

    // The kind a greeting names ("Grbl 1.1h ['$' for help]", "Grbl 3.7 [FluidNC v3.7.1 ...]"),
    // Unknown for any other line.
    static TControllerKind KindOfGreeting(std::string_view line);
    // The kind a version line of "$I" names ("[VER:1.1h.20190825:]", "[VER:3.7 FluidNC v3.7.1:]").
    static TControllerKind KindOfVersion(std::string_view line);

  private:
    bool WaitingForWelcome(std::int64_t nowMs) const;

    std::int64_t FWelcomeUntilMs;
    bool FHeardLine = false;
    std::int64_t FAskedMs = -1;
    std::int64_t FLastLineMs = -1;
    bool FAnswered = false;
    bool FGreeted = false;
    TControllerKind FKind = TControllerKind::Unknown;
};
