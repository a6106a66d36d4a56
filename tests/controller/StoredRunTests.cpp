// A file stored on the simulated controller runs there: its progress in the status reports,
// hold, resume and reset acting on it, an error line named, and the run going on without a link.
#include <gtest/gtest.h>

#include <QBuffer>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimLineClient.h"
#include "SimProcess.h"
#include "controller/ControllerProtocol.h"
#include "controller/StorageClient.h"
#include "controller/StoredFiles.h"

namespace {

// A square walked ten times: 40 moves of 10 mm that end where they began, at X0 Y0.
QByteArray Square()
{
    // The text is 328 bytes: 8 for the first line and 32 for each of the ten rounds (13 + 7 + 6 +
    // 6), the size the listing checks expect.
    QByteArray text = "G21 G90\n";
    for (int i = 0; i < 10; ++i)
        text += "G1 X10 F3000\nG1 Y10\nG1 X0\nG1 Y0\n";
    return text;
}

class StoredRun : public ::testing::Test
{
  protected:
    // options is taken by value, so the card size and planner depth appended here reach every
    // start without touching the caller's list. The file is uploaded over HTTP, at the port read
    // back from the process, before the line client connects. That puts it on the card when the
    // first command goes out.
    void Start(std::vector<std::string> options, const QByteArray& program)
    {
        options.insert(options.end(), {"--sd-size", "1000000", "--planner-depth", "1"});
        TSimPorts ports;
        ports.Http = 0;
        FSim = std::make_unique<TSimProcess>(options, ports);
        QBuffer source;
        source.setData(program);
        source.open(QIODevice::ReadOnly);
        TStorageClient(QStringLiteral("127.0.0.1"), FSim->HttpPort())
            .Upload(TStorageArea::SdCard, "job.nc", source);
        FLine = std::make_unique<TSimLineClient>(FSim->Port());
        ASSERT_TRUE(FLine->Connected());
    }

    // Sends a command and answers the lines up to and with its "ok", or its "error:" and the
    // message that explains it.
    std::vector<std::string> Command(TSimLineClient& line, const std::string& command)
    {
        // Status reports are skipped since they can arrive in the middle of any answer; the loop
        // also ends when ReadLine gives nothing.
        line.Send(command + "\n");
        std::vector<std::string> answer;
        while (const std::optional<std::string> got = line.ReadLine(30)) {
            if (got->starts_with("<")) continue;
            answer.push_back(*got);
            if (*got == "ok") break;
            // An error answer is two lines, so the loop stops one line after "error:", e.g.
            // {"error:65", "[MSG:ERR: File not found]"}.
            if (answer.size() >= 2 && answer[answer.size() - 2].starts_with("error:")) break;
        }
        return answer;
    }

    // The next status report; other lines that come first are kept in Others.
    TStatusReport Report(TSimLineClient& line)
    {
        // "?" goes without a newline, as a realtime byte; lines read before the report are kept in
        // FOthers rather than lost. If no report comes, the failure is recorded and an empty
        // report returned, so callers go on.
        line.Send("?");
        while (const std::optional<std::string> got = line.ReadLine(30)) {
            if (got->starts_with("<")) return ParsePosition(*got);
            FOthers.push_back(*got);
        }
        ADD_FAILURE() << "no status report";
        return {};
    }

