// Trimming with the two meanings of "blank", and reading numbers from texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "common/TextFields.h"

namespace {

// Each case pairs one input with what each of the two strip functions must return, so both
// meanings of "blank" are checked against the same text.
struct TStripCase {
    std::string Text;
    std::string SpacesAndTabs;     // what StripSpacesAndTabs leaves
    std::string BlanksAndControls; // what StripBlanksAndControls leaves
};

TEST(TextFields, EachStripRemovesOnlyItsBlanksFromBothEnds)
{
    // The cases separate the two functions: CR, LF, NUL and other bytes below a space are stripped
    // only by StripBlanksAndControls, while 0x7F and higher bytes stay content for both. The NUL
    // case is built with an explicit length of 3 because a plain literal would end at its first
    // NUL.
    const TStripCase cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"\t \t", "", ""},
        {"value", "value", "value"},
        {" \tvalue\t ", "value", "value"},
        {"a b\tc", "a b\tc", "a b\tc"}, // blanks inside stay
        {"\r\nG1 X1\r\n", "\r\nG1 X1\r\n", "G1 X1"},
        {" \x01value\x1f ", "\x01value\x1f", "value"},
        {std::string("\0x\0", 3), std::string("\0x\0", 3), "x"},
        {"\x7f", "\x7f", "\x7f"},                                        // DEL is above " "
        {"\xc3\xa4 \xc3\xa4", "\xc3\xa4 \xc3\xa4", "\xc3\xa4 \xc3\xa4"}, // UTF-8 bytes stay
        {" \xa0", "\xa0", "\xa0"}, // a Windows-1252 no-break space is content
    };
    for (const TStripCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Text));
        // Converting to std::string compares the contents, whatever type the strip functions
        // return.
        EXPECT_EQ(std::string(StripSpacesAndTabs(c.Text)), c.SpacesAndTabs);
        EXPECT_EQ(std::string(StripBlanksAndControls(c.Text)), c.BlanksAndControls);
    }
}

TEST(TextFields, BlankCharacterClasses)
{
    EXPECT_TRUE(IsSpaceOrTab(' '));
    EXPECT_TRUE(IsSpaceOrTab('\t'));
    EXPECT_FALSE(IsSpaceOrTab('\r'));
    EXPECT_FALSE(IsSpaceOrTab('\n'));
    EXPECT_FALSE(IsSpaceOrTab('\0'));
    EXPECT_TRUE(IsBlankOrControl('\0'));
    EXPECT_TRUE(IsBlankOrControl('\r'));
    EXPECT_TRUE(IsBlankOrControl(' '));
    EXPECT_FALSE(IsBlankOrControl('!'));
    // Where char is signed these bytes are negative, so these checks show that the classification
    // does not treat them as values below a space.
    EXPECT_FALSE(IsBlankOrControl('\x80'));
    EXPECT_FALSE(IsBlankOrControl('\xff'));
}

TEST(TextFields, ReadWholeNumberTakesTheWholeTextOrNothing)
{
    struct TCase {
        const char* Text;
        bool Read;
        long Value;
    };
    // A read succeeds only when the whole text is one decimal integer that fits the target type:
    // surrounding blanks, a plus sign, a hex prefix or trailing characters all fail, and so does
    // 2147483648, one past the largest 32-bit int.
    const TCase cases[] = {
        {"0", true, 0},           {"42", true, 42},  {"-7", true, -7},  {"2147483647", true, 2147483647},
        {"", false, 0},           {" 42", false, 0}, {"42 ", false, 0}, {"+42", false, 0},
        {"4x", false, 0},         {"1.5", false, 0}, {"--1", false, 0}, {"0x10", false, 0},
        {"2147483648", false, 0}, // beyond int
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::optional<int> value = ReadWholeNumber<int>(c.Text);
        ASSERT_EQ(value.has_value(), c.Read);
        if (c.Read) {
            EXPECT_EQ(*value, c.Value);
        }
    }
    // The range is checked per type: 65536 is one past the uint16_t maximum, a minus sign is
    // refused for an unsigned type, and the full uint64_t maximum still reads.
    EXPECT_FALSE(ReadWholeNumber<std::uint16_t>("65536"));
    EXPECT_FALSE(ReadWholeNumber<std::size_t>("-1"));
    EXPECT_EQ(ReadWholeNumber<std::uint64_t>("18446744073709551615"), UINT64_MAX);
}

TEST(TextFields, ReadWholeNumberReadsDecimalsWithAPointWhateverTheLocale)
{
    struct TCase {
        const char* Text;
        bool Read;
        double Value;
    };
    // For double the same whole-text rule holds, with the point as the only decimal separator:
    // ".5", "5." and exponents read, but a comma, a unit suffix, a leading blank or plus sign, or
    // a lone point do not.
    const TCase cases[] = {
        {"1.5", true, 1.5},  {"-0.25", true, -0.25}, {".5", true, 0.5},   {"5.", true, 5.0},
        {"1e3", true, 1000}, {"1,5", false, 0},      {"1.5mm", false, 0}, {" 1.5", false, 0},
        {"+1.5", false, 0},  {"", false, 0},         {".", false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::optional<double> value = ReadWholeNumber<double>(c.Text);
        ASSERT_EQ(value.has_value(), c.Read);
        if (c.Read) {
            EXPECT_EQ(*value, c.Value);
        }
    }
    // Infinity and NaN are numbers to from_chars; a caller that needs a finite value checks.
    ASSERT_TRUE(ReadWholeNumber<double>("inf"));
    EXPECT_TRUE(std::isinf(*ReadWholeNumber<double>("inf")));
}

TEST(TextFields, ParsePointDecimalAllowsBlanksAndOneSignAndGivesZeroOtherwise)
{
    struct TCase {
        const char* Text;
        double Value;
    };
    // Unlike ReadWholeNumber, this tolerates surrounding blanks and controls and one leading plus
    // or minus. Every failure, including infinities, NaN and an overflow such as 1e999, gives 0.0
    // instead of an empty result.
    const TCase cases[] = {
        {"12.5", 12.5}, {" -3.25\r", -3.25}, {"+4", 4.0},   {"\t0.001 ", 0.001}, {"1e2", 100.0},
        {"", 0.0},      {"abc", 0.0},        {"1,5", 0.0},  {"--1", 0.0},        {"+-1", 0.0},
        {"inf", 0.0},   {"nan", 0.0},        {"-inf", 0.0}, {"1e999", 0.0},      {"2 3", 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParsePointDecimal(c.Text), c.Value);
    }
}

} // namespace
