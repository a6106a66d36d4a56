#pragma once

// Walks the arguments of a command-line tool: options, the values that follow them, and
// numbers read with a point as decimal separator whatever the locale. The messages stay with
// each tool; the reader only says what is there.

#include <optional>
#include <string>
#include <vector>

#include "common/TextFields.h"

class TArgumentReader
{
  public:
    // `arguments` without the program's name.
    explicit TArgumentReader(std::vector<std::string> arguments);
    TArgumentReader(int argc, const char* const* argv);

    bool Done() const { return FNext >= FArguments.size(); }
    // The next argument, taken; empty after the last one.
    std::string Take();
    // True when an argument follows the one taken last.
    bool HasNext() const { return !Done(); }
    // The argument that Take would give, without taking it; empty after the last one.
    const std::string& Peek() const;
    // The value of the option taken last: the next argument, taken, or nothing at the end.
    std::optional<std::string> TakeValue();

    // The whole text as a number within [minimum, maximum]; nothing when it is not one.
    template <typename T> static std::optional<T> NumberIn(const std::string& text, T minimum, T maximum)
    {
        const std::optional<T> value = ReadWholeNumber<T>(text);
        if (!value || !(*value >= minimum) || !(*value <= maximum)) return std::nullopt;
        return value;
    }
    // True for a non-empty word of the digits 0 to 9 only.
    static bool IsDigits(const std::string& text);

  private:
    std::vector<std::string> FArguments;
    std::size_t FNext = 0;
};
