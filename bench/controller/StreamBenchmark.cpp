// Streaming throughput over loopback against the simulator in its fast mode: a bare one-line
// ping-pong (the floor), the machine page's streamer on its Qt socket, and mavlek-send.
// Then over a slow link (every answer 20 ms late): one line per answer against buffered
// streaming, for the streamer and for mavlek-send, with the most bytes ever left unanswered.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/ControllerProtocol.h"
#include "controller/ControllerSession.h"
#include "controller/GCodeProgram.h"
#include "controller/GCodeStreamer.h"
#include "controller/TcpControllerLink.h"

extern char** environ;

namespace {

constexpr int kLines = 20000;
int GPort = 0;
std::string GProgramPath;

// The slow link: answers 20 ms late, a 128-byte input buffer whose overruns the simulator
// reports, motion at once so that only the link limits the pace.
constexpr int kLatencyMs = 20;
constexpr int kSlowLines = 20000;
// One line per answer costs a round trip each, so that mode runs the first lines only; its rate
// per line does not change along the program.
constexpr int kSlowLinesOnePerAnswer = 2000;
int GSlowPort = 0;
std::string GSlowProgramPath;         // kSlowLines lines of 25 bytes with their line end
std::string GSlowProgramOnePerAnswer; // its first kSlowLinesOnePerAnswer lines

// The simulator, started once for all benchmarks.
class TSim
{
  public:
    explicit TSim(std::vector<std::string> options = {"--fast"}, int* port = &GPort)
    {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = MAVLEK_SIM_PATH;
        std::vector<std::string> args = {program, "--controller-port", "0"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char ch;
        while (::read(out[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
        ::close(out[0]);
        *port = std::stoi(line.substr(line.rfind(':') + 1));
    }
    ~TSim()
    {
        ::kill(FPid, SIGTERM);
        int status;
        ::waitpid(FPid, &status, 0);
    }

  private:
    pid_t FPid = -1;
};

int ConnectLoopback(int port = GPort)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// The floor: one line out, wait for its "ok", and again; nothing else in the way.
void BM_BarePingPong(benchmark::State& state)
{
    const int s = ConnectLoopback();
    const char line[] = "G1 X1 F600\r\n";
    char buffer[4096];
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            if (::send(s, line, sizeof line - 1, 0) < 0) state.SkipWithError("send");
            // Read up to the end of the answer line.
            for (;;) {
                const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    state.SkipWithError("recv");
                    break;
                }
                if (buffer[n - 1] == '\n') break;
            }
        }
    }
    ::close(s);
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePingPong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The machine page's path: the Qt socket, its framing and event-driven delivery, the
// answer record and the streamer.
void BM_QtStreamer(benchmark::State& state)
{
    const TGCodeProgram program = LoadGCodeFile(GProgramPath);
    TTcpControllerLink link;
    link.Connect(QStringLiteral("127.0.0.1"), GPort, 5000);
    link.StartReceiving();
    TControllerSession session(link);
    TGCodeStreamer streamer(session);
    streamer.SetProgram(&program);
    QEventLoop loop;
    QObject::connect(&link, &TTcpControllerLink::LineReceived, &loop, [&](const QString& text) {
        const std::string line = text.toStdString();
        switch (ClassifyIncomingLine(line).Kind) {
        case TIncomingLineKind::Acknowledgement:
        case TIncomingLineKind::ControllerError:
            streamer.HandleAnswer(line);
            break;
        case TIncomingLineKind::ControllerAlarm:
            streamer.HandleAlarm(line);
            break;
        default:
            break;
        }
        if (!streamer.Sending()) loop.quit();
    });
    for (auto _ : state) {
        streamer.SetProgram(&program);
        streamer.Start();
        loop.exec();
        if (!streamer.FinishedJob()) state.SkipWithError(streamer.FailureMessage().c_str());
    }
    link.Close();
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(program.Count()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QtStreamer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The command-line sender as a user runs it, process start included.
void BM_MavlekSend(benchmark::State& state)
{
    const std::string port = std::to_string(GPort);
    std::vector<std::string> args = {MAVLEK_SEND_PATH, GProgramPath, "--host", "127.0.0.1", "--port", port};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            state.SkipWithError("spawn");
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("mavlek-send failed");
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MavlekSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The streamer of the machine page over the slow link; the argument is the buffer in bytes
// (0: one line per answer).
void BM_SlowLinkStreamer(benchmark::State& state)
{
    const std::size_t buffer = static_cast<std::size_t>(state.range(0));
    const TGCodeProgram program = LoadGCodeFile(buffer ? GSlowProgramPath : GSlowProgramOnePerAnswer);
    TTcpControllerLink link;
    link.Connect(QStringLiteral("127.0.0.1"), GSlowPort, 5000);
    link.StartReceiving();
    TControllerSession session(link);
    TGCodeStreamer streamer(session);
    streamer.SetBufferBytes(buffer);
    std::size_t most = 0;
    QEventLoop loop;
    QObject::connect(&link, &TTcpControllerLink::LineReceived, &loop, [&](const QString& text) {
        const std::string line = text.toStdString();
        switch (ClassifyIncomingLine(line).Kind) {
        case TIncomingLineKind::Acknowledgement:
        case TIncomingLineKind::ControllerError:
            streamer.HandleAnswer(line);
            break;
        case TIncomingLineKind::ControllerAlarm:
            streamer.HandleAlarm(line);
            break;
        default:
            break;
        }
        most = std::max(most, streamer.UnansweredBytes());
        if (!streamer.Sending()) loop.quit();
    });
    for (auto _ : state) {
        streamer.SetProgram(&program);
        streamer.Start();
        most = std::max(most, streamer.UnansweredBytes());
        loop.exec();
        if (!streamer.FinishedJob()) state.SkipWithError(streamer.FailureMessage().c_str());
    }
    link.Close();
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(program.Count()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["max_unanswered_bytes"] = static_cast<double>(most);
    state.counters["line_bytes"] = static_cast<double>(program.Text().size() + 2 * program.Count()) /
                                   static_cast<double>(program.Count());
}
BENCHMARK(BM_SlowLinkStreamer)->Arg(0)->Arg(127)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// mavlek-send over the slow link, with and without --buffered.
void BM_SlowLinkMavlekSend(benchmark::State& state)
{
    const bool buffered = state.range(0) != 0;
    const std::string port = std::to_string(GSlowPort);
    std::vector<std::string> args = {MAVLEK_SEND_PATH, buffered ? GSlowProgramPath : GSlowProgramOnePerAnswer,
                                     "--host",         "127.0.0.1",
                                     "--port",         port};
    if (buffered) {
        args.push_back("--buffered");
        args.push_back(std::to_string(state.range(0)));
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            state.SkipWithError("spawn");
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("mavlek-send failed");
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(buffered ? kSlowLines : kSlowLinesOnePerAnswer) * state.iterations(),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SlowLinkMavlekSend)
    ->Arg(0)
    ->Arg(127)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Short segments of 25 bytes with their line end ("G1 X12.345 Y67.89 F1500" and CR LF).
void WriteShortSegments(const std::string& path, int lines)
{
    std::ofstream out(path);
    char text[64];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(text, sizeof text, "G1 X%02d.%03d Y%02d.%02d F1500\n", 10 + i % 90, i % 1000,
                      10 + (i / 90) % 90, i % 100);
        out << text;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    GProgramPath = (std::filesystem::temp_directory_path() /
                    ("mavlek-bench-stream-" + std::to_string(::getpid()) + ".nc"))
                       .string();
    {
        std::ofstream out(GProgramPath);
        for (int i = 0; i < kLines; ++i)
            out << "G1 X" << (i % 300) << "." << (i % 1000) << " Y" << (i % 400) << " F1500\n";
    }
    GSlowProgramPath = GProgramPath + ".slow.nc";
    GSlowProgramOnePerAnswer = GProgramPath + ".slow-first.nc";
    WriteShortSegments(GSlowProgramPath, kSlowLines);
    WriteShortSegments(GSlowProgramOnePerAnswer, kSlowLinesOnePerAnswer);
    int status = 0;
    {
        TSim sim;
        TSim slow({"--fast", "--latency-ms", std::to_string(kLatencyMs), "--rx-buffer", "128"}, &GSlowPort);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    for (const std::string& path : {GProgramPath, GSlowProgramPath, GSlowProgramOnePerAnswer})
        std::remove(path.c_str());
    return status;
}
