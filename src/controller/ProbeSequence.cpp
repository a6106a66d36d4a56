/*
 * Runs a probing job as a list of steps sent one at a time. The caller takes a line with
 * TakeLineToSend, feeds every answer to TakeLine, and gets the next line only after the current
 * step's "ok". Steps with a Compose function build their line just before sending, from the
 * touches, work offset and start position gathered so far from probe and status reports. A probing
 * step succeeds only when a "[PRB:...]" report showing contact arrives before its "ok"; an alarm,
 * an error or a throwing composer fails the whole sequence. The builder functions turn a probe
 * text, a plate or a tool setter into such step lists.
 */
#include "controller/ProbeSequence.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>

#include "common/TextFields.h"
#include "controller/ControllerProtocol.h"

TProbeSequence::TProbeSequence(std::vector<TProbeStep> steps) : FSteps(std::move(steps))
{
    // An empty list has nothing to wait for, so it succeeds at once.
    if (FSteps.empty()) FState = TState::Succeeded;
}

std::optional<std::string> TProbeSequence::TakeLineToSend(std::size_t answersBefore)
{
    // Nothing is handed out while the previous step's answer is outstanding, so steps never
    // overlap.
    if (FState != TState::Running || FAwaiting || FNext >= FSteps.size()) return std::nullopt;
    TProbeStep& step = FSteps[FNext];
    if (step.Compose) {
        try {
            // Compose runs only when its turn comes, so it can use touches recorded by earlier
            // probing steps.
            step.Line = step.Compose(*this);
        } catch (const TMessageError& error) {
            // A composer's own message error is kept as given; FFailedLine is not set, because
            // this step's line never went out.
            FState = TState::Failed;
            FFailure = error.Message();
            return std::nullopt;
        } catch (const std::exception& error) {
            FState = TState::Failed;
            // Any other exception fails the sequence with its what() text, e.g. std::out_of_range
            // from Touches().at when there are too few touches.
            FFailure = TMessage{TMessageCode::AsGiven, {error.what()}};
            return std::nullopt;
        }
    }
    FAwaiting = true;
    // answersBefore counts the "ok"/"error:" answers still due for lines sent earlier outside the
    // sequence; TakeLine discards that many before taking an answer as this step's.
    FAnswersBefore = answersBefore;
    // A report left over from an earlier step must not count for this one.
    FReport.reset();
    return FSteps[FNext++].Line;
}

void TProbeSequence::Fail(TMessage why)
{
    FState = TState::Failed;
    FFailure = std::move(why);
    // The failed line is the last one sent, or empty when none was sent.
    FFailedLine = FNext > 0 ? FSteps[FNext - 1].Line : std::string();
}

void TProbeSequence::TakeLine(std::string_view line)
{
    if (FState != TState::Running || !FAwaiting) return;
    const std::string_view text = StripBlanksAndControls(line);
    // Status reports update the offset and the position but never end a step.
    if (text.starts_with("<")) return TakeStatusReport(text);
    const TProbeStep& step = FSteps[FNext - 1];
    // E.g. with answersBefore 1, the first "ok" is dropped as the earlier line's answer and the
    // second ends this step. Alarms are never counted this way.
    if (FAnswersBefore > 0 && (text == "ok" || text.starts_with("error:"))) {
        --FAnswersBefore; // the answer to a line sent before this one
        return;
    }
    // An alarm stops the machine whoever caused it: the probing cannot go on.
    if (text.starts_with("ALARM:")) {
        const std::string_view code = text.substr(6);
        // Alarm codes 4 and 5 have their own messages; any other alarm is reported as received.
        if (code == "4")
            Fail(TMessage{TMessageCode::ProbeAlreadyTouching, {}});
        else if (code == "5")
            Fail(TMessage{TMessageCode::ProbeAlarmNoContact, {}});
        else
            Fail(TMessage{TMessageCode::AsGiven, {std::string(text)}});
        return;
    }
    if (text.starts_with("error:")) {
        Fail(TMessage{TMessageCode::AsGiven, {std::string(text)}});
        return;
    }
    // Probe reports are looked for only on probing steps. On other steps such lines, like any
    // other text before "ok", are ignored.
    if (step.Probes) {
        if (const std::optional<TProbeReport> report = ParseProbeReport(text)) {
            FReport = report;
            return;
        }
    }
    if (text != "ok") return;
    FAwaiting = false;
    if (step.Probes) {
        // The report must arrive before "ok". No report fails with ProbeNoReport, and a report
        // with flag 0 fails as no contact.
        if (!FReport) return Fail(TMessage{TMessageCode::ProbeNoReport, {}});
        if (!FReport->Touched) return Fail(TMessage{TMessageCode::ProbeReportNoContact, {}});
        // Touches are kept in step order, so index 0 is the contact of the first probing step.
        FTouches.push_back(FReport->Position);
    }
    // The sequence succeeds only after the last step's "ok"; until then it stays Running for the
    // next TakeLineToSend.
    if (FNext >= FSteps.size()) FState = TState::Succeeded;
}

