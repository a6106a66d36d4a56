#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The cleaned lines of a program, kept in one text buffer with an end offset per line, so a
// program of millions of lines costs little more than its text.
class TGCodeProgram
{
  public:
    std::size_t Count() const { return FEnds.size(); }
    bool Empty() const { return FEnds.empty(); }
    std::string_view Line(std::size_t index) const;
    // All lines back to back; line i ends at LineEnds()[i] and begins where line i - 1 ends.
    std::string_view Text() const { return FText; }
    std::span<const std::size_t> LineEnds() const { return FEnds; }
    // The line of the file (counted from 1) that line `index` was cleaned from, so a message can
    // point the user at it; a program built line by line counts its own lines.
    std::size_t FileLine(std::size_t index) const;

    void Append(std::string_view line);
    void Clear();

    // Takes over a buffer whose first bytes already hold the lines back to back, with the file
    // line of each (or none: then every line is its own file line).
    void Adopt(std::string&& text, std::vector<std::size_t>&& ends,
               std::vector<std::uint32_t>&& fileLines = {});

  private:
    std::string FText;
    std::vector<std::size_t> FEnds;
    std::vector<std::uint32_t> FFileLines;
};

// Told how far the cleaning has come: first the number of lines read from the file, then the
// index of every kept-or-emptied file line that is a multiple of 1024 (0, 1024, ...).
struct TProgramLoadProgress {
    std::function<void(std::size_t lineCount)> LinesRead;
    std::function<void(std::size_t lineIndex)> Position;
};

// Number of text lines, with CR LF, LF or CR as line ends; a last line without an end counts.
std::size_t CountTextLines(std::string_view text);

// Cleans every line of a decoded text into a program. The text's buffer becomes the program's
// (cleaning never lengthens a line), so a large file is held once.
TGCodeProgram CleanGCodeText(std::string text, const TProgramLoadProgress& progress = {});

// Reads a program file: a byte-order mark decides the encoding, otherwise valid UTF-8 is read
// as it is and anything else as Windows-1252. Throws std::runtime_error when the file cannot
// be read.
TGCodeProgram LoadGCodeFile(const std::string& path, const TProgramLoadProgress& progress = {});
