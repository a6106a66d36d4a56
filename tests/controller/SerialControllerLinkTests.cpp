// The controller link over a serial port, against the simulator's pseudo-terminal: the welcome
// of a board that restarts as the port opens, lines in order, a pulled cable, ports that cannot
// be opened.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EventLoopWait.h"
#include "SimProcess.h"
#include "controller/SerialControllerLink.h"

namespace {

// Each test starts its own simulator child on a pseudo-terminal and opens Link on it; lines the
// link delivers by signal collect in Received.
class SerialLink : public ::testing::Test
{
  protected:
    QTemporaryDir Dir;
    std::unique_ptr<TSimProcess> Sim;
    TSerialControllerLink Link;
    std::vector<std::string> Received;

    // The simulator writes every byte it received into this file, so a test can compare exactly
    // what went out, line ends included.
    std::string RecordPath() const { return (Dir.path() + QStringLiteral("/received")).toStdString(); }
    void Start(std::vector<std::string> options)
    {
        // Serial mode, fast mode and byte recording are appended to every test's own options.
        options.insert(options.end(), {"--serial", "--fast", "--record", RecordPath()});
        Sim = std::make_unique<TSimProcess>(options);
        // The receiver context is Link itself, so the connection ends with the link.
        QObject::connect(&Link, &TSerialControllerLink::LineReceived, &Link,
                         [this](const QString& line) { Received.push_back(line.toStdString()); });
    }
    QString Path() const { return QString::fromStdString(Sim->SerialPath()); }
    // The next line that is not blank, read synchronously.
    std::string NextLine()
    {
        for (int i = 0; i < 10; ++i) {
            const std::optional<std::string> line = Link.ReadLine(5000);
            // No line arrived within the 5000 wait.
            if (!line) return "(none)";
            if (line->find_first_not_of(" \r\t") != std::string::npos) return *line;
        }
        return "(blank lines only)";
    }
};

TEST_F(SerialLink, ABoardRestartedByOpeningGreetsThenAnswersInOrder)
{
    // The greeting comes 300 ms after the port opens, so the first read has to wait for it.
    Start({"--grbl", "--greeting-delay-ms", "300"});
    Link.Open(Path(), TSerialControllerLink::DefaultBaudRate);
    ASSERT_TRUE(Link.Connected());
    EXPECT_TRUE(Link.RestartsControllerOnOpen());
    EXPECT_EQ(NextLine(), "Grbl 1.1h ['$' for help]");

    Link.SetLineEnd("\n");
    Link.StartReceiving();
    ASSERT_TRUE(Link.WriteLine("G1 X1 F600"));
    ASSERT_TRUE(Link.WriteLine("G5 X4"));
    ASSERT_TRUE(Link.WriteRaw("?"));
    // Answers arrive in the order sent: ok for the move, error:20 for G5, then the status report
    // for the raw "?".
    ASSERT_TRUE(WaitUntil([this] { return Received.size() >= 3; }));
    ASSERT_EQ(Received.size(), 3u);
    EXPECT_EQ(Received[0], "ok");
    EXPECT_EQ(Received[1], "error:20"); // unsupported command
    // rfind at position 0 checks that the report starts with "<Idle|".
    EXPECT_EQ(Received[2].rfind("<Idle|", 0), 0u) << Received[2];
    // WriteLine appended the "\n" set above; WriteRaw added no line end.
    EXPECT_EQ(ReadWholeFile(RecordPath()), "G1 X1 F600\nG5 X4\n?");

    // Closed and opened again, the board restarts and greets anew.
    Link.Close();
    EXPECT_FALSE(Link.Connected());
    // Reopening at another baud rate still brings a fresh greeting.
    Link.Open(Path(), 9600);
    EXPECT_EQ(NextLine(), "Grbl 1.1h ['$' for help]");
}

TEST_F(SerialLink, APulledCableIsALostLinkAfterTheAnswersBeforeIt)
{
    // The simulator breaks the link after answering two lines, so of three writes only two get
    // "ok".
    Start({"--drop-after", "2"});
    Link.Open(Path(), 115200);
    QSignalSpy lost(&Link, &TSerialControllerLink::LinkLost);
    Link.StartReceiving();
    for (const char* line : {"G1 X1 F600", "G1 X2", "G1 X3"})
        ASSERT_TRUE(Link.WriteLine(line));
    ASSERT_TRUE(WaitUntil([&lost] { return lost.count() > 0; }));
    // The pause gives a second LinkLost time to arrive; exactly one is expected.
    Pause(100);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(Received, (std::vector<std::string>{"ok", "ok"}));
    EXPECT_FALSE(Link.Connected());
    EXPECT_FALSE(Link.WriteLine("G1 X4"));
    // Reading on a lost link throws instead of returning nothing.
    EXPECT_THROW(Link.ReadLine(100), std::runtime_error);
}

TEST_F(SerialLink, PortsThatCannotBeOpenedSayWhichAndWhatToDo)
{
    Start({});
    struct TCase {
        const char* Name;
        QString Port;
        const char* Says;
    };
    // holder keeps the simulator's port open so the third case finds it taken.
    TSerialControllerLink holder;
    holder.Open(Path(), 115200);
    ASSERT_TRUE(holder.Connected());
    const TCase cases[] = {
        {"missing", Dir.path() + QStringLiteral("/ttyUSB7"), "gibt es nicht. Ist das Kabel eingesteckt?"},
        {"missing under /dev", QStringLiteral("ttyMAVLEK97"), "/dev/ttyMAVLEK97 gibt es nicht"},
        {"held by another link", Path(), "ist belegt: ein anderes Programm hat sie geöffnet"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Link.Open(c.Port, 115200);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.Says), std::string::npos) << error.what();
        }
        // A failed Open leaves the link disconnected.
        EXPECT_FALSE(Link.Connected());
    }
    // Once the other has let go, the port opens.
    holder.Close();
    Link.Open(Path(), 115200);
    EXPECT_TRUE(Link.Connected());
}

} // namespace
