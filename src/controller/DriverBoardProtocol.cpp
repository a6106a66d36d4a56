/*
 * Builds and reads the driver board's text: it parses the status and temperature replies,
 * assembles the command sequence sent when the board connects, and converts between slider pixels,
 * currents and current commands. The functions keep no state. The slider conversions share
 * MinimumCurrent as the bottom of every scale.
 */
#include "controller/DriverBoardProtocol.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "controller/ControllerProtocol.h"

std::optional<TTMCStatus> ParseTMCStatus(std::string_view S)
{
    const std::size_t start = S.find("TMC:");
    if (start == std::string_view::npos) return std::nullopt;
    // Only the text after the first "TMC:" counts, so a leading "<" or any other prefix is
    // skipped.
    std::string_view rest = S.substr(start + 4);
    if (const std::size_t end = rest.find('>'); end != std::string_view::npos) rest = rest.substr(0, end);

    TTMCStatus status;
    // The first comma ends the X word and the second the Y word; without them the words stay
    // empty, so a short reply shows the missing drivers as faulty.
    if (const std::size_t comma = rest.find(','); comma != std::string_view::npos) {
        // For "<TMC:OK,OK,OT>" the words are "OK", "OK" and "OT". For "TMC:OK,OK" only X is set,
        // because the second comma is missing, so Y and Z stay empty.
        status.Parts[0] = std::string(rest.substr(0, comma));
        rest = rest.substr(comma + 1);
        if (const std::size_t second = rest.find(','); second != std::string_view::npos) {
            status.Parts[1] = std::string(rest.substr(0, second));
            status.Parts[2] = std::string(rest.substr(second + 1));
        }
    }
    return status;
}

std::optional<TDriverTemperatures> ParseTemperatur(std::string_view S)
{
    // The first five characters, the length of "TEMP:", are skipped. A shorter reply leaves
    // nothing, which makes one empty field and no value.
    std::string_view rest = S.size() > 5 ? S.substr(5) : std::string_view();
    std::array<std::string_view, 3> fields;
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Fields past the third are counted but not kept, so "TEMP:41.5,39,40,7" still gives 41.5,
        // 39 and 40, while "TEMP:41.5,39" has two fields and gives no value.
        if (count < fields.size()) fields[count] = rest.substr(0, comma);
        ++count;
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    if (count < 3) return std::nullopt;
    return TDriverTemperatures{ParsePointDecimal(fields[0]), ParsePointDecimal(fields[1]),
                               ParsePointDecimal(fields[2])};
}

bool ReplyBeginsWith(std::string_view reply, std::string_view prefix)
{
    // substr stops at the end of the reply, so a reply shorter than the prefix compares unequal,
    // and an empty prefix matches every reply.
    return reply.substr(0, prefix.size()) == prefix;
}

