#pragma once

#include <array>
#include <string>
#include <string_view>

// The driver board's side of its line protocol: one answer line per command. Configuration
// commands (plain or with the prefix "AVR") are answered "READY" and a few words saying what
// was set, or "ERROR ..." when the command or its value makes no sense; a driver that reports a
// fault makes every command that reaches it answer with the status of all three instead
// ("TMC:OK,ERR,OK"). "TEMPALL" answers "TEMP:x,y,z" with temperatures that drift over time and
// rise with the run currents.
class TSimBoard
{
  public:
    // faultyAxis: 'X', 'Y' or 'Z' for a driver that reports a fault, 0 for none.
    explicit TSimBoard(char faultyAxis = 0) : FFaultyAxis(faultyAxis) {}

    // The answer to one command (its line end removed), `seconds` after the board started.
    std::string Answer(std::string_view command, double seconds);
    // The driver temperatures of X, Y, Z at that time, in degrees Celsius.
    std::array<double, 3> Temperatures(double seconds) const;

    // What the board was told, for a look from outside.
    const std::string& DriverType() const { return FDriverType; }
    const std::string& Mode() const { return FMode; }
    int MicroSteps(int axis) const { return FMicroSteps[Index(axis)]; }
    int RunMilliamperes(int axis) const { return FRun[Index(axis)]; }
    int HoldMilliamperes(int axis) const { return FHold[Index(axis)]; }
    const std::string& StepsPerMillimetre(int axis) const { return FSteps[Index(axis)]; }
    int Zeroed() const { return FZeroed; }

    // The longest command taken; a longer one is refused.
    static constexpr std::size_t MaxCommandLength = 64;

  private:
    static std::size_t Index(int axis) { return static_cast<std::size_t>(axis); }
    std::string Status() const;
    bool Faulty(int axis) const;
    bool AnyFaulty() const { return FFaultyAxis != 0; }

    char FFaultyAxis;
    std::string FDriverType;
    std::string FMode = "StealthChop";
    std::array<int, 3> FMicroSteps = {16, 16, 16};
    std::array<int, 3> FRun = {500, 500, 500};
    std::array<int, 3> FHold = {200, 200, 200};
    std::array<std::string, 3> FSteps;
    int FZeroed = 0;
};
