#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TGCodeProgram;

// The rapid rates of the three axes in mm/min (the controller's $110..$112). A rapid move takes
// as long as its slowest axis needs.
using TRapidRates = std::array<double, 3>;
// Used until the controller has told its own rates.
constexpr double DefaultRapidRate = 1000.0;

// An estimate of how long a program runs, from its own moves: lengths over feeds for G1, G2 and
// G3 (arcs with I/J/K or R, helices and full circles included), the rapid rates for G0, and
// dwells. Acceleration is not modelled, so short segments run longer than estimated; the job
// display scales the rest by how the job keeps up (EstimateJobTimes).
class TProgramTime
{
  public:
    TProgramTime() = default;
    TProgramTime(const TGCodeProgram& program, const TRapidRates& rapidRates);

    std::size_t Count() const { return FEnds.size(); }
    // Seconds of the lines before `line` (0 for line 0, the whole program for Count() or more).
    double SecondsBefore(std::size_t line) const;
    double TotalSeconds() const { return FEnds.empty() ? 0.0 : FEnds.back(); }
    const TRapidRates& RapidRates() const { return FRapidRates; }

  private:
    std::vector<double> FEnds; // seconds at the end of each line
    TRapidRates FRapidRates{};
};

// The seconds one program line takes, in a fresh modal state (mm, absolute, XY plane, at the
// origin, no feed), for tests and tools. Uses the same code as the whole program.
double LineSequenceSeconds(const std::vector<std::string>& lines, const TRapidRates& rapidRates);

// What the machine page shows while a job runs.
struct TJobTimes {
    double ElapsedSeconds = 0.0;
    double LinesPerSecond = 0.0;
    double RemainingSeconds = 0.0; // negative when unknown
};

// From the estimate, the line the job started at, the line it has reached (answered lines
// before it) and the seconds since it started. Once the job has run long enough for the ratio
// to mean something, the estimate of the rest is scaled by how long the done part really took
// against its estimate, so a machine slower than the plain lengths and feeds (acceleration,
// overrides, a slow link) gets a realistic figure.
TJobTimes EstimateJobTimes(const TProgramTime& estimate, std::size_t startLine, std::size_t currentLine,
                           double elapsedSeconds);

// "H:MM:SS", to the nearest second; "-" for a negative (unknown) time.
std::string FormatDuration(double seconds);
