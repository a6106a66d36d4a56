/*
 * Simulates the controller around a planner deque: ExecuteLine sends a line to system-command or
 * G-code handling, Enqueue appends moves (or applies them at once in fast mode), and Advance
 * spends simulated time on a dwell, on homing, or on moving FMachine through the planned lines and
 * arcs. Real-time bytes act on the same state between lines: status reports, feed hold and resume,
 * jog cancel, reset and override steps. The settings table is seeded from one of two default lists
 * and then overridden by the options. Grbl and FluidNC mode differ in the greeting, the error
 * lines and the reset alarm.
 */
#include "SimMachine.h"

#include <algorithm>
#include <cmath>

#include "SimText.h"

namespace {

// One "$N" default. Values stay as text, which Setting returns as written and SettingNumber parses
// when asked.
struct TSettingDefault {
    int Number;
    const char* Value;
};

// The simulator's own machine in FluidNC mode.
constexpr TSettingDefault FluidNCSettings[] = {
    {0, "10"},         {1, "25"},         {2, "0"},          {3, "0"},         {4, "0"},
    {5, "0"},          {6, "0"},          {10, "1"},         {11, "0.010"},    {12, "0.002"},
    {13, "0"},         {20, "0"},         {21, "0"},         {22, "1"},        {23, "0"},
    {24, "25.000"},    {25, "500.000"},   {26, "250"},       {27, "1.000"},    {30, "1000"},
    {31, "0"},         {32, "0"},         {100, "80.000"},   {101, "80.000"},  {102, "400.000"},
    {110, "5000.000"}, {111, "5000.000"}, {112, "1000.000"}, {120, "200.000"}, {121, "200.000"},
    {122, "50.000"},   {130, "300.000"},  {131, "300.000"},  {132, "100.000"},
};

// Grbl 1.1h as built with its default settings.
constexpr TSettingDefault GrblSettings[] = {
    {0, "10"},        {1, "25"},        {2, "0"},         {3, "0"},         {4, "0"},
    {5, "0"},         {6, "0"},         {10, "1"},        {11, "0.010"},    {12, "0.002"},
    {13, "0"},        {20, "0"},        {21, "0"},        {22, "0"},        {23, "0"},
    {24, "25.000"},   {25, "500.000"},  {26, "250"},      {27, "1.000"},    {30, "1000"},
    {31, "0"},        {32, "0"},        {100, "250.000"}, {101, "250.000"}, {102, "250.000"},
    {110, "500.000"}, {111, "500.000"}, {112, "500.000"}, {120, "10.000"},  {121, "10.000"},
    {122, "10.000"},  {130, "200.000"}, {131, "200.000"}, {132, "200.000"},
};

// Text for FluidNC's "[MSG:ERR: ...]" line; codes without an entry get "Refused".
const char* ErrorText(int code)
{
    switch (code) {
    case 1:
        return "Expected command letter";
    case 2:
        return "Bad number format";
    case 3:
        return "Invalid statement";
    case 8:
        return "Not idle";
    case 9:
        return "Locked by alarm";
    case 11:
        return "Line too long";
    case 16:
        return "Invalid jog command";
    case 20:
        return "Unsupported command";
    case 22:
        return "Undefined feed rate";
    case 24:
        return "Axis command conflict";
    case 25:
        return "Repeated word";
    case 26:
        return "Missing arc parameters";
    case 31:
        return "Axis words without motion";
    default:
        return "Refused";
    }
}

} // namespace

// Defaults go in first and the option settings second, so an option replaces a default of the same
// number. AlarmAtStart is applied before PowerUp, which reads FState.
TSimMachine::TSimMachine(TSimMachineOptions options) : FOptions(std::move(options))
{
    if (FOptions.Grbl)
        for (const TSettingDefault& setting : GrblSettings)
            FSettings[setting.Number] = setting.Value;
    else
        for (const TSettingDefault& setting : FluidNCSettings)
            FSettings[setting.Number] = setting.Value;
    for (const auto& [number, value] : FOptions.Settings)
        FSettings[number] = value;
    if (FOptions.AlarmAtStart) FState = TState::Alarm;
    // A depth record exists only when a path is given; RecordDepth checks for it.
    if (!FOptions.DepthRecordPath.empty())
        FDepthRecord = std::make_shared<TSimDepthRecord>(FOptions.DepthRecordPath);
    // PowerUp comes last because it reads setting 22 and FState, both settled above.
    PowerUp();
}

