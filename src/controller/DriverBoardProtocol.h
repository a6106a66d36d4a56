#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The driver board's line protocol: short text commands, one reply line each. Replies are
// stripped of blanks and control characters, and their prefixes are matched case-sensitively
// at the very start.

// A "TMC:" reply: one status word per axis (X, Y, Z); a word that is missing is empty.
struct TTMCStatus {
    std::array<std::string, 3> Parts;
    // A driver is fine only when its word is exactly "OK".
    bool IsOk(int axis) const { return Parts[static_cast<std::size_t>(axis)] == "OK"; }
};

// The status of a reply that holds "TMC:" anywhere; no value when it does not. The words are
// cut at the first ">", then split at the first two commas.
std::optional<TTMCStatus> ParseTMCStatus(std::string_view S);

// The driver temperatures of a "TEMP:x,y,z" reply in degrees Celsius, with a point as decimal
// separator whatever the locale; a field that is not a number gives 0.
struct TDriverTemperatures {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

// No value when the text after "TEMP:" has fewer than three comma-separated fields.
std::optional<TDriverTemperatures> ParseTemperatur(std::string_view S);

// Whether a stripped reply begins with the given prefix.
bool ReplyBeginsWith(std::string_view reply, std::string_view prefix);

// One command of a sequence with what the console shows after it ("" for nothing).
struct TBoardCommand {
    std::string Command;
    std::string OnSuccess;
    std::string OnFailure;
};

// The six prepared current commands, e.g. "RX1200": run X, Y, Z, then hold X, Y, Z.
using TPreparedCurrents = std::array<std::string, 6>;

// The commands sent when the board connects, in order: the driver type, the chopper mode
// (plain and prefixed), the microsteps (prefixed only), the currents prefixed, then plain.
// Empty for a driver type other than "tmc_2209" and "tmc_5160".
std::vector<TBoardCommand> BoardInitialisationCommands(std::string_view driverType, std::string_view runMode,
                                                       std::string_view microStep,
                                                       const TPreparedCurrents& currents);

// The value of the controller's answer to "$100": the text after the first "=", or the whole
// line when there is none.
std::string SettingLineValue(std::string_view line);

// ----- current sliders -----

// The lower end of every current slider, in amperes.
inline constexpr float MinimumCurrent = 0.3f;

// The current at pointer position x on a slider `width` pixels wide whose top is `maximum`;
// x is clamped to the slider.
float CurrentAtPointer(int x, int width, float maximum);
// The left edge of the knob (10 pixels wide) for `value`, within 0 .. width - 10. A slider
// without span (maximum at the 0.3 A floor) draws its knob at the left end.
int CurrentKnobPosition(float value, float maximum, int width);
// A prepared current command: the prefix ("RX", "HZ", ...) and the milliamperes, rounded half
// to even.
std::string CurrentCommand(std::string_view prefix, float amperes);
