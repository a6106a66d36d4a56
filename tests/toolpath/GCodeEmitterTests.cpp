/*
 * Checks the G-code text that the milling and drilling generators produce, mostly by comparing
 * single lines or the whole joined program byte for byte. A milling program is a fixed header
 * (title, G21, G90, G17, spindle on, rapid to safe Z), then each usable toolpath as a comment
 * followed by its passes, then spindle off and program end. Tabs make the cutter rise straight up
 * and drop straight down over short stretches of a contour. Drilling visits each point with
 * optional pecks and a dwell at the bottom. The last test pins fixed-decimal number formatting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <stdexcept>

#include "toolpath/GCodeEmitter.h"

namespace {

// Every line gets a trailing newline, the last one included, so a result can be compared with one
// string literal; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Only the four corners, with no repeated closing point; the expected milling output still ends
// each pass with a move back to (0, 0).
const TContour Square10 = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const TContour Square100 = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// A global C++ locale with a decimal comma must not reach the G-code.
struct TCommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // With grouping by threes and '.' as the separator, 10000 would print as 10.000 through a
    // stream using this locale; the expected S10000 and F500.0 show that neither the comma nor the
    // grouping is used.
    std::string do_grouping() const override { return "\3"; }
};

TEST(GCodeMilling, SquareInTwoPassesByteForByte)
{
    // std::locale::global returns the locale it replaces, which is put back right after the call
    // so later tests run with the one they started with.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new TCommaDecimal));
    // Depth 2 at 1 per pass gives passes at -1 and -2. Each plunge carries the plunge rate 150,
    // the first cut after it carries the feed 500, and the cuts after that carry no F.
    const auto lines = GenerateGCodeForToolpaths({Square10}, 2, 1, 5, 500, 150, 10000, 0, 3, 1, {});
    std::locale::global(previous);
    EXPECT_EQ(Join(lines), "(Erzeugt von MavlekCAM)\n"
                           "G21 ; Einheiten mm\n"
                           "G90 ; absolute Koordinaten\n"
                           "G17 ; XY-Arbeitsebene\n"
                           "M3 S10000 ; Spindel ein\n"
                           "G0 Z5.000\n"
                           "G0 X0.000 Y0.000\n"
                           "(Kontur 1 - 2 Durchgaenge)\n"
                           "G1 Z-1.000 F150.0\n"
                           "G1 X10.000 Y0.000 F500.0\n"
                           "G1 X10.000 Y10.000\n"
                           "G1 X0.000 Y10.000\n"
                           "G1 X0.000 Y0.000\n"
                           "G1 Z-2.000 F150.0\n"
                           "G1 X10.000 Y0.000 F500.0\n"
                           "G1 X10.000 Y10.000\n"
                           "G1 X0.000 Y10.000\n"
                           "G1 X0.000 Y0.000\n"
                           "G0 Z5.000\n"
                           "M5 ; Spindel aus\n"
                           "M30 ; Programmende\n");
}

// Cuts the line at the first " F", so lines compare equal whether or not a feed was repeated; this
// relies on F being the last word on a line.
std::string WithoutFeed(std::string line)
{
    const auto f = line.find(" F");
    return f == std::string::npos ? line : line.substr(0, f);
}

TEST(GCodeMilling, TabLiftsStraightUpAndDown)
{
    // Depth 2 in one pass, tab height 0.5: tab top at -1.5, tab edges at 47 and 53 mm.
    const auto lines = GenerateGCodeForToolpaths({Square100}, 2, 2, 5, 500, 150, 10000, 4, 6, 0.5, {});
    std::vector<std::string> plain;
    std::transform(lines.begin(), lines.end(), std::back_inserter(plain), WithoutFeed);
    // Along the first side the cut goes to the tab's near edge at 47, rises to the tab top -1.5 at
    // the same XY, crosses to 53 at that height, drops back to -2 and runs on to the corner;
    // std::search needs all five lines in a row.
    const std::vector<std::string> tab = {"G1 X47.000 Y0.000", "G1 X47.000 Y0.000 Z-1.500",
                                          "G1 X53.000 Y0.000", "G1 X53.000 Y0.000 Z-2.000",
                                          "G1 X100.000 Y0.000"};
    EXPECT_NE(std::search(plain.begin(), plain.end(), tab.begin(), tab.end()), plain.end()) << Join(lines);
    // This is the drop at the far edge of the tab on the second side (Y 47 to 53); a count of
    // exactly one shows that the single pass goes over that tab once.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "G1 X100.000 Y53.000 Z-2.000"), 1);
    // the closing move runs at the pass depth, so it carries no Z
    EXPECT_EQ(plain[plain.size() - 4], "G1 X0.000 Y0.000");
}

TEST(GCodeMilling, StartInsideATabPlungesToTheTabTop)
{
    // Tab count 0 with one fixed fraction 0.0 puts a 6 mm tab centred on the start point, covering
    // 3 mm either side of it. The program therefore plunges only to the tab top, leaves the tab at
    // X3 and then drops to -2.
    const auto lines = GenerateGCodeForToolpaths({Square100}, 2, 2, 5, 500, 150, 10000, 0, 6, 0.5, {0.0});
    const std::vector<std::string> expectedStart = {"G0 X0.000 Y0.000", "(Kontur 1 - 1 Durchgaenge)",
                                                    "G1 Z-1.500 F150.0", "G1 X3.000 Y0.000 F500.0",
                                                    "G1 X3.000 Y0.000 Z-2.000"};
    ASSERT_GT(lines.size(), 11u);
    // Indices 0 to 5 are the six header lines, so index 6 is the rapid to the start point.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 11), expectedStart);
    // rises into the tab at its far edge, then returns to the start at the tab top without Z
    const std::vector<std::string> expectedEnd = {"G1 X0.000 Y3.000", "G1 X0.000 Y3.000 Z-1.500",
                                                  "G1 X0.000 Y0.000", "G0 Z5.000"};
    // The window stops before M5 and M30, so it ends with the retract to safe Z.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end() - 2), expectedEnd);
}

TEST(GCodeMilling, FeedMemoryPassCommentsAndSkippedToolpaths)
{
    // A one-point toolpath is skipped, but the next is still numbered 2.
    const auto lines =
        GenerateGCodeForToolpaths({{{5, 5}}, Square10, {}}, 5, 1.5, 5, 500, 500, 12000, 0, 3, 1, {});
    const std::string text = Join(lines);
    EXPECT_EQ(text.find("Kontur 1"), std::string::npos);
    EXPECT_NE(text.find("(Kontur 2 - 4 Durchgaenge)\n"), std::string::npos);
    EXPECT_EQ(text.find("Kontur 3"), std::string::npos);
    EXPECT_NE(text.find("M3 S12000 ; Spindel ein\n"), std::string::npos);
    for (const char* z : {"G1 Z-3.000\n", "G1 Z-4.500\n", "G1 Z-5.000\n"})
        EXPECT_NE(text.find(z), std::string::npos) << z;
    // Equal plunge and feed rate: F only once in the whole program, on the first plunge.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find('F') != std::string::npos; }),
              1);
    EXPECT_NE(text.find("G1 Z-1.500 F500.0\n"), std::string::npos);

    // Differing rates: every plunge and the first cut after it carry their F, in every toolpath.
    const auto two = GenerateGCodeForToolpaths({Square10, Square10}, 1, 1, 5, 500, 150, 1, 0, 3, 1, {});
    EXPECT_EQ(std::count(two.begin(), two.end(), "G1 Z-1.000 F150.0"), 2);
    EXPECT_EQ(std::count(two.begin(), two.end(), "G1 X10.000 Y0.000 F500.0"), 2);
}

TEST(GCodeMilling, EmptyListGivesHeaderAndFooterOnly)
{
    // With no toolpaths the program is the six header lines plus M5 and M30; the retract to safe Z
    // is written only after a toolpath.
    EXPECT_EQ(GenerateGCodeForToolpaths({}, 2, 1, 5, 500, 150, 10000, 0, 3, 1, {}).size(), 8u);
    // Drilling writes its final retract even with no holes: six header lines, then G0 Z, M5 and
    // M30, which makes 9.
    EXPECT_EQ(GenerateGCodeForDrilling({}, 2, 100, 0, 0, 2, 5, 10000).size(), 9u);
}

TEST(GCodeDrilling, PecksWithFullRetractAndDwellByteForByte)
{
    // Depth 5 in pecks of 2 reaches -2, -4 and then exactly -5. Each peck returns to the retract
    // height Z2, and the dwell of 0.5 is written only after the deepest plunge.
    const auto lines = GenerateGCodeForDrilling({{10, 20}}, 5, 100, 0.5, 2, 2, 5, 10000);
    EXPECT_EQ(Join(lines), "(Erzeugt von MavlekCAM - Bohren)\n"
                           "G21 ; Einheiten mm\n"
                           "G90 ; absolute Koordinaten\n"
                           "G17 ; XY-Arbeitsebene\n"
                           "M3 S10000 ; Spindel ein\n"
                           "G0 Z5.000\n"
                           "(Bohrung 1)\n"
                           "G0 X10.000 Y20.000\n"
                           "G0 Z2.000\n"
                           "G1 Z-2.000 F100.0\n"
                           "G0 Z2.000\n"
                           "G1 Z-4.000 F100.0\n"
                           "G0 Z2.000\n"
                           "G1 Z-5.000 F100.0\n"
                           "G4 P0.50 ; Verweilzeit am Grund\n"
                           "G0 Z2.000\n"
                           "G0 Z5.000\n"
                           "M5 ; Spindel aus\n"
                           "M30 ; Programmende\n");
}

TEST(GCodeDrilling, SmallPeckStepAndDwellAreLeftOut)
{
    // Peck steps of 0, 0.01 and -0.005 all give a single plunge, the depth -5 counts by its
    // magnitude, and the dwell 0.01 writes no G4. That gives 6 header lines, 5 lines for each of
    // the two holes and 3 closing lines, 19 in all.
    for (double peck : {0.0, 0.01, -0.005}) {
        const auto lines = GenerateGCodeForDrilling({{1, 2}, {3, 4}}, -5, 150, 0.01, peck, 3, 5, 8000);
        const std::vector<std::string> hole2 = {"(Bohrung 2)", "G0 X3.000 Y4.000", "G0 Z3.000",
                                                "G1 Z-5.000 F150.0", "G0 Z3.000"};
        ASSERT_EQ(lines.size(), 19u) << peck;
        // Header lines are 0 to 5 and the first hole is 6 to 10, so the second hole starts at 11.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.begin() + 16), hole2);
    }
    // A depth that isn't finite is refused before any G-code is built.
    EXPECT_THROW(GenerateGCodeForDrilling({{1, 2}}, INFINITY, 150, 0, 1, 3, 5, 8000), std::invalid_argument);
}

TEST(GCodeNumbers, FixedDecimalsWithAPoint)
{
    // -3.29999995231628 is the float nearest -3.3 widened to a double; rounded to three decimals
    // it gives -3.300.
    EXPECT_EQ(FormatFixed(-3.29999995231628, 3), "-3.300");
    EXPECT_EQ(FormatFixed(1234567.891, 1), "1234567.9");
    EXPECT_EQ(FormatFixed(0.5, 2), "0.50");
    // Large values keep plain fixed notation and never switch to an exponent.
    EXPECT_EQ(FormatFixed(1e7, 3), "10000000.000");
}

} // namespace
