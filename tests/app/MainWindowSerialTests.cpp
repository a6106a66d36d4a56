// The main window over a serial port: the simulator serves the controller on a pseudo-terminal,
// the top bar chooses it as a user would, and what the simulator records is the judge.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "WindowAgainstSimulator.h"
#include "app/MainWindow.h"
#include "controller/ProgramRunner.h"
#include "controller/SerialControllerLink.h"
#include "controls/PanelButton.h"
#include "support/WidgetLookup.h"

namespace {

class SerialWindow : public TWindowFixture
{
  protected:
    // The simulator playing `firmware` on a pseudo-terminal; the network session it serves too
    // stays unused.
    void StartSerialSim(TSimFirmware firmware, std::vector<std::string> options)
    {
        options.insert(options.begin(), "--serial");
        StartSimulator(SimOptions(firmware, std::move(options)));
        ASSERT_FALSE(FSim->SerialPath().empty());
        FSeen = 0;
    }

    // A settings file as a network user has it, pointing at the simulator's network session.
    void CreateNetworkWindow() { CreateWindow(SimulatorSettings()); }

    // The user picks "USB" in the top bar and types the device path into the port box.
    void ChooseSerialPort(const std::string& path)
    {
        auto* kind = Control<QComboBox>(*FWindow, "LinkKindBox");
        if (kind->currentText() != QStringLiteral("USB")) QTest::keyClick(kind, Qt::Key_Down);
        QLineEdit* port = Control<QComboBox>(*FWindow, "SerialPortBox")->lineEdit();
        port->clear();
        QTest::keyClicks(port, QString::fromStdString(path));
        QTest::keyClick(port, Qt::Key_Return);
    }

    void Press() { emit Control<TPanelButton>(*FWindow, "ConnectButton")->clicked(); }
    QString Caption() const { return Control<TPanelButton>(*FWindow, "ConnectButton")->text(); }

    // Connects over the chosen port and waits until the connect's lines are answered; the status
    // poll is stopped so that no "?" mixes into the record.
    void Connect()
    {
        Press();
        ASSERT_TRUE(FWindow->ControllerConnected())
            << (FDialogs.Messages.empty() ? std::string() : FDialogs.Messages.front().toStdString());
        Control<QTimer>(*FWindow, "StatusPollTimer")->stop();
        ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
        Recorded();
    }

    // The bytes the simulator received since the last call.
    std::string Recorded()
    {
        const std::string all = ReadWholeFile(Path("controller.bin"));
        const std::string fresh = all.substr(std::min(FSeen, all.size()));
        FSeen = all.size();
        return fresh;
    }

    void Load(const std::string& text)
    {
        const std::string path = Path("program.nc");
        std::ofstream(path, std::ios::binary) << text;
        FDialogs.FileAnswers.push_back(QString::fromStdString(path));
        FWindow->RunHandler([this] { FWindow->LoadProgramFile(); });
    }

    std::string Settings() const { return ReadWholeFile(Path("MavlekCNC.ini")); }

