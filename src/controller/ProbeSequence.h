#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of a probing sequence. A probing line (G38.x) counts as done only when the controller
// reports a touch ("[PRB:x,y,z:1]") and answers "ok"; any other line needs its "ok".
struct TProbeStep {
    std::string Line;
    bool Probes = false;
};

// Runs a probing sequence one line at a time, driven by what the controller answers: each line
// goes out when the one before it is done, and the first failure ends it with nothing more sent.
// A failure is a probe that did not touch ("[PRB:...:0]"), an alarm (ALARM:4 when the probe was
// already in contact, ALARM:5 when the travel ended without a touch), or an error answer. So a
// zero placed after the probing lines is set only when every probe touched.
class TProbeSequence
{
  public:
    enum class TState { Running, Succeeded, Failed };
    using TPoint = std::array<double, 3>;

    explicit TProbeSequence(std::vector<TProbeStep> steps);

    // The line to send now, or nothing while a line awaits its answer or the sequence has ended.
    // `answersBefore` lines sent earlier still await their answers, which come first and are not
    // taken for the answer to this line.
    std::optional<std::string> TakeLineToSend(std::size_t answersBefore = 0);
    bool ReadyToSend() const { return FState == TState::Running && !FAwaiting && FNext < FSteps.size(); }
    // A line received from the controller.
    void TakeLine(std::string_view line);
    // The link went while the sequence ran.
    void LinkLost() { Abort("Verbindung verloren"); }
    // Ends a running sequence as failed (a reset, say).
    void Abort(std::string_view why);

    TState State() const { return FState; }
    bool Running() const { return FState == TState::Running; }
    // Why it failed, for the user: "ALARM:5 (keine Berührung) bei G38.2 Z-20 F100".
    const std::string& FailureText() const { return FFailure; }
    // The machine positions of the touches, in the order of the probing lines.
    const std::vector<TPoint>& Touches() const { return FTouches; }

    // A probe report "[PRB:x,y,z:1]": the position and whether it touched; nothing for other lines.
    struct TProbeReport {
        TPoint Position{};
        bool Touched = false;
    };
    static std::optional<TProbeReport> ParseProbeReport(std::string_view line);

  private:
    void Fail(std::string_view why);

    std::vector<TProbeStep> FSteps;
    std::size_t FNext = 0;               // the next step to send
    bool FAwaiting = false;              // step FNext - 1 awaits its answer
    std::size_t FAnswersBefore = 0;      // answers to earlier lines still to come before it
    std::optional<TProbeReport> FReport; // the probe report of the awaited probing line
    TState FState = TState::Running;
    std::string FFailure;
    std::vector<TPoint> FTouches;
};

// "Probe + Zero": the probing move as typed (the part of the text before a "G10", so an old
// one-line entry still gives its move), then Z zero at the plate's thickness and a retract 5 mm
// above the plate. Throws std::invalid_argument when the text holds no probing move.
std::vector<TProbeStep> ProbeZSteps(std::string_view probeText, double plateThickness);

// A number for a G-code word: up to three decimals, no trailing zeros, "C" locale.
std::string FormatAxisValue(double value);