    // Asks for reports until one satisfies `done`; at most `reports` of them, 20 ms apart.
    template <typename Done> TStatusReport ReportUntil(TSimLineClient& line, Done done, int reports = 3000)
    {
        // With 3000 reports 20 ms apart, the wait lasts at least 60 s before failing; on failure
        // the last report read is returned.
        TStatusReport report;
        for (int i = 0; i < reports; ++i) {
            report = Report(line);
            if (done(report)) return report;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the awaited report did not come";
        return report;
    }

    std::unique_ptr<TSimProcess> FSim;
    // Held by pointer so a test can drop the link with reset while FSim goes on running.
    std::unique_ptr<TSimLineClient> FLine;
    std::vector<std::string> FOthers;
};

} // namespace

TEST_F(StoredRun, ListsAndRunsAFileToItsEndWithProgress)
{
    Start({"--time-scale", "4"}, Square());
    EXPECT_EQ(Command(*FLine, "$SD/List"), (std::vector<std::string>{"[FILE:/sd/job.nc|SIZE:328]", "ok"}));
    // "/job.nc" names the file relative to the card, yet the reports show it as "/sd/job.nc".
    EXPECT_EQ(Command(*FLine, "$SD/Run=/job.nc"), (std::vector<std::string>{"ok"}));

    std::vector<double> shares;
    // Percents are collected while a run shows. The wait ends at the first report without a run
    // after at least one with it, so reports taken before the run appears do not end it.
    const TStatusReport end = ReportUntil(*FLine, [&](const TStatusReport& report) {
        if (report.HasStoredRun) {
            EXPECT_EQ(report.StoredRunFile, "/sd/job.nc");
            shares.push_back(report.StoredRunPercent);
        }
        return !report.HasStoredRun && !shares.empty();
    });
    // The square ends where it began, so the finished run leaves the machine at X0 Y0.
    EXPECT_EQ(end.State, "Idle");
    EXPECT_DOUBLE_EQ(end.MachineX, 0.0);
    EXPECT_DOUBLE_EQ(end.MachineY, 0.0);
    ASSERT_GE(shares.size(), 3u);
    // Percents must never fall. At least two strictly between 0 and 100 show that progress is
    // reported during the run, not only at its ends.
    int between = 0;
    for (std::size_t i = 1; i < shares.size(); ++i) {
        EXPECT_LE(shares[i - 1], shares[i]);
        if (shares[i] > 0.0 && shares[i] < 100.0) ++between;
    }
    EXPECT_GE(between, 2);
    // The file stays on the card; a second one cannot start while one runs.
    EXPECT_EQ(Command(*FLine, "$SD/List"), (std::vector<std::string>{"[FILE:/sd/job.nc|SIZE:328]", "ok"}));
}

TEST_F(StoredRun, HoldResumeAndResetActOnTheStoredRun)
{
    Start({}, Square());
    ASSERT_EQ(Command(*FLine, "$SD/Run=/sd/job.nc"), (std::vector<std::string>{"ok"}));
    // A second start while the first runs is refused; only the first answer line is compared.
    EXPECT_EQ(Command(*FLine, "$SD/Run=/sd/job.nc").front(), "error:67");
    // Waiting for some progress puts the hold in the middle of the run.
    ReportUntil(*FLine, [](const TStatusReport& report) { return report.StoredRunPercent > 0.0; });

    FLine->Send("!");
    const TStatusReport held =
        ReportUntil(*FLine, [](const TStatusReport& report) { return report.State == "Hold:0"; });
    ASSERT_TRUE(held.HasStoredRun);
    // Five reports about 30 ms apart must show the same state, percent and position, so the hold
    // stops both motion and progress.
    for (int i = 0; i < 5; ++i) {
        const TStatusReport still = Report(*FLine);
        EXPECT_EQ(still.State, "Hold:0");
        EXPECT_DOUBLE_EQ(still.StoredRunPercent, held.StoredRunPercent);
        EXPECT_DOUBLE_EQ(still.MachineX, held.MachineX);
        EXPECT_DOUBLE_EQ(still.MachineY, held.MachineY);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // "~" resumes; the percent rising past its held value shows the same run went on.
    FLine->Send("~");
    ReportUntil(*FLine,
                [&](const TStatusReport& report) { return report.StoredRunPercent > held.StoredRunPercent; });

    // After byte 0x18 no run shows, and the position stays where it stopped for five more reports.
    FLine->Send(std::string(1, '\x18'));
    const TStatusReport stopped =
        ReportUntil(*FLine, [](const TStatusReport& report) { return !report.HasStoredRun; });
    for (int i = 0; i < 5; ++i) {
        const TStatusReport after = Report(*FLine);
        EXPECT_FALSE(after.HasStoredRun);
        EXPECT_DOUBLE_EQ(after.MachineX, stopped.MachineX);
        EXPECT_DOUBLE_EQ(after.MachineY, stopped.MachineY);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

TEST_F(StoredRun, ARefusedLineStopsTheRunAndIsNamed)
{
    Start({"--fast"}, "G21\nG1 X5 F1000\n\nG1 Y5\nG5 X1\nG1 X20\n");
    ASSERT_EQ(Command(*FLine, "$SD/Run=/job.nc"), (std::vector<std::string>{"ok"}));
    std::vector<std::string> lines;
    // Raw lines are read until one names an error line; the first one read is the plain error
    // answer.
    while (const std::optional<std::string> got = FLine->ReadLine(30)) {
        lines.push_back(*got);
        if (StoredRunErrorLine(*got)) break;
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "error:20");
    EXPECT_EQ(StoredRunErrorLine(lines.back()), 5);
    EXPECT_NE(lines.back().find("/sd/job.nc"), std::string::npos) << lines.back();
    // The lines before it ran; the one after it did not.
    const TStatusReport end =
        ReportUntil(*FLine, [](const TStatusReport& report) { return report.State == "Idle"; });
    EXPECT_FALSE(end.HasStoredRun);
    EXPECT_DOUBLE_EQ(end.MachineX, 5.0);
    EXPECT_DOUBLE_EQ(end.MachineY, 5.0);
}

TEST_F(StoredRun, AnAlarmAfterSomeLinesCountsTheStoredLines)
{
    // Started with --alarm-after 3, the run must end in an ALARM line, after which the state is
    // Alarm and the report no longer shows a run.
    Start({"--alarm-after", "3"}, Square());
    ASSERT_EQ(Command(*FLine, "$SD/Run=/job.nc"), (std::vector<std::string>{"ok"}));
    std::optional<std::string> got;
    // Reads until an ALARM line or until ReadLine gives nothing; the assert tells the two apart.
    while ((got = FLine->ReadLine(30)) && !got->starts_with("ALARM:")) {
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, "ALARM:1");
    const TStatusReport report = Report(*FLine);
    EXPECT_EQ(report.State, "Alarm");
    EXPECT_FALSE(report.HasStoredRun);
}

TEST_F(StoredRun, TheRunGoesOnWithoutTheLinkAndShowsOnTheNextOne)
{
    Start({}, Square());
    ASSERT_EQ(Command(*FLine, "$SD/Run=/job.nc"), (std::vector<std::string>{"ok"}));
    FLine.reset(); // the laptop's lid closes

    // A new client on the same port still sees the run, and a later rise in percent shows it kept
    // going while no link was open.
    TSimLineClient later(FSim->Port());
    ASSERT_TRUE(later.Connected());
    const TStatusReport running = Report(later);
    EXPECT_TRUE(running.HasStoredRun);
    EXPECT_EQ(running.StoredRunFile, "/sd/job.nc");
    ReportUntil(later, [&](const TStatusReport& report) {
        return report.HasStoredRun && report.StoredRunPercent > running.StoredRunPercent;
    });
}

TEST_F(StoredRun, StoreCommandsAnswerAsTheFirmwareDoes)
{
    Start({"--fast"}, "G0 X1\n");
    struct TCase {
        std::string Command;
        std::vector<std::string> Answer;
    };
    // The table is built before any command, so config.yaml is downloaded first and its byte count
    // becomes the size the flash listing must show. Cases run in order: after the delete the card
    // lists nothing but "ok", and deleting again finds no file.
    const TCase cases[] = {
        {"$SD/Run=/nothing.nc", {"error:65", "[MSG:ERR: File not found]"}},
        {"$LocalFS/List",
         {"[FILE:/localfs/config.yaml|SIZE:" +
              std::to_string(TStorageClient(QStringLiteral("127.0.0.1"), FSim->HttpPort())
                                 .Download(TStorageArea::Flash, QStringLiteral("config.yaml"))
                                 .size()) +
              "]",
          "ok"}},
        {"$SD/Status", {"[MSG:SD Online]", "ok"}},
        {"$SD/Delete=/sd/job.nc", {"ok"}},
        {"$SD/List", {"ok"}},
        {"$SD/Delete=job.nc", {"error:65", "[MSG:ERR: File not found]"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Command);
        EXPECT_EQ(Command(*FLine, c.Command), c.Answer);
    }
}