void TProbeSequence::TakeStatusReport(std::string_view line)
{
    const TStatusReport report = ParsePosition(line);
    // The offset is kept until a later report brings a new one, so a report without an offset
    // still converts through the last known one.
    if (report.HasWorkOffset) FWorkOffset = TPoint{report.OffsetX, report.OffsetY, report.OffsetZ};
    // The machine position comes straight from the report when present. Otherwise it is the work
    // position plus the last known offset: WPos 10,0,0 with offset -100,-50,-20 gives -90,-50,-20.
    // A report with neither leaves the start position alone. While FNext is at most 1, the
    // position also becomes the start position.
    if (report.HasMachinePosition)
        FMachinePosition = TPoint{report.MachineX, report.MachineY, report.MachineZ};
    else if (report.HasPosition && FWorkOffset)
        FMachinePosition =
            TPoint{report.X + (*FWorkOffset)[0], report.Y + (*FWorkOffset)[1], report.Z + (*FWorkOffset)[2]};
    else
        return;
    // Until the line after the first has gone out the machine has not been moved by the sequence.
    if (FNext <= 1) FStartPosition = FMachinePosition;
}

TProbeSequence::TPoint TProbeSequence::RequireWorkOffset() const
{
    // Composers call these so that a missing value throws, and TakeLineToSend turns that throw
    // into a failed sequence.
    if (!FWorkOffset) throw TMessageError(TMessage{TMessageCode::WorkOffsetUnknown, {}});
    return *FWorkOffset;
}

TProbeSequence::TPoint TProbeSequence::RequireStartPosition() const
{
    if (!FStartPosition) throw TMessageError(TMessage{TMessageCode::MachinePositionUnknown, {}});
    return *FStartPosition;
}

void TProbeSequence::Abort(const TMessage& why)
{
    // Only a running sequence is failed; a finished or already failed one keeps its outcome.
    if (FState == TState::Running) Fail(why);
}

