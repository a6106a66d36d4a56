#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cam/OperationData.h"

// One program for a whole job: several operations cut in a safe order, with a tool change
// wherever consecutive operations use different tools.

// The order the operations are cut in: drilling first, then pockets, then engravings on the
// path, then inner contours, then outer contours (the cuts that free the part come last);
// within each group the order given. Picked holds indices into Operations.
std::vector<size_t> JobCuttingOrder(const std::vector<TOperationData>& Operations,
                                    const std::vector<size_t>& Picked);

struct TJobProgram {
    std::vector<std::string> Lines; // without line ends
    std::vector<size_t> Order;      // the operations written, in cutting order
    std::vector<size_t> Skipped;    // operations without G-code (depth not above 0)
    int ToolChanges = 0;
};

// The tool an operation names in the program: its tool name, or its diameter when the name
// is unknown.
std::string JobToolName(const TOperationData& Operation);

// The job's program. Every operation's own program goes in without its start and end lines,
// its contours cut inside-out and nearest first. Between operations with different tools
// the spindle stops and "T<n> M6 (<tool name>)" asks for the next tool; tools are numbered
// 1, 2, ... in the order the job first uses them. Empty when no operation has G-code.
TJobProgram GenerateJobProgram(const std::vector<TOperationData>& Operations,
                               const std::vector<size_t>& Picked);
