/*
 * Turns command text into the bytes a controller link carries and reads the lines the controller
 * sends back. ClassifyIncomingLine sorts a line by kind. ParsePosition pulls state, positions,
 * work offset, overrides and stored-file progress out of a status report; each field is read on
 * its own, so a missing field leaves only its own flags false. TWorkPositionTracker then derives
 * the work position from the machine position and the last offset seen.
 */
#include "controller/ControllerProtocol.h"

#include <charconv>
#include <cmath>

namespace {

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

void AppendLinkText(std::string& out, std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        // One "?" per character: a lead byte takes the continuation bytes that follow it.
        out.push_back('?');
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        std::size_t next = i + 1;
        while (next < utf8.size() && next < i + length &&
               (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        i = next;
    }
}

std::string ToLinkText(std::string_view utf8)
{
    std::string out;
    // The link form is never longer than the text, so this reserve is enough.
    out.reserve(utf8.size());
    AppendLinkText(out, utf8);
    return out;
}

TIncomingLine ClassifyIncomingLine(std::string_view line)
{
    // The order matters: a read-only notice wins over every other test, and "ok" must be the whole
    // stripped line.
    if (Contains(line, "Read-only")) return {TIncomingLineKind::ReadOnlyMessage};
    const std::string_view stripped = StripBlanksAndControls(line);
    if (stripped == "ok") return {TIncomingLineKind::Acknowledgement};
    // The second value is true when the homed message names XY.
    if (Contains(line, "[MSG:Homed:")) return {TIncomingLineKind::HomedMessage, Contains(line, "XY")};
    if (Contains(line, "WPos:") || Contains(line, "MPos:")) return {TIncomingLineKind::StatusReport};
    // A refused line or an alarm is never silent: the user must see why nothing moves.
    if (StartsWith(stripped, "error:")) return {TIncomingLineKind::ControllerError};
    if (StartsWith(stripped, "ALARM:")) return {TIncomingLineKind::ControllerAlarm};
    return {TIncomingLineKind::Ignored};
}

namespace {

// A whole percentage of an override field; the controller keeps them within 10..200.
bool ReadPercent(std::string_view text, int& value)
{
    // The text may have at most four characters and a value of 0..1000. A sign passes from_chars,
    // but a negative value is refused here.
    if (text.empty() || text.size() > 4) return false;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && next == text.data() + text.size() && value >= 0 && value <= 1000;
}

// The "Ov:" field, when the report holds one with exactly three whole percentages.
void ParseOverrides(std::string_view line, TStatusReport& report)
{
    constexpr std::string_view tag = "|Ov:";
    const std::size_t start = line.find(tag);
    if (start == std::string_view::npos) return;
    std::string_view data = line.substr(start + tag.size());
    data = data.substr(0, data.find_first_of("|>"));
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = data.find(',');
        // A comma must follow the first two values and must not follow the third. Both "100,100"
        // and "100,100,100,5" leave the report without overrides.
        if ((comma == std::string_view::npos) != (i == 2)) return;
        if (!ReadPercent(data.substr(0, comma), values[i])) return;
        if (comma != std::string_view::npos) data.remove_prefix(comma + 1);
    }
    report.HasOverrides = true;
    report.FeedOverride = values[0];
    report.RapidOverride = values[1];
    report.SpindleOverride = values[2];
}

// The "SD:" field: a percentage, a comma and the file's path up to the next "|" or ">".
void ParseStoredRun(std::string_view line, TStatusReport& report)
{
    constexpr std::string_view tag = "|SD:";
    const std::size_t start = line.find(tag);
    if (start == std::string_view::npos) return;
    std::string_view data = line.substr(start + tag.size());
    data = data.substr(0, data.find_first_of("|>"));
    const std::size_t comma = data.find(',');
    // A comma at position 0 leaves no percentage to read.
    if (comma == std::string_view::npos || comma == 0) return;
    double percent = 0.0;
    const std::string_view number = data.substr(0, comma);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), percent);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(percent) ||
        percent < 0.0 || percent > 100.0)
        return;
    report.HasStoredRun = true;
    report.StoredRunPercent = percent;
    // Only the first comma splits, so the path may itself hold commas; it may also be empty.
    report.StoredRunFile = std::string(data.substr(comma + 1));
}

} // namespace

