// Files the program writes survive the writer being killed at any moment: a child process
// rewrites one file in a loop with the program's writer for its kind and is killed with
// SIGKILL after a random delay, many times over. The file must always hold one of the two
// contents in full, and leftovers of killed writes must not pile up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kWriter = MAVLEK_FAULTS_WRITER_PATH;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class TTempFolder
{
  public:
    TTempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "mavlek-crash-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TTempFolder()
    {
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    const fs::path& Path() const { return FPath; }

  private:
    fs::path FPath;
};

// Runs a program to its end and answers its exit status.
int RunProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The next byte the writer reports, or 0 when it has gone.
char ReadReport(int fd)
{
    char report = 0;
    while (::read(fd, &report, 1) < 0 && errno == EINTR) {
    }
    return report;
}

// The writer's loop as a child process, with the pipe on which it reports.
struct TWriterLoop {
    pid_t Pid = -1;
    int Reports = -1;
};

// Starts the writer's loop and waits until it reports that it is about to write.
TWriterLoop StartLoop(const std::string& kind, const fs::path& path)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, fds[0]);
    ::posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string file = path.string();
    std::vector<char*> argv = {const_cast<char*>(kWriter.c_str()), const_cast<char*>(kind.c_str()),
                               const_cast<char*>(file.c_str()), const_cast<char*>("loop"), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, kWriter.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return {};
    }
    TWriterLoop loop{pid, fds[0]};
    if (ReadReport(loop.Reports) != 'R') loop.Pid = -1;
    return loop;
}

// Kills the loop and waits for it; true when the kill ended it.
bool Kill(TWriterLoop& loop)
{
    ::kill(loop.Pid, SIGKILL);
    int status = 0;
    const bool waited = ::waitpid(loop.Pid, &status, 0) == loop.Pid;
    // The pipe stays open until the end, so the writer never dies of a closed pipe instead.
    ::close(loop.Reports);
    return waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The temporary files of a target that are in its folder now.
std::vector<std::string> Temporaries(const fs::path& target)
{
    const std::string prefix = "." + target.filename().string() + ".tmp";
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path().filename().string());
    return found;
}

// A process id that is certainly not running: a child that has been waited for.
pid_t DeadProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

struct TKind {
    const char* Kind;
    const char* FileName;
};

const TKind kKinds[] = {
    {"settings", "MavlekCNC.ini"}, {"tools", "werkzeuge.ini"}, {"project", "Teil.mavlek"},
    {"gcode", "Kontur.nc"},        {"config", "config.yaml"},
};

void PrintTo(const TKind& kind, std::ostream* out)
{
    *out << kind.Kind;
}

class CrashSafeFile : public testing::TestWithParam<TKind>
{
  protected:
    // The two contents as the writer leaves them after rewriting the other one.
    void MakeReferences()
    {
        const fs::path a = FFolder.Path() / "ref-a" / GetParam().FileName;
        const fs::path b = FFolder.Path() / "ref-b" / GetParam().FileName;
        fs::create_directories(a.parent_path());
        fs::create_directories(b.parent_path());
        ASSERT_EQ(RunProgram({kWriter, GetParam().Kind, a.string(), "once", "A"}), 0);
        ASSERT_EQ(RunProgram({kWriter, GetParam().Kind, b.string(), "once", "B"}), 0);
        FContentA = ReadAll(a);
        FContentB = ReadAll(b);
        ASSERT_GT(FContentA.size(), 200000u);
        ASSERT_NE(FContentA, FContentB);
    }

    TTempFolder FFolder;
    std::string FContentA, FContentB;
};

