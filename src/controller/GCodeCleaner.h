#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What became of one line of a program file.
enum class TCleanVerdict {
    Dropped, // blank, a comment line, comments in parentheses only, or a line number without a command
    Empty,   // nothing was left once line numbers, tabs and blanks were dealt with
    Kept,    // the cleaned line was written
};

// Normalises one line of a G-code file the way the controller link sends it: surrounding blanks
// and control characters removed, comment lines dropped, comments in parentheses removed (the
// command around them stays), a leading line number removed, tabs and runs of blanks turned into
// single blanks, a..z upper-cased.
//
// Writes the cleaned text to `out` and returns its length (0 unless Kept). `out` needs room for
// line.size() bytes; it may point at the line itself or before it in the same buffer, since the
// cleaned text is never longer than the line and is written front to back.
std::size_t CleanGCodeLineInto(std::string_view line, char* out, TCleanVerdict& verdict);

// The same for a single line: `out` receives the cleaned text (empty unless Kept).
TCleanVerdict CleanGCodeLine(std::string_view line, std::string& out);