    std::size_t FSeen = 0;
};

class SerialWindowFirmware : public SerialWindow, public ::testing::WithParamInterface<TSimFirmware>
{
  protected:
    bool Grbl() const { return GetParam() == TSimFirmware::Grbl; }
    std::string Lines(const std::vector<std::string>& lines) const
    {
        std::string bytes;
        for (const std::string& line : lines)
            bytes += line + (Grbl() ? "\n" : "\r\n");
        return bytes;
    }
    // Chooses the simulator's port in a window of a network user and connects.
    void OpenOverSerial(const std::vector<std::string>& options)
    {
        StartSerialSim(GetParam(), options);
        if (HasFatalFailure()) return;
        CreateNetworkWindow();
        ChooseSerialPort(FSim->SerialPath());
        Connect();
    }
};

INSTANTIATE_TEST_SUITE_P(Firmware, SerialWindowFirmware,
                         ::testing::Values(TSimFirmware::FluidNC, TSimFirmware::Grbl), [](const auto& info) {
                             return info.param == TSimFirmware::Grbl ? "Grbl" : "FluidNC";
                         });

TEST_P(SerialWindowFirmware, ConnectsOverThePortChosenInTheTopBarAndKeepsTheChoice)
{
    StartSerialSim(GetParam(), {"--fast"});
    CreateNetworkWindow();
    EXPECT_EQ(Caption(), QStringLiteral("Open LAN"));
    EXPECT_TRUE(Control<QLineEdit>(*FWindow, "ControllerAddressEdit")->isVisible());
    EXPECT_FALSE(Control<QComboBox>(*FWindow, "SerialPortBox")->isVisible());
    EXPECT_EQ(Control<QComboBox>(*FWindow, "SerialBaudBox")->currentText(), QStringLiteral("115200"));

    ChooseSerialPort(FSim->SerialPath());
    // Opening the list reads the ports afresh and keeps the typed device.
    auto* portBox = Control<QComboBox>(*FWindow, "SerialPortBox");
    portBox->showPopup();
    portBox->hidePopup();
    EXPECT_EQ(portBox->currentText(), QString::fromStdString(FSim->SerialPath()));
    // The next rate offered after the default.
    QTest::keyClick(Control<QComboBox>(*FWindow, "SerialBaudBox"), Qt::Key_Down);
    EXPECT_EQ(Caption(), QStringLiteral("Open USB"));
    EXPECT_FALSE(Control<QLineEdit>(*FWindow, "ControllerAddressEdit")->isVisible());
    EXPECT_TRUE(Control<QComboBox>(*FWindow, "SerialPortBox")->isVisible());
    EXPECT_NE(Settings().find("Link=serial\n"), std::string::npos) << Settings();
    EXPECT_NE(Settings().find("[Serial]\nPort=" + FSim->SerialPath() + "\nBaud=230400\n"), std::string::npos)
        << Settings();

    Press();
    ASSERT_TRUE(FWindow->ControllerConnected());
    EXPECT_EQ(Caption(), QStringLiteral("Close USB"));
    EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("USB Open"));
    EXPECT_FALSE(Control<QComboBox>(*FWindow, "LinkKindBox")->isEnabled());
    EXPECT_EQ(FWindow->Runner().ControllerKind(), Grbl() ? TControllerKind::Grbl : TControllerKind::FluidNC);
    // Grbl greets as the port opens and is not asked; FluidNC is asked once the wait is over.
    // Then the settings listing, the state question and the start-up lines, then only the poll.
    const std::string startup = std::string(Grbl() ? "" : "$I\n") + Lines({"$$"}) + "?" +
                                Lines({"$X", "?", "G10 L20 P0 X0 Y0 Z0", "?"});
    ASSERT_TRUE(
        WaitWithEvents([&] { return ReadWholeFile(Path("controller.bin")).size() >= startup.size() + 3; }));
    const std::string received = ReadWholeFile(Path("controller.bin"));
    EXPECT_EQ(received.substr(0, startup.size()), startup);
    EXPECT_EQ(received.substr(startup.size()), std::string(received.size() - startup.size(), '?'));
    EXPECT_TRUE(WaitWithEvents(
        [&] { return Control<QLabel>(*FWindow, "StateLabel")->text() == QStringLiteral("Idle"); }));
    EXPECT_EQ(Console().contains(QStringLiteral("Grbl 1.1")), Grbl()) << Console().toStdString();

    ToggleLink();
    EXPECT_FALSE(FWindow->ControllerConnected());
    EXPECT_EQ(Caption(), QStringLiteral("Open USB"));
    EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("USB Close"));
    EXPECT_TRUE(Control<QComboBox>(*FWindow, "LinkKindBox")->isEnabled());

    // The next start comes up with the same choice and opens the same port again.
    FWindow->close();
    FWindow = std::make_unique<TMainWindow>(FDialogs, FDir.path());
    FWindow->show();
    EXPECT_EQ(Control<QComboBox>(*FWindow, "LinkKindBox")->currentText(), QStringLiteral("USB"));
    EXPECT_EQ(Control<QComboBox>(*FWindow, "SerialPortBox")->currentText(),
              QString::fromStdString(FSim->SerialPath()));
    EXPECT_EQ(Control<QComboBox>(*FWindow, "SerialBaudBox")->currentText(), QStringLiteral("230400"));
    EXPECT_EQ(Caption(), QStringLiteral("Open USB"));
    Connect();
    EXPECT_EQ(Caption(), QStringLiteral("Close USB"));
}

