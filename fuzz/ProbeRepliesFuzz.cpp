// Fuzz target of the controller's answers during a probing sequence: "Probe + Zero", the corner
// probe with a plate whose sizes come from the input, and the tool-length measurement with and
// without a reference touch. The first byte picks the sequence, the rest is what the controller
// says, line by line, with the sequence's next line sent whenever it is ready. Promises checked:
// a zero (G10) goes out only when every probing line before it reported a touch, nothing goes out
// once the sequence has ended, a failure says why, and no line carries a number that is not one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "controller/ProbeSequence.h"

using namespace FuzzSupport;

namespace {

double SizeFrom(uint8_t byte)
{
    return 0.5 + byte / 8.0; // 0.5 .. 32.375 mm
}

std::vector<TProbeStep> StepsFor(uint8_t choice, const uint8_t* sizes)
{
    switch (choice % 4) {
    case 0:
        return ProbeZSteps("G38.2 Z-20 F100", SizeFrom(sizes[0]) - 0.5);
    case 1: {
        TCornerPlate plate;
        plate.Thickness = SizeFrom(sizes[0]);
        plate.Width = SizeFrom(sizes[1]) * 4;
        plate.Depth = SizeFrom(sizes[2]) * 4;
        plate.ToolDiameter = SizeFrom(sizes[3]) - 0.5;
        plate.Corner = static_cast<TPlateCorner>(sizes[4] % 4);
        return CornerProbeSteps("G38.2 Z-15 F80", plate);
    }
    case 2:
        return ToolLengthSteps(TToolSetter{10, 20, -5, 30, 100}, std::nullopt);
    default:
        return ToolLengthSteps(TToolSetter{10, 20, -5, 30, 100}, -42.125);
    }
}

bool HasNonNumber(const std::string& line)
{
    return line.find("nan") != std::string::npos || line.find("inf") != std::string::npos ||
           line.find("NAN") != std::string::npos || line.find("INF") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) return 0;
    std::vector<TProbeStep> steps;
    try {
        steps = StepsFor(data[0], data + 1);
    } catch (const std::invalid_argument&) {
        return 0; // a plate the window refuses before anything is sent
    }
    TProbeSequence sequence(steps);
    std::size_t sent = 0;
    std::size_t probingSent = 0;
    auto sendWhatIsReady = [&] {
        while (std::optional<std::string> line = sequence.TakeLineToSend()) {
            Require(sequence.Running(), "a line went out after the sequence ended");
            Require(sent < steps.size(), "more lines went out than the sequence has");
            Require(!HasNonNumber(*line), "a line carries a number that is not one");
            if (line->find("G10") != std::string::npos)
                Require(sequence.Touches().size() == probingSent,
                        "a zero went out without every touch before it");
            if (steps[sent].Probes) ++probingSent;
            ++sent;
        }
    };
    sendWhatIsReady();
    for (std::string_view line : SplitLines(AsText(data + 6, size - 6))) {
        const TProbeSequence::TState before = sequence.State();
        sequence.TakeLine(line);
        if (before != TProbeSequence::TState::Running)
            Require(sequence.State() == before, "an ended sequence changed its outcome");
        // Blanks and control bytes around a line are no part of it.
        if (const auto report = TProbeSequence::ParseProbeReport(line))
            Require(line.find("[PRB:") != std::string_view::npos,
                    "a line that is no probe report was read as one");
        sendWhatIsReady();
    }
    if (sequence.State() == TProbeSequence::TState::Failed)
        Require(sequence.Failure().has_value() && !EnglishMessage(*sequence.Failure()).empty(),
                "a failure without a reason");
    if (sequence.State() == TProbeSequence::TState::Succeeded)
        Require(sent == steps.size() && sequence.Touches().size() == probingSent,
                "a success without every line answered and every probe touched");
    for (const auto& touch : sequence.Touches())
        for (double v : touch)
            Require(std::isfinite(v), "a touch at a position that is not a number");
    sequence.LinkLost();
    Require(!sequence.Running(), "a lost link left the sequence running");
    Require(!sequence.TakeLineToSend(), "a line went out after the link was lost");
    return 0;
}
