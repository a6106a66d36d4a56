// Walking a tool's arguments and reading numbers within a range.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ArgumentReader.h"

namespace {

TEST(ArgumentReader, TakesArgumentsInOrderAndValuesOnlyWhileThereAreAny)
{
    const char* const argv[] = {"mavlek-tool", "--depth", "2", "file.dxf", "--feed"};
    // With argc and argv the first entry is the program name, so Peek and Take begin at "--depth".
    TArgumentReader reader(5, argv);
    EXPECT_EQ(reader.Peek(), "--depth");
    EXPECT_EQ(reader.Take(), "--depth");
    EXPECT_EQ(reader.TakeValue(), std::optional<std::string>("2"));
    EXPECT_TRUE(reader.HasNext());
    EXPECT_EQ(reader.Take(), "file.dxf");
    EXPECT_EQ(reader.Take(), "--feed");
    EXPECT_TRUE(reader.Done());
    EXPECT_FALSE(reader.HasNext());
    // Past the end, TakeValue gives nullopt while Peek and Take give empty strings, so only Done
    // and HasNext tell the end apart from an empty argument.
    EXPECT_EQ(reader.TakeValue(), std::nullopt);
    EXPECT_EQ(reader.Peek(), "");
    EXPECT_EQ(reader.Take(), "");
}

TEST(ArgumentReader, AnEmptyArgumentIsStillAnArgument)
{
    // The vector form has no program name, so "--host" is taken first.
    TArgumentReader reader(std::vector<std::string>{"--host", ""});
    EXPECT_EQ(reader.Take(), "--host");
    EXPECT_EQ(reader.TakeValue(), std::optional<std::string>(""));
    EXPECT_TRUE(reader.Done());
}

TEST(ArgumentReader, NumbersWithinARange)
{
    struct TCase {
        const char* Text;
        std::optional<long> Value;
    };
    // Only the whole text as plain decimal digits within 16..1048576 inclusive is accepted. A
    // sign, a leading space, a fraction, empty text or a value that overflows long all give
    // nullopt.
    const TCase cases[] = {
        {"16", 16},
        {"1048576", 1048576},
        {"15", std::nullopt},
        {"1048577", std::nullopt},
        {"-16", std::nullopt},
        {"16.0", std::nullopt},
        {" 16", std::nullopt},
        {"+16", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TArgumentReader::NumberIn<long>(c.Text, 16, 1048576), c.Value) << c.Text;

    EXPECT_EQ(TArgumentReader::NumberIn<double>("0.5", 0.0, 1.0), 0.5);
    // A decimal comma and the text nan are both refused for doubles.
    EXPECT_EQ(TArgumentReader::NumberIn<double>("1,5", 0.0, 2.0), std::nullopt);
    EXPECT_EQ(TArgumentReader::NumberIn<double>("nan", 0.0, 1.0), std::nullopt);
    // "-1" is refused for an unsigned type instead of wrapping around.
    EXPECT_EQ(TArgumentReader::NumberIn<std::size_t>("-1", 0, 10), std::nullopt);
}

TEST(ArgumentReader, DigitWords)
{
    // True only for a non-empty string made entirely of the characters 0 to 9.
    EXPECT_TRUE(TArgumentReader::IsDigits("0"));
    EXPECT_TRUE(TArgumentReader::IsDigits("0123456789"));
    EXPECT_FALSE(TArgumentReader::IsDigits(""));
    EXPECT_FALSE(TArgumentReader::IsDigits("1.nc"));
    EXPECT_FALSE(TArgumentReader::IsDigits("-1"));
    EXPECT_FALSE(TArgumentReader::IsDigits(" 1"));
}

} // namespace
