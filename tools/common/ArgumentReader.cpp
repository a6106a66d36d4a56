/*
 * Keeps the arguments as strings and walks them with one cursor, FNext, which Take and TakeValue
 * advance and Peek and Done only read; the argc/argv constructor skips argv[0].
 */
#include "ArgumentReader.h"

#include <utility>

TArgumentReader::TArgumentReader(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {}

TArgumentReader::TArgumentReader(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        FArguments.emplace_back(argv[i]);
}

std::string TArgumentReader::Take()
{
    return Done() ? std::string() : FArguments[FNext++];
}

const std::string& TArgumentReader::Peek() const
{
    // A static empty string, so that Peek can still hand back a reference once every argument is
    // taken.
    static const std::string Nothing;
    return Done() ? Nothing : FArguments[FNext];
}

std::optional<std::string> TArgumentReader::TakeValue()
{
    if (Done()) return std::nullopt;
    return Take();
}

bool TArgumentReader::IsDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}
