#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SimArc.h"
#include "SimModalState.h"
#include "SimSurface.h"
#include "SimWorkOffsets.h"

struct TSimMachineOptions {
    std::size_t PlannerDepth = 16;       // moves the planner holds; a motion line waits for a free slot
    bool Fast = false;                   // motion, dwell and homing complete at once
    bool AlarmAtStart = false;           // start locked, as after a power-up with homing required
    double HomingSeconds = 1.5;          // simulated time of a homing cycle
    std::map<int, std::string> Settings; // overrides of the "$$" values
    // Answer as Grbl 1.1 rather than FluidNC: its welcome on connect and after a reset, CR and
    // LF each end a line, its error numbers without message lines, "$I" in its words, no "$Bye".
    bool Grbl = false;
    std::size_t RxBuffer = 0;  // bytes of each client's input buffer; 0 = unlimited
    bool StartupError = false; // Grbl: settings memory unreadable, "error:7" before the welcome
    // Grbl restarts when a client opens the link and greets this much later; bytes arriving
    // meanwhile are lost.
    int GreetingDelayMs = 0;
    bool GreetsOnConnect = true;  // false: a bridge that keeps Grbl running never greets on connect
    std::optional<double> ProbeZ; // machine Z at which the probe touches; none: it never does
    // A touch plate: a box from (X0, Y0) to (X1, Y1) in machine coordinates whose top is at
    // machine Z Top; a probing move touches where the tool's side or tip meets it.
    struct TPlate {
        double X0 = 0.0, Y0 = 0.0, X1 = 0.0, Y1 = 0.0, Top = 0.0;
    };
    std::optional<TPlate> ProbePlate;
    double ToolDiameter = 0.0; // of the tool in the spindle, for the plate's sides
    // How much further than the tool in the spindle at start each tool sticks out, by number; the
    // tool last selected with a T word is taken to be in the spindle.
    std::map<int, double> ToolLengths;
    // The top of a work piece that probing moves touch, and where the depth of every move at feed
    // below it is written (empty: nowhere).
    std::optional<TSimSurface> Surface;
    std::string DepthRecordPath;
};

// A message the machine sends on its own, later than the line that caused it (homing).
struct TSimMessage {
    int Client = -1; // the client that gets it; -1 for every client
    std::string Line;
};

// The simulated controller: settings, work offsets, the G-code interpreter, a planner of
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
    // Grbl starting when a client opens the link: with homing required it comes up locked.
    void PowerUp();

    // A client has gone: a line of its that waits for a dwell or a probing move is dropped, so
    // the other clients' lines do not wait for an answer nobody takes.
    void ClientGone(int client);

    // A real-time byte; a status report or the reset greeting goes to out.
    void Realtime(int client, unsigned char byte, std::vector<std::string>& out);

    // Moves simulated time on (already scaled); messages produced on the way are returned.
    std::vector<TSimMessage> Advance(double seconds);

    // State as reported: "Idle", "Run", "Hold:0", "Jog", "Home", "Alarm", "Check".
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
    enum class TState { Idle, Run, Hold, Jog, Home, Alarm, Check };
    using TVector = std::array<double, 3>;
    struct TMove {
        TVector Target{};
        double Feed = 0.0; // mm/min
        bool Jog = false;
        std::optional<TSimArc> Arc;
        bool Probe = false;   // a probing move; it ends where the probe touches, if it does
        bool Touches = false; // that probing move ends at the touch
        int Motion = -1;      // 0 to 3 for G0 to G3, -1 for a jog, a probe or a return home
        TVector Start{};      // where it begins, set when it is planned
    };
    // A line whose answer waits for something the machine does: a dwell, a probing move.
    struct TLineInProgress {
        enum class TKind { None, Dwell, Probe } Kind = TKind::None;
        int Client = -1;
        bool Finished = false;
        double DwellLeft = 0.0;
        bool ReportProbe = false;  // the probe result line comes before the "ok"
        bool ProbeNoError = false; // G38.3, G38.5: no alarm when travel ends without a touch
    };
    // A G-code line read into its words and checked against the modal groups.
    struct TBlock;

    TResult ExecuteSystemCommand(int client, std::string_view line, std::vector<std::string>& out);
    TResult ExecuteSetting(std::string_view command, std::vector<std::string>& out);
    TResult ExecuteGCode(int client, std::string_view line, bool jog, std::vector<std::string>& out);
    TResult ExecuteJog(const TBlock& block, std::vector<std::string>& out);
    bool ReadBlock(std::string_view line, bool jog, TBlock& block, std::vector<std::string>& out) const;
    int CheckBlock(const TBlock& block, std::optional<TSimArc>& arc) const;
    TVector TargetOf(const TBlock& block, const TVector& from) const;
    TResult StartProbe(int client, int motion, const TVector& target, std::vector<std::string>& out);
    void FinishProbe(const TMove& move, std::vector<TSimMessage>& messages);
    void Error(int code, std::vector<std::string>& out) const;
    bool Enqueue(TMove move);
    void SoftReset(std::vector<std::string>& out);
    void FinishHoming(std::vector<TSimMessage>& messages);
    bool Resting() const { return FPlanner.empty() && (FState == TState::Idle || FState == TState::Alarm); }
    TVector PlannedPosition() const { return FPlanner.empty() ? FMachine : FPlanner.back().Target; }
    TVector ActiveOffset() const { return FOffsets.Active(FModal.CoordinateSystem); }
    bool ProbeTriggered(const TVector& machine, bool away) const;
    bool InContact(const TVector& machine) const;
    double ToolLength() const;
    void RecordDepth(const TMove& move);

    TSimMachineOptions FOptions;
    std::map<int, std::string> FSettings;
    TState FState = TState::Idle;
    TVector FMachine{};
    TSimWorkOffsets FOffsets;
    TSimModalState FModal;
    std::deque<TMove> FPlanner;
    double FMoveProgress = 0.0; // mm done of the arc at the head of the planner
    TLineInProgress FInProgress;
    std::array<std::string, 2> FStartupLines;

    // Homing: who asked, how far it is, and whether the answer is due.
    int FHomingClient = -1;
    double FHomingTime = 0.0;
    bool FHomedZ = false;
    bool FHomingDone = false;

    int FReportCount = 0;
    bool FOffsetChanged = true; // the next report carries the work offset
    int FFeedOverride = 100, FRapidOverride = 100, FSpindleOverride = 100;
    std::shared_ptr<TSimDepthRecord> FDepthRecord;
};
