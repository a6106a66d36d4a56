#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One word of a cleaned program line: a letter and the number after it ("G1", "X-2.5",
// "M03"). `Text` is the number as written.
struct TGCodeWord {
    char Letter = 0;
    double Value = 0.0;
    std::string_view Text;
    // The value in tenths as a whole number (G90.1 is 901, M6 is 60), for code words.
    int Tenths() const;
};

// Splits a cleaned line (upper case) into its words, in order, calling `visit` with each. Blanks
// between the letter and its number are allowed; a ";" ends the line; anything that is not a
// word (an expression, a "$" command) is skipped. Returns the number of words.
template <typename Visit> std::size_t ForEachGCodeWord(std::string_view line, Visit&& visit);

// Reads the number at the start of `text` (optional sign, digits, one point); the length read, 0
// when there is none.
std::size_t ReadGCodeNumber(std::string_view text, double& value);

// Whether the line holds the tool change M6 (also written M06).
bool IsToolChangeLine(std::string_view line);
// The T word of the line ("2" for "M6 T2"), empty when it has none.
std::string ToolWordOf(std::string_view line);

// Formats a coordinate or feed with a point and at most four decimals, without trailing zeros
// ("12", "-0.5", "2.1235").
std::string FormatGCodeNumber(double value);

template <typename Visit> std::size_t ForEachGCodeWord(std::string_view line, Visit&& visit)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const char letter = line[i];
        if (letter == ';') break;
        ++i;
        if (letter < 'A' || letter > 'Z') continue;
        std::size_t j = i;
        while (j < line.size() && line[j] == ' ')
            ++j;
        TGCodeWord word;
        const std::size_t length = ReadGCodeNumber(line.substr(j), word.Value);
        if (length == 0) continue;
        word.Letter = letter;
        word.Text = line.substr(j, length);
        i = j + length;
        ++count;
        visit(static_cast<const TGCodeWord&>(word));
    }
    return count;
}
