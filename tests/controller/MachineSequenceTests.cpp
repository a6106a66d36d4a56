// The decisions and sequences at the machine, fed with the controller's own answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "controller/ConnectStartup.h"
#include "controller/JobJournal.h"
#include "controller/ProbeSequence.h"

namespace {

// One row of the connect decision: the five flags, the commands expected and the reason expected
// when the zero is kept.
struct TConnectCase {
    const char* Name;
    TConnectCircumstances Circumstances;
    std::vector<std::string> Commands;
    std::string Reason; // empty: zero and unlock
};

// Only the row with just the first flag set zeroes and unlocks. Clearing that flag, or setting any
// other flag, leads to a status query alone, together with a reason.
TEST(ConnectStartup, OnlyAPlainFirstConnectZeroesAndUnlocks)
{
    // Unlocks with $X, asks for status, makes the current position the work zero on all three
    // axes, then asks for status again.
    const std::vector<std::string> zeroAndUnlock = {"$X", "?", "G10 L20 P0 X0 Y0 Z0", "?"};
    const std::vector<std::string> askOnly = {"?"};
    // When several flags are set, the alarm reason wins over reconnect, lost link and interrupted
    // job, as the all-true row shows.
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
        // The decision depends only on the flags, so each row checks the commands, the kept reason
        // and KeptZeroText together.
        const TConnectStartup startup = DecideConnectStartup(c.Circumstances);
        EXPECT_EQ(startup.Commands, c.Commands);
        EXPECT_EQ(startup.KeptBecause, c.Reason);
        // KeptZeroText is empty when the zero was set; otherwise it is a fixed prefix followed by
        // the reason.
        EXPECT_EQ(KeptZeroText(startup),
                  c.Reason.empty() ? "" : "Nullpunkt und Sperre bleiben wie in der Steuerung: " + c.Reason);
    }
}

// What the controller sends after each line the sequence wrote, in order.
struct TProbeCase {
    const char* Name;
    // Row i holds the answers to the i-th line sent, so the number of rows is the number of lines
    // the case expects the sequence to send.
    std::vector<std::vector<std::string>> Answers;
    std::vector<std::string> Sent; // every line the sequence wrote
    TProbeSequence::TState State;
    std::string Failure;
};

