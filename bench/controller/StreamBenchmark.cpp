// Streaming throughput over loopback against the simulator in its fast mode: a bare one-line
// ping-pong (the floor), the machine page's streamer on its Qt socket, and mavlek-send.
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

// The simulator, started once for all benchmarks.
class TSim
{
  public:
    TSim()
    {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = MAVLEK_SIM_PATH;
        std::vector<std::string> args = {program, "--controller-port", "0", "--fast"};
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
        GPort = std::stoi(line.substr(line.rfind(':') + 1));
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

int ConnectLoopback()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(GPort));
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
    int status = 0;
    {
        TSim sim;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::remove(GProgramPath.c_str());
    return status;
}
