#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading and writing numbers and words as the controller does, never through the locale.
namespace SimText {

// A number as the controller reads it: optional sign, digits, optional point and digits. No
// exponent, no blanks; at least one and at most MaxDigits digits, so every value stays far from
// overflow in the motion maths. On success `pos` is behind the number.
bool ReadNumber(std::string_view text, std::size_t& pos, double& value);
// The whole text is one such number.
bool ParseWholeNumber(std::string_view text, double& value);
// A block without blanks and comments, letters in upper case.
std::string NormaliseBlock(std::string_view line);
// A G or M number in tenths: 38.2 -> 382, 1 -> 10.
int Tenths(double value);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Three decimals and a point, "-0.000" as "0.000".
std::string FormatNumber(double value);
// A whole number, rounded.
std::string FormatWhole(double value);

} // namespace SimText
