#pragma once

#include <functional>
#include <string>
#include <vector>

// Test helpers that run the project's own programs as child processes: the simulator on an
// ephemeral port of 127.0.0.1, and command-line tools with their output captured.

// The services a simulator serves, each on a given port of 127.0.0.1: 0 picks a free one, -1
// leaves the service off (the controller's line session is always on).
struct TSimPorts {
    int Controller = 0;
    int Board = -1;
    int Http = -1;
};

// A running mavlek-sim; stopped (SIGTERM, then waited for) when destroyed.
class TSimProcess
{
  public:
    // Starts the simulator with the given extra options on the given controller port (0: a
    // free one) and waits for it to name its port. Throws std::runtime_error when it does not
    // start.
    explicit TSimProcess(const std::vector<std::string>& options, int port = 0);
    // The same with the driver board and the HTTP side too, as `ports` asks; waits until it has
    // named every port it serves.
    TSimProcess(const std::vector<std::string>& options, const TSimPorts& ports);
    ~TSimProcess();
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    int Port() const { return FPort; }
    int BoardPort() const { return FBoardPort; }
    int HttpPort() const { return FHttpPort; }
    // The pseudo-terminal it serves as a serial port when started with "--serial".
    const std::string& SerialPath() const { return FSerialPath; }
    // Ends it with SIGTERM and answers its exit status (128 + signal when a signal ended it).
    int Stop();

  private:
    int FPid = -1;
    int FPort = 0;
    int FBoardPort = 0;
    int FHttpPort = 0;
    std::string FSerialPath;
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
// The lines of a record file, each ended by CR LF, without their line ends.
std::vector<std::string> RecordedLines(const std::string& path);
// Waits (up to `timeoutSeconds`) until `condition` holds; false on time-out.
bool WaitFor(const std::function<bool()>& condition, int timeoutSeconds = 20);
// A fresh folder under the temporary folder, unique per process and call.
std::string MakeTempFolder(const std::string& prefix);

// The firmware the simulator plays: FluidNC, or Grbl 1.1 ("--grbl").
enum class TSimFirmware { FluidNC, Grbl };
// The simulator's options for that firmware.
std::vector<std::string> SimOptions(TSimFirmware firmware, std::vector<std::string> options);
// Bytes the controller received, with line ends written as CR LF so that one expectation fits
// both firmwares: a Grbl controller must get LF alone, so a CR sent to it is reported as a test
// failure (through `fail`) and left in place.
std::string AsSentWithCrLf(TSimFirmware firmware, const std::string& received,
                           const std::function<void(const std::string&)>& fail);
// What the controller received after the sender's identification question ("$I" ended by LF
// alone, asked once of a controller that answers at once). A record that does not begin with it
// is reported through `fail` and returned whole.
std::string AfterIdentification(const std::string& received,
                                const std::function<void(const std::string&)>& fail);
