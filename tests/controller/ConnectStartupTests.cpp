// What a connect sends, decided from the circumstances of the connect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/ConnectStartup.h"

namespace {

struct TConnectCase {
    const char* Name;
    TConnectCircumstances Circumstances;
    std::vector<std::string> Commands;
    std::string Reason; // empty: zero and unlock
};

TEST(ConnectStartup, OnlyAPlainFirstConnectZeroesAndUnlocks)
{
    const std::vector<std::string> zeroAndUnlock = {"$X", "?", "G10 L20 P0 X0 Y0 Z0", "?"};
    const std::vector<std::string> askOnly = {"?"};
    const std::vector<TConnectCase> cases = {
        {"plain first connect", {true, false, false, false, false}, zeroAndUnlock, ""},
        {"reconnect after Close LAN", {true, true, false, false, false}, askOnly, "erneute Verbindung"},
        {"after a lost link", {true, true, true, false, false}, askOnly, "die Verbindung war verloren"},
        {"locked controller",
         {true, false, false, true, false},
         askOnly,
         "die Steuerung meldet Alarm (entsperren mit Home oder $X)"},
        {"interrupted job", {true, false, false, false, true}, askOnly, "ein Auftrag wurde unterbrochen"},
        {"the alarm is named before the lost link",
         {true, true, true, true, true},
         askOnly,
         "die Steuerung meldet Alarm (entsperren mit Home oder $X)"},
        {"the user's choice",
         {false, false, false, false, false},
         askOnly,
         "beim Verbinden nicht nullen (Einstellung)"},
    };
    for (const TConnectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TConnectStartup startup = DecideConnectStartup(c.Circumstances);
        EXPECT_EQ(startup.Commands, c.Commands);
        EXPECT_EQ(startup.KeptBecause, c.Reason);
        EXPECT_EQ(KeptZeroText(startup),
                  c.Reason.empty() ? "" : "Nullpunkt und Sperre bleiben wie in der Steuerung: " + c.Reason);
    }
}

// What the controller sends after each line the sequence wrote, in order.

} // namespace
