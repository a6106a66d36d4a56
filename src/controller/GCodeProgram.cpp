#include "controller/GCodeProgram.h"

#include <cstring>

#include "common/AtomicFile.h"
#include "common/LargePages.h"
#include "common/TextDecoding.h"
#include "controller/GCodeCleaner.h"

std::string_view TGCodeProgram::Line(std::size_t index) const
{
    if (index >= FEnds.size()) return {};
    const std::size_t begin = index == 0 ? 0 : FEnds[index - 1];
    return std::string_view(FText).substr(begin, FEnds[index] - begin);
}

std::size_t TGCodeProgram::FileLine(std::size_t index) const
{
    return index < FFileLines.size() ? FFileLines[index] : index + 1;
}

void TGCodeProgram::Append(std::string_view line)
{
    FText.resize(FEnds.empty() ? 0 : FEnds.back());
    FText.append(line);
    FEnds.push_back(FText.size());
    if (!FFileLines.empty()) FFileLines.push_back(static_cast<std::uint32_t>(FFileLines.back() + 1));
}

void TGCodeProgram::Clear()
{
    FText = std::string();
    FEnds = std::vector<std::size_t>();
    FFileLines = std::vector<std::uint32_t>();
}

void TGCodeProgram::Adopt(std::string&& text, std::vector<std::size_t>&& ends,
                          std::vector<std::uint32_t>&& fileLines)
{
    FText = std::move(text);
    FEnds = std::move(ends);
    FFileLines = fileLines.size() == FEnds.size() ? std::move(fileLines) : std::vector<std::uint32_t>();
    FText.resize(FEnds.empty() ? 0 : FEnds.back());
}

namespace {

// Calls `visit` with every line of the text (without its line end), in order. LF, CR LF and
// a lone CR each end a line; memchr finds the ends, as most files are long runs of short lines.
template <typename Visit> void ForEachLine(std::string_view text, Visit&& visit)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lf) lf = end;
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(lf - p)));
        if (cr && cr + 1 != lf) { // a CR on its own ends a line as well
            visit(std::string_view(p, static_cast<std::size_t>(cr - p)));
            p = cr + 1;
            continue;
        }
        visit(std::string_view(p, static_cast<std::size_t>((cr ? cr : lf) - p)));
        p = lf + 1;
    }
}

} // namespace

std::size_t CountTextLines(std::string_view text)
{
    std::size_t count = 0;
    ForEachLine(text, [&](std::string_view) { ++count; });
    return count;
}

TGCodeProgram CleanGCodeText(std::string text, const TProgramLoadProgress& progress)
{
    const std::size_t lineCount = CountTextLines(text);
    if (progress.LinesRead) progress.LinesRead(lineCount);

    std::vector<std::size_t> ends;
    ends.reserve(lineCount);
    PreferLargePages(ends.data(), lineCount * sizeof(std::size_t));
    std::vector<std::uint32_t> fileLines;
    fileLines.reserve(lineCount);
    PreferLargePages(fileLines.data(), lineCount * sizeof(std::uint32_t));
    // Cleaned lines are written over the text they come from: the write position never
    // passes the read position, as a cleaned line is never longer than its source.
    char* const base = text.data();
    std::size_t written = 0;
    std::size_t index = 0;
    ForEachLine(text, [&](std::string_view line) {
        TCleanVerdict verdict;
        written += CleanGCodeLineInto(line, base + written, verdict);
        if (verdict == TCleanVerdict::Kept) {
            ends.push_back(written);
            fileLines.push_back(static_cast<std::uint32_t>(index + 1));
        }
        if (verdict != TCleanVerdict::Dropped && index % 1024 == 0 && progress.Position)
            progress.Position(index);
        ++index;
    });
    TGCodeProgram program;
    // Most programs keep every line; their file lines then need no table of their own.
    if (fileLines.size() == lineCount) fileLines = std::vector<std::uint32_t>();
    program.Adopt(std::move(text), std::move(ends), std::move(fileLines));
    return program;
}

TGCodeProgram LoadGCodeFile(const std::string& path, const TProgramLoadProgress& progress)
{
    std::string bytes = ReadFileBytes(path);
    // Plain UTF-8 (the usual case) is cleaned where it was read rather than copied once more.
    // A UTF-8 mark is dropped in place; what follows it counts as UTF-8 as it stands.
    if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
        return CleanGCodeText(std::move(bytes), progress);
    }
    const std::string_view view(bytes);
    const bool hasMark = view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF");
    if (!hasMark && IsValidUtf8(view)) return CleanGCodeText(std::move(bytes), progress);
    return CleanGCodeText(DecodeTextToUtf8(view), progress);
}
