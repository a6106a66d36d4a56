/*
 * Answers the driver board's text commands from settings it keeps per axis, and makes up driver
 * temperatures. Answer strips the line and matches whole-word commands first. It then drops an
 * optional "AVR" prefix and splits the rest into a command letter, an axis letter and a value,
 * which small parsers check before anything is stored. A faulty axis turns replies that touch it
 * into the Status string.
 */
#include "SimBoard.h"

#include <charconv>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Every byte up to space counts as blank, so a trailing CR or tab goes too.
std::string_view Strip(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// from_chars takes no leading '+' or space, and the whole text must be consumed, so "16x" and ""
// fail.
bool WholeNumber(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && next == end;
}

bool PositiveDecimal(std::string_view text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    // Only the fixed format is read: "1e3" stops after "1" and fails the full-length check. Zero
    // and negatives are refused.
    const auto [next, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return !text.empty() && error == std::errc() && next == end && std::isfinite(value) && value > 0.0;
}

std::string Fixed2(double value)
{
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.00");
}

int AxisIndex(char letter)
{
    return letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : -1;
}

} // namespace

bool TSimBoard::Faulty(int axis) const
{
    // With no faulty axis, the -1 from AxisIndex matches no axis from 0 to 2.
    return AxisIndex(FFaultyAxis) == axis;
}

std::string TSimBoard::Status() const
{
    std::string status = "TMC:";
    for (int axis = 0; axis < 3; ++axis) {
        if (axis > 0) status += ',';
        status += Faulty(axis) ? "ERR" : "OK";
    }
    return status;
}

std::array<double, 3> TSimBoard::Temperatures(double seconds) const
{
    std::array<double, 3> result{};
    for (int axis = 0; axis < 3; ++axis) {
        const double phase = axis * 2.1;
        const double run = FRun[Index(axis)] / 1000.0;
        // Warm with current, a slow swing and a quicker ripple, so the gauges visibly move.
        double t = 27.0 + 7.0 * run + 4.0 * std::sin(2.0 * Pi * seconds / 40.0 + phase) +
                   1.5 * std::sin(2.0 * Pi * seconds / 9.0 + 2.0 * phase);
        if (Faulty(axis)) t += 45.0;
        result[Index(axis)] = std::round(t * 100.0) / 100.0;
    }
    return result;
}

std::string TSimBoard::Answer(std::string_view line, double seconds)
{
    const std::string_view command = Strip(line);
    if (command.size() > MaxCommandLength) return "ERROR command too long";
    if (command == "TEMPALL") {
        const std::array<double, 3> t = Temperatures(seconds);
        return "TEMP:" + Fixed2(t[0]) + "," + Fixed2(t[1]) + "," + Fixed2(t[2]);
    }
    if (command == "AVR_ZERO") {
        ++FZeroed;
        return "READY zero";
    }
    if (command == "TMC2209" || command == "TMC5160") {
        // The type is stored even while a driver is faulty; only the reply changes.
        FDriverType = std::string(command);
        return AnyFaulty() ? Status() : "READY " + FDriverType;
    }

    // The prefixed forms reach the same drivers here.
    const bool prefixed = StartsWith(command, "AVR");
    // AVR_ZERO was matched whole above, so only the other prefixed forms get here.
    const std::string_view body = prefixed ? command.substr(3) : command;
    if (body == "TMS" || body == "TMP") {
        if (AnyFaulty()) return Status();
        FMode = body == "TMS" ? "StealthChop" : "SpreadCycle";
        return "READY " + FMode;
    }
    // The command needs a letter, an axis and at least one value character, as in "MX16".
    if (body.size() < 3 || AxisIndex(body[1]) < 0) return "ERROR unknown command " + std::string(command);
    const int axis = AxisIndex(body[1]);
    const std::string_view value = body.substr(2);
    const std::string axisName(1, body[1]);
    int number = 0;
    switch (body[0]) {
    case 'M':
        // number & (number - 1) is zero only for powers of two, so 48 (48 & 47 = 32) is refused.
        // The value is checked before the fault, so a bad value gets ERROR even on the faulty
        // axis.
        if (!WholeNumber(value, number) || number < 1 || number > 256 || (number & (number - 1)) != 0)
            return "ERROR microsteps " + std::string(value);
        if (Faulty(axis)) return Status();
        FMicroSteps[Index(axis)] = number;
        return "READY " + axisName + " microsteps " + std::to_string(number);
    case 'R':
    case 'H':
        if (!WholeNumber(value, number) || number < 0 || number > 5000)
            return "ERROR current " + std::string(value);
        if (Faulty(axis)) return Status();
        (body[0] == 'R' ? FRun : FHold)[Index(axis)] = number;
        return "READY " + axisName + (body[0] == 'R' ? " run " : " hold ") + std::to_string(number) + " mA";
    case 'S':
        // Steps per mm exist only in the prefixed form. They skip the fault check and are kept as
        // the text that was sent.
        if (!prefixed) break;
        if (!PositiveDecimal(value)) return "ERROR steps " + std::string(value);
        FSteps[Index(axis)] = std::string(value);
        return "READY " + axisName + " steps/mm " + std::string(value);
    default:
        break;
    }
    return "ERROR unknown command " + std::string(command);
}
