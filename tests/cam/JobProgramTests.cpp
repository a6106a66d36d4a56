/*
 * Checks that GenerateJobProgram joins the picked operations into one program. The helpers build
 * milling and drilling records with fixed rates. Read recovers, from the program lines, the order
 * of operations and the tool changes the machine page would act on, and the tests compare these
 * with expected lists. Besides order, each case checks the unit line, the single program end, and
 * that the spindle is stopped before and restarted after every M6.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cam/JobProgram.h"
#include "cam/OperationBuilder.h"
#include "controller/GCodeCleaner.h"
#include "controller/GCodeWords.h"

namespace {

// Four corners only; the first point is not repeated at the end.
TContour Square(float x, float y, float size)
{
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

// A milling record cut in one 1 mm pass, since Depth equals DepthPerPass, with fixed rates; only
// the name, method, tool and paths vary between cases.
TOperationData Milling(const char* name, TMillingMethod method, const char* tool, TToolpathSet paths)
{
    TOperationData op;
    op.Name = name;
    op.Method = method;
    op.ToolName = tool;
    op.ToolDiameter = 3;
    op.Toolpaths = std::move(paths);
    op.Depth = 1;
    op.DepthPerPass = 1;
    op.FeedRate = 500;
    op.PlungeRate = 150;
    op.SpindleSpeed = 12000;
    return op;
}

// A drilling record with fixed depth, feed, retract and spindle speed; only the name, tool and
// hole positions vary.
TOperationData Drilling(const char* name, const char* tool, std::vector<TPointF> holes)
{
    TOperationData op;
    op.Name = name;
    op.Kind = TOperationKind::Drilling;
    op.ToolName = tool;
    op.DrillPositions = std::move(holes);
    op.DrillDepth = 5;
    op.DrillFeed = 150;
    op.DrillRetract = 5;
    op.SpindleSpeed = 10000;
    return op;
}

// The operations named by the program's "(Operation: ...)" lines, and its tool changes as the
// machine page's hold sees them: the cleaned line is a tool change, with its tool word.
struct TRead {
    std::vector<std::string> Operations;
    std::vector<std::string> ToolChanges;
};
TRead Read(const std::vector<std::string>& lines)
{
    TRead read;
    for (const std::string& line : lines) {
        // Strips the 12-character prefix and the closing parenthesis: "(Operation: Holes)" has 18
        // characters, so substr(12, 5) yields "Holes".
        if (line.starts_with("(Operation: ")) read.Operations.push_back(line.substr(12, line.size() - 13));
        std::string cleaned;
        // A line counts as a tool change only if the cleaner keeps it and the cleaned line is a
        // tool change. The entry is the tool word, a space and the raw line, as in "2 T2 M6 (3mm
        // Fraeser)".
        if (CleanGCodeLine(line, cleaned) == TCleanVerdict::Kept && IsToolChangeLine(cleaned))
            read.ToolChanges.push_back(ToolWordOf(cleaned) + " " + line);
    }
    return read;
}

// One 10 mm square, shared by every milling operation in these tests.
const TToolpathSet Part = {Square(0, 0, 10)};

TEST(JobProgram, CutsGroupsInOrderAndChangesToolsBetweenThem)
{
    struct TCase {
        const char* Name;
        std::vector<TOperationData> Operations;
        std::vector<size_t> Picked;
        std::vector<std::string> Order;
        std::vector<std::string> ToolChanges;
    };
    // The expected order runs drilling, pocket, inside, outside, with an on-path cut placed before
    // outside cuts, and list order is kept within a group. A change is counted only when the tool
    // differs from the one before, so the first tool brings none. Tool numbers follow first use:
    // in "back to the first tool", 6mm is T1 and 2mm is T2, giving two changes, and the
    // parentheses of "2mm (fine)" come out as brackets inside the G-code comment.
    const TCase cases[] = {
        {"one tool: drill, pocket, inside, outside",
         {Milling("Outer", TMillingMethod::Outside, "3mm", Part), Drilling("Holes", "3mm", {{5, 5}}),
          Milling("Inner", TMillingMethod::Inside, "3mm", Part),
          Milling("Pocket", TMillingMethod::Pocket, "3mm", Part)},
         {0, 1, 2, 3},
         {"Holes", "Pocket", "Inner", "Outer"},
         {}},
        {"list order kept inside a group",
         {Milling("Outer B", TMillingMethod::Outside, "3mm", Part),
          Milling("Outer A", TMillingMethod::Outside, "3mm", Part),
          Milling("Engrave", TMillingMethod::OnPath, "3mm", Part)},
         {0, 1, 2},
         {"Engrave", "Outer B", "Outer A"},
         {}},
        {"two tools give one change",
         {Drilling("Holes", "4mm Bohrer", {{5, 5}, {8, 8}}),
          Milling("Pocket", TMillingMethod::Pocket, "3mm Fraeser", Part),
          Milling("Outer", TMillingMethod::Outside, "3mm Fraeser", Part)},
         {0, 1, 2},
         {"Holes", "Pocket", "Outer"},
         {"2 T2 M6 (3mm Fraeser)"}},
        {"back to the first tool",
         {Milling("Pocket", TMillingMethod::Pocket, "6mm", Part),
          Milling("Inner", TMillingMethod::Inside, "2mm (fine)", Part),
          Milling("Outer", TMillingMethod::Outside, "6mm", Part)},
         {0, 1, 2},
         {"Pocket", "Inner", "Outer"},
         {"2 T2 M6 (2mm [fine])", "1 T1 M6 (6mm)"}},
        {"only the picked ones",
         {Milling("Outer", TMillingMethod::Outside, "6mm", Part), Drilling("Holes", "4mm", {{1, 1}}),
          Milling("Inner", TMillingMethod::Inside, "6mm", Part)},
         {0, 2},
         {"Inner", "Outer"},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TJobProgram job = GenerateJobProgram(c.Operations, c.Picked);
        const TRead read = Read(job.Lines);
        EXPECT_EQ(read.Operations, c.Order);
        EXPECT_EQ(read.ToolChanges, c.ToolChanges);
        EXPECT_EQ(job.ToolChanges, int(c.ToolChanges.size()));
        // Six lines at least, so that Lines[1] and back() point into a real program.
        ASSERT_GE(job.Lines.size(), 6u);
        EXPECT_EQ(job.Lines[1], "G21 ; Einheiten mm");
        EXPECT_EQ(job.Lines.back(), "M30 ; Programmende");
        // One program end, and the spindle is off before every tool change.
        EXPECT_EQ(std::count(job.Lines.begin(), job.Lines.end(), "M30 ; Programmende"), 1);
        // For each M6 line, the spindle stop must sit exactly two lines above it and the restart,
        // an M3 with its speed, two lines below it.
        for (size_t i = 0; i < job.Lines.size(); ++i)
            if (job.Lines[i].find(" M6 ") != std::string::npos) {
                ASSERT_GE(i, 2u);
                EXPECT_EQ(job.Lines[i - 2], "M5 ; Spindel aus");
                EXPECT_EQ(job.Lines[i + 2].substr(0, 4), "M3 S")
                    << "the spindle starts again after the change";
            }
    }
}

TEST(JobProgram, OperationsWithoutDepthAreLeftOutAndNamed)
{
    std::vector<TOperationData> ops = {Milling("Flat", TMillingMethod::Outside, "3mm", Part),
                                       Milling("Cut", TMillingMethod::Outside, "3mm", Part)};
    ops[0].Depth = 0;
    const TJobProgram job = GenerateJobProgram(ops, {0, 1});
    // Skipped holds indices into ops of picked operations left out for zero depth. With every
    // picked operation skipped, the program has no lines at all, not even a header or an end.
    EXPECT_EQ(job.Skipped, (std::vector<size_t>{0}));
    EXPECT_EQ(Read(job.Lines).Operations, (std::vector<std::string>{"Cut"}));
    ops[1].Depth = 0;
    EXPECT_TRUE(GenerateJobProgram(ops, {0, 1}).Lines.empty());
}

// Inside an operation of the job a hole is cut before the outline around it, and the holes
// nearest first; the same operation alone keeps its order unless its option asks.
TEST(JobProgram, HolesBeforeTheOutlineInsideAnOperation)
{
    const TToolpathSet plate = {Square(0, 0, 100), Square(80, 80, 5), Square(10, 10, 5)};
    TOperationData op = Milling("Plate", TMillingMethod::Outside, "3mm", plate);
    // Collects the line just before each "(Kontur " comment, which is the rapid move to that
    // contour's start, so the lists compare the order in which contours are cut.
    const auto starts = [](const std::vector<std::string>& lines) {
        std::vector<std::string> moves;
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i].starts_with("(Kontur ")) moves.push_back(lines[i - 1]);
        return moves;
    };
    EXPECT_EQ(starts(GenerateGCodeForOperation(op)),
              (std::vector<std::string>{"G0 X0.000 Y0.000", "G0 X80.000 Y80.000", "G0 X10.000 Y10.000"}));
    const std::vector<std::string> ordered = {"G0 X10.000 Y10.000", "G0 X80.000 Y80.000", "G0 X0.000 Y0.000"};
    EXPECT_EQ(starts(GenerateJobProgram({op}, {0}).Lines), ordered);
    // With OrderCuts set, the standalone program matches the job's order exactly.
    op.OrderCuts = true;
    EXPECT_EQ(starts(GenerateGCodeForOperation(op)), ordered);
    // A pocket's rings keep their order.
    op.Method = TMillingMethod::Pocket;
    EXPECT_EQ(starts(GenerateGCodeForOperation(op))[0], "G0 X0.000 Y0.000");
}

} // namespace