// ProbeZSteps(probe, 3.5) yields three lines: the probe, a line setting Z to 3.5, and a retract to
// 8.5, which is 5 above that. Only a report with touch flag 1 releases the second line, and each
// failure text names the line it failed at.
TEST(ProbeSequence, SetsTheZeroOnlyAfterAReportedTouch)
{
    using TState = TProbeSequence::TState;
    const std::string probe = "G38.2 Z-20 F100";
    // In the ALARM:5 row the alarm arrives before the report and the ok, and the alarm decides the
    // failure. The refused-zero row shows that an error on the zero line stops the sequence before
    // the retract.
    const std::vector<TProbeCase> cases = {
        {"touch",
         {{"[PRB:1.000,2.000,-7.250:1]", "ok"}, {"ok"}, {"ok"}},
         {probe, "G10 L20 P0 Z3.5", "G0 Z8.5"},
         TState::Succeeded,
         ""},
        {"no touch within the travel (ALARM:5)",
         {{"ALARM:5", "[PRB:0.000,0.000,-20.000:0]", "ok"}},
         {probe},
         TState::Failed,
         "ALARM:5 (keine Berührung) bei G38.2 Z-20 F100"},
        {"probe already in contact (ALARM:4)",
         {{"ALARM:4", "ok"}},
         {probe},
         TState::Failed,
         "ALARM:4 (Taster war schon ausgelöst) bei G38.2 Z-20 F100"},
        {"a report without a touch and no alarm",
         {{"[PRB:0.000,0.000,-20.000:0]", "ok"}},
         {probe},
         TState::Failed,
         "keine Berührung ([PRB:...:0]) bei G38.2 Z-20 F100"},
        {"an ok without any probe report",
         {{"ok"}},
         {probe},
         TState::Failed,
         "keine Meldung [PRB:] vom Taster bei G38.2 Z-20 F100"},
        {"the probing line refused",
         {{"error:9", "[MSG:ERR: Locked by alarm]"}},
         {probe},
         TState::Failed,
         "error:9 bei G38.2 Z-20 F100"},
        {"the zero refused: no retract follows",
         {{"[PRB:1.000,2.000,-7.250:1]", "ok"}, {"error:20"}},
         {probe, "G10 L20 P0 Z3.5"},
         TState::Failed,
         "error:20 bei G10 L20 P0 Z3.5"},
    };
    for (const TProbeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new sequence for each row, so no state carries over between cases.
        TProbeSequence sequence(ProbeZSteps(probe, 3.5));
        std::vector<std::string> sent;
        for (const std::vector<std::string>& answers : c.Answers) {
            const std::optional<std::string> line = sequence.TakeLineToSend();
            ASSERT_TRUE(line);
            sent.push_back(*line);
            // The sequence offers one line at a time and holds the next until the current line is
            // answered.
            EXPECT_FALSE(sequence.TakeLineToSend()) << "a second line before the answer";
            // Lines of no concern in between change nothing.
            sequence.TakeLine("<Run|MPos:0.000,0.000,-1.000|FS:100,0>");
            // A status report and a message line arrive between the send and the answer; neither
            // may be taken as the answer.
            sequence.TakeLine("[MSG:Caution: Unlocked]");
            for (const std::string& answer : answers)
                sequence.TakeLine(answer);
        }
        // After the last row nothing more is offered, whether the sequence succeeded or failed.
        EXPECT_FALSE(sequence.TakeLineToSend());
        EXPECT_EQ(sent, c.Sent);
        EXPECT_EQ(sequence.State(), c.State);
        EXPECT_EQ(sequence.FailureText(), c.Failure);
        if (c.State == TState::Succeeded) {
            ASSERT_EQ(sequence.Touches().size(), 1u);
            // The touch is stored as the reported position, here X1 Y2 Z-7.25.
            EXPECT_EQ(sequence.Touches()[0], (TProbeSequence::TPoint{1.0, 2.0, -7.25}));
        }
    }
}

TEST(ProbeSequence, AnswersToEarlierLinesAreNotTakenForItsOwn)
{
    TProbeSequence sequence(ProbeZSteps("G38.2 Z-20 F100", 0));
    // The first two answers, ok and error:20, belong to the two earlier lines, so the error does
    // not fail the probe.
    ASSERT_EQ(sequence.TakeLineToSend(2), "G38.2 Z-20 F100"); // two typed lines still unanswered
    for (const char* line : {"ok", "error:20", "[PRB:0.000,0.000,-4.000:1]"})
        sequence.TakeLine(line);
    // The report has been seen but the probe line's own ok has not, so the sequence waits.
    EXPECT_FALSE(sequence.ReadyToSend());
    sequence.TakeLine("ok");
    // With thickness 0 the zero line sets Z0, and the report seen earlier is kept as the touch.
    EXPECT_EQ(sequence.TakeLineToSend(), "G10 L20 P0 Z0");
    EXPECT_EQ(sequence.Touches().at(0), (TProbeSequence::TPoint{0.0, 0.0, -4.0}));
}

TEST(ProbeSequence, ALinkLostWhileWaitingFails)
{
    TProbeSequence sequence(ProbeZSteps("G38.2 Z-20 F100", 0));
    ASSERT_EQ(sequence.TakeLineToSend(), "G38.2 Z-20 F100");
    // Losing the link while the probe line is unanswered fails the sequence, and the failure text
    // names that line.
    sequence.LinkLost();
    EXPECT_EQ(sequence.State(), TProbeSequence::TState::Failed);
    EXPECT_EQ(sequence.FailureText(), "Verbindung verloren bei G38.2 Z-20 F100");
    sequence.TakeLine("ok");
    // A late ok after the failure neither revives the sequence nor releases the next line.
    EXPECT_FALSE(sequence.TakeLineToSend());
}