TEST_P(CrashSafeFile, KilledWriterLeavesOldOrNewContentAndNoPileOfTemporaries)
{
    MakeReferences();
    if (HasFatalFailure()) return;
    const fs::path target = FFolder.Path() / "work" / GetParam().FileName;
    fs::create_directories(target.parent_path());
    ASSERT_EQ(RunProgram({kWriter, GetParam().Kind, target.string(), "once", "A"}), 0);

    // A leftover of a writer that died earlier goes; one of a writer still running stays.
    const fs::path stale = target.parent_path() / ("." + target.filename().string() + ".tmp" +
                                                   std::to_string(DeadProcessId()) + "-1");
    const fs::path live = target.parent_path() /
                          ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-2");
    std::ofstream(stale) << "half";
    std::ofstream(live) << "busy";

    // The file holds A and the writer starts with B. The kills are spread over the time it takes
    // for three writes, measured here, so they fall before, during and after renames.
    TWriterLoop calibration = StartLoop(GetParam().Kind, target);
    ASSERT_GT(calibration.Pid, 0);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(ReadReport(calibration.Reports), 'W');
    ASSERT_EQ(ReadReport(calibration.Reports), 'W');
    const auto twoWrites =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin)
            .count();
    ASSERT_TRUE(Kill(calibration));

    // The kill delays come from a numbered sequence; its number is printed so that a failing run
    // can be repeated exactly with MAVLEK_KILL_SEQUENCE.
    unsigned sequence = std::random_device{}();
    if (const char* fixed = std::getenv("MAVLEK_KILL_SEQUENCE"))
        sequence = unsigned(std::strtoul(fixed, nullptr, 10));
    int kills = 100;
    if (const char* count = std::getenv("MAVLEK_KILL_COUNT")) kills = std::max(1, std::atoi(count));
    std::cout << GetParam().Kind << ": kill delays of sequence " << sequence
              << " (MAVLEK_KILL_SEQUENCE), up to " << twoWrites << " us" << std::endl;
    RecordProperty("sequence", std::to_string(sequence));
    std::mt19937 random(sequence);
    std::uniform_int_distribution<long> delayMicroseconds(0, std::max<long>(1000, long(twoWrites) * 3 / 2));

    int sawA = 0, sawB = 0, midWrite = 0;
    for (int i = 0; i < kills; ++i) {
        const long delay = delayMicroseconds(random);
        TWriterLoop loop = StartLoop(GetParam().Kind, target);
        ASSERT_GT(loop.Pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ASSERT_TRUE(Kill(loop)) << "the writer ended by itself";

        const std::string now = ReadAll(target);
        ASSERT_TRUE(now == FContentA || now == FContentB)
            << "kill " << i << " after " << delay << " us (sequence " << sequence << ") left " << now.size()
            << " bytes that are neither content";
        (now == FContentA ? sawA : sawB)++;

        std::vector<std::string> temporaries = Temporaries(target);
        std::erase(temporaries, live.filename().string());
        ASSERT_LE(temporaries.size(), 1u) << "kill " << i << ": leftovers pile up";
        // A leftover of the writer just killed: the kill fell between its open and its rename.
        const std::string killedOwn = ".tmp" + std::to_string(loop.Pid) + "-";
        midWrite += int(std::count_if(temporaries.begin(), temporaries.end(), [&](const std::string& name) {
            return name.find(killedOwn) != std::string::npos;
        }));
    }
    std::cout << GetParam().Kind << ": " << kills << " kills, old/new content " << sawA << "/" << sawB
              << ", killed in the middle of a write " << midWrite << std::endl;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    // Kills fell on both sides of a rename.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

// The temporary file reaches the disk before it replaces the file, and the folder entry after.
TEST_P(CrashSafeFile, TemporaryIsFlushedBeforeTheRenameAndTheFolderAfter)
{
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", "command -v strace >/dev/null"}), 0)
        << "strace is needed (scripts/setup.sh installs it)";
    const fs::path target = FFolder.Path() / GetParam().FileName;
    const fs::path log = FFolder.Path() / "strace.log";
    // The leak checker of the sanitized build cannot run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
    ASSERT_EQ(RunProgram({"/usr/bin/env", asanOptions, "strace", "-f", "-y", "-qq", "-o", log.string(), "-e",
                          "trace=fsync,fdatasync,rename,renameat,renameat2", kWriter, GetParam().Kind,
                          target.string(), "once", "A"}),
              0);
    const std::string folder = fs::canonical(target.parent_path()).string();
    const std::string file = fs::canonical(target).string();
    // Lines like: 123 fsync(3</tmp/x/.f.tmp9-1>) = 0 ; 123 rename("/tmp/x/.f.tmp9-1", "/tmp/x/f") = 0
    const std::regex flush(R"re(f(?:data)?sync\(\d+<([^>]*)>\) = 0)re");
    const std::regex rename(
        R"re(rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]*)", (?:AT_FDCWD, )?"([^"]*)".*\) = 0)re");
    std::vector<std::string> steps;
    std::istringstream lines(ReadAll(log));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, flush))
            steps.push_back("flush " + m[1].str());
        else if (std::regex_search(line, m, rename))
            steps.push_back("rename " + fs::path(m[1].str()).filename().string() + " -> " +
                            fs::weakly_canonical(m[2].str()).string());
    }
    std::ostringstream all;
    for (const std::string& s : steps)
        all << s << "\n";
    // The writer wrote twice; look at the second write, the last three steps.
    ASSERT_GE(steps.size(), 6u) << all.str();
    const std::string temporaryPrefix = "." + target.filename().string() + ".tmp";
    const std::size_t n = steps.size();
    EXPECT_EQ(steps[n - 3].rfind("flush " + folder + "/" + temporaryPrefix, 0), 0u) << all.str();
    EXPECT_EQ(steps[n - 2].rfind("rename " + temporaryPrefix, 0), 0u) << all.str();
    EXPECT_NE(steps[n - 2].find(" -> " + file), std::string::npos) << all.str();
    EXPECT_EQ(steps[n - 1], "flush " + folder) << all.str();
    // The temporary flushed is the one renamed.
    EXPECT_NE(steps[n - 3].find(steps[n - 2].substr(7, steps[n - 2].find(" -> ") - 7)), std::string::npos)
        << all.str();
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashSafeFile, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.Kind); });

} // namespace
