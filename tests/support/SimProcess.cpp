/*
 * Starts child programs with posix_spawn and collects what they report. TSimProcess pipes the
 * simulator's stdout back to itself and reads it until every requested service has printed its
 * port; Stop and the destructor then send SIGTERM and reap the child. TToolProcess sends stdout
 * and stderr to files in a fresh temporary folder, so Wait can reap the child and read both back.
 * The destructor kills a child that is still running and removes the folder. The free helpers read
 * files, poll conditions, and reshape recorded controller bytes so that one expectation fits both
 * firmwares.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// The char pointers point into `storage`, so `storage` must outlive the returned vector and must
// not change in the meantime; argv[0] is the program path, and a null pointer ends the list as
// posix_spawn requires.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& arguments,
                                  std::vector<std::string>& storage)
{
    storage.clear();
    storage.push_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

int Spawn(const std::string& program, const std::vector<std::string>& arguments,
          posix_spawn_file_actions_t* actions)
{
    std::vector<std::string> storage;
    std::vector<char*> argv = ArgumentVector(program, arguments, storage);
    pid_t pid = -1;
    // posix_spawn reports failure through its return code rather than errno, so strerror(rc) names
    // the cause; the child inherits this process's environment.
    const int rc = posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), environ);
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    return pid;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGTERM (15) gives 143, as shells report it; -1 covers any other status.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> RecordedLines(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each CR LF ends a line, and text after the last one becomes a final line: "a\r\nb" gives "a"
    // and "b", and a lone LF stays inside its line.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the deadline, so a condition that became true during the final sleep
    // still counts.
    return condition();
}

std::string MakeTempFolder(const std::string& prefix)
{
    // The process id together with a per-process counter keeps names apart across parallel test
    // processes and repeated calls; whatever is left at that path is removed first.
    static std::atomic<int> counter{0};
    const auto path = std::filesystem::temp_directory_path() /
                      (prefix + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

TSimProcess::TSimProcess(const std::vector<std::string>& options, int port)
    : TSimProcess(options, TSimPorts{port, -1, -1})
{
}

TSimProcess::TSimProcess(const std::vector<std::string>& options, const TSimPorts& ports)
{
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child's copy of the read end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> arguments = {"--controller-port", std::to_string(ports.Controller)};
    if (ports.Board >= 0) arguments.insert(arguments.end(), {"--board-port", std::to_string(ports.Board)});
    if (ports.Http >= 0) arguments.insert(arguments.end(), {"--http-port", std::to_string(ports.Http)});
    arguments.insert(arguments.end(), options.begin(), options.end());
    try {
        FPid = Spawn(MAVLEK_SIM_PATH, arguments, &actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[0]);
        ::close(out[1]);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The simulator names each service on a line of its own, e.g. "controller 127.0.0.1:PORT",
    // "board 127.0.0.1:PORT", "http 127.0.0.1:PORT"; with "--serial" its pseudo-terminal after
    // them: "serial PATH".
    std::string named;
    const bool serial = std::find(options.begin(), options.end(), "--serial") != options.end();
    const auto allNamed = [&] {
        // A service counts as named only when it was asked for (its port is not -1) and a positive
        // port was read for it; the controller is required every time.
        return FPort > 0 && (ports.Board < 0 || FBoardPort > 0) && (ports.Http < 0 || FHttpPort > 0) &&
               (!serial || !FSerialPath.empty());
    };
    while (!allNamed()) {
        std::string line;
        char ch;
        bool ended = false;
        // Reads one byte at a time so that nothing past the newline is taken from the pipe;
        // `ended` becomes true on end of file or a read error, and the partial line is still
        // parsed.
        while (!(ended = ::read(out[0], &ch, 1) != 1) && ch != '\n')
            line += ch;
        const std::size_t colon = line.rfind(':');
        const int number = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
        if (line.rfind("controller ", 0) == 0) FPort = number;
        if (line.rfind("board ", 0) == 0) FBoardPort = number;
        if (line.rfind("http ", 0) == 0) FHttpPort = number;
        if (line.rfind("serial ", 0) == 0) FSerialPath = line.substr(7);
        named += line + "\n";
        if (ended) break;
    }
    ::close(out[0]);
    // The child is stopped here because the destructor does not run when a constructor throws; the
    // message carries every line that was read.
    if (!allNamed()) {
        Stop();
        throw std::runtime_error("mavlek-sim did not name its ports: " + named);
    }
}

int TSimProcess::Stop()
{
    // FPid is reset after reaping, so a second Stop, including the destructor's, returns -1
    // without sending a signal.
    if (FPid <= 0) return -1;
    ::kill(FPid, SIGTERM);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
    return ExitCodeOf(status);
}

TSimProcess::~TSimProcess()
{
    Stop();
}

TToolProcess::TToolProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::string folder = MakeTempFolder("mavlek_tool_");
    FOutPath = folder + "/out";
    FErrPath = folder + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, FOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, FErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    try {
        FPid = Spawn(program, arguments, &actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
}

TToolProcess::~TToolProcess()
{
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    // The folder is the parent of the output file, created by MakeTempFolder for this object
    // alone.
    std::filesystem::remove_all(std::filesystem::path(FOutPath).parent_path());
}

void TToolProcess::Signal(int signal)
{
    if (FPid > 0) ::kill(FPid, signal);
}

TToolResult TToolProcess::Wait(int timeoutSeconds)
{
    TToolResult result;
    int status = 0;
    // WNOHANG keeps each poll from blocking; a child still running at the deadline is killed with
    // SIGKILL and reaped.
    const bool ended = WaitFor([&] { return ::waitpid(FPid, &status, WNOHANG) == FPid; }, timeoutSeconds);
    if (!ended) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &status, 0);
    }
    FPid = -1;
    result.ExitCode = ExitCodeOf(status);
    // The files are read only after the child has ended, so they hold everything it wrote.
    result.Out = ReadWholeFile(FOutPath);
    result.Err = ReadWholeFile(FErrPath);
    return result;
}

TToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments)
{
    TToolProcess process(program, arguments);
    return process.Wait();
}

std::vector<std::string> SimOptions(TSimFirmware firmware, std::vector<std::string> options)
{
    // The Grbl options go in front with a zero greeting delay, and the caller's options keep their
    // order.
    if (firmware == TSimFirmware::Grbl)
        options.insert(options.begin(), {"--grbl", "--greeting-delay-ms", "0"});
    return options;
}

std::string AsSentWithCrLf(TSimFirmware firmware, const std::string& received,
                           const std::function<void(const std::string&)>& fail)
{
    if (firmware == TSimFirmware::FluidNC) return received;
    // A Grbl record must hold no CR; the failure is reported and the bytes come back unchanged.
    if (received.find('\r') != std::string::npos) {
        fail("a CR went to a Grbl controller: " + received);
        return received;
    }
    std::string text;
    text.reserve(received.size() + received.size() / 8);
    for (const char c : received) {
        // Each LF gets a CR in front of it, so "G0 X1\nG0 X2\n" becomes "G0 X1\r\nG0 X2\r\n"; the
        // reserve allows one extra byte for every eight.
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

std::string AfterIdentification(const std::string& received,
                                const std::function<void(const std::string&)>& fail)
{
    constexpr std::string_view question = "$I\n";
    if (!received.starts_with(question)) {
        fail("the record does not begin with the identification question: " + received.substr(0, 40));
        return received;
    }
    // Removes exactly the three bytes of the question and returns the rest as it was sent.
    return received.substr(question.size());
}