// Locks only a machine that is Idle with an empty planner, so a running machine or one already in
// Alarm is left as it is.
void TSimMachine::PowerUp()
{
    // With homing enabled Grbl insists on a homing cycle (or an unlock) before it moves.
    if (FOptions.Grbl && SettingNumber(22) != 0.0 && FState == TState::Idle && FPlanner.empty())
        FState = TState::Alarm;
}

std::string TSimMachine::Greeting() const
{
    return FOptions.Grbl ? "Grbl 1.1h ['$' for help]" : "Grbl 3.7 [FluidNC v3.7.8 (wifi) '$' for help]";
}

void TSimMachine::Welcome(std::vector<std::string>& out) const
{
    if (FOptions.Grbl) out.push_back(""); // Grbl starts its welcome with a line end
    out.push_back(Greeting());
    // A reset that leaves the machine in Alarm therefore greets with the hint.
    if (FState == TState::Alarm) out.push_back("[MSG:'$H'|'$X' to unlock]");
}

std::string TSimMachine::FormatNumber(double value)
{
    return SimText::FormatNumber(value);
}

std::string TSimMachine::Setting(int number) const
{
    const auto it = FSettings.find(number);
    return it == FSettings.end() ? std::string() : it->second;
}

// Gives 0.0 whenever SimText::ParseWholeNumber refuses the setting's text.
double TSimMachine::SettingNumber(int number) const
{
    double value = 0.0;
    return SimText::ParseWholeNumber(Setting(number), value) ? value : 0.0;
}

// Machine position minus the active coordinate system's offset: machine X 10 with offset X 4 gives
// work X 6.
std::array<double, 3> TSimMachine::WorkPosition() const
{
    const TVector offset = ActiveOffset();
    return {FMachine[0] - offset[0], FMachine[1] - offset[1], FMachine[2] - offset[2]};
}

std::string TSimMachine::StateName() const
{
    switch (FState) {
    case TState::Idle:
        return "Idle";
    case TState::Run:
        return "Run";
    case TState::Hold:
        return "Hold:0";
    case TState::Jog:
        return "Jog";
    case TState::Home:
        return "Home";
    case TState::Alarm:
        return "Alarm";
    case TState::Check:
        return "Check";
    }
    return "Idle";
}

std::string TSimMachine::StatusReport()
{
    // Setting 10 is a bit mask: bit 1 picks MPos over WPos, and bit 2 adds the Bf field. Both
    // default lists give 1, which means MPos and no Bf.
    const int mask = static_cast<int>(std::lround(SettingNumber(10)));
    const bool machinePosition = (mask & 1) != 0;
    const std::array<double, 3> position = machinePosition ? FMachine : WorkPosition();
    std::string report = "<" + StateName() + (machinePosition ? "|MPos:" : "|WPos:");
    report += FormatNumber(position[0]) + "," + FormatNumber(position[1]) + "," + FormatNumber(position[2]);
    if (mask & 2) {
        // Free planner slots, clamped at 0 should the planner hold more than PlannerDepth. Depth
        // 16 with 3 moves gives "Bf:13,255"; the 255 is fixed.
        const std::size_t free = FOptions.PlannerDepth - std::min(FOptions.PlannerDepth, FPlanner.size());
        report += "|Bf:" + std::to_string(free) + ",255";
    }
    // Feed shows only while a move is running; in Hold it reads 0 although moves remain.
    const bool moving = !FPlanner.empty() && (FState == TState::Run || FState == TState::Jog);
    const double feed = moving ? FPlanner.front().Feed : 0.0;
    // The speed reads 0 while the spindle is off, whatever S was set.
    report += "|FS:" + std::to_string(static_cast<long>(std::lround(feed))) + "," +
              std::to_string(static_cast<long>(std::lround(FModal.SpindleOn() ? FModal.Speed : 0.0)));
    // The offset and the overrides change rarely, so they come only now and then, and the
    // offset once more after each change.
    if (FReportCount % 10 == 0 || FOffsetChanged) {
        const TVector offset = ActiveOffset();
        report +=
            "|WCO:" + FormatNumber(offset[0]) + "," + FormatNumber(offset[1]) + "," + FormatNumber(offset[2]);
        FOffsetChanged = false;
    } else if (FReportCount % 20 == 1) {
        report += "|Ov:" + std::to_string(FFeedOverride) + "," + std::to_string(FRapidOverride) + "," +
                  std::to_string(FSpindleOverride);
    }
    // The count advances after the fields are chosen. The first report (count 0) carries WCO and
    // the second (count 1) carries Ov unless an offset change is pending, which takes the slot
    // instead.
    ++FReportCount;
    return report + ">";
}

