#pragma once

// Trimming and number reading for every text the program reads: files, grid cells, command
// lines and the controller's lines.
//
// Two kinds of "blank" are in use, and each caller names the one it means:
// - spaces and tabs only: around a value of the settings file or a tool library, in a grid
//   cell, in a header of an HTTP request; a line break or other control byte there is content;
// - blanks and control characters, every byte up to and including " ": around a line from the
//   controller, a G-code line, a DXF group code or value, a line of a project file. Bytes of
//   multi-byte UTF-8 characters are never stripped.

#include <charconv>
#include <optional>
#include <string_view>

bool IsSpaceOrTab(char c);
bool IsBlankOrControl(char c);

std::string_view StripSpacesAndTabs(std::string_view text);
std::string_view StripBlanksAndControls(std::string_view text);

// The whole text as a number of type T, with a point as decimal separator whatever the locale.
// Nothing may come before or after it: no blanks, no "+", no unit; a value outside T's range
// is no number. A floating-point text may also read as infinity or NaN ("inf", "nan"), which
// callers that want a finite value refuse themselves.
template <typename T> std::optional<T> ReadWholeNumber(std::string_view text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

// A number with a point as decimal separator, whatever the locale; surrounding blanks and
// control characters and one sign are allowed. Anything that is not a finite number gives 0.
double ParsePointDecimal(std::string_view text);
