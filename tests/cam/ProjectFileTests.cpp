/*
 * Tests the reader and writer of the line-based project text, from single numbers and coordinate
 * lists up to whole files on disk. A file is eight header lines followed by one 23-line block per
 * operation. Extra values travel as tab-separated pieces on each block's end marker. The tests
 * check that formatting a parsed file gives back the same bytes, and that damaged files still load
 * as much as they can with one note per problem. Files on disk are also tested for errors that
 * name the path, for Windows-1252 text and for a byte order mark.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "cam/ProjectFile.h"

namespace fs = std::filesystem;

namespace {

// One pocket of two contours and one drilling of two holes, as the workspace saves them.
const char* const ExampleLines[] = {
    "MAVLEKCAM_PROJECT_V1",
    "DXFPath=",
    "NextGroupID=100002",
    "NextPartNumber=3",
    "StockWidth=300",
    "StockHeight=200",
    "StockThickness=5",
    "OperationCount=2",
    "---OP---",
    "Name=Part1 Pocket",
    "GroupID=100000",
    "OpKind=Fraesen",
    "ToolDiameter=3",
    "StepOverPct=80",
    "Depth=2",
    "DepthPerPass=1",
    "FeedRate=500",
    "PlungeRate=150",
    "TabCount=0",
    "TabWidth=3",
    "TabHeight=1",
    "TabMode=Automatic",
    "TabFractions=",
    "Toolpaths=11.5,11.5;38.5,11.5;38.5,28.5;11.5,28.5|13.75,13.75;36.25,13.75;36.25,26.25;13.75,26.25",
    "DrillPositions=",
    "DrillDepth=0",
    "DrillFeed=0",
    "DrillDwell=0",
    "DrillPeckStep=0",
    "DrillRetract=0",
    "---ENDOP---",
    "---OP---",
    "Name=Part2 Drilling (2 holes)",
    "GroupID=100001",
    "OpKind=Bohren",
    "ToolDiameter=3",
    "StepOverPct=0",
    "Depth=0",
    "DepthPerPass=0",
    "FeedRate=0",
    "PlungeRate=0",
    "TabCount=0",
    "TabWidth=0",
    "TabHeight=0",
    "TabMode=",
    "TabFractions=",
    "Toolpaths=",
    "DrillPositions=20,20;80,20",
    "DrillDepth=5",
    "DrillFeed=150",
    "DrillDwell=1",
    "DrillPeckStep=0",
    "DrillRetract=5",
    "---ENDOP---",
};

// Copies the example lines, so each test can edit its own copy without touching the shared table.
std::vector<std::string> Example()
{
    return {std::begin(ExampleLines), std::end(ExampleLines)};
}

// The first Count lines (all by default), each followed by End.
std::string Join(const std::vector<std::string>& Lines, const std::string& End = "\r\n",
                 size_t Count = std::numeric_limits<size_t>::max())
{
    // Leaving Count at its maximum joins every line; a smaller Count cuts the file after that many
    // lines. Because every kept line ends with End, a cut never leaves a half-finished line.
    std::string text;
    for (size_t i = 0; i < Lines.size() && i < Count; ++i)
        text += Lines[i] + End;
    return text;
}

// The example with line Number (from 1) replaced.
std::string ExampleWith(size_t Number, const std::string& Line,
                        size_t Count = std::numeric_limits<size_t>::max())
{
    std::vector<std::string> lines = Example();
    // Number counts from 1 and must lie between 1 and the example's line count, or this index runs
    // past the vector.
    lines[Number - 1] = Line;
    // Count is applied after the replacement, so one call can both change a header line and cut
    // the file after the first block.
    return Join(lines, "\r\n", Count);
}

// Checks the values that an operation block cut short right after GroupID keeps. Kind is milling
// and no kind word was stored because OpKind was never read, and the numbers are the defaults a
// parse falls back to.
void ExpectDefaultMilling(const TOperationData& op)
{
    EXPECT_EQ(op.Kind, TOperationKind::Milling);
    EXPECT_EQ(StoredKindWord(op), "");
    EXPECT_EQ(op.ToolDiameter, 1.0);
    EXPECT_EQ(op.StepOverPct, 80.0);
    EXPECT_EQ(op.Depth, 0.0);
    EXPECT_EQ(op.DepthPerPass, 1.5);
    EXPECT_EQ(op.FeedRate, 500.0);
    EXPECT_EQ(op.PlungeRate, 150.0);
    EXPECT_EQ(op.TabWidth, 3.0);
    EXPECT_EQ(op.TabHeight, 1.0);
    EXPECT_EQ(op.DrillFeed, 150.0);
    EXPECT_EQ(op.DrillRetract, 5.0);
    EXPECT_TRUE(op.Toolpaths.empty());
    EXPECT_TRUE(op.DrillPositions.empty());
}

// Numbers are written with at most 15 significant digits and no trailing zeros. Exponent form uses
// a capital E with a sign and no padded digits. For example, 999999999999999.9 rounds to 1E+15,
// and a float widened to double shows its binary noise, as in 0.100000001490116.
TEST(ProjectNumber, FormatsShortestTextOfFifteenDigits)
{
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {100.0, "100"},
        {0.0, "0"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {static_cast<double>(0.1f), "0.100000001490116"},
        {static_cast<double>(-3.3f), "-3.29999995231628"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.9, "1E+15"},
        {1e15, "1E+15"},
        {1.5e20, "1.5E+20"},
        {1234567890123456789.0, "1.23456789012346E+18"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    // The value is streamed into the failure message so that a mismatch shows which input failed.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatProjectNumber(value), text) << "value " << value;
}

// Parsing accepts what the writer produces, plus surrounding blanks, a leading plus sign, a
// leading point and a lower-case e.
TEST(ProjectNumber, ReadsPointDecimalAndRefusesEverythingElse)
{
    const std::pair<const char*, double> numbers[] = {
        {"1", 1.0},
        {"-3.29999995231628", -3.29999995231628},
        {"1E-5", 1e-5},
        {"1.5E+20", 1.5e20},
        {"2e3", 2000.0},
        {" 2.5\t", 2.5},
        {"+4", 4.0},
        {".5", 0.5},
        {"0.333333333333333", 0.333333333333333},
    };
    // The value starts at -1 so that a parse which reports success but never writes the value is
    // caught.
    for (const auto& [text, expected] : numbers) {
        double value = -1.0;
        EXPECT_TRUE(ParseProjectNumber(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    // Comma decimals, trailing text, hex, infinity and NaN words, and values that overflow a
    // double such as 1E400 are all refused.
    for (const char* text :
         {"", " ", "abc", "1,5", "12abc", "1e", "+-1", "--1", "0x10", "inf", "NAN", "1E400"}) {
        // A refused parse must leave the target untouched. It starts at 7 and is checked for 7
        // afterwards.
        double value = 7.0;
        EXPECT_FALSE(ParseProjectNumber(text, value)) << text;
        EXPECT_EQ(value, 7.0) << text;
    }
}

// Points are joined as x,y with semicolons between them, contours are joined with '|', and an
// empty contour leaves an empty slot between two bars.
TEST(ProjectCodecs, EncodeAsTheFileWritesThem)
{
    EXPECT_EQ(EncodePointArray({{0, 0}, {12.5f, 0}, {12.5f, 7}}), "0,0;12.5,0;12.5,7");
    EXPECT_EQ(EncodePointArray({{0.1f, -3.3f}}), "0.100000001490116,-3.29999995231628");
    EXPECT_EQ(EncodePointArray({}), "");
    EXPECT_EQ(EncodeToolpaths({{{1, 2}, {3, 4}}, {}, {{5, 6}}}), "1,2;3,4||5,6");
    EXPECT_EQ(EncodeToolpaths({}), "");
    EXPECT_EQ(EncodeDoubleArray({0.25, 1.0 / 3.0, 1e-6}), "0.25;0.333333333333333;1E-6");
    EXPECT_EQ(EncodeDoubleArray({}), "");

    // Coordinates come back exactly, float noise and all.
    const float largest = std::numeric_limits<float>::max();
    // Covers the largest float, a denormal and tiny negative values. All of them must decode to
    // the exact same floats, which the 15-digit text allows for float precision.
    const TContour noisy = {{0.1f, -3.3f}, {1e-6f, 12345.678f}, {-largest, largest}, {1e-45f, -0.0001f}};
    EXPECT_EQ(DecodePointArray(EncodePointArray(noisy)), noisy);
    const TToolpathSet set = {noisy, {}, {{7.7f, 8.8f}}};
    EXPECT_EQ(DecodeToolpaths(EncodeToolpaths(set)), set);
}

// Decoding never drops a piece. An empty piece, a lone value or a value that is not a number or
// overflows a float gives 0, so the point count stays as written.
TEST(ProjectCodecs, DecodeKeepsEveryPieceAndZeroesWhatIsNotANumber)
{
    using P = TPointF;
    // In "1,2,9;5" the first piece still gives its first two values, while the lone 5 gives (0,0).
    // Text made only of blanks gives no points at all.
    const std::pair<const char*, std::vector<P>> points[] = {
        {"", {}},
        {"  ", {}},
        {"1,2", {{1, 2}}},
        {"1,2;", {{1, 2}, {0, 0}}},
        {"1,2;;3,4", {{1, 2}, {0, 0}, {3, 4}}},
        {"1,2,9;5", {{1, 2}, {0, 0}}},
        {"a,2;1e400,3", {{0, 2}, {0, 3}}}, // not a number, and too large for a float
        {" 1.5 , -2 ", {{1.5f, -2}}},
    };
    for (const auto& [text, expected] : points)
        EXPECT_EQ(DecodePointArray(text), expected) << text;

    // The trailing " " after the last bar still counts as a fourth, empty contour, while blanks
    // alone give no contours.
    const TToolpathSet contours = DecodeToolpaths("1,2||3,4| ");
    ASSERT_EQ(contours.size(), 4u);
    EXPECT_EQ(contours[0], (TContour{{1, 2}}));
    EXPECT_TRUE(contours[1].empty());
    EXPECT_EQ(contours[2], (TContour{{3, 4}}));
    EXPECT_TRUE(contours[3].empty());
    EXPECT_TRUE(DecodeToolpaths(" \t").empty());

    // Double arrays follow the same rule: "x" and the empty piece each become 0, so four pieces
    // give four values.
    EXPECT_EQ(DecodeDoubleArray("0.25;x;;1E-3"), (std::vector<double>{0.25, 0, 0, 0.001}));
    EXPECT_TRUE(DecodeDoubleArray(" ").empty());
}

// The example file must parse without notes and then format back to exactly the same text, CRLF
// line ends included.
TEST(ProjectFileText, ExampleParsesAndFormatsBackByteForByte)
{
    const std::string text = Join(Example());
    const TProjectReadResult read = ParseProject(text);
    ASSERT_TRUE(read.IsProjectFile);
    EXPECT_TRUE(read.Notes.empty());
    const TCamProject& project = read.Project;
    EXPECT_EQ(project.DXFPath, "");
    EXPECT_EQ(project.NextGroupID, 100002u);
    EXPECT_EQ(project.NextPartNumber, 3);
    EXPECT_EQ(project.StockWidth, "300");
    EXPECT_EQ(project.StockThickness, "5");
    ASSERT_EQ(project.Operations.size(), 2u);
    const TOperationData& pocket = project.Operations[0];
    EXPECT_EQ(pocket.Name, "Part1 Pocket");
    EXPECT_EQ(pocket.GroupID, 100000u);
    EXPECT_EQ(pocket.TabMode, TTabMode::Automatic);
    ASSERT_EQ(pocket.Toolpaths.size(), 2u);
    EXPECT_EQ(pocket.Toolpaths[1][2], (TPointF{36.25f, 26.25f}));
    const TOperationData& drilling = project.Operations[1];
    EXPECT_TRUE(IsDrillingOperation(drilling));
    EXPECT_EQ(drilling.DrillPositions, (std::vector<TPointF>{{20, 20}, {80, 20}}));
    EXPECT_EQ(drilling.DrillDwell, 1.0);
    // A file without spindle speeds gives the grid's default, never a standing spindle.
    for (const TOperationData& op : project.Operations) {
        // No spindle speed is written in the example, so 10000 is the expected fallback. No cached
        // G-code is ever marked valid after a load.
        EXPECT_EQ(op.SpindleSpeed, 10000);
        EXPECT_FALSE(op.CachedGCodeValid);
    }
    // This byte-for-byte comparison is what lets a saved project stay unchanged when it is opened
    // and saved again.
    EXPECT_EQ(FormatProject(project), text);
}

// A default project has NextGroupID 100000 and NextPartNumber 1. Its empty stock texts still give
// their own key lines, and OperationCount is 0.
TEST(ProjectFileText, ProjectWithoutOperationsIsEightLines)
{
    TCamProject project;
    project.StockWidth = "300";
    EXPECT_EQ(FormatProject(project),
              "MAVLEKCAM_PROJECT_V1\r\nDXFPath=\r\nNextGroupID=100000\r\nNextPartNumber=1\r\n"
              "StockWidth=300\r\nStockHeight=\r\nStockThickness=\r\nOperationCount=0\r\n");
}

// Line breaks inside a text value would split one line into two and shift every key that follows,
// so the writer must replace them.
TEST(ProjectFileText, LineBreaksInTextsCannotShiftTheFollowingLines)
{
    TCamProject project;
    project.DXFPath = "/tmp/a\nb.dxf";
    project.Operations.resize(1);
    project.Operations[0].Name = "one\r\ntwo";
    project.Operations[0].FeedRate = 800;
    const std::string text = FormatProject(project);
    // 8 header lines plus one 23-line block give 31 line feeds. Any more would mean a break inside
    // a value got through.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + 23);
    const TProjectReadResult read = ParseProject(text);
    EXPECT_TRUE(read.Notes.empty());
    // Each line-break character becomes one blank, so "\r\n" turns into two blanks in the name.
    EXPECT_EQ(read.Project.DXFPath, "/tmp/a b.dxf");
    ASSERT_EQ(read.Project.Operations.size(), 1u);
    EXPECT_EQ(read.Project.Operations[0].Name, "one  two");
    EXPECT_EQ(read.Project.Operations[0].FeedRate, 800.0);
}

// One damaged-file case. Operations is the operation count the reader must produce, and Check runs
// extra assertions only when it is set.
struct TBrokenFile {
    const char* Name;
    std::string Text;
    bool IsProjectFile;
    size_t Operations;
    std::vector<std::string> Notes; // a fragment of each note, in order
    std::function<void(const TProjectReadResult&)> Check;
};

TEST(ProjectFileText, BrokenFilesLoadWhatIsThereAndSayWhatWasWrong)
{
    const std::string example = Join(Example());
    // Everything after the first line end: the example with its header line cut off, so each
    // header-line variant can be put in front.
    const std::string tail = example.substr(example.find("\r\n") + 2);
    // The first seven header lines with OperationCount set to 0, used as a header that has no
    // blocks.
    const std::string exampleWithoutOps = Join(Example(), "\r\n", 7) + "OperationCount=0\r\n";
    // For inputs that differ only in line ends or blanks around the header, the parsed project
    // must format to the same canonical example text.
    auto sameAsExample = [&](const TProjectReadResult& r) { EXPECT_EQ(FormatProject(r.Project), example); };

    // Files whose first line is not the exact header word, after trimming blanks, are not project
    // files at all. Every other damage loads what can be read and adds one note per problem, in
    // file order.
    const TBrokenFile cases[] = {
        {"empty", "", false, 0, {}, {}},
        {"only a line end", "\r\n", false, 0, {}, {}},
        {"wrong first line", "MAVLEKCAM_PROJECT_V2\r\n" + tail, false, 0, {}, {}},
        {"first line in lower case", "mavlekcam_project_v1\r\n" + tail, false, 0, {}, {}},
        {"blanks around the first line", " \tMAVLEKCAM_PROJECT_V1  \r\n" + tail, true, 2, {}, sameAsExample},
        {"LF only", Join(Example(), "\n"), true, 2, {}, sameAsExample},
        {"CR only", Join(Example(), "\r"), true, 2, {}, sameAsExample},
        {"no line end after the last line",
         example.substr(0, example.size() - 2),
         true,
         2,
         {},
         sameAsExample},
        {"header cut short",
         "MAVLEKCAM_PROJECT_V1\nDXFPath=/cam/plate.dxf\nNextGroupID=100007",
         true,
         0,
         {"The file ends at line 3, inside the header"},
         [](const TProjectReadResult& r) {
             // The header fields read before the cut keep their values, and the ones after it keep
             // their defaults.
             EXPECT_EQ(r.Project.DXFPath, "/cam/plate.dxf");
             EXPECT_EQ(r.Project.NextGroupID, 100007u);
             EXPECT_EQ(r.Project.NextPartNumber, 1);
             EXPECT_EQ(r.Project.StockWidth, "");
         }},
        {"cut short in the second block",
         Join(Example(), "\r\n", 8 + 23 + 3),
         true,
         2,
         {"Operation 2 is cut short: the file ends at line 34"},
         [](const TProjectReadResult& r) {
             const TOperationData& op = r.Project.Operations[1];
             EXPECT_EQ(op.Name, "Part2 Drilling (2 holes)");
             EXPECT_EQ(op.GroupID, 100001u);
             ExpectDefaultMilling(op);
             EXPECT_EQ(r.Project.Operations[0].Toolpaths.size(), 2u);
         }},
        {"count larger than the blocks",
         ExampleWith(8, "OperationCount=4", 8 + 23),
         true,
         4,
         {"The file holds 1 of 4 operation(s); the missing 3 load with empty names"},
         [](const TProjectReadResult& r) {
             // With OperationCount=4 but only one block present, the three missing operations are
             // still created, with empty names, GroupID 0 and default values.
             EXPECT_EQ(r.Project.Operations[0].Name, "Part1 Pocket");
             for (size_t i = 1; i < 4; ++i) {
                 EXPECT_EQ(r.Project.Operations[i].Name, "");
                 EXPECT_EQ(r.Project.Operations[i].GroupID, 0u);
                 ExpectDefaultMilling(r.Project.Operations[i]);
             }
         }},
        {"count at the limit of missing operations",
         ExampleWith(8, "OperationCount=101", 8 + 23),
         true,
         101,
         {"The file holds 1 of 101 operation(s); the missing 100"},
         {}},
        {"count past the limit of missing operations",
         ExampleWith(8, "OperationCount=102", 8 + 23),
         true,
         1,
         {"Operation count 102 is larger than the file can hold; 1 operation(s) read."},
         {}},
        {"huge count in a file cut short",
         ExampleWith(8, "OperationCount=2000000000", 8 + 23 + 3),
         true,
         2,
         {"Operation count 2000000000 is larger than the file can hold; 2 operation(s) read.",
          "Operation 2 is cut short"},
         {}},
        {"huge count without blocks",
         exampleWithoutOps.substr(0, exampleWithoutOps.size() - 3) + "2147483647\r\n",
         true,
         0,
         {"Operation count 2147483647 is larger than the file can hold; 0 operation(s) read."},
         {}},
        {"negative count",
         ExampleWith(8, "OperationCount=-1"),
         true,
         0,
         {"Operation count -1 is negative", "Lines 9 to 54 are not part of any operation read"},
         {}},
        {"count smaller than the blocks",
         ExampleWith(8, "OperationCount=1"),
         true,
         1,
         {"Lines 32 to 54 are not part of any operation read"},
         {}},
        {"count not a number",
         ExampleWith(8, "OperationCount=two"),
         true,
         0,
         {"Line 8: OperationCount \"two\" is not a valid number; 0 used.", "Lines 9 to 54"},
         {}},
        {"garbage numbers",
         [] {
             std::vector<std::string> lines = Example();
             lines[2] = "NextGroupID=-5";
             lines[3] = "NextPartNumber=1.5";
             lines[12] = "ToolDiameter=3mm";
             // TabCount overflows a 32-bit int and is refused rather than wrapped.
             lines[18] = "TabCount=99999999999";
             // "x" counts as one bad value and the lone "4" as two (x and y), giving the 3 in the
             // note and the points (0,3) and (0,0).
             lines[23] = "Toolpaths=1,2;x,3;4";
             // An empty value is not a number either, so DrillFeed falls back to 150.
             lines[26] = "DrillFeed=";
             return Join(lines);
         }(),
         true,
         2,
         {"Line 3: NextGroupID \"-5\" is not a valid number; 100000 used.",
          "Line 4: NextPartNumber \"1.5\" is not a valid number; 1 used.",
          "Line 13: ToolDiameter of operation 1 \"3mm\" is not a valid number; 1 used.",
          "Line 19: TabCount of operation 1 \"99999999999\" is not a valid number; 0 used.",
          "Line 24: 3 value(s) of Toolpaths of operation 1 are not numbers; 0 used.",
          "Line 27: DrillFeed of operation 1 \"\" is not a valid number; 150 used."},
         [](const TProjectReadResult& r) {
             EXPECT_EQ(r.Project.NextGroupID, 100000u);
             EXPECT_EQ(r.Project.NextPartNumber, 1);
             const TOperationData& op = r.Project.Operations[0];
             EXPECT_EQ(op.ToolDiameter, 1.0);
             EXPECT_EQ(op.TabCount, 0);
             EXPECT_EQ(op.Toolpaths, (TToolpathSet{{{1, 2}, {0, 3}, {0, 0}}}));
             EXPECT_EQ(op.DrillFeed, 150.0);
             // A bad number changes nothing but its own field.
             EXPECT_EQ(op.Depth, 2.0); // the neighbours keep their values
         }},
        {"a line without \"=\"",
         ExampleWith(10, "Part1 Pocket"),
         true,
         2,
         {"Line 10 has no \"=\"; its whole text is read as Name of operation 1."},
         [](const TProjectReadResult& r) { EXPECT_EQ(r.Project.Operations[0].Name, "Part1 Pocket"); }},
        {"a value with \"=\" in it",
         ExampleWith(10, "Name=a=b"),
         true,
         2,
         {},
         [](const TProjectReadResult& r) { EXPECT_EQ(r.Project.Operations[0].Name, "a=b"); }},
        {"another key in the place of a value",
         ExampleWith(15, "Depht=4.5"),
         true,
         2,
         {"Line 15: key \"Depht\" where \"Depth\" was expected; read as Depth of operation 1 anyway."},
         [](const TProjectReadResult& r) { EXPECT_EQ(r.Project.Operations[0].Depth, 4.5); }},
    };

    // Each case is named in the trace, so a failing assertion shows which file produced it.
    for (const TBrokenFile& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProjectReadResult read = ParseProject(c.Text);
        EXPECT_EQ(read.IsProjectFile, c.IsProjectFile);
        if (!c.IsProjectFile) {
            // A rejected file must not leave a partly filled project behind.
            EXPECT_TRUE(read.Project.Operations.empty());
            continue;
        }
        // These are ASSERTs because the loops and checks that follow index the operations and
        // notes by position.
        ASSERT_EQ(read.Project.Operations.size(), c.Operations);
        // On a count mismatch, prints the first note so the failure shows what the reader
        // complained about.
        ASSERT_EQ(read.Notes.size(), c.Notes.size()) << (read.Notes.empty() ? "" : read.Notes.front());
        for (size_t i = 0; i < c.Notes.size(); ++i)
            EXPECT_NE(read.Notes[i].find(c.Notes[i]), std::string::npos) << read.Notes[i];
        for (const TOperationData& op : read.Project.Operations) {
            EXPECT_EQ(op.SpindleSpeed, 10000);
            EXPECT_FALSE(op.CachedGCodeValid);
        }
        // Check is skipped for cases that only test counts and notes.
        if (c.Check) c.Check(read);
    }
}

// Values added later ride on the end marker lines: they come back from a round trip, a reader
// that goes by line position finds every other line where it was, and pieces this reader does
// not know are skipped.
TEST(ProjectFileText, AdditionsOnTheEndMarkerComeBackAndLeaveEveryOtherLineInPlace)
{
    TProjectReadResult plain = ParseProject(Join(Example()));
    ASSERT_TRUE(plain.Notes.empty());
    // Starts from a clean parse so that only the added fields differ from the example.
    TCamProject project = plain.Project;
    TOperationData& pocket = project.Operations[0];
    pocket.SpindleSpeed = 18000;
    pocket.ToolName = "3mm Schaftfraeser";
    pocket.Method = TMillingMethod::Outside;
    pocket.Direction = TCutDirection::Conventional;
    // With Method set to Outside, the source contours are expected among the end-marker extras
    // below.
    pocket.SourceContours = {{{10, 10}, {40, 10}, {40, 30}, {10, 30}}};
    project.Operations[1].SpindleSpeed = 9000;
    const std::string text = FormatProject(project);

    std::vector<std::string> expected = Example();
    expected[30] = "---ENDOP---\tSpindleSpeed=18000\tTool=3mm Schaftfraeser\tMethod=Outside\t"
                   "Direction=Conventional\tContours=10,10;40,10;40,30;10,30";
    // The drilling block carries only its non-default speed.
    expected[53] = "---ENDOP---\tSpindleSpeed=9000";
    EXPECT_EQ(text, Join(expected));

    const TProjectReadResult read = ParseProject(text);
    EXPECT_TRUE(read.Notes.empty()) << read.Notes.front();
    ASSERT_EQ(read.Project.Operations.size(), 2u);
    const TOperationData& back = read.Project.Operations[0];
    EXPECT_EQ(back.SpindleSpeed, 18000);
    EXPECT_EQ(back.ToolName, "3mm Schaftfraeser");
    EXPECT_EQ(back.Method, TMillingMethod::Outside);
    EXPECT_EQ(back.Direction, TCutDirection::Conventional);
    EXPECT_EQ(back.SourceContours, pocket.SourceContours);
    EXPECT_EQ(read.Project.Operations[1].SpindleSpeed, 9000);
    // Formatting the re-read project must give the same text, so the extras survive any number of
    // round trips.
    EXPECT_EQ(FormatProject(read.Project), text);

    struct TCase {
        const char* Name;
        std::string EndMarker;
        int32_t Speed;
        size_t Notes;
    };
    // Each case replaces the first end marker. Unknown keys and pieces without '=' are skipped
    // silently. A spindle speed of zero is kept, while a negative or non-numeric speed keeps 10000
    // and adds one note.
    const TCase cases[] = {
        {"none", "---ENDOP---", 10000, 0},
        {"unknown pieces skipped", "---ENDOP---\tLater=1;2|3\tSpindleSpeed=7000\tnoequals", 7000, 0},
        {"speed zero kept as written", "---ENDOP---\tSpindleSpeed=0", 0, 0},
        {"speed not a number", "---ENDOP---\tSpindleSpeed=fast", 10000, 1},
        {"negative speed", "---ENDOP---\tSpindleSpeed=-5", 10000, 1},
        {"broken contours dropped", "---ENDOP---\tMethod=Inside\tContours=1,2;x,4", 10000, 1},
        {"unknown method word", "---ENDOP---\tMethod=Spiral\tContours=1,2;3,4;5,6", 10000, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProjectReadResult r = ParseProject(ExampleWith(31, c.EndMarker));
        ASSERT_EQ(r.Project.Operations.size(), 2u);
        EXPECT_EQ(r.Project.Operations[0].SpindleSpeed, c.Speed);
        EXPECT_EQ(r.Notes.size(), c.Notes);
        // Depth and the second block's name prove that the extras never shift the positional lines
        // around them.
        EXPECT_EQ(r.Project.Operations[0].Depth, 2.0);
        EXPECT_EQ(r.Project.Operations[1].Name, "Part2 Drilling (2 holes)");
    }
    // Contours with a bad coordinate are dropped whole rather than loaded with zeros.
    EXPECT_TRUE(ParseProject(ExampleWith(31, "---ENDOP---\tMethod=Inside\tContours=1,2;x,4"))
                    .Project.Operations[0]
                    .SourceContours.empty());
    // An unknown method word leaves Method unset and adds no note.
    EXPECT_FALSE(ParseProject(ExampleWith(31, "---ENDOP---\tMethod=Spiral\tContours=1,2;3,4;5,6"))
                     .Project.Operations[0]
                     .Method.has_value());
}

TEST(ProjectFileText, TabsFromTheStockBottomComeBackAndABadThicknessIsNoted)
{
    TCamProject project = ParseProject(Join(Example())).Project;
    project.Operations[0].TabStockThickness = 5.5;
    const std::string text = FormatProject(project);
    std::vector<std::string> expected = Example();
    // Only the thickness that differs from the default 0 is written, as the single extra
    // TabsFromStock.
    expected[30] = "---ENDOP---\tTabsFromStock=5.5";
    EXPECT_EQ(text, Join(expected));
    EXPECT_EQ(ParseProject(text).Project.Operations[0].TabStockThickness, 5.5);

    // A thickness that is not a number or is negative falls back to 0 with one note.
    for (const char* bad : {"---ENDOP---\tTabsFromStock=thick", "---ENDOP---\tTabsFromStock=-2"}) {
        const TProjectReadResult r = ParseProject(ExampleWith(31, bad));
        EXPECT_EQ(r.Project.Operations[0].TabStockThickness, 0.0) << bad;
        EXPECT_EQ(r.Notes.size(), 1u) << bad;
    }
}

// Arcs and ramped or helical entries ride on the end marker too, only where they are not the
// default; bad values keep the default and are noted.
TEST(ProjectFileText, ArcsAndEntriesComeBackAndBadValuesAreNoted)
{
    TCamProject project = ParseProject(Join(Example())).Project;
    TOperationData& op = project.Operations[0];
    op.ArcsAsArcs = true;
    op.Entry = TEntryMove::Helix;
    op.RampAngle = 2.5;
    op.HelixDiameterPct = 80;
    const std::string text = FormatProject(project);
    std::vector<std::string> expected = Example();
    // Arcs, entry, ramp angle and helix percentage appear in this order, each only when it differs
    // from its default.
    expected[30] = "---ENDOP---\tArcs=On\tEntry=Helix\tRampAngle=2.5\tHelixDiameterPct=80";
    EXPECT_EQ(text, Join(expected));
    const TOperationData back = ParseProject(text).Project.Operations[0];
    EXPECT_TRUE(back.ArcsAsArcs);
    EXPECT_EQ(back.Entry, TEntryMove::Helix);
    EXPECT_EQ(back.RampAngle, 2.5);
    EXPECT_EQ(back.HelixDiameterPct, 80.0);
    // A ramp at the default angle writes only the entry.
    project.Operations[0] = ParseProject(Join(Example())).Project.Operations[0];
    project.Operations[0].Entry = TEntryMove::Ramp;
    expected[30] = "---ENDOP---\tEntry=Ramp";
    EXPECT_EQ(FormatProject(project), Join(expected));

    struct TCase {
        const char* EndMarker;
        bool Arcs;
        TEntryMove Entry;
        double Angle, Helix;
        size_t Notes;
    };
    // The defaults are arcs off, plunge entry, angle 3 and helix 50. The unknown entry word
    // "Spiral" falls back to plunge without a note. A ramp angle of 90 is refused with a note, and
    // "steep" and -4 are refused with one note each.
    const TCase cases[] = {
        {"---ENDOP---\tArcs=Off\tEntry=Spiral", false, TEntryMove::Plunge, 3.0, 50.0, 0},
        {"---ENDOP---\tEntry=Ramp\tRampAngle=90", false, TEntryMove::Ramp, 3.0, 50.0, 1},
        {"---ENDOP---\tRampAngle=steep\tHelixDiameterPct=-4", false, TEntryMove::Plunge, 3.0, 50.0, 2},
        {"---ENDOP---\tArcs=On\tHelixDiameterPct=30", true, TEntryMove::Plunge, 3.0, 30.0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.EndMarker);
        const TProjectReadResult r = ParseProject(ExampleWith(31, c.EndMarker));
        const TOperationData& read = r.Project.Operations[0];
        EXPECT_EQ(read.ArcsAsArcs, c.Arcs);
        EXPECT_EQ(read.Entry, c.Entry);
        EXPECT_EQ(read.RampAngle, c.Angle);
        EXPECT_EQ(read.HelixDiameterPct, c.Helix);
        EXPECT_EQ(r.Notes.size(), c.Notes);
    }
}

TEST(ProjectFileText, HugeLinesAndFilesFullOfWrongValuesStayBounded)
{
    // A Toolpaths line of 300000 points in one contour.
    std::string points;
    // The first point has no leading semicolon, so the line holds exactly 300000 points.
    for (int i = 0; i < 300000; ++i)
        points += i ? ";1.5,-2" : "1.5,-2";
    // The trailing '|' adds a second, empty contour, so the line decodes to two contours with no
    // notes.
    const TProjectReadResult big = ParseProject(ExampleWith(24, "Toolpaths=" + points + "|"));
    ASSERT_EQ(big.Project.Operations.size(), 2u);
    ASSERT_EQ(big.Project.Operations[0].Toolpaths.size(), 2u);
    EXPECT_EQ(big.Project.Operations[0].Toolpaths[0].size(), 300000u);
    EXPECT_EQ(big.Project.Operations[0].Toolpaths[0].back(), (TPointF{1.5f, -2}));
    EXPECT_TRUE(big.Notes.empty());

    // Every number of three blocks wrong: the notes stop after the first 40.
    std::vector<std::string> lines = Example();
    // Index 7 is the count line. The loop below starts at index 8, so the count keeps its readable
    // value of 3.
    lines[7] = "OperationCount=3";
    // The marker lines contain no '=' and are left as they are. Every key line gets the value "?".
    for (size_t i = 8; i < lines.size(); ++i)
        if (lines[i].find('=') != std::string::npos)
            lines[i] = lines[i].substr(0, lines[i].find('=') + 1) + "?";
    std::vector<std::string> three = lines;
    // Indices 8 to 30 are the first block, appended again to make the third block.
    three.insert(three.end(), lines.begin() + 8, lines.begin() + 31);
    const TProjectReadResult wrong = ParseProject(Join(three));
    ASSERT_EQ(wrong.Project.Operations.size(), 3u);
    const TOperationData& last = wrong.Project.Operations[2];
    // "?" is a valid name text. The number fields keep their defaults: tool diameter 1 and retract
    // 5.
    EXPECT_EQ(last.Name, "?");
    EXPECT_EQ(last.ToolDiameter, 1.0);
    EXPECT_EQ(last.DrillRetract, 5.0);
    EXPECT_EQ(last.Toolpaths, (TToolpathSet{{{0, 0}}})); // one piece without a comma
    // 40 notes plus one closing line that says the list was cut, so a file full of bad values
    // still gives a short list.
    ASSERT_EQ(wrong.Notes.size(), 41u);
    EXPECT_EQ(wrong.Notes.back(), "More values were wrong; only the first 40 are listed.");
}

TEST(ProjectFileText, DamagedFilesReadBackUnchangedOnceWritten)
{
    // Bytes of the example changed, dropped and inserted at random: the reader survives
    // whatever comes, and what it makes of a file is written and read back without change
    // or complaint.
    const std::string example = Join(Example());
    // The length of 15 is given explicitly so that the embedded NUL byte is part of the set and
    // does not end the string. The set mixes separators, line ends, number characters and high
    // bytes.
    const std::string bytes("=;,|\r\n-9.eE \x80\xff\0", 15);
    // A fixed seed makes every run apply the same edits, so a failure can be reproduced.
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::string text = example;
        // Between 1 and 12 edits per round. The loop stops early if the erasures empty the text.
        const int edits = 1 + int(random() % 12);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            const char byte = bytes[random() % bytes.size()];
            switch (random() % 3) {
            case 0:
                text[at] = byte;
                break;
            case 1:
                // Erases 1 to 30 bytes. std::string::erase clips the count at the end of the text.
                text.erase(at, 1 + random() % 30);
                break;
            default:
                text.insert(at, 1 + random() % 4, byte);
                break;
            }
        }
        const TProjectReadResult first = ParseProject(text);
        // Text whose header line was destroyed is not a project file, and there is nothing to
        // write back.
        if (!first.IsProjectFile) continue;
        const std::string written = FormatProject(first.Project);
        const TProjectReadResult second = ParseProject(written);
        ASSERT_TRUE(second.IsProjectFile) << text;
        // The first parse may note problems, but what it writes must already be clean, so the
        // second parse has no notes and writes the same text.
        EXPECT_TRUE(second.Notes.empty()) << text;
        EXPECT_EQ(FormatProject(second.Project), written) << text;
    }
}

class ProjectFileOnDisk : public testing::Test
{
  protected:
    // A random number in the folder name keeps test runs apart. TearDown removes the whole folder,
    // including anything a failed save left behind.
    void SetUp() override
    {
        std::random_device device;
        FFolder = fs::temp_directory_path() / ("mavlek-project-test-" + std::to_string(device()));
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    std::string FileText(const fs::path& path)
    {
        // Binary mode keeps CR bytes as they are, so the CRLF line ends can be compared exactly.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path FFolder;
};

// Relative tolerance of 1e-14, which 15 significant digits always meet. A saved 0 allows no
// difference at all.
void ExpectNear(double Saved, double Loaded)
{
    EXPECT_NEAR(Loaded, Saved, std::fabs(Saved) * 1e-14);
}

TEST_F(ProjectFileOnDisk, SaveAndReadBackGivesTheSameProject)
{
    TCamProject project;
    project.DXFPath = (FFolder / "Zeichnung ä.dxf").string();
    // Above the int32 range, so the group counter must be read back as an unsigned 32-bit value.
    project.NextGroupID = 4000000000u;
    project.NextPartNumber = 12;
    project.StockWidth = "300.5";
    // Stock sizes are plain texts, so text that is not a number and empty text come back
    // unchanged.
    project.StockHeight = "abc"; // stock texts are kept as typed
    project.StockThickness = "";

    TOperationData milling;
    milling.Name = "Part10 Outside";
    milling.GroupID = 100010;
    milling.Kind = TOperationKind::Milling;
    milling.Toolpaths = {{{0.1f, -3.3f}, {1e-6f, 12345.678f}, {-0.0001f, 3.4e38f}}, {{7.7f, 8.8f}}};
    milling.Depth = 1.0 / 3.0;
    milling.DepthPerPass = 0.7;
    // 15 digits write this as 1234.56789012346, a relative error of about 3e-15, which ExpectNear
    // accepts.
    milling.FeedRate = 1234.5678901234567;
    milling.PlungeRate = 2e-7;
    milling.ToolDiameter = 6.35;
    milling.StepOverPct = 45;
    // A negative tab count is written and read back as it is.
    milling.TabCount = -2;
    milling.TabWidth = 4.2;
    milling.TabHeight = 1e20;
    milling.TabMode = TTabMode::Manual;
    milling.TabFractions = {0.1, 2.0 / 3.0, 0.999999999999};
    milling.SpindleSpeed = 12000;
    // Cached G-code is never saved. The loaded operations below expect empty text that is not
    // marked valid.
    milling.CachedGCodeText = "G0 Z5\r\n";
    milling.CachedGCodeValid = true;

    TOperationData drilling;
    drilling.Name = "Part11 Drilling (3 holes)";
    drilling.GroupID = 100011;
    drilling.Kind = TOperationKind::Drilling;
    drilling.ToolDiameter = 3;
    drilling.DrillPositions = {{20.05f, -19.95f}, {80, 20}, {0.3f, 0.7f}};
    drilling.DrillDepth = 5.5;
    drilling.DrillFeed = 150;
    drilling.DrillDwell = 0.25;
    drilling.DrillPeckStep = 1.1;
    drilling.DrillRetract = 2.54;
    project.Operations = {milling, drilling};

    const fs::path path = FFolder / "job.mavlek";
    SaveProjectFile(path.string(), project);
    // The file on disk must be exactly the formatted text, with no byte order mark or other
    // conversion.
    EXPECT_EQ(FileText(path), FormatProject(project));
    // The folder must hold only the saved file.
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()),
              1); // no temporary left

    const TProjectReadResult read = ReadProjectFile(path.string());
    ASSERT_TRUE(read.IsProjectFile);
    EXPECT_TRUE(read.Notes.empty());
    const TCamProject& loaded = read.Project;
    EXPECT_EQ(loaded.DXFPath, project.DXFPath);
    EXPECT_EQ(loaded.NextGroupID, project.NextGroupID);
    EXPECT_EQ(loaded.NextPartNumber, 12);
    EXPECT_EQ(loaded.StockWidth, "300.5");
    EXPECT_EQ(loaded.StockHeight, "abc");
    EXPECT_EQ(loaded.StockThickness, "");
    ASSERT_EQ(loaded.Operations.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TOperationData& a = project.Operations[i];
        const TOperationData& b = loaded.Operations[i];
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.GroupID, a.GroupID);
        EXPECT_EQ(b.Kind, a.Kind);
        EXPECT_EQ(b.Toolpaths, a.Toolpaths); // coordinates exactly
        EXPECT_EQ(b.DrillPositions, a.DrillPositions);
        EXPECT_EQ(b.TabCount, a.TabCount);
        EXPECT_EQ(b.TabMode, a.TabMode);
        // The tab mode word the reader stores must be the same for the saved and the loaded
        // operation.
        EXPECT_EQ(StoredTabModeWord(b), StoredTabModeWord(a));
        ASSERT_EQ(b.TabFractions.size(), a.TabFractions.size());
        for (size_t k = 0; k < a.TabFractions.size(); ++k)
            ExpectNear(a.TabFractions[k], b.TabFractions[k]);
        // Pointers to members let one loop compare every double field within the 15-digit
        // tolerance.
        for (double TOperationData::*field :
             {&TOperationData::Depth, &TOperationData::DepthPerPass, &TOperationData::FeedRate,
              &TOperationData::PlungeRate, &TOperationData::ToolDiameter, &TOperationData::StepOverPct,
              &TOperationData::TabWidth, &TOperationData::TabHeight, &TOperationData::DrillDepth,
              &TOperationData::DrillFeed, &TOperationData::DrillDwell, &TOperationData::DrillPeckStep,
              &TOperationData::DrillRetract})
            ExpectNear(a.*field, b.*field);
        EXPECT_EQ(b.SpindleSpeed, a.SpindleSpeed);
        // The loaded operation gets no cached G-code even though the saved one had some.
        EXPECT_EQ(b.CachedGCodeText, "");
        EXPECT_FALSE(b.CachedGCodeValid);
    }

    // Saving again replaces the file.
    project.Operations.clear();
    SaveProjectFile(path.string(), project);
    // The new file has no operations, so the old two-block file must have been fully replaced and
    // not merged.
    EXPECT_TRUE(ReadProjectFile(path.string()).Project.Operations.empty());
}

TEST_F(ProjectFileOnDisk, SaveIntoMissingFolderThrowsNamingTheFileAndLeavesNothing)
{
    // Neither "missing" nor any other folder on the path is created by the save.
    const std::string path = (FFolder / "missing" / "job.mavlek").string();
    try {
        SaveProjectFile(path, TCamProject{});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The error message must contain the full path so that a user can see which file failed.
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    // The failed save leaves behind no folder and no partial or temporary file.
    EXPECT_FALSE(fs::exists(FFolder / "missing"));
    EXPECT_TRUE(fs::is_empty(FFolder));
}

TEST_F(ProjectFileOnDisk, ReadingThrowsNamingTheFileItCannotRead)
{
    // Three ways to fail: a missing file, a path that is a directory, and a file one byte over the
    // size limit.
    const std::string missing = (FFolder / "none.mavlek").string();
    const std::string large = (FFolder / "large.mavlek").string();
    {
        std::ofstream(large) << "MAVLEKCAM_PROJECT_V1\r\n";
    }
    fs::resize_file(large, MaximumProjectFileBytes + 1); // sparse: no disk space used
    // Each read must throw a runtime_error that names the path. A read that returns counts as a
    // failure.
    for (const std::string& path : {missing, FFolder.string(), large}) {
        try {
            ReadProjectFile(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

TEST_F(ProjectFileOnDisk, ReadsFilesInWindows1252AndWithByteOrderMark)
{
    const fs::path ansi = FFolder / "ansi.mavlek";
    const fs::path marked = FFolder / "marked.mavlek";
    // The literal is split because a hex escape takes every following hex digit, so a directly
    // following "e" would be absorbed into the last escape.
    std::string text = ExampleWith(10, "Name=Tasche f\xFCr Gr\xF6\xDF"
                                       "e");
    {
        std::ofstream(ansi, std::ios::binary) << text;
    }
    {
        std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF" + Join(Example());
    }

    const TProjectReadResult fromAnsi = ReadProjectFile(ansi.string());
    ASSERT_EQ(fromAnsi.Project.Operations.size(), 2u);
    // The single Windows-1252 bytes must come back as the same characters in UTF-8.
    EXPECT_EQ(fromAnsi.Project.Operations[0].Name, "Tasche f\u00FCr Gr\u00F6\u00DF"
                                                   "e");
    const TProjectReadResult fromMarked = ReadProjectFile(marked.string());
    ASSERT_TRUE(fromMarked.IsProjectFile);
    // The leading byte order mark is skipped, so the file parses like the plain example and
    // formats back to it exactly.
    EXPECT_EQ(FormatProject(fromMarked.Project), Join(Example()));
}

} // namespace