void TSimMachine::Error(int code, std::vector<std::string>& out) const
{
    out.push_back("error:" + std::to_string(code));
    // Grbl names the error by its number only.
    if (!FOptions.Grbl) out.push_back(std::string("[MSG:ERR: ") + ErrorText(code) + "]");
}

// Arc progress is cleared together with the planner, so the next arc starts from its beginning;
// the line in progress is left as it is.
void TSimMachine::RaiseAlarm(int code, std::vector<std::string>& out)
{
    FPlanner.clear();
    FMoveProgress = 0.0;
    FState = TState::Alarm;
    out.push_back("ALARM:" + std::to_string(code));
}

void TSimMachine::RefuseOverlongLine(std::vector<std::string>& out)
{
    Error(11, out);
}

TSimMachine::TResult TSimMachine::ExecuteLine(int client, std::string_view line,
                                              std::vector<std::string>& out)
{
    // Grbl keeps a line without its blanks and comments in a buffer of 80 bytes, its end included.
    constexpr std::size_t GrblLineBuffer = 80;
    // Checked before any parsing, so an overlong "$" line is refused as well. The end counts
    // toward the 80 bytes: 79 significant bytes fit and 80 fail.
    if (FOptions.Grbl && SimText::NormaliseBlock(line).size() >= GrblLineBuffer) {
        Error(11, out);
        return TResult::Done;
    }
    // Blanks are skipped only to find a "$"; a G-code line is passed on whole.
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t'))
        ++first;
    if (first < line.size() && line[first] == '$')
        return ExecuteSystemCommand(client, line.substr(first), out);
    return ExecuteGCode(client, line, false, out);
}

// Each move starts where the last planned one ends, so Start is right when several moves wait. In
// fast mode the move is applied and recorded at once, and neither the planner nor the state
// changes. Both paths return true.
bool TSimMachine::Enqueue(TMove move)
{
    move.Start = PlannedPosition();
    if (FOptions.Fast) {
        FMachine = move.Target;
        RecordDepth(move);
        return true;
    }
    FPlanner.push_back(std::move(move));
    // Only an Idle machine starts here: a held machine stays in Hold, and a running one keeps its
    // state even when the new move is a jog.
    if (FState == TState::Idle) FState = FPlanner.back().Jog ? TState::Jog : TState::Run;
    return true;
}

void TSimMachine::ClientGone(int client)
{
    if (FInProgress.Client == client) FInProgress = {};
}

void TSimMachine::Realtime(int /*client*/, unsigned char byte, std::vector<std::string>& out)
{
    // Removes only jog moves and keeps queued program moves; the state becomes Run if any remain,
    // otherwise Idle. Arc progress is reset because the head move may have been removed.
    const auto dropJogs = [this] {
        std::erase_if(FPlanner, [](const TMove& move) { return move.Jog; });
        FMoveProgress = 0.0;
        FState = FPlanner.empty() ? TState::Idle : TState::Run;
    };
    switch (byte) {
    case '?':
        out.push_back(StatusReport());
        break;
    case '!':
        // In Alarm, Home, Check or Hold this byte changes nothing.
        if (FState == TState::Jog)
            dropJogs(); // a feed hold ends a jog
        else if (FState == TState::Run || FState == TState::Idle)
            FState = TState::Hold;
        break;
    case '~':
        // Outside Hold, resume does nothing.
        if (FState == TState::Hold) FState = FPlanner.empty() ? TState::Idle : TState::Run;
        break;
    // Cancels only a jog; in any other state it is ignored.
    case 0x85:
        if (FState == TState::Jog) dropJogs();
        break;
    // The reset runs before the greeting, so the unlock hint appears when the reset left the
    // machine in Alarm.
    case 0x18:
        SoftReset(out);
        Welcome(out);
        break;
    case 0x90:
        FFeedOverride = 100;
        break;
    // Feed steps are clamped to 10 to 200 percent: at 195 a +10 step gives 200, and a further +1
    // leaves 200.
    case 0x91:
        FFeedOverride = std::min(200, FFeedOverride + 10);
        break;
    case 0x92:
        FFeedOverride = std::max(10, FFeedOverride - 10);
        break;
    case 0x93:
        FFeedOverride = std::min(200, FFeedOverride + 1);
        break;
    case 0x94:
        FFeedOverride = std::max(10, FFeedOverride - 1);
        break;
    case 0x95:
        FRapidOverride = 100;
        break;
    // Rapid override has only three fixed levels.
    case 0x96:
        FRapidOverride = 50;
        break;
    case 0x97:
        FRapidOverride = 25;
        break;
    // 0x98 lies in the real-time range but reaches default and does nothing.
    case 0x99:
        FSpindleOverride = 100;
        break;
    case 0x9A:
        FSpindleOverride = std::min(200, FSpindleOverride + 10);
        break;
    case 0x9B:
        FSpindleOverride = std::max(10, FSpindleOverride - 10);
        break;
    case 0x9C:
        FSpindleOverride = std::min(200, FSpindleOverride + 1);
        break;
    case 0x9D:
        FSpindleOverride = std::max(10, FSpindleOverride - 1);
        break;
    default:
        break;
    }
}