TEST(ProbeSequence, TakesTheProbingMoveFromTheEntryAsTyped)
{
    // The old one-line entry gives its move; a plain move stays whole.
    EXPECT_EQ(ProbeZSteps("G38.2 Z-20 F100   G10 L20 P0 Z0 G0 Z5 ", 0)[0].Line, "G38.2 Z-20 F100");
    // A move without the zero and retract words is taken unchanged, lower case and the leading g91
    // included.
    EXPECT_EQ(ProbeZSteps("g91 g38.2 z-15 f50", 0)[0].Line, "g91 g38.2 z-15 f50");
    const std::vector<TProbeStep> steps = ProbeZSteps("G38.2 Z-20 F100", 0);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].Line, "G10 L20 P0 Z0");
    EXPECT_EQ(steps[2].Line, "G0 Z5");
    // The thickness appears in the zero line as given, here 19.05.
    EXPECT_EQ(ProbeZSteps("G38.2 Z-20 F100", 19.05)[1].Line, "G10 L20 P0 Z19.05");
    // Empty text, text without G38.2, and text with G10 before the probing move all throw
    // invalid_argument.
    for (const char* text : {"", "G0 Z5", "G10 L20 P0 Z0 G38.2 Z-5"})
        EXPECT_THROW(ProbeZSteps(text, 0), std::invalid_argument) << text;
}

TEST(ProbeSequence, ReadsOnlyWellFormedProbeReports)
{
    // Accepted only as bracketed PRB with exactly three numbers and a final flag of 0 or 1;
    // negative and whole numbers are read as well.
    const auto touched = TProbeSequence::ParseProbeReport("[PRB:-1.5,2,-30.125:1]");
    ASSERT_TRUE(touched);
    EXPECT_TRUE(touched->Touched);
    EXPECT_EQ(touched->Position, (TProbeSequence::TPoint{-1.5, 2.0, -30.125}));
    // Rejected cases: two or four numbers, flag 2, a field that is not a number, no flag, no
    // brackets, and empty fields.
    for (const char* bad : {"[PRB:1,2:1]", "[PRB:1,2,3:2]", "[PRB:1,2,x:1]", "[PRB:1,2,3]", "PRB:1,2,3:1",
                            "[PRB:,,:1]", "[PRB:1,2,3,4:1]"})
        EXPECT_FALSE(TProbeSequence::ParseProbeReport(bad)) << bad;
}

