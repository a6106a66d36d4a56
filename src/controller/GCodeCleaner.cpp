#include "controller/GCodeCleaner.h"

namespace {

// Blanks and control characters, byte by byte; bytes of multi-byte UTF-8 characters stay.
bool IsTrimmed(char ch) { return static_cast<unsigned char>(ch) <= ' '; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

TCleanVerdict AppendCleanGCodeLine(std::string_view line, std::string& buffer)
{
    std::string_view s = Trim(line);
    if (s.empty()) return TCleanVerdict::Dropped;
    if (s.front() == ';' || s.front() == '%') return TCleanVerdict::Dropped;
    if (s.find('(') != std::string_view::npos) return TCleanVerdict::Dropped;
    if (s.front() == 'N' || s.front() == 'n') {
        // A tab after the line number separates it as well as a blank does; taking only the
        // blank would cut "N10<tab>G1 X5" down to "X5" and lose the motion word.
        const std::size_t separator = s.find_first_of(" \t");
        if (separator == std::string_view::npos) return TCleanVerdict::Dropped;
        s.remove_prefix(separator + 1);
    }

    // Tabs become blanks, runs of blanks one blank, a..z upper case; leading blanks and control
    // characters are skipped as they come and trailing ones cut off at the end.
    const std::size_t start = buffer.size();
    std::size_t i = 0;
    while (i < s.size() && (IsTrimmed(s[i]))) ++i;
    for (; i < s.size(); ++i) {
        char ch = s[i];
        if (ch == '\t') ch = ' ';
        if (ch == ' ' && buffer.size() > start && buffer.back() == ' ') continue;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        buffer.push_back(ch);
    }
    std::size_t end = buffer.size();
    while (end > start && IsTrimmed(buffer[end - 1])) --end;
    buffer.resize(end);
    return end > start ? TCleanVerdict::Kept : TCleanVerdict::Empty;
}

TCleanVerdict CleanGCodeLine(std::string_view line, std::string& out)
{
    out.clear();
    return AppendCleanGCodeLine(line, out);
}
