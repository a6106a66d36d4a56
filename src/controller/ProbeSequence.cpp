#include "controller/ProbeSequence.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/TextFields.h"

TProbeSequence::TProbeSequence(std::vector<TProbeStep> steps) : FSteps(std::move(steps))
{
    if (FSteps.empty()) FState = TState::Succeeded;
}

std::optional<std::string> TProbeSequence::TakeLineToSend(std::size_t answersBefore)
{
    if (FState != TState::Running || FAwaiting || FNext >= FSteps.size()) return std::nullopt;
    FAwaiting = true;
    FAnswersBefore = answersBefore;
    FReport.reset();
    return FSteps[FNext++].Line;
}

void TProbeSequence::Fail(std::string_view why)
{
    FState = TState::Failed;
    FFailure = std::string(why);
    if (FNext > 0) FFailure += " bei " + FSteps[FNext - 1].Line;
}

void TProbeSequence::TakeLine(std::string_view line)
{
    if (FState != TState::Running || !FAwaiting) return;
    const std::string_view text = StripBlanksAndControls(line);
    const TProbeStep& step = FSteps[FNext - 1];
    if (FAnswersBefore > 0 && (text == "ok" || text.starts_with("error:"))) {
        --FAnswersBefore; // the answer to a line sent before this one
        return;
    }
    // An alarm stops the machine whoever caused it: the probing cannot go on.
    if (text.starts_with("ALARM:")) {
        const std::string_view code = text.substr(6);
        if (code == "4")
            Fail("ALARM:4 (Taster war schon ausgelöst)");
        else if (code == "5")
            Fail("ALARM:5 (keine Berührung)");
        else
            Fail(text);
        return;
    }
    if (text.starts_with("error:")) {
        Fail(text);
        return;
    }
    if (step.Probes) {
        if (const std::optional<TProbeReport> report = ParseProbeReport(text)) {
            FReport = report;
            return;
        }
    }
    if (text != "ok") return;
    FAwaiting = false;
    if (step.Probes) {
        if (!FReport) return Fail("keine Meldung [PRB:] vom Taster");
        if (!FReport->Touched) return Fail("keine Berührung ([PRB:...:0])");
        FTouches.push_back(FReport->Position);
    }
    if (FNext >= FSteps.size()) FState = TState::Succeeded;
}

void TProbeSequence::Abort(std::string_view why)
{
    if (FState == TState::Running) Fail(why);
}

std::optional<TProbeSequence::TProbeReport> TProbeSequence::ParseProbeReport(std::string_view line)
{
    line = StripBlanksAndControls(line);
    if (!line.starts_with("[PRB:") || !line.ends_with("]")) return std::nullopt;
    std::string_view body = line.substr(5, line.size() - 6);
    const std::size_t colon = body.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view flag = body.substr(colon + 1);
    if (flag != "0" && flag != "1") return std::nullopt;
    TProbeReport report;
    report.Touched = flag == "1";
    body = body.substr(0, colon);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::size_t comma = body.find(',');
        const std::string_view value = axis < 2 ? body.substr(0, comma) : body;
        if ((axis < 2 && comma == std::string_view::npos) || value.empty()) return std::nullopt;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), report.Position[axis]);
        if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
        if (axis < 2) body = body.substr(comma + 1);
    }
    return report;
}

std::string FormatAxisValue(double value)
{
    if (std::fabs(value) < 0.0005) value = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    std::string text = buffer;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::vector<TProbeStep> ProbeZSteps(std::string_view probeText, double plateThickness)
{
    // The probing move ends where a following "G10" begins (the old entry put all in one line).
    std::string upper(probeText);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t end = upper.find("G10");
    std::string move(StripBlanksAndControls(probeText.substr(0, std::min(end, probeText.size()))));
    if (upper.find("G38") == std::string::npos || upper.find("G38") >= end || move.empty())
        throw std::invalid_argument("Keine Antastbewegung (G38.2) im Feld \"Probe + Zero\"");
    return {{move, true},
            {"G10 L20 P0 Z" + FormatAxisValue(plateThickness), false},
            {"G0 Z" + FormatAxisValue(plateThickness + 5.0), false}};
}
