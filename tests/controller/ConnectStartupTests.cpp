// What a connect sends, decided from the circumstances of the connect.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "controller/ConnectStartup.h"

namespace {

// One connect situation: the circumstances handed to DecideConnectStartup, the commands expected
// in their order, and the message expected when the zero is kept.
struct TConnectCase {
    const char* Name;
    TConnectCircumstances Circumstances;
    std::vector<std::string> Commands;
    std::optional<TMessage> Reason; // none: zero and unlock
};

TEST(ConnectStartup, OnlyAPlainFirstConnectZeroesAndUnlocks)
{
    // The full startup unlocks with $X, asks for status, sets the work zero of X, Y and Z with G10
    // L20 P0, and asks again; every other case only asks for status.
    const std::vector<std::string> zeroAndUnlock = {"$X", "?", "G10 L20 P0 X0 Y0 Z0", "?"};
    const std::vector<std::string> askOnly = {"?"};
    // The five flags follow the field order of TConnectCircumstances. The all-true case shows that
    // the alarm reason wins when several apply, and a false first flag gives the reason that names
    // the setting.
    const std::vector<TConnectCase> cases = {
        {"plain first connect", {true, false, false, false, false}, zeroAndUnlock, std::nullopt},
        {"reconnect after Close LAN",
         {true, true, false, false, false},
         askOnly,
         TMessage{TMessageCode::ZeroKeptReconnect, {}}},
        {"after a lost link",
         {true, true, true, false, false},
         askOnly,
         TMessage{TMessageCode::ZeroKeptLinkWasLost, {}}},
        {"locked controller",
         {true, false, false, true, false},
         askOnly,
         TMessage{TMessageCode::ZeroKeptControllerInAlarm, {}}},
        {"interrupted job",
         {true, false, false, false, true},
         askOnly,
         TMessage{TMessageCode::ZeroKeptJobInterrupted, {}}},
        {"the alarm is named before the lost link",
         {true, true, true, true, true},
         askOnly,
         TMessage{TMessageCode::ZeroKeptControllerInAlarm, {}}},
        {"the user's choice",
         {false, false, false, false, false},
         askOnly,
         TMessage{TMessageCode::ZeroKeptBySetting, {}}},
    };
    for (const TConnectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TConnectStartup startup = DecideConnectStartup(c.Circumstances);
        EXPECT_EQ(startup.Commands, c.Commands);
        EXPECT_EQ(startup.KeptBecause, c.Reason);
        // ZeroesAndUnlocks must agree with the absence of a reason, so the two ways of reading the
        // decision cannot drift apart.
        EXPECT_EQ(startup.ZeroesAndUnlocks(), !c.Reason);
    }
}

// What the controller sends after each line the sequence wrote, in order.

} // namespace
