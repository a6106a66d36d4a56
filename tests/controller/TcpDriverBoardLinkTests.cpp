// The driver board's exchanges over real TCP against the simulated board: replies, time-outs,
// late replies, lines of the board's own, and a link that drops.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "SimProcess.h"
#include "controller/DriverBoardSession.h"
#include "controller/TcpDriverBoardLink.h"

namespace {

class TConsoleObserver : public IDriverBoardObserver
{
  public:
    std::vector<std::string> Console;
    std::vector<TTMCStatus> Statuses;
    std::vector<TDriverTemperatures> Temperatures;
    void BoardConsole(const std::string& text) override { Console.push_back(text); }
    void BoardStatus(const TTMCStatus& status) override { Statuses.push_back(status); }
    void BoardTemperatures(const TDriverTemperatures& t) override { Temperatures.push_back(t); }
};

void Pause(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class BoardLink : public ::testing::Test
{
  protected:
    QTemporaryDir Dir;
    std::unique_ptr<TSimProcess> Sim;
    TTcpDriverBoardLink Link;
    TDriverBoardSession Session{Link};
    TConsoleObserver Observer;

    std::string BoardRecord() const
    {
        return QDir(Dir.path()).filePath(QStringLiteral("board.bin")).toStdString();
    }
    // The simulator's driver board on a free port, recording what it receives.
    void StartSim(const QStringList& extra = {})
    {
        std::vector<std::string> options = {"--board-record", BoardRecord()};
        for (const QString& option : extra)
            options.push_back(option.toStdString());
        Sim = std::make_unique<TSimProcess>(options, TSimPorts{0, 0, -1});
    }
    QStringList BoardCommands() const
    {
        QStringList lines;
        for (const std::string& line : RecordedLines(BoardRecord()))
            lines += QString::fromStdString(line);
        return lines;
    }

    void Open(const QStringList& extra = {})
    {
        StartSim(extra);
        Session.SetObserver(&Observer);
        Link.Connect(QStringLiteral("127.0.0.1"), Sim->BoardPort(), 1000);
        ASSERT_TRUE(Link.Connected());
    }
};

TEST_F(BoardLink, ReadyAndStatusRepliesAndTheBoardsOwnLines)
{
    Open({QStringLiteral("--board-fault"), QStringLiteral("Z")});
    EXPECT_TRUE(Session.SendDataAndCheck("AVRMX16"));
    EXPECT_EQ(Observer.Console, std::vector<std::string>{" X microsteps 16"});
    // A driver in fault answers with the status of all three.
    EXPECT_FALSE(Session.SendDataAndCheck("AVRMZ16"));
    ASSERT_EQ(Observer.Statuses.size(), 1u);
    EXPECT_TRUE(Observer.Statuses[0].IsOk(0));
    EXPECT_EQ(Observer.Statuses[0].Parts[2], "ERR");
    EXPECT_FALSE(Session.SendDataAndCheck("NONSENSE"));
    EXPECT_EQ(Observer.Console.size(), 1u);
    EXPECT_EQ(BoardCommands(), (QStringList{"AVRMX16", "AVRMZ16", "NONSENSE"}));

    // Two lines of the board's own before every reply: the ready wait reads past them; the
    // checked send takes the first line it reads for the reply, so it fails.
    Sim.reset();
    Open({QStringLiteral("--board-chatter"), QStringLiteral("2")});
    Observer.Console.clear();
    EXPECT_TRUE(Session.SendDataAndCheckReady("AVR_ZERO"));
    EXPECT_TRUE(Session.SendDataAndCheckReady("TEMPALL"));
    ASSERT_EQ(Observer.Temperatures.size(), 1u);
    EXPECT_GT(Session.TemperatureX, 20.0);
    EXPECT_DOUBLE_EQ(Observer.Temperatures[0].Y, Session.TemperatureY);
    EXPECT_FALSE(Session.SendDataAndCheck("TMS"));
    EXPECT_FALSE(Session.SendDataAndCheck("TMP"));
    EXPECT_TRUE(Observer.Console.empty()) << Observer.Console.front();
}

TEST_F(BoardLink, ABoardThatStaysSilentTimesOutWithinTheLimits)
{
    Open({QStringLiteral("--board-mute-after"), QStringLiteral("0")});
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Session.SendDataAndCheck("TMS"));
    EXPECT_GE(clock.elapsed(), TDriverBoardSession::ReplyTimeoutMs);
    EXPECT_GT(ticks, 2) << "the wait kept handling events";

    clock.restart();
    EXPECT_FALSE(Session.SendDataAndCheckReady("TEMPALL"));
    EXPECT_GE(clock.elapsed(), TDriverBoardSession::ReadyTimeoutMs);
    EXPECT_EQ(Observer.Console, std::vector<std::string>{"*** Timeout bei: TEMPALL"});
    EXPECT_TRUE(Link.Connected());
}

TEST_F(BoardLink, ALateReplyCountsForTheReadyWaitButIsDroppedByTheNextCheckedSend)
{
    Open({QStringLiteral("--board-slow-after"), QStringLiteral("0"), QStringLiteral("--board-delay"),
          QStringLiteral("700")});
    // 700 ms is within the ready wait's second.
    EXPECT_TRUE(Session.SendDataAndCheckReady("TEMPALL"));
    EXPECT_EQ(Observer.Temperatures.size(), 1u);

    // Past the checked send's 500 ms: a failure; its late "READY" is dropped before the next
    // command instead of being taken for that one's reply.
    EXPECT_FALSE(Session.SendDataAndCheck("TMS"));
    Pause(1500); // its reply (700 ms after the command) surely arrives meanwhile, even on a busy machine
    EXPECT_FALSE(Session.SendDataAndCheck("TMP"));
    EXPECT_TRUE(Observer.Console.empty()) << Observer.Console.front();
}

TEST_F(BoardLink, ADroppedLinkIsAnErrorNotAWait)
{
    // Dropped as the first command arrives.
    Open({QStringLiteral("--board-drop-after"), QStringLiteral("0")});
    EXPECT_THROW(Session.SendDataAndCheck("TMS"), std::runtime_error);
    EXPECT_FALSE(Link.Connected());
    EXPECT_FALSE(Session.SendDataAndCheck("TMP")) << "nothing is sent on a closed link";

    Sim.reset();
    Open({QStringLiteral("--board-drop-after"), QStringLiteral("0")});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Session.SendDataAndCheckReady("AVR_ZERO"));
    EXPECT_LT(clock.elapsed(), TDriverBoardSession::ReadyTimeoutMs) << "no time-out is waited out";
    ASSERT_EQ(Observer.Console.size(), 1u);
    EXPECT_EQ(Observer.Console[0].rfind("Fehler: ", 0), 0u) << Observer.Console[0];
}

TEST_F(BoardLink, ConnectFailuresAreErrors)
{
    EXPECT_THROW(Link.Connect(QStringLiteral("127.0.0.1"), 70000, 1000), std::out_of_range);
    StartSim();
    const int port = Sim->BoardPort();
    Sim.reset(); // nobody listens there any more
    EXPECT_THROW(Link.Connect(QStringLiteral("127.0.0.1"), port, 1000), std::runtime_error);
    EXPECT_FALSE(Link.Connected());
}

} // namespace