TEST_F(SerialWindow, ANetworkUsersSettingsFileStaysByteForByte)
{
    StartSimulator({"--fast"});
    CreateNetworkWindow();
    FWindow->close(); // the first close writes what the program keeps
    const std::string saved = Settings();
    ASSERT_FALSE(saved.empty());

    FWindow = std::make_unique<TMainWindow>(FDialogs, FDir.path());
    FWindow->show();
    // A look at the serial choice without picking a port, and back: nothing is kept of it.
    auto* kind = Control<QComboBox>(*FWindow, "LinkKindBox");
    QTest::keyClick(kind, Qt::Key_Down);
    EXPECT_EQ(Caption(), QStringLiteral("Open USB"));
    QTest::keyClick(kind, Qt::Key_Up);
    EXPECT_EQ(Caption(), QStringLiteral("Open LAN"));
    Press();
    ASSERT_TRUE(FWindow->ControllerConnected());
    EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("LAN Open"));
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    ToggleLink();
    EXPECT_EQ(Caption(), QStringLiteral("Open LAN"));
    FWindow->close();
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(saved.find("Serial"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Link="), std::string::npos) << saved;
}

TEST_P(SerialWindowFirmware, StreamsAJobOfThousandsOfLinesOnePerAnswerAndBuffered)
{
    OpenOverSerial({"--fast"});
    if (HasFatalFailure()) return;
    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        lines.push_back("G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37) + " F3000");
        text += lines.back() + "\n";
    }
    Load(text);
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "one per answer");
        Control<QCheckBox>(*FWindow, "BufferedCheck")->setChecked(buffered);
        FWindow->RunHandler([this] { FWindow->StartJob(); });
        std::size_t most = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                most = std::max(most, FWindow->Runner().UnansweredBytes());
                return !FWindow->Sending();
            },
            120));
        EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("Fertig"));
        EXPECT_EQ(FWindow->CurrentLine(), 3000);
        ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
        EXPECT_EQ(Recorded(), Lines(lines));
        // One line at a time, or several on their way within the controller's buffer.
        if (buffered) {
            EXPECT_LE(most, 127u);
            EXPECT_GT(most, 60u);
        } else {
            EXPECT_LE(most, 20u);
        }
    }
}

TEST_P(SerialWindowFirmware, ARefusedLineStopsTheJobAtItsLine)
{
    OpenOverSerial({"--fast"});
    if (HasFatalFailure()) return;
    Load("G1 X1 F600\n(setup)\nG2 X3 Y0 I1 J0 (arc)\n\nG1 X3\nG5 X4 (bad)\nG1 X5\nG1 X6\n");
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    EXPECT_EQ(FWindow->CurrentLine(), 3);
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("error:20 in Zeile 4 (Datei-Zeile 6)"));
    EXPECT_TRUE(Console().contains(QStringLiteral("error:20 in Zeile 4 (Datei-Zeile 6)")));
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    EXPECT_EQ(Recorded(), Lines({"G1 X1 F600", "G2 X3 Y0 I1 J0", "G1 X3", "G5 X4"}));
}

