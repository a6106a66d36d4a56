/*
 * Checks how text from the controller is read: how received lines are classified, how raw reads
 * are framed into lines, how status reports yield state, position and override values, how the
 * machine settings listing is classified and when it ends, and how the trail filter keeps X/Y
 * changes. Most tests run a table of inputs under SCOPED_TRACE, so a failure names the input that
 * broke. Number reading is checked under a comma-decimal locale. The framer is fed an endless line
 * and a long stream of random bytes, to show its lines stay bounded and ASCII and that parsing
 * them always gives finite coordinates.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <locale>
#include <string>
#include <vector>

#include "controller/ControllerProtocol.h"
#include "controller/LineFraming.h"
#include "controller/MachineSettingsListing.h"

namespace {

using K = TIncomingLineKind;

// One received line, with the kind it must be classified as and whether it reports X and Y homed.
struct ClassifyCase {
    std::string Line;
    K Kind;
    bool HomedXY;
};

TEST(ControllerProtocol, ClassifiesReceivedLinesFirstMatchingRuleWins)
{
    // Matching is case-sensitive: blanks are tolerated around "ok" and before "error:", but
    // another case or extra words make a line Ignored. "Read-only" anywhere in the line outranks
    // every other rule.
    const std::vector<ClassifyCase> cases = {
        {"ok", K::Acknowledgement, false},
        {"  ok \t", K::Acknowledgement, false},
        {"OK", K::Ignored, false},
        {"ok ok", K::Ignored, false},
        {"[MSG:Homed:Z]", K::HomedMessage, false},
        {"[MSG:Homed:XY]", K::HomedMessage, true},
        {"[MSG:homed:XY]", K::Ignored, false},
        {"<Idle|WPos:1.000,2.000,3.000|FS:0,0>", K::StatusReport, false},
        {"<Idle|MPos:1.000,2.000,3.000|FS:0,0>", K::StatusReport, false},
        {"<Idle|wpos:1,2,3>", K::Ignored, false},
        // "Read-only" wins over every other rule.
        {"[MSG: Read-only setting] ok", K::ReadOnlyMessage, false},
        {"<Idle|WPos:1,2,3|Read-only>", K::ReadOnlyMessage, false},
        {"Read-only", K::ReadOnlyMessage, false},
        {"read-only", K::Ignored, false},
        // Refusals and alarms are shown, not hidden.
        {"error:20", K::ControllerError, false},
        {" error:9", K::ControllerError, false},
        {"ERROR:9", K::Ignored, false},
        {"[MSG:ERR: Unsupported command]", K::Ignored, false},
        {"ALARM:1", K::ControllerAlarm, false},
        {"alarm:1", K::Ignored, false},
        {"FluidNC v3.7 ['$' for help]", K::Ignored, false},
        {"$20=1", K::Ignored, false},
        // A homing message that also looks like a report is a homing message.
        {"[MSG:Homed:XY] WPos:1,2,3", K::HomedMessage, true},
    };
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const TIncomingLine result = ClassifyIncomingLine(c.Line);
        EXPECT_EQ(result.Kind, c.Kind);
        EXPECT_EQ(result.HomedXY, c.HomedXY);
    }
}

TEST(ControllerProtocol, BlankLinesAreThoseWithOnlyBlanksAndControls)
{
    // Blank means nothing but blanks and control bytes, so both the empty line and a line of
    // space, tab, CR and 0x01 count.
    EXPECT_TRUE(IsBlankLine(""));
    EXPECT_TRUE(IsBlankLine(" \t\r\x01 "));
    EXPECT_FALSE(IsBlankLine(" ok "));
    EXPECT_EQ(StripBlanksAndControls("\t ok \r"), "ok");
}

// The expected parse of one report: the text fields hold the coordinate text exactly as received,
// and X, Y, Z hold the numbers read from it.
struct PositionCase {
    std::string Line;
    bool HasState;
    std::string State;
    bool HasPosition;
    std::string TextX, TextY, TextZ;
    double X, Y, Z;
};

TEST(ControllerProtocol, ParsesStatusReports)
{
    // The state is the text between a leading "<" and the first "|", and empty if no "|" follows.
    // A position needs at least three coordinates, so "WPos:1,2" gives none, and axes after Z are
    // dropped. A coordinate that is no plain number (nan, inf, or the last field still carrying
    // ">") keeps its text but counts as 0. "+3" reads as 3.
    const std::vector<PositionCase> cases = {
        {"<Idle|WPos:1.000,2.000,3.000|FS:0,0>", true, "Idle", true, "1.000", "2.000", "3.000", 1, 2, 3},
        {"<Run|WPos:10.5,-3.25,1.000,0.000|FS:500,0>", true, "Run", true, "10.5", "-3.25", "1.000", 10.5,
         -3.25, 1},
        {"<Jog|WPos:1,2|FS:0,0>", true, "Jog", false, "", "", "", 0, 0, 0},
        // A blank before "<" hides the state but not the position.
        {" <Idle|WPos:4,5,6|FS:0,0>", false, "", true, "4", "5", "6", 4, 5, 6},
        // Without "|" after "<" the state is empty.
        {"<IdleWPos:1,2,3", true, "", true, "1", "2", "3", 1, 2, 3},
        // Non-numbers are shown as they are and count as 0.
        {"<Idle|WPos:a,2.5, 7 |FS:0,0>", true, "Idle", true, "a", "2.5", " 7 ", 0, 2.5, 7},
        {"<Idle|WPos:1,2,nan|FS:0,0>", true, "Idle", true, "1", "2", "nan", 1, 2, 0},
        {"<Idle|WPos:1,2,inf|FS:0,0>", true, "Idle", true, "1", "2", "inf", 1, 2, 0},
        {"<Idle|WPos:1,2,--3|FS:0,0>", true, "Idle", true, "1", "2", "--3", 1, 2, 0},
        {"<Idle|WPos:1,2,+3|FS:0,0>", true, "Idle", true, "1", "2", "+3", 1, 2, 3},
        // The last field keeps the closing bracket, which makes it no number.
        {"<Idle|WPos:1,2,3>", true, "Idle", true, "1", "2", "3>", 1, 2, 0},
        {"<Idle|WPos:1,2,|FS:0,0>", true, "Idle", true, "1", "2", "", 1, 2, 0},
        {"<", false, "", false, "", "", "", 0, 0, 0},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const TStatusReport report = ParsePosition(c.Line);
        EXPECT_EQ(report.HasState, c.HasState);
        EXPECT_EQ(report.State, c.State);
        EXPECT_EQ(report.HasPosition, c.HasPosition);
        // Without a position, only the state fields are compared.
        if (!c.HasPosition) continue;
        EXPECT_EQ(report.TextX, c.TextX);
        EXPECT_EQ(report.TextY, c.TextY);
        EXPECT_EQ(report.TextZ, c.TextZ);
        EXPECT_DOUBLE_EQ(report.X, c.X);
        EXPECT_DOUBLE_EQ(report.Y, c.Y);
        EXPECT_DOUBLE_EQ(report.Z, c.Z);
    }
}

// A locale whose decimal separator is a comma, for the C++ side of the library.
struct CommaDecimal : std::numpunct<char> {
    // Makes the C++ global locale use a comma, so a parser that read numbers through that locale
    // would get a different result for "1.5".
    char do_decimal_point() const override { return ','; }
};

TEST(ControllerProtocol, PointDecimalsIgnoreTheLocale)
{
    // Neither the C++ global locale nor, where installed, a decimal-comma C locale may change
    // how the controller's numbers are read.
    const std::locale previousGlobal =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Passing nullptr only queries the current C locale. The name is copied into a std::string
    // because the next setlocale call may overwrite the returned text.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // If this locale is not installed, the call fails and the C locale stays unchanged; the C++
    // global locale is still switched.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const TStatusReport report = ParsePosition("<Idle|WPos:1.5,2.5,0|FS:0,0>");
    const double commaText = ParsePointDecimal("1,5");
    // Restoring before the checks confines the altered locales to the two calls under test.
    std::setlocale(LC_ALL, saved.c_str());
    std::locale::global(previousGlobal);
    EXPECT_DOUBLE_EQ(report.X, 1.5);
    EXPECT_DOUBLE_EQ(report.Y, 2.5);
    EXPECT_DOUBLE_EQ(report.Z, 0.0);
    // "1,5" must give 0.0, not 1.5, because the comma is never a decimal separator here.
    EXPECT_DOUBLE_EQ(commaText, 0.0);
}

TEST(ControllerProtocol, TrailTakesOnlyChangesOfXOrY)
{
    // The filter starts at the origin, so a first sample at 0,0 is no change. It compares exactly,
    // without tolerance, so a change of 1e-7 in Y still counts.
    TTrailFilter trail;
    EXPECT_FALSE(trail.Take(0.0, 0.0)); // starts at the origin
    EXPECT_TRUE(trail.Take(1.0, 2.0));
    EXPECT_FALSE(trail.Take(1.0, 2.0));
    EXPECT_TRUE(trail.Take(1.0, 2.0000001));
    EXPECT_TRUE(trail.Take(1.5, 2.0000001));
    EXPECT_DOUBLE_EQ(trail.LastX(), 1.5);
}

TEST(LineFraming, JoinsSplitReadsAndSplitsJoinedReads)
{
    TLineFramer framer;
    framer.Feed("o");
    EXPECT_FALSE(framer.HasLine());
    framer.Feed("k\r");
    // A line ending in CR is held back until the next byte shows whether LF follows; CR LF then
    // counts as a single line end.
    EXPECT_FALSE(framer.HasLine()); // the CR may belong to a CR LF
    framer.Feed("\n<Idle|WPos:1,2,3|FS:0,0>\r\n\r\n ok \nerror:2\r\n[MSG");
    std::vector<std::string> lines;
    while (auto line = framer.TakeLine())
        lines.push_back(*line);
    // The empty line between two CR LFs is kept, and only the line end is removed, not surrounding
    // blanks. "[MSG" stays pending because it has no line end yet.
    EXPECT_EQ(lines, (std::vector<std::string>{"ok", "<Idle|WPos:1,2,3|FS:0,0>", "", " ok ", "error:2"}));
    // 4 is the length of the pending "[MSG".
    EXPECT_EQ(framer.PendingLength(), 4u);
    framer.Feed(":Homed:XY]\n");
    EXPECT_EQ(framer.TakeLine(), "[MSG:Homed:XY]");
}

TEST(LineFraming, KeepsCarriageReturnsThatDoNotEndALineAndMasksNonAscii)
{
    TLineFramer framer;
    framer.Feed(std::string("a\rb\r\rc\r\n\xC3\xA9\x7F\n"));
    EXPECT_EQ(framer.TakeLine(), "a\rb\r\rc");
    EXPECT_EQ(framer.TakeLine(), "??\x7F");
}

TEST(LineFraming, CapsAnEndlessLineAndRecoversAtItsEnd)
{
    // 64 KiB is the pending limit that the default-constructed framer is expected to keep.
    constexpr std::size_t cap = 64 * 1024;
    TLineFramer framer;
    const std::string chunk(10000, 'A');
    for (int i = 0; i < 100; ++i) { // about 1 MB without a line end
        framer.Feed(chunk);
        ASSERT_LE(framer.PendingLength(), cap);
    }
    // Bytes past the cap are dropped, and the framer reports that the pending line was cut.
    EXPECT_TRUE(framer.PendingTruncated());
    framer.Feed("tail\r\nok\n");
    const auto first = framer.TakeLine();
    ASSERT_TRUE(first.has_value());
    // The cut line is delivered at its line end with exactly cap bytes of 'A', so "tail" and
    // everything else past the cap is lost. The next line, "ok", comes through whole and the
    // truncation flag clears.
    EXPECT_EQ(first->size(), cap);
    EXPECT_EQ(first->find_first_not_of('A'), std::string::npos);
    EXPECT_EQ(framer.TakeLine(), "ok");
    EXPECT_FALSE(framer.PendingTruncated());
}

TEST(LineFraming, AnyBytesGiveBoundedAsciiLinesThatParseWithoutHarm)
{
    // A small cap of 512 bytes, so random input reaches it often.
    TLineFramer framer(512);
    std::uint32_t random = 11;
    // A linear congruential generator with a fixed seed gives the same bytes on every run, so a
    // failure can be reproduced.
    const auto next = [&random] { return random = random * 1664525u + 1013904223u; };
    std::size_t lines = 0;
    for (int piece = 0; piece < 3000; ++piece) {
        std::string bytes(next() % 300, '\0');
        for (char& c : bytes) {
            c = static_cast<char>((next() >> 11) & 0xFF);
            // About one byte in sixteen is replaced by a line end or a character found in status
            // reports, so lines end often and many look like partial reports.
            if ((next() & 15) == 0) c = "\n\r<|,WPos:0.5-"[next() % 14];
        }
        framer.Feed(bytes);
        while (auto line = framer.TakeLine()) {
            ++lines;
            ASSERT_LE(line->size(), 512u);
            ASSERT_EQ(line->find('\n'), std::string::npos);
            for (char c : *line)
                ASSERT_LT(static_cast<unsigned char>(c), 0x80);
            ClassifyIncomingLine(*line);
            const TStatusReport report = ParsePosition(*line);
            // Whatever the bytes, the parsed coordinates must be finite, since nan, inf and other
            // non-numbers count as 0.
            ASSERT_TRUE(std::isfinite(report.X) && std::isfinite(report.Y) && std::isfinite(report.Z));
        }
    }
    // Shows the stream really produced many lines, so the assertions in the loop were exercised.
    EXPECT_GT(lines, 1000u);
}

TEST(MachineSettingsListing, SetsLabelsFromTheListingLines)
{
    struct Case {
        std::string Line;
        TMachineSettingTarget Target;
        std::string Value;
        bool On;
    };
    // Only "$20", "$22" and "$130" to "$132" right at the start of a line are recognised. The
    // value is the raw text after "=", kept even with a trailing blank, and On is true only for
    // the exact text "1", so "1.0" and an empty value are off.
    const std::vector<Case> cases = {
        {"$20=1", TMachineSettingTarget::SoftLimit, "1", true},
        {"$20=0", TMachineSettingTarget::SoftLimit, "0", false},
        {"$20=1.0", TMachineSettingTarget::SoftLimit, "1.0", false},
        {"$22=1", TMachineSettingTarget::Homed, "1", true},
        {"$22=", TMachineSettingTarget::Homed, "", false},
        {"$130=300.000", TMachineSettingTarget::LimitX, "300.000", false},
        {"$131=250.5", TMachineSettingTarget::LimitY, "250.5", false},
        {"$132=80.000 ", TMachineSettingTarget::LimitZ, "80.000 ", false},
        {"$200=1", TMachineSettingTarget::None, "", false},
        {" $20=1", TMachineSettingTarget::None, "", false},
        {"$2=1", TMachineSettingTarget::None, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const TMachineSettingLine line = ClassifyMachineSettingLine(c.Line);
        EXPECT_EQ(line.Target, c.Target);
        EXPECT_EQ(line.Value, c.Value);
        EXPECT_EQ(line.On, c.On);
    }
}

TEST(MachineSettingsListing, EndsAtOkAtAnErrorOrAfterSilence)
{
    {
        TMachineSettingsListing listing(0);
        listing.TakeLine("$20=1", 10);
        // The listing ends only on an exact "ok"; a leading blank makes it an ordinary line.
        listing.TakeLine(" ok", 20); // not exactly "ok"
        EXPECT_FALSE(listing.Done());
        listing.TakeLine("ok", 30);
        EXPECT_EQ(listing.End(), TMachineSettingsListing::TEnd::Ok);
    }
    {
        TMachineSettingsListing listing(0);
        // An error line ends the listing at once, with an Error end.
        listing.TakeLine("error:3", 10);
        EXPECT_EQ(listing.End(), TMachineSettingsListing::TEnd::Error);
    }
    {
        // The silence limit is 2000 ms, counted from the last line. The timeout at 1500 is within
        // 2000 ms of time 0; after the line at 1600, 1000 ms remain at 2600. A timeout at 3500
        // comes 1900 ms after that line and does not end the listing, while one at 3600 reaches
        // 2000 ms and ends it with Silence.
        TMachineSettingsListing listing(0, 2000);
        listing.TakeTimeout(1500);
        EXPECT_FALSE(listing.Done());
        listing.TakeLine("$0=10", 1600); // a line restarts the silence
        EXPECT_EQ(listing.RemainingMs(2600), 1000);
        listing.TakeTimeout(3500);
        EXPECT_FALSE(listing.Done());
        listing.TakeTimeout(3600);
        EXPECT_EQ(listing.End(), TMachineSettingsListing::TEnd::Silence);
    }
}

TEST(StatusReportOverrides, ParsedOnlyFromAWellFormedField)
{
    // Overrides come only from a field named exactly "Ov" holding three whole numbers. Two or four
    // values, a letter, a sign, a decimal, 99999, empty parts or a longer field name leave
    // HasOverrides false and all three values at 100. The field may stand before or after FS.
    struct {
        const char* Line;
        bool Has;
        int Feed, Rapid, Spindle;
    } const cases[] = {
        {"<Idle|WPos:1.000,2.000,3.000|FS:0,0|Ov:120,50,80>", true, 120, 50, 80},
        {"<Run|WPos:1,2,3|Ov:100,25,200|FS:500,0>", true, 100, 25, 200},
        {"<Idle|WPos:1,2,3|FS:0,0>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|Ov:100,100>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|Ov:100,100,100,5>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|Ov:100,x,100>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|Ov:-5,100,100>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|Ov:1.5,100,100>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|Ov:99999,1,1>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|Ov:>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|Ov:,,>", false, 100, 100, 100},
        {"<Idle|WPos:1,2,3|XOv:50,50,50>", false, 100, 100, 100},
    };
    for (const auto& c : cases) {
        const TStatusReport report = ParsePosition(c.Line);
        EXPECT_EQ(report.HasOverrides, c.Has) << c.Line;
        EXPECT_EQ(report.FeedOverride, c.Feed) << c.Line;
        EXPECT_EQ(report.RapidOverride, c.Rapid) << c.Line;
        EXPECT_EQ(report.SpindleOverride, c.Spindle) << c.Line;
        // The position is read as before, with or without the field.
        EXPECT_TRUE(report.HasPosition) << c.Line;
        EXPECT_EQ(report.Y, 2.0) << c.Line;
    }
}

} // namespace
