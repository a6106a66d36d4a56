#pragma once

// The simulator as a child process of a benchmark, and the short segments the streaming
// benchmarks send.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

// Starts MAVLEK_SIM_PATH with the options and reads the first `services` lines it prints, one per
// service ("<name> 127.0.0.1:<port>"); stopped with SIGTERM when it goes.
class TSimChild
{
  public:
    TSimChild(std::vector<std::string> args, int services)
    {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), MAVLEK_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        for (int n = 0; n < services; ++n) {
            std::string line;
            char ch;
            while (::read(out[0], &ch, 1) == 1 && ch != '\n')
                line += ch;
            const std::size_t space = line.find(' '), colon = line.rfind(':');
            if (space == std::string::npos || colon == std::string::npos) break;
            FPorts[line.substr(0, space)] = std::stoi(line.substr(colon + 1));
        }
        ::close(out[0]);
        if (static_cast<int>(FPorts.size()) != services)
            throw std::runtime_error("the simulator did not start");
    }
    ~TSimChild()
    {
        ::kill(FPid, SIGTERM);
        int status;
        ::waitpid(FPid, &status, 0);
    }
    TSimChild(const TSimChild&) = delete;
    TSimChild& operator=(const TSimChild&) = delete;

    // The port of a service: "controller", "board" or "http".
    int Port(const std::string& service) const
    {
        const auto found = FPorts.find(service);
        if (found == FPorts.end()) throw std::runtime_error("the simulator has no " + service + " service");
        return found->second;
    }

  private:
    pid_t FPid = -1;
    std::map<std::string, int> FPorts;
};

// Short segments of 25 bytes with their line end ("G1 X12.345 Y67.89 F1500").
inline void WriteShortSegments(const std::string& path, long lines)
{
    std::ofstream out(path);
    char text[64];
    for (long i = 0; i < lines; ++i) {
        std::snprintf(text, sizeof text, "G1 X%02ld.%03ld Y%02ld.%02ld F1500\n", 10 + i % 90, i % 1000,
                      10 + (i / 90) % 90, i % 100);
        out << text;
    }
}
