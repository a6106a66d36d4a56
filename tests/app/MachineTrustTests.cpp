// Trust at the machine, against the simulator: a reconnect keeps the controller's work zero and
// its lock, "Probe + Zero" sets a zero only after a reported touch, and a lost link or a STOP
// shows.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimLineClient.h"
#include "WindowAgainstSimulator.h"
#include "app/SettingsFile.h"
#include "controls/PanelButton.h"
#include "support/WidgetLookup.h"

namespace {

class MachineTrust : public TWindowAgainstSimulator
{
  protected:
    QString Console() const { return Control<QPlainTextEdit>(*FForm, "Console")->toPlainText(); }
    QString ConnectCaption() const { return Control<TPanelButton>(*FForm, "ConnectButton")->text(); }

    // The controller's stored offsets and probe result, asked by a second client of its own.
    std::vector<std::string> OffsetListing()
    {
        TSimLineClient client(FSim->Port());
        client.Send("$#\n");
        std::vector<std::string> lines;
        while (const std::optional<std::string> line = client.ReadLine(20)) {
            if (*line == "ok") break;
            lines.push_back(*line);
        }
        return lines;
    }
    std::string G54() { return OffsetListing().at(0); }
    std::string StateOfController()
    {
        // Grbl greets a new client first; the report is the first line that begins with "<".
        TSimLineClient client(FSim->Port());
        client.Send("?");
        while (const std::optional<std::string> line = client.ReadLine(20))
            if (line->starts_with("<")) return *line;
        return {};
    }
    void Command(const std::string& line)
    {
        FForm->RunHandler([&] { FForm->SendTypedLine(QString::fromStdString(line)); });
    }
    void WaitForAnswers()
    {
        ASSERT_TRUE(WaitUntil([this] { return FForm->Runner().Session().AwaitedCount() == 0; }));
    }
    void PressConnect()
    {
        FForm->RunHandler([this] { FForm->ToggleConnection(); });
        Control<QTimer>(*FForm, "StatusPollTimer")->stop(); // no poll bytes in what the simulator records
    }
};

// The user's zero at X11.302 Y7.542 survives closing and opening the link and a dropped link:
// the controller keeps it, and no reconnect sends the unlock or the zero again.
TEST_F(MachineTrust, AReconnectKeepsTheWorkZeroTheControllerHolds)
{
    // The connect brings 6 answers and the two lines below 2 more; then the link drops.
    OpenWindow({"--fast", "--drop-after", "8"});
    EXPECT_EQ(G54(), "[G54:0.000,0.000,0.000]"); // the plain first connect zeroed at the origin
    Command("G0 X11.302 Y7.542");
    Command("G10 L20 P0 X0 Y0");
    ASSERT_TRUE(WaitUntil([this] { return ConnectCaption() == QStringLiteral("Open LAN"); }));
    EXPECT_EQ(FForm->StatusPanelText(0), QStringLiteral("LAN ERROR"));
    RawReceived();

    PressConnect(); // one press connects again
    ASSERT_TRUE(FForm->ControllerConnected());
    WaitForAnswers();
    EXPECT_EQ(RawReceivedWhenComplete(9), "$I\n$$\r\n??\r\n");
    EXPECT_TRUE(Console().contains(
        QStringLiteral("Nullpunkt und Sperre bleiben wie in der Steuerung: die Verbindung war verloren")));
    EXPECT_EQ(G54(), "[G54:11.302,7.542,0.000]");

    // Closed by the user and opened again: still the same zero.
    FForm->RunHandler([this] { FForm->ToggleConnection(); });
    EXPECT_EQ(ConnectCaption(), QStringLiteral("Open LAN"));
    RawReceived();
    PressConnect();
    WaitForAnswers();
    EXPECT_EQ(RawReceivedWhenComplete(9), "$I\n$$\r\n??\r\n");
    EXPECT_TRUE(Console().contains(
        QStringLiteral("Nullpunkt und Sperre bleiben wie in der Steuerung: erneute Verbindung")));
    EXPECT_EQ(G54(), "[G54:11.302,7.542,0.000]");
}

struct TLockedCase {
    const char* Name;
    TSimFirmware Firmware;
};

// A controller that starts locked stays locked: no "$X" and no zero, and the console says why.
TEST_F(MachineTrust, ALockedControllerStaysLocked)
{
    for (const TSimFirmware firmware : {TSimFirmware::FluidNC, TSimFirmware::Grbl}) {
        SCOPED_TRACE(firmware == TSimFirmware::Grbl ? "Grbl" : "FluidNC");
        FForm.reset();
        FSim.reset();
        FSeen = 0;
        OpenWindow(SimOptions(firmware, {"--fast", "--alarm-at-start", "--greeting-delay-ms", "0"}));
        const std::string received = RawReceivedWhenComplete(9);
        EXPECT_EQ(received.find("$X"), std::string::npos) << received;
        EXPECT_EQ(received.find("G10"), std::string::npos) << received;
        EXPECT_TRUE(Console().contains(
            QStringLiteral("Nullpunkt und Sperre bleiben wie in der Steuerung: die Steuerung meldet Alarm")))
            << Console().toStdString();
        EXPECT_TRUE(StateOfController().starts_with("<Alarm|"));
        // The state shows red once the poll brings the report.
        FForm->RunHandler([this] { FForm->PollStatus(); });
        QLabel* state = Control<QLabel>(*FForm, "StateLabel");
        ASSERT_TRUE(WaitUntil([state] { return state->text() == QStringLiteral("Alarm"); }));
        EXPECT_EQ(state->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }
}

// Without the connect's zero chosen, even a first connect leaves zero and lock alone; the choice
// is written to the settings only once changed.
TEST_F(MachineTrust, TheConnectZeroIsAChoiceWrittenOnlyWhenChanged)
{
    OpenWindow({"--fast"}, "[LAN]\nZeroOnConnect=0\n");
    EXPECT_EQ(RawReceivedWhenComplete(9), "$I\n$$\r\n??\r\n");
    EXPECT_TRUE(Console().contains(QStringLiteral("beim Verbinden nicht nullen (Einstellung)")));
    QCheckBox* check = Control<QCheckBox>(*FForm, "ZeroOnConnectCheck");
    EXPECT_FALSE(check->isChecked());
    const std::string ini = FDir.filePath(QStringLiteral("MavlekCNC.ini")).toStdString();
    check->click();
    EXPECT_NE(ReadWholeFile(ini).find("ZeroOnConnect=1"), std::string::npos);
}

struct TProbeCase {
    const char* Name;
    std::vector<std::string> SimOptions;
    const char* Thickness;
    std::string Sent;    // what the controller receives after the button
    const char* Console; // a line the console shows
    std::string G54;     // the zero afterwards
    bool Red;            // the message is a failure
};

// "Probe + Zero" against the simulator: the zero only after the reported touch, at the plate's
// thickness, and nothing after a failed probe.
TEST_F(MachineTrust, ProbeAndZeroChecksEachStep)
{
    const std::vector<TProbeCase> cases = {
        {"touch at machine Z -3 on a 2 mm plate",
         {"--fast", "--probe-z", "-3"},
         "2",
         "G38.2 Z-20 F100\r\nG10 L20 P0 Z2\r\nG0 Z7\r\n?\r\n",
         "Z-Nullpunkt gesetzt: Berührung bei Maschinen-Z -3, Plattendicke 2 mm",
         "[G54:0.000,0.000,-5.000]",
         false},
        {"no touch within the travel (ALARM:5)",
         {"--fast"},
         "0",
         "G38.2 Z-20 F100\r\n",
         "Antasten fehlgeschlagen, kein Nullpunkt gesetzt: ALARM:5 (keine Berührung) bei G38.2 Z-20 F100",
         "[G54:0.000,0.000,0.000]",
         true},
        {"the probe already in contact (ALARM:4)",
         {"--fast", "--probe-z", "1"},
         "0",
         "G38.2 Z-20 F100\r\n",
         "Antasten fehlgeschlagen, kein Nullpunkt gesetzt: ALARM:4 (Taster war schon ausgelöst) bei G38.2 "
         "Z-20 F100",
         "[G54:0.000,0.000,0.000]",
         true},
    };
    for (const TProbeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FForm.reset();
        FSim.reset();
        FSeen = 0;
        OpenWindow(c.SimOptions);
        RawReceivedWhenComplete(9);
        QLineEdit* thickness = Control<QLineEdit>(*FForm, "PlateThicknessEdit");
        thickness->setText(QString::fromLatin1(c.Thickness));
        emit thickness->editingFinished();
        FForm->RunHandler([this] { FForm->ProbeAndZero(); });
        EXPECT_EQ(RawReceivedWhenComplete(c.Sent.size(), 300), c.Sent);
        ASSERT_TRUE(WaitUntil([&] { return Console().contains(QString::fromUtf8(c.Console)); }))
            << Console().toStdString();
        EXPECT_EQ(G54(), c.G54);
        if (c.Red)
            EXPECT_EQ(Control<QLabel>(*FForm, "StateLabel")->palette().color(QPalette::WindowText),
                      QColor(255, 0, 0));
        // The thickness is kept in the settings only when it differs from the default.
        const std::string ini = ReadWholeFile(FDir.filePath(QStringLiteral("MavlekCNC.ini")).toStdString());
        EXPECT_EQ(ini.find("PlateThickness") != std::string::npos, std::string(c.Thickness) != "0") << ini;
    }
}

// After STOP during a move the controller is locked: the state is red, the console says so, and
// the status bar no longer shows an old tool change text.
TEST_F(MachineTrust, StopShowsTheAlarm)
{
    OpenWindow({});
    Load("G1 X200 F100\nM6 T2\nG1 X0\n");
    FForm->RunHandler([this] { FForm->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return StateOfController().starts_with("<Run|"); }));
    FForm->RunHandler([this] { FForm->EmergencyStop(); });
    EXPECT_TRUE(Console().contains(QStringLiteral("STOP: Soft-Reset gesendet")));
    EXPECT_EQ(FForm->StatusPanelText(2), QStringLiteral("STOP"));
    Control<QTimer>(*FForm, "StatusPollTimer")->start();
    QLabel* state = Control<QLabel>(*FForm, "StateLabel");
    ASSERT_TRUE(WaitUntil([state] { return state->text() == QStringLiteral("Alarm"); }));
    EXPECT_EQ(state->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(Console().contains(QStringLiteral("Steuerung im Alarm")));
}

// A lost link leaves the readout marked stale with the age of the last report.
TEST_F(MachineTrust, ALostLinkMarksTheReadoutStale)
{
    OpenWindow({"--fast", "--drop-after", "7"});
    Control<QTimer>(*FForm, "StatusPollTimer")
        ->start(); // a report comes, then the link drops with the next line
    QLabel* age = Control<QLabel>(*FForm, "ReportAgeLabel");
    ASSERT_TRUE(WaitUntil([age] { return age->text().isEmpty() && age->isVisible(); }));
    ASSERT_TRUE(WaitUntil([this] { return FForm->Runner().Session().AwaitedCount() == 0; }));
    Command("G0 X1");
    ASSERT_TRUE(WaitUntil([this] { return ConnectCaption() == QStringLiteral("Open LAN"); }));
    ASSERT_TRUE(WaitUntil(
        [age] { return age->text().startsWith(QStringLiteral("veraltet: letzter Statusbericht vor")); }));
    EXPECT_FALSE(Control<QLineEdit>(*FForm, "PositionXEdit")->isEnabled());
}

} // namespace
