#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/CoreMessage.h"
#include "controller/GCodeProgram.h"

// The modal state that the lines before a chosen line leave behind, gathered so a program can be
// run from the middle. Codes are kept in tenths (G21 is 210, G90.1 is 901); a state the skipped
// lines never set stays empty, and the preamble then leaves the controller's own state alone.
struct TProgramModalState {
    std::optional<int> Units;       // 200, 210
    std::optional<int> Distance;    // 900, 910
    std::optional<int> ArcDistance; // 901, 911
    std::optional<int> Plane;       // 170, 180, 190
    std::optional<int> WorkOffset;  // 540 .. 590
    std::optional<int> FeedMode;    // 930, 940
    std::optional<int> Motion;      // 0, 10, 20, 30, 800
    std::string Tool;               // the last T word, empty when none
    std::optional<int> Spindle;     // 30, 40, 50 (M3, M4, M5)
    std::optional<double> SpindleSpeed;
    std::optional<bool> Mist, Flood; // M7, M8; both switched off by M9
    std::optional<double> Feed;
    // The tool position in the program's coordinates and units; unknown until the program sets
    // it with an absolute move (or after a move in machine coordinates).
    std::optional<double> X, Y, Z;
    std::optional<double> HighestZ; // the highest Z the program went to in those lines
    std::vector<TMessage> Warnings;
};

// Runs through lines 0 .. line - 1 of the program and answers the state they leave.
TProgramModalState GatherModalState(const TGCodeProgram& program, std::size_t line);

struct TStartPointOptions {
    // The least height the tool is retracted to before it moves above the start point, in mm of
    // the work coordinates; the program's own highest Z is used when that is higher.
    double SafeZ = 5.0;
    // The plunge feed in mm/min when the program has set no feed yet.
    double PlungeFeed = 100.0;
    // The wait after switching the spindle on, in seconds; 0 for none.
    double SpindleDwellSeconds = 2.0;
};

struct TStartPreamble {
    std::vector<std::string> Lines; // sent before the start line, in order
    std::vector<TMessage> Warnings; // what the lines cannot restore, for the user
};

// The lines that bring the controller into the state the program has at `line` and the tool onto
// the start point: the modal words, a retract to the safe height, a rapid move above the
// position before the start line, the spindle (with a wait) and coolant, a plunge at feed to the
// start height, then the feed, motion and distance modes the start line continues with. Throws
// std::out_of_range when the program has no such line.
TStartPreamble BuildStartPreamble(const TGCodeProgram& program, std::size_t line,
                                  const TStartPointOptions& options = {});
