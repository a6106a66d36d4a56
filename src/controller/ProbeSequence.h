#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/CoreMessage.h"

// One line of a probing sequence. A probing line (G38.x) counts as done only when the controller
// reports a touch ("[PRB:x,y,z:1]") and answers "ok"; any other line needs its "ok".
class TProbeSequence;
struct TProbeStep {
    std::string Line;
    bool Probes = false;
    // A line that depends on what came before it (a touch, the controller's work offset) is made
    // when it is due; an exception from it ends the sequence as failed, with its message.
    std::function<std::string(const TProbeSequence&)> Compose;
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
    void LinkLost() { Abort(TMessage{TMessageCode::LinkLost, {}}); }
    // Ends a running sequence as failed (a reset, say).
    void Abort(const TMessage& why);

    TState State() const { return FState; }
    bool Running() const { return FState == TState::Running; }
    // Why it failed (ALARM:5, no contact) and the line it failed at ("G38.2 Z-20 F100"; empty
    // when it failed before its first line went out); no failure while it runs or succeeded.
    const std::optional<TMessage>& Failure() const { return FFailure; }
    const std::string& FailedLine() const { return FFailedLine; }
    // The machine positions of the touches, in the order of the probing lines.
    const std::vector<TPoint>& Touches() const { return FTouches; }

    // What the controller's status reports tell while the sequence runs: the work offset
    // ("WCO:"; work = machine - offset) and the machine position. The offset comes only now and
    // then, so the one known before the start is handed in.
    void SetWorkOffset(const TPoint& offset) { FWorkOffset = offset; }
    const std::optional<TPoint>& WorkOffset() const { return FWorkOffset; }
    const std::optional<TPoint>& MachinePosition() const { return FMachinePosition; }
    // The machine position reported before the sequence's second line went out, that is where the
    // machine stood before the sequence moved it (its first line being a status request).
    const std::optional<TPoint>& StartPosition() const { return FStartPosition; }
    // The offset and machine position, or an exception saying which is not known yet.
    TPoint RequireWorkOffset() const;
    TPoint RequireStartPosition() const;

    // A probe report "[PRB:x,y,z:1]": the position and whether it touched; nothing for other lines.
    struct TProbeReport {
        TPoint Position{};
        bool Touched = false;
    };
    static std::optional<TProbeReport> ParseProbeReport(std::string_view line);

  private:
    void Fail(TMessage why);
    void TakeStatusReport(std::string_view line);

    std::vector<TProbeStep> FSteps;
    std::size_t FNext = 0;               // the next step to send
    bool FAwaiting = false;              // step FNext - 1 awaits its answer
    std::size_t FAnswersBefore = 0;      // answers to earlier lines still to come before it
    std::optional<TProbeReport> FReport; // the probe report of the awaited probing line
    TState FState = TState::Running;
    std::optional<TMessage> FFailure;
    std::string FFailedLine;
    std::vector<TPoint> FTouches;
    std::optional<TPoint> FWorkOffset, FMachinePosition, FStartPosition;
};

// "Probe + Zero": the probing move as typed (the part of the text before a "G10", so an old
// one-line entry still gives its move), then Z zero at the plate's thickness and a retract 5 mm
// above the plate. Throws std::invalid_argument when the text holds no probing move.
std::vector<TProbeStep> ProbeZSteps(std::string_view probeText, double plateThickness);

// A number for a G-code word: up to three decimals, no trailing zeros, "C" locale.
std::string FormatAxisValue(double value);

// Sets the work zero at a corner with a touch plate: the plate lies on the work with two of its
// edges flush with the work's edges at the chosen corner, and the tool stands above the middle of
// the plate. The sequence asks for a status report (for the work offset), probes Z on the plate
// with the move as typed, then the plate's X edge and its Y edge from outside at half the plate's
// thickness below its top, moving by machine coordinates between the touches, and at last sets
// X, Y and Z zero at the work's corner in one line. Throws std::invalid_argument when the text
// holds no probing move or a size is out of range.
enum class TPlateCorner { FrontLeft, FrontRight, BackLeft, BackRight };
struct TCornerPlate {
    double Thickness = 0.0;    // Z, from the plate's top to the work's top
    double Width = 0.0;        // along X
    double Depth = 0.0;        // along Y
    double ToolDiameter = 0.0; // of the tool that touches the edges
    TPlateCorner Corner = TPlateCorner::FrontLeft;
};
// The clearance kept from the plate on the way around it, mm.
constexpr double CornerProbeClearance = 5.0;
std::vector<TProbeStep> CornerProbeSteps(std::string_view probeText, const TCornerPlate& plate);
// The machine position of the work's corner from the three touches (Z on top, the X edge, the
// Y edge).
TProbeSequence::TPoint CornerOfWork(const std::vector<TProbeSequence::TPoint>& touches,
                                    const TCornerPlate& plate);

// Measuring the tool's length on a fixed plate: from a status request (where the machine stands,
// and the work offset) up to the plate's start height, over the plate, probing down by `Travel`,
// and back up, all by machine coordinates. With the touch of an earlier tool (`referenceTouchZ`)
// it then shifts the work's Z zero by the difference of the two touches, so Z zero follows the
// new tool's length; without one the touch only becomes the reference.
struct TToolSetter {
    double X = 0.0, Y = 0.0, Z = 0.0; // machine position above the plate where probing starts
    double Travel = 30.0;             // how far down the probe may go
    double Feed = 100.0;
};
std::vector<TProbeStep> ToolLengthSteps(const TToolSetter& setter, std::optional<double> referenceTouchZ);
// Back to where the machine stood before a tool change: up to `safeZ`, over X/Y, then down to the
// same height of the tool's tip (a tool `lengthChange` longer stands that much higher).
std::vector<TProbeStep> ReturnAfterToolChangeSteps(const TProbeSequence::TPoint& machine, double safeZ,
                                                   double lengthChange);
