/*
 * Combines the G-code of several operations into one job program. JobCuttingOrder filters the
 * picked indices and stable-sorts them by cutting group. GenerateJobProgram walks that order and
 * keeps only the body of each operation's own program. It numbers tools by first use. When the
 * tool differs from the previous operation's, it inserts a spindle stop, a lift to the safe Z and
 * a tool change. One shared header and ending wrap the result.
 */
#include "cam/JobProgram.h"

#include <algorithm>
#include <map>

#include "cam/OperationBuilder.h"
#include "toolpath/GCodeEmitter.h"

namespace {

// The place of an operation in the job: a lower group is cut earlier.
int CuttingGroup(const TOperationData& Operation)
{
    // Drilling ranks before every milling method; an operation without a method ranks as Outside,
    // last.
    if (IsDrillingOperation(Operation)) return 0;
    switch (Operation.Method.value_or(TMillingMethod::Outside)) {
    case TMillingMethod::Pocket:
        return 1;
    case TMillingMethod::OnPath:
        return 2;
    case TMillingMethod::Inside:
        return 3;
    case TMillingMethod::Outside:
        return 4;
    }
    return 4;
}

// Lines an operation's own program starts with (title, units, distances, plane) and ends
// with (spindle off, program end); the job writes these once.
constexpr size_t OwnStartLines = 4;
// GenerateJobProgram cuts exactly these counts by position, so they must match the lines
// GenerateGCodeForOperation writes at its start and end.
constexpr size_t OwnEndLines = 2;

// A name in a G-code comment: a parenthesis would end the comment early.
std::string CommentText(const std::string& Text)
{
    std::string out;
    for (char c : Text)
        out += c == '(' ? '[' : c == ')' ? ']' : (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

} // namespace

std::vector<size_t> JobCuttingOrder(const std::vector<TOperationData>& Operations,
                                    const std::vector<size_t>& Picked)
{
    std::vector<size_t> order;
    // Indices past the end are dropped; duplicates are kept, and each copy is written.
    for (size_t index : Picked)
        if (index < Operations.size()) order.push_back(index);
    std::stable_sort(order.begin(), order.end(), [&Operations](size_t a, size_t b) {
        return CuttingGroup(Operations[a]) < CuttingGroup(Operations[b]);
    });
    return order;
}

std::string JobToolName(const TOperationData& Operation)
{
    if (!Operation.ToolName.empty()) return Operation.ToolName;
    return "D" + FormatFixed(Operation.ToolDiameter, 3) + " mm";
}

TJobProgram GenerateJobProgram(const std::vector<TOperationData>& Operations,
                               const std::vector<size_t>& Picked)
{
    TJobProgram job;
    std::map<std::string, int> toolNumbers;
    std::string currentTool;
    std::vector<std::string> body;
    for (size_t index : JobCuttingOrder(Operations, Picked)) {
        const TOperationData& op = Operations[index];
        const std::vector<std::string> own = GenerateGCodeForOperation(op, true);
        // A program no longer than its start and end lines has no body to cut, as happens with the
        // empty result for a depth not above zero.
        if (own.size() < OwnStartLines + OwnEndLines) {
            job.Skipped.push_back(index);
            continue;
        }
        const std::string tool = JobToolName(op);
        // emplace keeps the number of a known tool, so a tool used again gets its first number
        // back: tools A, B, A give T1, T2, T1.
        auto [entry, added] = toolNumbers.emplace(tool, int(toolNumbers.size()) + 1);
        const std::string toolWord = "T" + std::to_string(entry->second);
        // The first operation's tool gets only a comment, with no M6 and no tool-change count.
        if (job.Order.empty()) {
            body.push_back("(Werkzeug " + toolWord + ": " + CommentText(tool) + ")");
        } else if (tool != currentTool) {
            body.push_back("M5 ; Spindel aus");
            body.push_back("G0 Z" + FormatFixed(OperationSafeZ, 3));
            body.push_back(toolWord + " M6 (" + CommentText(tool) + ")");
            ++job.ToolChanges;
        }
        currentTool = tool;
        body.push_back("(Operation: " + CommentText(op.Name) + ")");
        body.insert(body.end(), own.begin() + OwnStartLines, own.end() - OwnEndLines);
        job.Order.push_back(index);
    }
    // With nothing written, no header or ending is added, so Lines stays empty.
    if (job.Order.empty()) return job;
    job.Lines = {"(Erzeugt von MavlekCAM - Auftrag mit " + std::to_string(job.Order.size()) + " Operationen)",
                 "G21 ; Einheiten mm", "G90 ; absolute Koordinaten", "G17 ; XY-Arbeitsebene"};
    job.Lines.insert(job.Lines.end(), std::make_move_iterator(body.begin()),
                     std::make_move_iterator(body.end()));
    job.Lines.push_back("M5 ; Spindel aus");
    job.Lines.push_back("M30 ; Programmende");
    return job;
}