// The simulator hangs the pseudo-terminal up after answering the program's third line (the
// connect brings six answers), as a pulled cable does; later the controller is back on another
// device, and the same window opens it. Then the simulator ends in the middle of a job.
TEST_F(SerialWindow, AClosedPortEndsTheJobAndOpensAgainOnceTheControllerIsBack)
{
    StartSerialSim(TSimFirmware::FluidNC, {"--planner-depth", "1", "--drop-after", "9"});
    CreateNetworkWindow();
    ChooseSerialPort(FSim->SerialPath());
    Connect();
    Load("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\nG1 X5\nG1 X6\n");
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    EXPECT_EQ(FWindow->StatusPanelText(2),
              QStringLiteral("Verbindung unterbrochen in Zeile 4 (Datei-Zeile 4)"));
    EXPECT_TRUE(Console().contains(QStringLiteral("Verbindung unterbrochen in Zeile 4 (Datei-Zeile 4)")));
    EXPECT_TRUE(Console().contains(QStringLiteral("Verbindung zu FluidNC verloren")));
    EXPECT_FALSE(FWindow->ControllerConnected());
    EXPECT_EQ(Caption(), QStringLiteral("Open USB"));
    EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("USB ERROR"));
    EXPECT_TRUE(Control<QComboBox>(*FWindow, "LinkKindBox")->isEnabled());

    FSim.reset();
    StartSerialSim(TSimFirmware::FluidNC, {"--planner-depth", "1", "--time-scale", "0.2"});
    ChooseSerialPort(FSim->SerialPath());
    // The connect offers to continue the broken job at its line; declined, it starts afresh.
    FDialogs.ConfirmAnswers.push_back(false);
    Connect();
    EXPECT_EQ(Caption(), QStringLiteral("Close USB"));
    ASSERT_EQ(FDialogs.Questions.size(), 1u);
    EXPECT_TRUE(FDialogs.Questions.front().contains(QStringLiteral("vor Zeile 4 unterbrochen")))
        << FDialogs.Questions.front().toStdString();
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return FWindow->CurrentLine() >= 2; }));
    FSim->Stop();
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    EXPECT_TRUE(FWindow->StatusPanelText(2).startsWith(QStringLiteral("Verbindung unterbrochen in Zeile")))
        << FWindow->StatusPanelText(2).toStdString();
    EXPECT_FALSE(FWindow->ControllerConnected());
    EXPECT_EQ(Caption(), QStringLiteral("Open USB"));
}

TEST_F(SerialWindow, PortsThatCannotBeOpenedSayWhichAndWhatToDo)
{
    StartSerialSim(TSimFirmware::FluidNC, {"--fast"});
    CreateNetworkWindow();
    TSerialControllerLink holder;
    holder.Open(QString::fromStdString(FSim->SerialPath()), 115200);
    ASSERT_TRUE(holder.Connected());
    struct TCase {
        const char* Name;
        std::string Port;
        QString Says;
    };
    const TCase cases[] = {
        {"missing", "/dev/ttyMAVLEK93",
         QStringLiteral("Die Schnittstelle /dev/ttyMAVLEK93 gibt es nicht. Ist das "
                        "Kabel eingesteckt?")},
        {"held by another program", FSim->SerialPath(),
         QStringLiteral("ist belegt: ein anderes Programm hat sie geöffnet")},
        {"none chosen", "", QStringLiteral("Keine serielle Schnittstelle gewählt")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ChooseSerialPort(c.Port);
        FDialogs.Messages.clear();
        Press();
        EXPECT_FALSE(FWindow->ControllerConnected());
        ASSERT_EQ(FDialogs.Messages.size(), 1u);
        EXPECT_TRUE(
            FDialogs.Messages.front().startsWith(QStringLiteral("Verbindung zu FluidNC fehlgeschlagen: ")))
            << FDialogs.Messages.front().toStdString();
        EXPECT_TRUE(FDialogs.Messages.front().contains(c.Says)) << FDialogs.Messages.front().toStdString();
        EXPECT_EQ(Caption(), QStringLiteral("Open USB"));
        EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("USB ERROR"));
    }
    // Once the other program has let go, the port opens.
    holder.Close();
    ChooseSerialPort(FSim->SerialPath());
    Connect();
    EXPECT_EQ(Caption(), QStringLiteral("Close USB"));
}

// Grbl greets two seconds after its port opens and loses what comes before: the window waits for
// the welcome and sends nothing before it, not even its question.
TEST_F(SerialWindow, ALateWelcomeIsWaitedForAndNothingIsSentBeforeIt)
{
    StartSerialSim(TSimFirmware::Grbl, {"--fast", "--greeting-delay-ms", "2000"});
    CreateNetworkWindow();
    ChooseSerialPort(FSim->SerialPath());
    Connect();
    EXPECT_EQ(FWindow->Runner().ControllerKind(), TControllerKind::Grbl);
    EXPECT_TRUE(Console().contains(QStringLiteral("Grbl 1.1"))) << Console().toStdString();
    EXPECT_EQ(ReadWholeFile(Path("controller.bin")), "$$\n?$X\n?\nG10 L20 P0 X0 Y0 Z0\n?\n");
}

} // namespace