void TSimMachine::SoftReset(std::vector<std::string>& out)
{
    // Stopping in the middle of a move loses the position: the machine comes back locked. A
    // feed hold has already brought it to rest, so a reset then loses nothing.
    const bool homing = FState == TState::Home;
    // Home counts as moving in every case; Run or Jog counts only while moves are still planned.
    const bool moving = homing || ((FState == TState::Run || FState == TState::Jog) && !FPlanner.empty());
    // Only Grbl mode sends the alarm line, but both modes come back locked after a reset during
    // motion.
    if (FOptions.Grbl && moving) out.push_back(homing ? "ALARM:6" : "ALARM:3");
    FPlanner.clear();
    FMoveProgress = 0.0;
    FInProgress = {};
    FHomingClient = -1;
    FHomingDone = false;
    // An existing alarm survives the reset. A held machine with moves planned comes back Idle with
    // those moves gone.
    FState = (moving || FState == TState::Alarm) ? TState::Alarm : TState::Idle;
    // The modes return to their defaults, tool, feed and speed included, unlike EndProgram.
    FModal = {};
    if (FOptions.Grbl) {
        // Grbl forgets the G92 offset on a reset; the coordinate systems are stored.
        FOffsets.ClearG92();
        FOffsetChanged = true;
    }
    FFeedOverride = FRapidOverride = FSpindleOverride = 100;
}

// Z is announced here only if the Advance step has not done so already, which covers a call that
// skips that step. Homing sets the machine position to zero, and FHomingDone marks the answer as
// due.
void TSimMachine::FinishHoming(std::vector<TSimMessage>& messages)
{
    if (!FHomedZ) messages.push_back({FHomingClient, "[MSG:Homed:Z]"});
    FHomedZ = true;
    messages.push_back({FHomingClient, "[MSG:Homed:XY]"});
    FMachine = {0.0, 0.0, 0.0};
    FHomingDone = true;
}

// The selected tool's length beyond the starting tool; a tool number without an entry counts as 0.
double TSimMachine::ToolLength() const
{
    const auto length = FOptions.ToolLengths.find(FModal.Tool);
    return length == FOptions.ToolLengths.end() ? 0.0 : length->second;
}

// Motion 1 to 3 (G1 to G3) only, so G0 moves, jogs, probes and returns home (-1) are never
// recorded. A surface and a record file are both required.
void TSimMachine::RecordDepth(const TMove& move)
{
    if (FDepthRecord && FOptions.Surface && move.Motion >= 1)
        FDepthRecord->RecordMove(*FOptions.Surface, move.Motion, move.Start, move.Target, move.Arc,
                                 ToolLength());
}

// Tests the tool tip (machine Z minus the tool length) in turn against the fixed probe height, the
// surface height under the tool centre, and then the plate.
bool TSimMachine::InContact(const TVector& machine) const
{
    const double tip = machine[2] - ToolLength();
    if (FOptions.ProbeZ && tip <= *FOptions.ProbeZ) return true;
    if (FOptions.Surface && tip <= FOptions.Surface->HeightAt(machine[0], machine[1])) return true;
    if (!FOptions.ProbePlate) return false;
    const TSimMachineOptions::TPlate& plate = *FOptions.ProbePlate;
    if (tip > plate.Top) return false;
    // The tool's circle meets the plate's rectangle.
    const double dx = std::max({plate.X0 - machine[0], 0.0, machine[0] - plate.X1});
    const double dy = std::max({plate.Y0 - machine[1], 0.0, machine[1] - plate.Y1});
    const double radius = FOptions.ToolDiameter / 2.0;
    return dx * dx + dy * dy <= radius * radius;
}

