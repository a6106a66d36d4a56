/*
 * Trims text with one of two blank tests and reads point-decimal numbers. ParsePointDecimal strips
 * the text, takes one sign itself and hands the rest to ReadWholeNumber.
 */
#include "common/TextFields.h"

#include <cmath>

bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool IsBlankOrControl(char c)
{
    // The byte is compared unsigned, so UTF-8 bytes from 0x80 up count as content.
    return static_cast<unsigned char>(c) <= ' ';
}

namespace {

template <typename Predicate> std::string_view Strip(std::string_view text, Predicate isBlank)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string_view StripSpacesAndTabs(std::string_view text)
{
    return Strip(text, IsSpaceOrTab);
}

std::string_view StripBlanksAndControls(std::string_view text)
{
    return Strip(text, IsBlankOrControl);
}

// " -12.5\r" strips to "-12.5"; the sign is taken and 12.5 is read, giving -12.5. "--3" and "-inf"
// both give 0.
double ParsePointDecimal(std::string_view text)
{
    text = StripBlanksAndControls(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take a second sign or "inf"/"nan"; neither is a coordinate.
    if (text.empty() || text.front() == '+' || text.front() == '-') return 0.0;
    const std::optional<double> value = ReadWholeNumber<double>(text);
    if (!value || !std::isfinite(*value)) return 0.0;
    return negative ? -*value : *value;
}
