#pragma once

#include <functional>
#include <string>
#include <vector>

// Test helpers that run the project's own programs as child processes: the simulator on an
// ephemeral port of 127.0.0.1, and command-line tools with their output captured.

// A running mavlek-sim; stopped (SIGTERM, then waited for) when destroyed.
class TSimProcess
{
  public:
    // Starts the simulator with the given extra options on the given controller port (0: a
    // free one) and waits for it to name its port. Throws std::runtime_error when it does not
    // start.
    explicit TSimProcess(const std::vector<std::string>& options, int port = 0);
    ~TSimProcess();
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    int Port() const { return FPort; }
    // Ends it with SIGTERM and answers its exit status (128 + signal when a signal ended it).
    int Stop();

  private:
    int FPid = -1;
    int FPort = 0;
};

struct TToolResult {
    int ExitCode = -1; // the exit status, or 128 + signal
    std::string Out;
    std::string Err;
};

// Starts a program; its stdout and stderr go to files that RunTool reads back.
class TToolProcess
{
  public:
    TToolProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~TToolProcess();
    TToolProcess(const TToolProcess&) = delete;
    TToolProcess& operator=(const TToolProcess&) = delete;

    void Signal(int signal);
    // Waits for the end (killing it after `timeoutSeconds`) and collects the output.
    TToolResult Wait(int timeoutSeconds = 60);

  private:
    int FPid = -1;
    std::string FOutPath, FErrPath;
};

TToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments);

// The whole content of a file ("" when missing).
std::string ReadWholeFile(const std::string& path);
// Waits (up to `timeoutSeconds`) until `condition` holds; false on time-out.
bool WaitFor(const std::function<bool()>& condition, int timeoutSeconds = 20);
// A fresh folder under the temporary folder, unique per process and call.
std::string MakeTempFolder(const std::string& prefix);
