// The journal of a running job: what it writes, when, and what it reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "controller/JobJournal.h"

namespace {

// Reads the file in binary mode, so the comparisons below see the journal's exact bytes, line
// endings included.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fixture that gives each test a fresh journal path and a fake clock.
class JobJournal : public ::testing::Test
{
  protected:
    // The folder name joins the process id and the test name, so tests running at the same time
    // never share a journal file.
    void SetUp() override
    {
        FFolder = std::filesystem::temp_directory_path() /
                  ("mavlek-journal-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FFolder);
        FPath = (FFolder / "MavlekCNC.job").string();
    }
    // Removes the folder and everything the journal wrote into it.
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    std::filesystem::path FFolder;
    std::string FPath;
    // The fake clock in milliseconds. Each journal reads it through its lambda, so a test decides
    // whether a write is due by setting this value.
    std::int64_t FNowMs = 10000;
};

// Progress goes to the file at most once a second; the start, an end and a stop at once.
TEST_F(JobJournal, WritesProgressAtMostOnceASecondAndTheEndAtOnce)
{
    TJobJournal journal(FPath, [this] { return FNowMs; });
    // Begin writes at once, at clock 10000, with 0 as the next line and the state running.
    journal.Begin("/work/part.nc", 12, 0);
    // Compares the whole file: header, program, line count, next line, state and cause, each
    // followed by a newline.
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
    // Lost-link and ALARM causes leave the record resumable; a cause that starts with error: does
    // not.
    const std::vector<std::pair<std::string, bool>> causes = {
        {"Verbindung unterbrochen in Zeile 9", true},
        {"ALARM:1 in Zeile 9 (Datei-Zeile 11)", true},
        {"error:20 in Zeile 9", false},
    };
    for (const auto& [cause, resumable] : causes) {
        SCOPED_TRACE(cause);
        TJobJournal journal(FPath, [this] { return FNowMs; });
        journal.Begin("/work/part.nc", 12, 0);
        // Two seconds past Begin, so Progress(8) is due and is written at once.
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
    // Each text breaks one rule of Read: a missing key, a next line past the count, a count that
    // is not a number, an unknown state, no header, an over-long program value, or leading binary
    // bytes.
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
        // Only the first 60 bytes go into the failure message, which keeps the 5000-byte case
        // readable.
        EXPECT_FALSE(TJobJournal::Read(FPath)) << bytes.substr(0, 60);
    }
    EXPECT_FALSE(TJobJournal::Read((FFolder / "missing.job").string()));
    // CRLF line endings are accepted. A next line equal to the line count is a valid record, but
    // with every line answered it is not resumable.
    std::ofstream(FPath, std::ios::binary)
        << "[Job]\r\nProgram=a.nc\r\nLines=12\r\nNextLine=12\r\nState=running\r\n";
    const std::optional<TJobRecord> done = TJobJournal::Read(FPath);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->Resumable()) << "every line answered: nothing to continue";
}

} // namespace