// Reads the file in binary mode, so the expected text must match byte for byte.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class JobJournal : public ::testing::Test
{
  protected:
    // The folder is named after the process and the test, which keeps the files of parallel tests
    // apart; TearDown removes it.
    void SetUp() override
    {
        FFolder = std::filesystem::temp_directory_path() /
                  ("mavlek-journal-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FFolder);
        FPath = (FFolder / "MavlekCNC.job").string();
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    std::filesystem::path FFolder;
    std::string FPath;
    // The fake clock in milliseconds that the journal reads through its lambda.
    std::int64_t FNowMs = 10000;
};

// Progress goes to the file at most once a second; the start, an end and a stop at once.
TEST_F(JobJournal, WritesProgressAtMostOnceASecondAndTheEndAtOnce)
{
    TJobJournal journal(FPath, [this] { return FNowMs; });
    journal.Begin("/work/part.nc", 12, 0);
    const auto expect = [this](std::size_t next, const char* state, const char* cause = "") {
        EXPECT_EQ(FileText(FPath), "[Job]\nProgram=/work/part.nc\nLines=12\nNextLine=" +
                                       std::to_string(next) + "\nState=" + state + "\nCause=" + cause + "\n");
    };
    expect(0, "running");
    // Steps of the clock in milliseconds after the start, the line reached, the line written.
    const std::vector<std::tuple<std::int64_t, std::size_t, std::size_t>> steps = {
        {300, 1, 0}, {999, 2, 0}, {1000, 3, 3}, {1500, 4, 3}, {1999, 5, 3}, {2000, 6, 6}, {5000, 7, 7},
    };
    for (const auto& [at, line, written] : steps) {
        FNowMs = 10000 + at;
        journal.Progress(line);
        expect(written, "running");
    }
    // Held back progress goes out with the timer once its second is over.
    FNowMs = 15500;
    journal.Progress(8);
    expect(7, "running");
    journal.Flush();
    expect(7, "running");
    FNowMs = 16000;
    journal.Flush();
    expect(8, "running");
    journal.Progress(9);
    journal.Ended();
    expect(9, "ended");
    journal.Progress(10); // no job: nothing changes
    expect(9, "ended");
}

TEST_F(JobJournal, ALostLinkOrAnAlarmLeaveItResumableARefusedLineDoesNot)
{
    const std::vector<std::pair<std::string, bool>> causes = {
        {"Verbindung unterbrochen in Zeile 9", true},
        {"ALARM:1 in Zeile 9 (Datei-Zeile 11)", true},
        {"error:20 in Zeile 9", false},
    };
    for (const auto& [cause, resumable] : causes) {
        SCOPED_TRACE(cause);
        // Each cause gets a fresh journal on the same path, and Progress(8) falls two seconds
        // after Begin, so it is written.
        TJobJournal journal(FPath, [this] { return FNowMs; });
        journal.Begin("/work/part.nc", 12, 0);
        FNowMs += 2000;
        journal.Progress(8);
        journal.Stopped(cause);
        const std::optional<TJobRecord> record = TJobJournal::Read(FPath);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->Program, "/work/part.nc");
        EXPECT_EQ(record->Lines, 12u);
        EXPECT_EQ(record->NextLine, 8u);
        EXPECT_EQ(record->Cause, cause);
        EXPECT_EQ(record->Resumable(), resumable);
    }
}

TEST_F(JobJournal, ReadsNothingFromAFileThatIsNoJournal)
{
    // Every text breaks one check of Read; the explicit length in the last one keeps the bytes
    // after the NUL.
    const std::vector<std::string> files = {
        "",
        "[Job]\nProgram=a.nc\nLines=12\nState=running\n",              // no line
        "[Job]\nProgram=a.nc\nLines=12\nNextLine=13\nState=running\n", // past the end
        "[Job]\nProgram=a.nc\nLines=x\nNextLine=1\nState=running\n",   // not a number
        "[Job]\nProgram=a.nc\nLines=12\nNextLine=1\nState=sleeping\n", // no such state
        "Program=a.nc\nLines=12\nNextLine=1\nState=running\n",         // no header
        "[Job]\nProgram=" + std::string(5000, 'a') + "\nLines=12\nNextLine=1\nState=running\n",
        std::string("\0\xff\x01[Job]", 8),
    };
    for (const std::string& bytes : files) {
        std::ofstream(FPath, std::ios::binary) << bytes;
        EXPECT_FALSE(TJobJournal::Read(FPath)) << bytes.substr(0, 60);
    }
    EXPECT_FALSE(TJobJournal::Read((FFolder / "missing.job").string()));
    // CRLF endings are read. NextLine equal to Lines makes a valid record, but not a resumable
    // one.
    std::ofstream(FPath, std::ios::binary)
        << "[Job]\r\nProgram=a.nc\r\nLines=12\r\nNextLine=12\r\nState=running\r\n";
    const std::optional<TJobRecord> done = TJobJournal::Read(FPath);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->Resumable()) << "every line answered: nothing to continue";
}

} // namespace
