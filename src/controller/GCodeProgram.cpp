#include "controller/GCodeProgram.h"

#include <cstring>

#include "common/AtomicFile.h"
#include "common/TextDecoding.h"
#include "controller/GCodeCleaner.h"

std::string_view TGCodeProgram::Line(std::size_t index) const
{
    if (index >= FEnds.size()) return {};
    const std::size_t begin = index == 0 ? 0 : FEnds[index - 1];
    return std::string_view(FText).substr(begin, FEnds[index] - begin);
}

void TGCodeProgram::Append(std::string_view line)
{
    FText.append(line);
    FEnds.push_back(FText.size());
}

void TGCodeProgram::Clear()
{
    FText.clear();
    FText.shrink_to_fit();
    FEnds.clear();
    FEnds.shrink_to_fit();
}

void TGCodeProgram::Reserve(std::size_t textBytes, std::size_t lines)
{
    FText.reserve(textBytes);
    FEnds.reserve(lines);
}

namespace {

// Calls `visit` with every line of the text (without its line end).
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\n' && *q != '\r') ++q;
        visit(std::string_view(p, static_cast<std::size_t>(q - p)));
        if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n') ++q;
        p = q + 1;
    }
}

}  // namespace

std::size_t CountTextLines(std::string_view text)
{
    std::size_t count = 0;
    ForEachLine(text, [&](std::string_view) { ++count; });
    return count;
}

TGCodeProgram CleanGCodeText(std::string_view text, const TProgramLoadProgress& progress)
{
    const std::size_t lineCount = CountTextLines(text);
    if (progress.LinesRead) progress.LinesRead(lineCount);

    TGCodeProgram program;
    // A cleaned line is never longer than its source, so the buffer never grows while filling.
    program.Reserve(text.size(), lineCount);
    std::string& buffer = program.Text();
    std::size_t index = 0;
    ForEachLine(text, [&](std::string_view line) {
        const TCleanVerdict verdict = AppendCleanGCodeLine(line, buffer);
        if (verdict == TCleanVerdict::Kept) program.CloseLine();
        if (verdict != TCleanVerdict::Dropped && index % 1024 == 0 && progress.Position)
            progress.Position(index);
        ++index;
    });
    return program;
}

TGCodeProgram LoadGCodeFile(const std::string& path, const TProgramLoadProgress& progress)
{
    const std::string bytes = ReadFileBytes(path);
    const std::string_view view(bytes);
    // Plain UTF-8 (the usual case) is cleaned in place rather than copied once more.
    const bool hasMark = view.starts_with("\xEF\xBB\xBF") || view.starts_with("\xFF\xFE") ||
                         view.starts_with("\xFE\xFF");
    if (!hasMark && IsValidUtf8(view)) return CleanGCodeText(view, progress);
    return CleanGCodeText(DecodeTextToUtf8(view), progress);
}