// With away set, the trigger is the loss of contact rather than contact.
bool TSimMachine::ProbeTriggered(const TVector& machine, bool away) const
{
    if (!FOptions.ProbeZ && !FOptions.ProbePlate && !FOptions.Surface)
        return away; // no work surface: never in contact
    const bool contact = InContact(machine);
    return away ? !contact : contact;
}

void TSimMachine::FinishProbe(const TMove& move, std::vector<TSimMessage>& messages)
{
    // The position is stored whether or not the probe touched, together with the Touches flag.
    FOffsets.StoreProbe(FMachine, move.Touches);
    FInProgress.Finished = true;
    FInProgress.ReportProbe = true;
    // A probe that touched nothing raises an alarm only when the line did not ask for no error,
    // and the alarm goes to every client (-1).
    if (!move.Touches && !FInProgress.ProbeNoError) {
        // Travel ended without a touch.
        FPlanner.clear();
        FState = TState::Alarm;
        messages.push_back({-1, "ALARM:5"});
    }
}

// A dwell counts down in every state. During homing the function returns early, so planned moves
// wait until homing has finished.
std::vector<TSimMessage> TSimMachine::Advance(double seconds)
{
    std::vector<TSimMessage> messages;
    if (FInProgress.Kind == TLineInProgress::TKind::Dwell && !FInProgress.Finished) {
        FInProgress.DwellLeft -= seconds;
        if (FInProgress.DwellLeft <= 0.0) FInProgress.Finished = true;
    }
    if (FState == TState::Home && !FHomingDone) {
        FHomingTime += seconds;
        // Z is announced at 40 percent of the homing time: with 1.5 s, Z comes at 0.6 s and XY at
        // 1.5 s.
        if (!FHomedZ && FHomingTime >= 0.4 * FOptions.HomingSeconds) {
            FHomedZ = true;
            messages.push_back({FHomingClient, "[MSG:Homed:Z]"});
        }
        if (FHomingTime >= FOptions.HomingSeconds) FinishHoming(messages);
        return messages;
    }
    // Nothing moves in Hold, Idle, Alarm or Check, so planned moves wait during a feed hold.
    if (FState != TState::Run && FState != TState::Jog) return messages;

    double remaining = seconds;
    while (remaining > 0.0 && !FPlanner.empty()) {
        TMove& move = FPlanner.front();
        // Jogs ignore the feed override. A feed of 600 mm/min at 50 percent gives 5 mm/s.
        const double override = (move.Jog ? 100 : FFeedOverride) / 100.0;
        // The floor of 1 mm/min keeps a zero feed moving and keeps speed above zero for the
        // divisions below.
        const double speed = std::max(move.Feed, 1.0) * override / 60.0; // mm per second
        const double step = speed * remaining;
        if (move.Arc) {
            const double left = move.Arc->Length() - FMoveProgress;
            // A step shorter than what is left stops inside this move and spends the whole slice.
            // Otherwise the time for the rest of the move is subtracted, and the loop goes on with
            // the next move.
            if (step < left) {
                FMoveProgress += step;
                FMachine = move.Arc->PointAt(FMoveProgress);
                remaining = 0.0;
                break;
            }
            // For example, 2 mm left at 5 mm/s uses 0.4 s of the slice.
            remaining -= left / speed;
        } else {
            double distance = 0.0;
            for (int a = 0; a < 3; ++a)
                distance += (move.Target[a] - FMachine[a]) * (move.Target[a] - FMachine[a]);
            distance = std::sqrt(distance);
            // Scaling the remaining vector by step/distance keeps the tool on the straight line
            // from the current point to the target.
            if (step < distance) {
                for (int a = 0; a < 3; ++a)
                    FMachine[a] += (move.Target[a] - FMachine[a]) * step / distance;
                remaining = 0.0;
                break;
            }
            remaining -= distance / speed;
        }
        // Ends exactly on the target, so rounding from the partial steps does not carry into the
        // next move.
        FMachine = move.Target;
        FMoveProgress = 0.0;
        // The move is taken out before pop_front because the reference dies with the pop, while
        // FinishProbe and RecordDepth still need it.
        const TMove done = std::move(move);
        FPlanner.pop_front();
        if (done.Probe) FinishProbe(done, messages);
        RecordDepth(done);
    }
    // A probe alarm set above stays, because only Run or Jog turns Idle here.
    if (FPlanner.empty() && (FState == TState::Run || FState == TState::Jog)) FState = TState::Idle;
    return messages;
}
