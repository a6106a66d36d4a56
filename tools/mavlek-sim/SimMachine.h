#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TSimMachineOptions {
    std::size_t PlannerDepth = 16;       // moves the planner holds; a motion line waits for a free slot
    bool Fast = false;                   // motion, dwell and homing complete at once
    bool AlarmAtStart = false;           // start locked, as after a power-up with homing required
    double HomingSeconds = 1.5;          // simulated time of a homing cycle
    std::map<int, std::string> Settings; // overrides of the "$$" values
    // Answer as Grbl 1.1 rather than FluidNC: its welcome on connect and after a reset, CR and
    // LF each end a line, "$I" in its words, no "$Bye".
    bool Grbl = false;
    std::size_t RxBuffer = 0;  // bytes of each client's input buffer; 0 = unlimited
    bool StartupError = false; // Grbl: settings memory unreadable, "error:7" before the welcome
};

// A message the machine sends on its own, later than the line that caused it (homing).
struct TSimMessage {
    int Client = -1; // the client that gets it; -1 for every client
    std::string Line;
};

// The simulated controller: settings, work offset, the G-code interpreter, a planner of
// limited depth and motion that advances with simulated time. Each call gets the client
// id so that answers go to the client that sent the command.
class TSimMachine
{
  public:
    enum class TResult { Done, Wait };

    explicit TSimMachine(TSimMachineOptions options = {});

    // Executes one complete line (its line end removed). Answer lines are appended to out.
    // Wait means the line cannot be accepted yet (planner full, homing running, or a command
    // that needs the machine at rest); the caller repeats it later and sends nothing meanwhile.
    TResult ExecuteLine(int client, std::string_view line, std::vector<std::string>& out);
    // A line longer than the line buffer.
    void RefuseOverlongLine(std::vector<std::string>& out);
    // Locks the machine as a tripped limit switch does: motion stops at once, planned moves
    // are dropped, and lines are refused until "$X" or a reset.
    void RaiseAlarm(int code, std::vector<std::string>& out);

    // The greeting, and the unlock hint when the machine is locked, as after a reset.
    void Welcome(std::vector<std::string>& out) const;

    // A real-time byte; a status report or the reset greeting goes to out.
    void Realtime(int client, unsigned char byte, std::vector<std::string>& out);

    // Moves simulated time on (already scaled); messages produced on the way are returned.
    std::vector<TSimMessage> Advance(double seconds);

    // State as reported: "Idle", "Run", "Hold:0", "Jog", "Home", "Alarm".
    std::string StateName() const;
    std::array<double, 3> MachinePosition() const { return FMachine; }
    std::array<double, 3> WorkPosition() const;
    std::size_t PlannedMoves() const { return FPlanner.size(); }
    std::string StatusReport();
    std::string Setting(int number) const;
    double SettingNumber(int number) const;

    const TSimMachineOptions& Options() const { return FOptions; }
    std::string Greeting() const;
    static std::string FormatNumber(double value);

  private:
    enum class TState { Idle, Run, Hold, Jog, Home, Alarm };
    struct TMove {
        std::array<double, 3> Target{};
        double Feed = 0.0;  // mm/min; 0 for a dwell
        double Dwell = 0.0; // seconds, for G4
        bool Jog = false;
    };

    TResult ExecuteSystemCommand(int client, std::string_view line, std::vector<std::string>& out);
    TResult ExecuteGCode(std::string_view line, bool jog, std::vector<std::string>& out);
    void Error(int code, std::vector<std::string>& out) const;
    bool Enqueue(const TMove& move);
    void SoftReset();
    void FinishHoming(std::vector<TSimMessage>& messages);
    bool Resting() const { return FPlanner.empty() && (FState == TState::Idle || FState == TState::Alarm); }

    TSimMachineOptions FOptions;
    std::map<int, std::string> FSettings;
    TState FState = TState::Idle;
    std::array<double, 3> FMachine{};
    std::array<double, 3> FOffset{}; // work coordinate offset: work = machine - offset
    std::deque<TMove> FPlanner;
    double FMoveTime = 0.0; // time spent on the dwell at the head of the planner

    // Modal G-code state.
    bool FAbsolute = true;
    bool FInches = false;
    int FMotionMode = 0; // 0, 1, 2, 3, or -1 after G80
    double FFeed = 0.0;
    double FSpindle = 0.0;
    bool FSpindleOn = false;

    // Homing: who asked, how far it is, and whether the answer is due.
    int FHomingClient = -1;
    double FHomingTime = 0.0;
    bool FHomedZ = false;
    bool FHomingDone = false;

    int FReportCount = 0;
    int FFeedOverride = 100, FRapidOverride = 100, FSpindleOverride = 100;
};
