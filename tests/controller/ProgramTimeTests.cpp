// The time estimate of a program and the job times shown while it runs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "controller/GCodeProgram.h"
#include "controller/ProgramTime.h"

namespace {

// Arc cases derive their expected seconds from pi times the radius.
constexpr double Pi = std::numbers::pi;
// 100 mm/s in X and Y, 10 mm/s in Z.
const TRapidRates Rates{6000.0, 6000.0, 600.0};

// One scenario for LineSequenceSeconds: the lines run in order from the origin, and the total time
// they should take.
struct TTimeCase {
    const char* Name;
    std::vector<std::string> Lines;
    double Seconds;
};

TEST(ProgramTime, KnownProgramsTakeTheirTime)
{
    // Expected values come from the Rates above. Straight feed: hypot(30, 40) = 50 mm at 600
    // mm/min (10 mm/s) gives 5 s. The rapid takes the slowest axis, 100 mm / 100 mm/s = 1 s
    // against 0.5 s for Y and Z. The inch line moves 1 in at 10 in/min, so 0.1 min = 6 s. Inverse
    // time F30 means 1/30 min = 2 s whatever the distance. X1e400 overflows and is skipped, so
    // only the 10 mm of the next line count.
    const TTimeCase cases[] = {
        {"straight feed", {"G1 X30 Y40 F600"}, 5.0},
        {"feed without blanks", {"G1X30Y40F600"}, 5.0},
        {"rapid at the slowest axis", {"G0 X100 Y50 Z-5"}, 1.0},
        {"modal motion and feed", {"G1 F600", "X10", "Y10", "X0 Y0"}, 2.0 + std::sqrt(200.0) / 10.0},
        {"quarter arc clockwise", {"G1 X10 F600", "G2 X0 Y-10 I-10 J0"}, 1.0 + 10 * Pi / 2 / 10},
        {"three-quarter arc counter-clockwise", {"G1 X10 F600", "G3 X0 Y-10 I-10"}, 1.0 + 10 * 1.5 * Pi / 10},
        {"full circle", {"G1 X10 F600", "G2 X10 Y0 I-10 J0"}, 1.0 + 2 * Pi},
        {"radius arc, short way", {"G1 X10 F600", "G2 X0 Y-10 R10"}, 1.0 + Pi / 2},
        {"radius arc, long way", {"G1 X10 F600", "G2 X0 Y-10 R-10"}, 1.0 + 1.5 * Pi},
        {"helix", {"G1 X10 F600", "G2 X10 Y0 Z-3 I-10"}, 1.0 + std::hypot(20 * Pi, 3.0) / 10},
        {"arc in the XZ plane", {"G18 G1 X10 F600", "G2 X0 Z10 I-10 K0"}, 1.0 + Pi / 2},
        {"inch", {"G20 G1 X1 F10"}, 6.0},
        {"inch rapid", {"G20", "G0 X3.937"}, 3.937 * 25.4 / 100},
        {"incremental", {"G91 G1 X10 F600", "X10", "X10"}, 3.0},
        {"back to absolute", {"G91 G1 X10 F600", "G90 X10"}, 1.0},
        {"no feed: refused, no time", {"G1 X10", "G2 X0 Y-10 I-10"}, 0.0},
        {"rapid needs no feed", {"G0 X10"}, 0.1},
        {"dwell", {"G4 P2.5"}, 2.5},
        {"origin set without moving", {"G1 X10 F600", "G92 X100", "G1 X110"}, 2.0},
        {"work zero here", {"G1 X10 F600", "G10 L20 P0 X0", "G1 X10"}, 2.0},
        {"inverse time", {"G93 G1 X100 F30"}, 2.0},
        {"jogs and settings take none", {"$J=G91 X100 F600", "$H", "M3 S1000", "G1 X10 F600 ; at feed"}, 1.0},
        {"signs and bare fractions", {"G1 X+3 F600", "X.5", "X-.5"}, 0.3 + 0.25 + 0.1},
        {"exponent", {"G1 X1E1 F600"}, 1.0},
        {"malformed words are skipped", {"G1 X1e400 F600", "G1 X10 Y F600 Q"}, 1.0},
    };
    // The tolerance absorbs rounding in the pi and square-root terms.
    for (const TTimeCase& c : cases)
        EXPECT_NEAR(LineSequenceSeconds(c.Lines, Rates), c.Seconds, 1e-6) << c.Name;
}

// X goes to 10, 20, … 100, so each line moves 10 mm at 10 mm/s and takes exactly one second.
TGCodeProgram TenSecondProgram()
{
    // Ten lines of one second each: 10 mm at 600 mm/min.
    TGCodeProgram program;
    for (int i = 1; i <= 10; ++i)
        program.Append("G1 X" + std::to_string(10 * i) + " F600");
    return program;
}

TEST(ProgramTime, CumulativePerLine)
{
    const TProgramTime estimate(TenSecondProgram(), Rates);
    ASSERT_EQ(estimate.Count(), 10u);
    EXPECT_DOUBLE_EQ(estimate.SecondsBefore(0), 0.0);
    EXPECT_NEAR(estimate.SecondsBefore(3), 3.0, 1e-9);
    EXPECT_NEAR(estimate.SecondsBefore(10), 10.0, 1e-9);
    // An index past the end clamps to the total rather than failing.
    EXPECT_NEAR(estimate.SecondsBefore(99), 10.0, 1e-9);
    EXPECT_NEAR(estimate.TotalSeconds(), 10.0, 1e-9);
    // A default-constructed estimate holds no lines and totals zero.
    EXPECT_EQ(TProgramTime().TotalSeconds(), 0.0);
}

TEST(ProgramTime, JobTimesScaleTheRestByThePace)
{
    const TProgramTime estimate(TenSecondProgram(), Rates);
    // The actual pace is (Current - Start) / Elapsed; remaining is the estimated rest scaled by
    // elapsed over estimated time for the lines done.
    struct {
        const char* Name;
        std::size_t Start, Current;
        double Elapsed, LinesPerSecond, Remaining;
    } const cases[] = {
        {"on time", 0, 4, 4.0, 1.0, 6.0},
        {"too early to judge the pace", 0, 1, 4.0, 0.25, 9.0},
        {"half as fast", 0, 4, 8.0, 0.5, 12.0},
        {"started from a line", 2, 6, 8.0, 0.5, 8.0},
        {"faster than estimated", 0, 8, 6.0, 8.0 / 6.0, 1.5},
        {"held for long: bounded pace", 0, 4, 1000.0, 0.004, 120.0},
        {"done", 0, 10, 12.0, 10.0 / 12.0, 0.0},
    };
    for (const auto& c : cases) {
        const TJobTimes times = EstimateJobTimes(estimate, c.Start, c.Current, c.Elapsed);
        EXPECT_DOUBLE_EQ(times.ElapsedSeconds, c.Elapsed) << c.Name;
        EXPECT_NEAR(times.LinesPerSecond, c.LinesPerSecond, 1e-9) << c.Name;
        EXPECT_NEAR(times.RemainingSeconds, c.Remaining, 1e-9) << c.Name;
    }
    // With no estimate the remaining time is negative, which FormatDuration shows as "-".
    EXPECT_LT(EstimateJobTimes(TProgramTime(), 0, 0, 1.0).RemainingSeconds, 0.0);
}

TEST(ProgramTime, DurationText)
{
    // Rounds to the nearest second (59.6 becomes 0:01:00) and prints hours unpadded: 3725.2 s = 1
    // h 2 min 5 s. Negative and NaN both give "-".
    EXPECT_EQ(FormatDuration(0.0), "0:00:00");
    EXPECT_EQ(FormatDuration(59.4), "0:00:59");
    EXPECT_EQ(FormatDuration(59.6), "0:01:00");
    EXPECT_EQ(FormatDuration(3725.2), "1:02:05");
    EXPECT_EQ(FormatDuration(-1.0), "-");
    EXPECT_EQ(FormatDuration(std::nan("")), "-");
}

} // namespace