std::vector<TBoardCommand> BoardInitialisationCommands(std::string_view driverType, std::string_view runMode,
                                                       std::string_view microStep,
                                                       const TPreparedCurrents& currents)
{
    std::vector<TBoardCommand> commands;
    // Any driver type other than these two returns before a single command is added.
    if (driverType == "tmc_2209")
        commands.push_back({"TMC2209", "READY TMC2209", ""});
    else if (driverType == "tmc_5160")
        commands.push_back({"TMC5160", "READY TMC5160", ""});
    else
        return commands;

    // At most one of the two modes holds, so its plain command always comes before its prefixed
    // one; any other mode sends neither.
    const bool spread = runMode == "SpreadCycle";
    const bool stealth = runMode == "StealthChop";
    if (spread) commands.push_back({"TMP", "", "Fehler beim Senden von SpreadCycle"});
    if (stealth) commands.push_back({"TMS", "", "Fehler beim Senden von StealthChop"});
    if (stealth) commands.push_back({"AVRTMS", "", "Fehler beim Senden von StealthChop"});
    if (spread) commands.push_back({"AVRTMP", "", "Fehler beim Senden von SpreadCycle"});

    const std::string steps(microStep);
    // The microstep text is appended as it is: "16" gives "AVRMX16", "AVRMY16" and "AVRMZ16".
    for (const char* axis : {"X", "Y", "Z"})
        commands.push_back(
            {std::string("AVRM") + axis + steps, "", std::string("AVR ERROR M") + axis + " " + steps});

    // The texts are kept exactly as users know them from the console, the stray underscore of
    // the X run text included.
    static const std::array<const char*, 6> avrFailures = {"AVR ERROR X _RUN", "AVR ERROR Y RUN",
                                                           "AVR ERROR Z RUN",  "AVR ERROR X HOLD",
                                                           "AVR ERROR Y HOLD", "AVR ERROR Z HOLD"};
    static const std::array<const char*, 6> plainFailures = {"ESP ERROR X RUN",  "ESP ERROR Y RUN",
                                                             "ESP ERROR Z RUN",  "ESP ERROR X HOLD",
                                                             "ESP ERROR Y HOLD", "ESP ERROR Z HOLD"};
    // Both failure tables follow the order of the prepared currents (run X, Y, Z, then hold X, Y,
    // Z), so index i pairs each command with its text. "RX1200" goes out first as "AVRRX1200" and
    // later as itself.
    for (std::size_t i = 0; i < currents.size(); ++i)
        commands.push_back({"AVR" + currents[i], "", avrFailures[i]});
    for (std::size_t i = 0; i < currents.size(); ++i)
        commands.push_back({currents[i], "", plainFailures[i]});
    return commands;
}

std::string SettingLineValue(std::string_view line)
{
    const std::size_t equals = line.find('=');
    // Only the first "=" splits the line: "$100=80.000" gives "80.000".
    return std::string(equals == std::string_view::npos ? line : line.substr(equals + 1));
}

float CurrentAtPointer(int x, int width, float maximum)
{
    // A slider with no width gives the floor current instead of dividing by zero.
    if (width <= 0) return MinimumCurrent;
    const int clamped = std::clamp(x, 0, width);
    // For x 100 on a 200-pixel slider with maximum 1.5: 100 / 200 * 1.2 + 0.3 = 0.9 A. An x past
    // either end gives 0.3 A or the maximum.
    return static_cast<float>(clamped) / static_cast<float>(width) * (maximum - MinimumCurrent) +
           MinimumCurrent;
}

int CurrentKnobPosition(float value, float maximum, int width)
{
    // The knob is 10 pixels wide, so its left edge travels width - 10 pixels; a box narrower than
    // that gives 0.
    const int travel = std::max(width - 10, 0);
    const double span = double(maximum) - double(MinimumCurrent);
    // A maximum at the floor has no span to divide by: the knob rests at the left end.
    if (!(span > 1e-6)) return 0;
    // For value 0.9, maximum 1.5 and width 110: 0.6 / 1.2 * 100 = 50. Values below 0.3 A or above
    // the maximum are held to 0 or to the full travel.
    const double position = std::round((double(value) - double(MinimumCurrent)) / span * travel);
    if (!std::isfinite(position)) return 0;
    return static_cast<int>(std::clamp(position, 0.0, double(travel)));
}

std::string CurrentCommand(std::string_view prefix, float amperes)
{
    // lrint rounds half to even in the default rounding mode; a value beyond any sensible
    // current is held to the range of the conversion instead of overflowing it.
    double milliamperes = double(amperes) * 1000.0;
    if (!std::isfinite(milliamperes)) milliamperes = 0.0;
    milliamperes = std::clamp(milliamperes, -1e9, 1e9);
    // For "RX" and 1.2 A, the float 1.2 widened and multiplied gives just above 1200, and lrint
    // makes "RX1200". A current that is not finite gives the prefix followed by "0".
    return std::string(prefix) + std::to_string(std::lrint(milliamperes));
}
