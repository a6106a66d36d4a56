// The core's messages worded in English, as the command-line tools print them.
#include <gtest/gtest.h>

#include "common/CoreMessage.h"

namespace {

TEST(CoreMessage, EnglishWordingFillsTheArgumentsOnce)
{
    // Each case pairs a message and its location string with the expected code name and English
    // text.
    struct TCase {
        TMessage Message;
        const char* Where;
        const char* Name;
        const char* English;
    };
    const TCase cases[] = {
        {{TMessageCode::AsGiven, {"error:9"}}, "G38.2 Z-20 F100", "as-given", "error:9 at G38.2 Z-20 F100"},
        {{TMessageCode::LinkLost, {}}, "", "link-lost", "link lost"},
        {{TMessageCode::ProbeAlarmNoContact, {}},
         "G38.2 X25 F80",
         "probe-alarm-no-contact",
         "ALARM:5 (no contact) at G38.2 X25 F80"},
        {{TMessageCode::StartContinuesArc, {"G3"}},
         "",
         "start-continues-arc",
         "The start line continues an arc (G3); please pick a line with a motion command of its own"},
        // An argument holding a placeholder stays as it is.
        {{TMessageCode::StartToolMustBeClamped, {"%1"}},
         "",
         "start-tool-must-be-clamped",
         "Tool T%1 must be clamped"},
        // A missing argument leaves its placeholder.
        {{TMessageCode::StartToolMustBeClamped, {}},
         "",
         "start-tool-must-be-clamped",
         "Tool T%1 must be clamped"},
    };
    for (const TCase& c : cases) {
        // An empty location adds no " at " part, as the link-lost case shows.
        EXPECT_EQ(EnglishMessageAt(c.Message, c.Where), c.English);
        EXPECT_EQ(MessageCodeName(c.Message.Code), c.Name);
    }
    // "%n" takes the n-th argument counting from one; "%3" has no argument and stays as written.
    EXPECT_EQ(FillMessageArguments("%2 and %1, %3", {"a", "b"}), "b and a, %3");
    // A "%" that has no digit after it is left as it is.
    EXPECT_EQ(FillMessageArguments("100%", {"a"}), "100%");
}

TEST(CoreMessage, AnErrorCarriesItsMessage)
{
    try {
        throw TMessageError(TMessage{TMessageCode::WorkOffsetUnknown, {}});
    } catch (const std::runtime_error& error) {
        // what() gives the English text with no location added.
        EXPECT_STREQ(error.what(), "the controller's work offset (WCO) is not known yet");
        // The caught runtime_error is a TMessageError, so a catcher can recover the structured
        // message that was thrown.
        const auto* carried = dynamic_cast<const TMessageError*>(&error);
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->Message(), (TMessage{TMessageCode::WorkOffsetUnknown, {}}));
    }
}

} // namespace