namespace {

// The first three comma-separated values of the field that begins with `tag` ("WPos:"), up to the
// next "|" (or `end`). False when the field is missing or holds fewer than three values.
bool ReadThreeValues(std::string_view line, std::string_view tag, std::string_view (&fields)[3],
                     std::string_view end = "|")
{
    const std::size_t start = line.find(tag);
    if (start == std::string_view::npos) return false;
    std::string_view data = line.substr(start + tag.size());
    data = data.substr(0, data.find_first_of(end));
    // Split at commas only; more axes than three are ignored.
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = data.find(',');
        // Values past the third are counted but not stored: "MPos:1,2" counts 2 and gives false,
        // while "MPos:1,2,3,4" gives true.
        if (count < 3) fields[count] = data.substr(0, comma);
        ++count;
        if (comma == std::string_view::npos) break;
        data.remove_prefix(comma + 1);
    }
    return count >= 3;
}

std::string ThreeDecimals(double value)
{
    // -0.0 compares equal to 0.0, so this assignment stores positive zero.
    if (value == 0.0) value = 0.0; // no "-0.000"
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    // A value whose fixed form does not fit the buffer gives "0.000".
    return error == std::errc() ? std::string(buffer, end) : std::string("0.000");
}

} // namespace

TStatusReport ParsePosition(std::string_view line)
{
    TStatusReport report;
    ParseOverrides(line, report);
    ParseStoredRun(line, report);
    // "<Idle|MPos:..." gives the state "Idle". A report with no "|" sets HasState but leaves State
    // empty.
    if (line.size() > 1 && line.front() == '<') {
        report.HasState = true;
        const std::size_t bar = line.find('|');
        if (bar != std::string_view::npos) report.State = std::string(line.substr(1, bar - 1));
    }

    std::string_view fields[3];
    if (ReadThreeValues(line, "MPos:", fields, "|>")) {
        report.HasMachinePosition = true;
        report.MachineX = ParsePointDecimal(fields[0]);
        report.MachineY = ParsePointDecimal(fields[1]);
        report.MachineZ = ParsePointDecimal(fields[2]);
    }
    if (ReadThreeValues(line, "WCO:", fields, "|>")) {
        report.HasWorkOffset = true;
        report.OffsetX = ParsePointDecimal(fields[0]);
        report.OffsetY = ParsePointDecimal(fields[1]);
        report.OffsetZ = ParsePointDecimal(fields[2]);
    }
    // Without WPos the report goes back with HasPosition false, for TWorkPositionTracker::Complete
    // to fill in.
    if (!ReadThreeValues(line, "WPos:", fields)) return report;
    report.HasPosition = true;
    // The texts keep the controller's own digits for display; the numbers are read from the same
    // fields.
    report.TextX = std::string(fields[0]);
    report.TextY = std::string(fields[1]);
    report.TextZ = std::string(fields[2]);
    report.X = ParsePointDecimal(fields[0]);
    report.Y = ParsePointDecimal(fields[1]);
    report.Z = ParsePointDecimal(fields[2]);
    return report;
}

void TWorkPositionTracker::Complete(TStatusReport& report)
{
    // The offset is remembered, so reports without WCO use the latest one that carried it.
    if (report.HasWorkOffset) {
        FHasOffset = true;
        FOffset[0] = report.OffsetX;
        FOffset[1] = report.OffsetY;
        FOffset[2] = report.OffsetZ;
    }
    // The report is left alone when the controller sent WPos itself, when there is no machine
    // position, or before any offset is known. MPos 10,5,-2 with offset 4,1,-3 gives 6,4,1, shown
    // as "6.000", "4.000", "1.000".
    if (report.HasPosition || !report.HasMachinePosition || !FHasOffset) return;
    report.HasPosition = true;
    report.X = report.MachineX - FOffset[0];
    report.Y = report.MachineY - FOffset[1];
    report.Z = report.MachineZ - FOffset[2];
    report.TextX = ThreeDecimals(report.X);
    report.TextY = ThreeDecimals(report.Y);
    report.TextZ = ThreeDecimals(report.Z);
}

std::string_view StatusReportState(std::string_view line)
{
    if (line.size() < 2 || line.front() != '<') return {};
    line.remove_prefix(1);
    // The state also ends at ":", so "<Hold:0|..." gives "Hold". Anything other than a report
    // gives an empty view.
    const std::size_t end = line.find_first_of("|:>");
    return line.substr(0, end);
}

bool TTrailFilter::Take(double x, double y)
{
    // The comparison is exact, so only a point equal to the last one taken is dropped. After (1,
    // 2) is taken, (1, 2) returns false and (1.0001, 2) returns true.
    if (x == FLastX && y == FLastY) return false;
    FLastX = x;
    FLastY = y;
    return true;
}
