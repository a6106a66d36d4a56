/*
 * Reads and writes numbers and program text for the simulated controller without going through the
 * locale. ReadNumber scans a fixed-point number, counting its digits against MaxDigits, and hands
 * only the unsigned part to from_chars; ParseWholeNumber requires that number to fill the whole
 * text. NormaliseBlock strips blanks and comments from a line and upper-cases it. FormatNumber and
 * FormatWhole produce the three-decimal and whole-number text.
 */
#include "SimText.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace SimText {

namespace {
// Counts digits on both sides of the point together, so "123.456" has 6.
constexpr std::size_t MaxDigits = 12;
}

bool ReadNumber(std::string_view text, std::size_t& pos, double& value)
{
    // The first pass only finds where the number ends and counts its digits; nothing is converted
    // yet.
    const std::size_t start = pos;
    std::size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    // A lone sign or point has no digits and fails here, and `pos` is left untouched.
    if (digits == 0 || digits > MaxDigits) return false;
    std::size_t first = start;
    bool negative = false;
    // The sign is stripped and applied by hand, so from_chars only ever sees digits and a point.
    if (text[first] == '+' || text[first] == '-') negative = text[first++] == '-';
    double parsed = 0.0;
    const auto result =
        std::from_chars(text.data() + first, text.data() + i, parsed, std::chars_format::fixed);
    // The conversion must consume exactly the scanned span, or the read fails.
    if (result.ec != std::errc() || result.ptr != text.data() + i) return false;
    value = negative ? -parsed : parsed;
    pos = i;
    return true;
}

bool ParseWholeNumber(std::string_view text, double& value)
{
    std::size_t pos = 0;
    // Trailing text fails: for "12X" the number is read, but `pos` ends at 2, not 3.
    return ReadNumber(text, pos, value) && pos == text.size();
}

// Example: "g1 x1 (move) y2 ; end" becomes "G1X1Y2".
std::string NormaliseBlock(std::string_view line)
{
    std::string block;
    bool inComment = false;
    for (char c : line) {
        if (inComment) {
            if (c == ')') inComment = false;
            continue;
        }
        if (c == '(') {
            inComment = true;
            continue;
        }
        // A ';' outside parentheses drops the rest of the line; one inside a comment does not.
        if (c == ';') break;
        if (c == ' ' || c == '\t') continue;
        block.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return block;
}

int Tenths(double value)
{
    // Rounding to the nearest integer, rather than truncating, keeps a product that lands just
    // below 382 at 382.
    return static_cast<int>(std::lround(value * 10.0));
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string FormatNumber(double value)
{
    // Room for any finite double; adding 0.0 folds -0 into 0; to_chars never looks at the locale.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value + 0.0, std::chars_format::fixed, 3);
    // Any conversion error falls back to zero text.
    if (result.ec != std::errc()) return "0.000";
    std::string text(buffer, result.ptr);
    // Catches small negatives such as -0.0004, which round to "-0.000" even though adding 0.0
    // cannot fold them.
    if (text == "-0.000") text = "0.000";
    return text;
}

std::string FormatWhole(double value)
{
    // NaN, infinities and magnitudes above 1e15 print as "0", so llround only sees values well
    // inside the long long range.
    if (!std::isfinite(value) || std::fabs(value) > 1e15) return "0";
    return std::to_string(static_cast<long long>(std::llround(value)));
}

} // namespace SimText
