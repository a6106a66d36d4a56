#include "controller/GCodeCleaner.h"

#include <cstring>

#include "common/TextFields.h"

namespace {

// Copies `s` to `out` without its comments in parentheses: each runs from "(" to the next ")",
// and one that is never closed to the end of the line. Returns the length written. `out` may
// be `s` itself or lie before it in the same buffer.
std::size_t WithoutComments(std::string_view s, char* out)
{
    std::size_t n = 0;
    bool inComment = false;
    for (const char c : s) {
        if (inComment) {
            inComment = c != ')';
            continue;
        }
        if (c == '(') {
            inComment = true;
            continue;
        }
        out[n++] = c;
    }
    return n;
}

} // namespace

std::size_t CleanGCodeLineInto(std::string_view line, char* out, TCleanVerdict& verdict)
{
    verdict = TCleanVerdict::Dropped;
    std::string_view s = StripBlanksAndControls(line);
    if (s.empty()) return 0;
    if (s.front() == ';' || s.front() == '%') return 0;
    if (std::memchr(s.data(), '(', s.size()) != nullptr) {
        // The command around a comment is kept: "G0 Z5 (retract)" is the move "G0 Z5". A line of
        // comments only is dropped, as is one whose first word after them starts a comment line.
        s = StripBlanksAndControls(std::string_view(out, WithoutComments(s, out)));
        if (s.empty() || s.front() == ';' || s.front() == '%') return 0;
    }
    if (s.front() == 'N' || s.front() == 'n') {
        // A tab after the line number separates it as well as a blank does; taking only the
        // blank would cut "N10<tab>G1 X5" down to "X5" and lose the motion word.
        const std::size_t separator = s.find_first_of(" \t");
        if (separator == std::string_view::npos) return 0;
        s.remove_prefix(separator + 1);
        while (!s.empty() && IsBlankOrControl(s.front()))
            s.remove_prefix(1);
    }

    // Tabs become blanks, runs of blanks one blank, a..z upper case. The text is already
    // trimmed at both ends, so the only thing left to trim is a control character that the
    // line number left in front (handled above).
    std::size_t n = 0;
    for (const char c : s) {
        char ch = c == '\t' ? ' ' : c;
        if (ch == ' ' && n > 0 && out[n - 1] == ' ') continue;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - ('a' - 'A'));
        out[n++] = ch;
    }
    verdict = n > 0 ? TCleanVerdict::Kept : TCleanVerdict::Empty;
    return n;
}

TCleanVerdict CleanGCodeLine(std::string_view line, std::string& out)
{
    out.assign(line.size(), '\0');
    TCleanVerdict verdict;
    out.resize(CleanGCodeLineInto(line, out.data(), verdict));
    return verdict;
}