std::optional<TProbeSequence::TProbeReport> TProbeSequence::ParseProbeReport(std::string_view line)
{
    line = StripBlanksAndControls(line);
    if (!line.starts_with("[PRB:") || !line.ends_with("]")) return std::nullopt;
    std::string_view body = line.substr(5, line.size() - 6);
    // Splitting at the last colon separates the position list from the flag: "[PRB:1.5,2,-3.25:1]"
    // gives the body "1.5,2,-3.25" and the flag "1".
    const std::size_t colon = body.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view flag = body.substr(colon + 1);
    if (flag != "0" && flag != "1") return std::nullopt;
    TProbeReport report;
    report.Touched = flag == "1";
    body = body.substr(0, colon);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::size_t comma = body.find(',');
        // The third value takes the rest of the body, so a fourth comma-separated value makes
        // from_chars stop early and the report is refused.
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
    // Values that would print as "-0.000" are made 0, so no negative zero is written.
    if (std::fabs(value) < 0.0005) value = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    std::string text = buffer;
    // "%.3f" always prints a decimal point, so only fraction zeros are trimmed: 1.500 gives "1.5",
    // 10.000 gives "10" and 0.000 gives "0".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

namespace {

// The probing move of the "Probe + Zero" entry: the text before a "G10".
std::string ProbingMove(std::string_view probeText)
{
    // It ends where a following "G10" begins (the old entry put all in one line).
    std::string upper(probeText);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The search runs on an upper-case copy of the same length, so its positions apply to the
    // original text. E.g. "G38.2 Z-20 F50 g10 L20 P0 Z0" yields "G38.2 Z-20 F50".
    std::size_t end = upper.find("G10");
    std::string move(StripBlanksAndControls(probeText.substr(0, std::min(end, probeText.size()))));
    // A G38 that appears only after the G10, or an empty move, is refused.
    if (upper.find("G38") == std::string::npos || upper.find("G38") >= end || move.empty())
        throw TMessageError(TMessage{TMessageCode::ProbeNoProbingMove, {}});
    return move;
}

// The feed of a probing move ("F" word), or 100 mm/min when it has none.
double ProbingFeed(std::string_view move)
{
    for (std::size_t i = 0; i < move.size(); ++i) {
        if (move[i] != 'F' && move[i] != 'f') continue;
        double feed = 0.0;
        const char* begin = move.data() + i + 1;
        const auto [end, error] = std::from_chars(begin, move.data() + move.size(), feed);
        // The first "F" followed by a positive number wins; "F", "F0" or "F-5" is skipped and the
        // search goes on. E.g. "G38.2 Z-20 F50" gives 50.
        if (error == std::errc() && end != begin && feed > 0.0) return feed;
    }
    return 100.0;
}

std::string MachineMove(const char* axes, std::initializer_list<double> values)
{
    std::string line = "G53 G0";
    std::size_t axis = 0;
    // axes supplies one letter per value, in order: MachineMove("XY", {1.5, -2}) gives "G53 G0
    // X1.5 Y-2".
    for (const double value : values)
        line += std::string(" ") + axes[axis++] + FormatAxisValue(value);
    return line;
}

} // namespace

std::vector<TProbeStep> ProbeZSteps(std::string_view probeText, double plateThickness)
{
    const std::string move = ProbingMove(probeText);
    // Probes, then sets work Z so the touch point reads as the plate thickness, then goes 5 above
    // it. E.g. thickness 10 gives "G10 L20 P0 Z10" and "G0 Z15".
    return {{move, true, {}},
            {"G10 L20 P0 Z" + FormatAxisValue(plateThickness), false, {}},
            {"G0 Z" + FormatAxisValue(plateThickness + 5.0), false, {}}};
}

TProbeSequence::TPoint CornerOfWork(const std::vector<TProbeSequence::TPoint>& touches,
                                    const TCornerPlate& plate)
{
    // sx is +1 for left corners and -1 for right ones; sy is +1 for front corners and -1 for back
    // ones.
    const double sx =
        (plate.Corner == TPlateCorner::FrontLeft || plate.Corner == TPlateCorner::BackLeft) ? 1 : -1;
    const double sy =
        (plate.Corner == TPlateCorner::FrontLeft || plate.Corner == TPlateCorner::FrontRight) ? 1 : -1;
    // E.g. for a front-left corner, a 6 mm tool and an X touch at -121, the edge is at -118. Z is
    // the top touch less the plate thickness.
    const double radius = plate.ToolDiameter / 2.0;
    // The tool touched an edge with its side: the edge lies one radius further on.
    return {touches.at(1)[0] + sx * radius, touches.at(2)[1] + sy * radius,
            touches.at(0)[2] - plate.Thickness};
}

std::vector<TProbeStep> CornerProbeSteps(std::string_view probeText, const TCornerPlate& plate)
{
    const std::string move = ProbingMove(probeText);
    // The negated comparisons refuse NaN sizes as well as out-of-range ones.
    if (!(plate.Thickness > 0.0) || !(plate.Width > 0.0) || !(plate.Depth > 0.0) ||
        !(plate.ToolDiameter >= 0.0) || plate.Thickness > 1000.0 || plate.Width > 1000.0 ||
        plate.Depth > 1000.0 || plate.ToolDiameter > 100.0)
        throw TMessageError(TMessage{TMessageCode::ProbePlateSizeInvalid, {}});
    // The X and Y probes reuse the Z probe's feed, or 100 when it has none.
    const std::string feed = " F" + FormatAxisValue(ProbingFeed(move));
    // Towards the plate: from the left (+X) for a left corner, from the front (+Y) for a front one.
    const double sx =
        (plate.Corner == TPlateCorner::FrontLeft || plate.Corner == TPlateCorner::BackLeft) ? 1 : -1;
    const double sy =
        (plate.Corner == TPlateCorner::FrontLeft || plate.Corner == TPlateCorner::FrontRight) ? 1 : -1;
    const double c = CornerProbeClearance;
    const double r = plate.ToolDiameter / 2.0;
    using S = const TProbeSequence&;
    // Touches: [0] on top, [1] the X edge, [2] the Y edge. The X/Y probes go no further than the
    // point above which the Z touch was: the plate's middle.
    const auto top = [](S s) { return s.Touches().at(0); };
    // above lifts to the clearance over the top touch, and halfDown lowers to half the plate
    // thickness below it, both in machine coordinates.
    const auto above = [top, c](S s) { return MachineMove("Z", {top(s)[2] + c}); };
    const auto halfDown = [top, plate](S s) { return MachineMove("Z", {top(s)[2] - plate.Thickness / 2.0}); };
    // The steps run in this order: "?" for a status report, Z touch, lift, move outside the X
    // edge, lower, probe X, back off, lift, move outside the Y edge, lower, probe Y, back off,
    // lift, set zero. Each probe target is a machine position less the work offset, e.g. top X
    // -100 with offset X -150 gives "G38.2 X50".
    return {
        {"?", false, {}},
        {move, true, {}},
        {{}, false, above},
        {{}, false, [=](S s) { return MachineMove("X", {top(s)[0] - sx * (plate.Width / 2.0 + r + c)}); }},
        {{}, false, halfDown},
        {{},
         true,
         [=](S s) { return "G38.2 X" + FormatAxisValue(top(s)[0] - s.RequireWorkOffset()[0]) + feed; }},
        {{}, false, [=](S s) { return MachineMove("X", {s.Touches().at(1)[0] - sx * c}); }},
        {{}, false, above},
        {{},
         false,
         [=](S s) {
             // The move to the Y start puts X back at the top touch, so the Y probe runs along the
             // plate's middle.
             return MachineMove("XY", {top(s)[0], top(s)[1] - sy * (plate.Depth / 2.0 + r + c)});
         }},
        {{}, false, halfDown},
        {{},
         true,
         [=](S s) { return "G38.2 Y" + FormatAxisValue(top(s)[1] - s.RequireWorkOffset()[1]) + feed; }},
        {{}, false, [=](S s) { return MachineMove("Y", {s.Touches().at(2)[1] - sy * c}); }},
        {{}, false, above},
        // The machine now stands at X of the Z touch, c before the Y edge and c above the plate;
        // the zero is set so that this point reads as its distance from the work's corner.
        {{},
         false,
         [=](S s) {
             const TProbeSequence::TPoint corner = CornerOfWork(s.Touches(), plate);
             const TProbeSequence::TPoint here{top(s)[0], s.Touches().at(2)[1] - sy * c, top(s)[2] + c};
             // The zero is here minus corner on each axis, e.g. top X -100 and corner X -118 give
             // X18.
             return "G10 L20 P0 X" + FormatAxisValue(here[0] - corner[0]) + " Y" +
                    FormatAxisValue(here[1] - corner[1]) + " Z" + FormatAxisValue(here[2] - corner[2]);
         }},
    };
}

std::vector<TProbeStep> ToolLengthSteps(const TToolSetter& setter, std::optional<double> referenceTouchZ)
{
    // The negated tests refuse NaN as well as zero and negative values.
    if (!(setter.Travel > 0.0) || !(setter.Feed > 0.0))
        throw TMessageError(TMessage{TMessageCode::ToolSetterInvalid, {}});
    using S = const TProbeSequence&;
    std::vector<TProbeStep> steps = {
        {"?", false, {}},
        {{},
         false,
         [setter](S s) {
             // Its result is dropped; the call fails the sequence before the first move when no
             // status report has yet given a start position.
             s.RequireStartPosition(); // where to return to afterwards must be known first
             return MachineMove("Z", {setter.Z});
         }},
        {MachineMove("XY", {setter.X, setter.Y}), false, {}},
        {{},
         true,
         [setter](S s) {
             // The target is setter.Z - Travel in machine coordinates, turned into work Z: setter
             // Z -5, travel 60 and offset Z -100 give "G38.2 Z35".
             return "G38.2 Z" + FormatAxisValue(setter.Z - setter.Travel - s.RequireWorkOffset()[2]) + " F" +
                    FormatAxisValue(setter.Feed);
         }},
        {MachineMove("Z", {setter.Z}), false, {}},
    };
    // Without a reference touch the work offset is left as it is, and only the touch is recorded.
    if (referenceTouchZ) {
        // Standing at the start height: it is to read as before, less the change in length.
        steps.push_back({{}, false, [setter, reference = *referenceTouchZ](S s) {
                             // A touch higher than the reference gives a positive change. E.g.
                             // reference -50, touch -48, setter Z -5 and offset Z -100 set work Z
                             // to 95 - 2 = 93.
                             const double change = s.Touches().at(0)[2] - reference;
                             return "G10 L20 P0 Z" +
                                    FormatAxisValue(setter.Z - s.RequireWorkOffset()[2] - change);
                         }});
    }
    return steps;
}

std::vector<TProbeStep> ReturnAfterToolChangeSteps(const TProbeSequence::TPoint& machine, double safeZ,
                                                   double lengthChange)
{
    // Rises first to the higher of safeZ and the target height, then moves in XY. E.g. machine Z
    // -80, change 2 and safeZ -5 give Z-5, then XY, then Z-78.
    return {{MachineMove("Z", {std::max(safeZ, machine[2] + lengthChange)}), false, {}},
            {MachineMove("XY", {machine[0], machine[1]}), false, {}},
            {MachineMove("Z", {machine[2] + lengthChange}), false, {}}};
}
