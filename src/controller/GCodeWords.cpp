/*
 * Reads and formats G-code numbers, and answers two questions about a cleaned line through
 * ForEachGCodeWord: whether it changes the tool and which T word it names.
 */
#include "controller/GCodeWords.h"

#include <charconv>
#include <cmath>

int TGCodeWord::Tenths() const
{
    // Rounded, so M6 and M06 both give 60 and G90.1 gives 901.
    return static_cast<int>(std::lround(Value * 10.0));
}

std::size_t ReadGCodeNumber(std::string_view text, double& value)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digitsBegin = i;
    bool point = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point))) {
        point = point || text[i] == '.';
        ++i;
    }
    // No digits, or a lone point ("." or "-."), is no number; "5." and ".5" are; a second point
    // ends the number, so "1.2.3" reads 3 characters.
    if (i == digitsBegin || (i == digitsBegin + 1 && point)) return 0;
    // from_chars takes no plus sign.
    const std::size_t from = text[0] == '+' ? 1 : 0;
    const auto result = std::from_chars(text.data() + from, text.data() + i, value);
    if (result.ec != std::errc() || !std::isfinite(value)) return 0;
    return i;
}

bool IsToolChangeLine(std::string_view line)
{
    bool found = false;
    ForEachGCodeWord(line, [&](const TGCodeWord& word) {
        // Only M6 or M6.0 give 60; M60 gives 600.
        if (word.Letter == 'M' && word.Tenths() == 60) found = true;
    });
    return found;
}

std::string ToolWordOf(std::string_view line)
{
    std::string tool;
    ForEachGCodeWord(line, [&](const TGCodeWord& word) {
        // The last T word of the line wins.
        if (word.Letter == 'T') tool = FormatGCodeNumber(word.Value);
    });
    return tool;
}

std::string FormatGCodeNumber(double value)
{
    if (!std::isfinite(value)) return "0";
    // Rounded to four decimals first, so -0.00001 does not come out as "-0".
    value = std::round(value * 10000.0) / 10000.0;
    // Turns a negative zero into positive zero.
    if (value == 0.0) value = 0.0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    // The fixed format always has a point, so trimming stops there: 2.5 gives "2.5000" then "2.5",
    // 12 gives "12.0000" then "12".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}
