#include "controller/HeightMapProbe.h"

#include <cmath>
#include <stdexcept>

#include "common/TextFields.h"

namespace {

// Steps before the first point's: units and distances, then up to the clearance.
constexpr std::size_t LeadSteps = 2;
// Steps per point: over it, probe, up.
constexpr std::size_t PointSteps = 3;

} // namespace

THeightMapProbe::THeightMapProbe(THeightMap grid, const THeightMapProbeSettings& settings,
                                 const THeightMap::TPoint& workOffset, TClock clock)
    : FMap(std::move(grid)), FSettings(settings), FClock(std::move(clock))
{
    if (!std::isfinite(settings.Clearance) || !std::isfinite(settings.Depth) ||
        !(settings.Depth < settings.Clearance))
        throw std::invalid_argument("the probing depth must lie below the clearance height");
    if (!std::isfinite(settings.Feed) || !(settings.Feed > 0.0))
        throw std::invalid_argument("the probing feed must be greater than 0");
    FMap.SetWorkOffset(workOffset);
    const std::string clearance = "G0 Z" + FormatAxisValue(settings.Clearance);
    const std::string probe =
        "G38.2 Z" + FormatAxisValue(settings.Depth) + " F" + FormatAxisValue(settings.Feed);
    std::vector<TProbeStep> steps = {{"G21 G90", false, {}}, {clearance, false, {}}};
    for (int j = 0; j < FMap.CountY(); ++j) {
        for (int k = 0; k < FMap.CountX(); ++k) {
            const int i = j % 2 == 0 ? k : FMap.CountX() - 1 - k;
            FOrder.push_back({i, j});
            steps.push_back(
                {"G0 X" + FormatAxisValue(FMap.PointX(i)) + " Y" + FormatAxisValue(FMap.PointY(j)),
                 false,
                 {}});
            steps.push_back({probe, true, {}});
            steps.push_back({clearance, false, {}});
        }
    }
    FSequence = std::make_unique<TProbeSequence>(std::move(steps));
    FSequence->SetWorkOffset(workOffset);
    FStartMs = FLastPointMs = FClock();
}

std::optional<std::string> THeightMapProbe::TakeLineToSend()
{
    if (FState != TState::Running) return std::nullopt;
    if (FRetreat) return FAwaitingFailedAnswer ? std::nullopt : FRetreat->TakeLineToSend();
    std::optional<std::string> line = FSequence->TakeLineToSend();
    if (line) ++FStepsSent;
    return line;
}

void THeightMapProbe::TakeLine(std::string_view line)
{
    if (FState != TState::Running) return;
    if (FRetreat) {
        if (FAwaitingFailedAnswer) {
            // After an alarm the failed line is still answered; what is sent next waits for it.
            const std::string_view text = StripBlanksAndControls(line);
            if (text == "ok" || text.starts_with("error:")) FAwaitingFailedAnswer = false;
            return;
        }
        FRetreat->TakeLine(line);
        if (FRetreat->State() == TProbeSequence::TState::Succeeded) {
            FRaised = true;
            FState = TState::Failed;
        } else if (FRetreat->State() == TProbeSequence::TState::Failed) {
            FFailure += "; raising the tool failed: " +
                        EnglishMessageAt(FRetreat->Failure().value_or(TMessage{}), FRetreat->FailedLine());
            FState = TState::Failed;
        }
        return;
    }
    FSequence->TakeLine(line);
    // Every touch fills in its point.
    while (FDone < FSequence->Touches().size()) {
        const TGridPoint point = FOrder[FDone];
        // The report has thousandths; the difference is kept to a ten-thousandth, so a height
        // reads in the map file as it was reported.
        const double height = FSequence->Touches()[FDone][2] - FMap.WorkOffset()[2];
        FMap.SetZ(point.I, point.J, std::round(height * 10000.0) / 10000.0);
        ++FDone;
        FLastPointMs = FClock();
    }
    if (FSequence->State() == TProbeSequence::TState::Succeeded)
        FState = TState::Succeeded;
    else if (FSequence->State() == TProbeSequence::TState::Failed)
        Failed(StripBlanksAndControls(line));
}

void THeightMapProbe::Failed(std::string_view answer)
{
    // The step that awaited its answer names the point.
    const std::size_t step = FStepsSent - 1;
    FFailure.clear();
    if (step >= LeadSteps) {
        const std::size_t number = (step - LeadSteps) / PointSteps;
        const TGridPoint point = FOrder[number];
        FFailedPoint = TFailedPoint{point.I, point.J, number + 1};
        FFailure = "point " + std::to_string(number + 1) + " of " + std::to_string(FOrder.size()) + " (X " +
                   FormatAxisValue(FMap.PointX(point.I)) + " Y " + FormatAxisValue(FMap.PointY(point.J)) +
                   "): ";
    }
    FFailure += EnglishMessageAt(FSequence->Failure().value_or(TMessage{}), FSequence->FailedLine());
    // The probe's own alarms leave the tool where it stopped, in the air or resting on the work:
    // unlocked, it goes straight up. After an error or a missing touch it goes up at once; after
    // any other alarm (a limit switch, say) nothing moves.
    const bool probeAlarm = answer == "ALARM:4" || answer == "ALARM:5";
    if (!probeAlarm && !answer.starts_with("error:") && answer != "ok") {
        FState = TState::Failed;
        return;
    }
    std::vector<TProbeStep> steps;
    if (probeAlarm) steps.push_back({"$X", false, {}});
    steps.push_back({"G0 Z" + FormatAxisValue(FSettings.Clearance), false, {}});
    FRetreat = std::make_unique<TProbeSequence>(std::move(steps));
    FAwaitingFailedAnswer = probeAlarm;
}

void THeightMapProbe::LinkLost()
{
    Abort("Verbindung verloren");
}

void THeightMapProbe::Abort(std::string_view why)
{
    if (FState != TState::Running) return;
    if (!FRetreat) {
        FSequence->Abort(TMessage{TMessageCode::AsGiven, {std::string(why)}});
        FFailure = EnglishMessageAt(FSequence->Failure().value_or(TMessage{}), FSequence->FailedLine());
    } else {
        FFailure += "; raising the tool stopped: " + std::string(why);
    }
    FState = TState::Failed;
}

std::optional<double> THeightMapProbe::SecondsLeft() const
{
    if (FDone == 0) return std::nullopt;
    const double perPoint =
        static_cast<double>(FLastPointMs - FStartMs) / 1000.0 / static_cast<double>(FDone);
    return perPoint * static_cast<double>(FOrder.size() - FDone);
}
