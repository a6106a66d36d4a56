// The controller's G-code interpreter: reading a block, checking it as the firmware does, and
// running it against the modal state, the work offsets and the planner.
#include <algorithm>
#include <cmath>
#include <map>

#include "SimMachine.h"
#include "SimText.h"

using SimText::Tenths;

// Holds one parsed line. Each optional field stays empty unless the line sets it, so the executor
// falls back to the modal value with value_or. G and M numbers are kept in tenths: G38.2 is 382
// and G0 is 0.
struct TSimMachine::TBlock {
    std::map<char, double> Words; // F I J K L N P R S T X Y Z
    std::optional<int> Motion;    // in tenths, as TSimModalState
    int NonModal = 0;             // in tenths: 40, 100, 280, 281, 300, 301, 920, 921
    bool MachineCoordinates = false;
    std::optional<int> Plane, CoordinateSystem, Spindle, Flow; // Flow: M0, M1, M2, M30 in tenths
    std::optional<bool> Inches, Absolute, InverseTime, Mist, Flood;

    bool Has(char letter) const { return Words.count(letter) != 0; }
    double Get(char letter) const
    {
        const auto it = Words.find(letter);
        // An absent word reads as 0, so callers that must tell 0 from absent check Has first.
        return it == Words.end() ? 0.0 : it->second;
    }
    bool HasAxis() const { return Has('X') || Has('Y') || Has('Z'); }
    // G10, G28, G30 and G92 take the axis words for themselves.
    bool NonModalUsesAxes() const
    {
        // The values are G10, G28, G30 and G92 in tenths.
        return NonModal == 100 || NonModal == 280 || NonModal == 300 || NonModal == 920;
    }
};

namespace {

constexpr char Axes[3] = {'X', 'Y', 'Z'};

bool IsArc(int motion)
{
    // G2 is 20 and G3 is 30.
    return motion == 20 || motion == 30;
}

bool IsProbe(int motion)
{
    // Covers G38.2 through G38.5.
    return motion >= 382 && motion <= 385;
}

} // namespace

// Parses letter-number pairs from the normalised text and writes exactly one error on the first
// fault. The codes are 1 for a character that is not A–Z, 2 for an unreadable number, 16 for a
// word a jog cannot take, 20 for an unknown command or letter, 21 for a modal group used twice
// (Grbl only), 24 for two axis-taking commands, and 25 for a repeated word.
bool TSimMachine::ReadBlock(std::string_view line, bool jog, TBlock& block,
                            std::vector<std::string>& out) const
{
    const bool grbl = FOptions.Grbl;
    const std::string text = SimText::NormaliseBlock(line);
    unsigned gGroups = 0, mGroups = 0;
    int axisCommand = 0; // Grbl: a motion or an axis-using non-modal command was given
    // Writes the error and answers false, so each check can be a single return.
    const auto refuse = [&](int code) {
        Error(code, out);
        return false;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const char letter = text[pos++];
        if (letter < 'A' || letter > 'Z') return refuse(1);
        double value = 0.0;
        if (!SimText::ReadNumber(text, pos, value)) return refuse(2);
        if (letter == 'G') {
            const int g = Tenths(value);
            // A jog line takes only G20/G21, G90/G91 and G53; any other G, or any M, is refused
            // with 16.
            if (jog) {
                if (g == 200 || g == 210)
                    block.Inches = g == 200;
                else if (g == 900 || g == 910)
                    block.Absolute = g == 900;
                else if (g == 530)
                    block.MachineCoordinates = true;
                else
                    return refuse(16);
                continue;
            }
            // Each group is a bit in gGroups. "G90 G91" sets group 3 twice: Grbl refuses it with
            // 21, while FluidNC accepts it and the later word wins.
            int group = 0;
            switch (g) {
            case 0:
            case 10:
            case 20:
            case 30:
            case 382:
            case 383:
            case 384:
            case 385:
                // A second motion command, or one beside G10/G28/G30/G92, conflicts over the axis words.
                if (axisCommand) return refuse(24);
                // Only whether axisCommand is nonzero is checked; 1 and 2 tell a motion apart from
                // a non-modal command.
                axisCommand = 1;
                [[fallthrough]];
            // G80 joins the motion group without the axis-word conflict check.
            case 800:
                group = 1;
                block.Motion = g;
                break;
            case 100:
            case 280:
            case 300:
            case 920:
                if (axisCommand) return refuse(24);
                axisCommand = 2;
                [[fallthrough]];
            case 40:
            case 281:
            case 301:
            case 921:
                group = 0;
                block.NonModal = g;
                break;
            case 530:
                group = 0;
                // G53 only marks the block; TargetOf then takes the axis words as machine
                // coordinates.
                block.MachineCoordinates = true;
                break;
            case 170:
            case 180:
            case 190:
                group = 2;
                block.Plane = g;
                break;
            case 900:
            case 910:
                group = 3;
                block.Absolute = g == 900;
                break;
            case 911:
                group = 4; // incremental arc centres, which they are anyway
                break;
            case 930:
            case 940:
                group = 5;
                block.InverseTime = g == 930;
                break;
            case 200:
            case 210:
                group = 6;
                block.Inches = g == 200;
                break;
            case 400:
                group = 7;
                break;
            case 431:
            case 490:
                group = 8;
                break;
            case 540:
            case 550:
            case 560:
            case 570:
            case 580:
            case 590:
                group = 12;
                // G54 through G59 map to 0 through 5, for example G56 (560) gives 2.
                block.CoordinateSystem = (g - 540) / 10;
                break;
            case 610:
                group = 13;
                break;
            default:
                return refuse(20);
            }
            if (grbl && (gGroups & (1u << group))) return refuse(21);
            gGroups |= 1u << group;
        } else if (letter == 'M') {
            if (jog) return refuse(16);
            const int m = Tenths(value);
            int group = 0;
            // M0, M1, M2 and M30 in tenths.
            if (m == 0 || m == 10 || m == 20 || m == 300) {
                group = 4;
                block.Flow = m;
            } else if (m == 30 || m == 40 || m == 50) {
                group = 7;
                // Stores 3, 4 or 5 for M3, M4, M5.
                block.Spindle = m / 10;
            } else if ((m == 70 && !grbl) || m == 80 || m == 90) {
                // Grbl's default build has no mist coolant (M7).
                group = 8;
                // M9 clears both mist and flood; M7 sets mist and M8 sets flood.
                if (m == 90)
                    block.Mist = block.Flood = false;
                else
                    (m == 70 ? block.Mist : block.Flood) = true;
            } else if (m == 60 && !grbl) {
                group = 6; // a manual tool change: FluidNC takes it, Grbl 1.1 refuses it
            } else {
                return refuse(20);
            }
            if (grbl && (mGroups & (1u << group))) return refuse(21);
            mGroups |= 1u << group;
        } else if (std::string_view("FIJKLNPRSTXYZ").find(letter) == std::string_view::npos) {
            return refuse(jog ? 16 : 20);
        } else if (!block.Words.emplace(letter, value).second) {
            return refuse(25);
        }
    }
    return true;
}

// The checks that need the modal state: feed, arc and probe definitions, unused words. Returns
// the error number or 0; builds the arc of an arc move.
int TSimMachine::CheckBlock(const TBlock& block, std::optional<TSimArc>& arc) const
{
    const bool grbl = FOptions.Grbl;
    const int motion = block.Motion.value_or(FModal.Motion);
    const bool inches = block.Inches.value_or(FModal.Inches);
    // The feed is always held in millimetres: F10 under G20 becomes 254.
    const double feed = block.Has('F') ? block.Get('F') * (inches ? 25.4 : 1.0) : FModal.Feed;
    const bool axisMotion = block.HasAxis() && !block.NonModalUsesAxes();
    // In Grbl an explicit motion word other than G0 or G80 counts as a commanded motion even with
    // no axis words, so a bare "G1" with no feed set fails with 22.
    const bool motionCommanded =
        axisMotion || (grbl && block.Motion && *block.Motion != 0 && *block.Motion != 800);

    if (block.NonModal == 100) {
        const int l = Tenths(block.Get('L'));
        // G10 needs L2 or L20. Its P must lie in 0 to 6, otherwise Grbl gives 29 and FluidNC gives
        // 20.
        if (!block.Has('L') || (l != 20 && l != 200)) return 20;
        if (block.Has('P') && (block.Get('P') < 0.0 || block.Get('P') > 6.0)) return grbl ? 29 : 20;
    }
    // G80 together with axis words is error 31.
    if (motion == 800 && axisMotion) return 31;
    if (motionCommanded && motion != 0 && motion != 800) {
        if (feed <= 0.0) return 22;
        // Grbl also refuses a probe with no axis words (26).
        if (IsProbe(motion) && grbl && !block.HasAxis()) return 26;
    }
    if (motionCommanded && IsArc(motion)) {
        const int plane = block.Plane.value_or(FModal.Plane);
        const bool hasOffsets = block.Has('I') || block.Has('J') || block.Has('K');
        // FluidNC needs I, J, K or R on an arc.
        if (!grbl && !hasOffsets && !block.Has('R')) return 26;
        // The two in-plane axes: G17 gives X and Y (0, 1), G18 gives Z and X (2, 0), G19 gives Y
        // and Z (1, 2).
        const int a0 = plane == 180 ? 2 : plane == 190 ? 1 : 0;
        const int a1 = plane == 180 ? 0 : plane == 190 ? 2 : 1;
        if (grbl && !block.Has(Axes[a0]) && !block.Has(Axes[a1])) return 32;
        // The arc starts where the last planned move ends, not where the machine stands now.
        const TVector start = PlannedPosition();
        const TVector end = TargetOf(block, start);
        const bool clockwise = motion == 20;
        if (block.Has('R')) {
            TSimArc made;
            // R is scaled to millimetres like the feed, and any error from FromRadius is passed
            // straight back.
            const int error = TSimArc::FromRadius(start, end, block.Get('R') * (inches ? 25.4 : 1.0),
                                                  clockwise, plane, made);
            if (error != 0) return error;
            arc = made;
        } else {
            const char offsetLetters[3] = {'I', 'J', 'K'};
            // Grbl needs at least one offset on an in-plane axis (35) and rejects centres whose
            // start and end radii disagree (33).
            if (grbl && !block.Has(offsetLetters[a0]) && !block.Has(offsetLetters[a1])) return 35;
            TVector offsets{};
            for (int a = 0; a < 3; ++a)
                offsets[a] = block.Get(offsetLetters[a]) * (inches ? 25.4 : 1.0);
            arc = TSimArc::FromOffsets(start, end, offsets, clockwise, plane);
            if (grbl && arc->RadiiDisagree()) return 33;
        }
    }
    if (grbl) {
        // Words that no command of the block uses.
        const bool arcMove = motionCommanded && IsArc(motion);
        if (!arcMove && (block.Has('I') || block.Has('J') || block.Has('K') || block.Has('R'))) return 36;
        // P belongs only to G4 or G10, and L only to G10; anywhere else they count as unused.
        if (block.Has('P') && block.NonModal != 40 && block.NonModal != 100) return 36;
        if (block.Has('L') && block.NonModal != 100) return 36;
    }
    return 0;
}

// Axes without a word keep their value from `from`. G53 takes the value as is, absolute mode adds
// the active offset, and incremental mode adds to `from`. For example, G90 X5 with an X offset of
// 100 gives 105, and G91 X5 from X10 gives 15.
TSimMachine::TVector TSimMachine::TargetOf(const TBlock& block, const TVector& from) const
{
    const double unit = block.Inches.value_or(FModal.Inches) ? 25.4 : 1.0;
    const bool absolute = block.Absolute.value_or(FModal.Absolute);
    const TVector offset = FOffsets.Active(block.CoordinateSystem.value_or(FModal.CoordinateSystem));
    TVector target = from;
    for (int a = 0; a < 3; ++a) {
        if (!block.Has(Axes[a])) continue;
        const double value = block.Get(Axes[a]) * unit;
        if (block.MachineCoordinates)
            target[a] = value;
        else if (absolute)
            target[a] = value + offset[a];
        else
            target[a] += value;
    }
    return target;
}

TSimMachine::TResult TSimMachine::ExecuteGCode(int client, std::string_view line, bool jog,
                                               std::vector<std::string>& out)
{
    // A dwell or a probing cycle answers its line when it is over; everything else waits.
    if (FInProgress.Kind != TLineInProgress::TKind::None) {
        // Another client's line, or this client's before the cycle finishes, waits. Once the cycle
        // is finished the line is not parsed again; the ok belongs to the line that started the
        // dwell or probe.
        if (client != FInProgress.Client || !FInProgress.Finished) return TResult::Wait;
        if (FInProgress.ReportProbe) out.push_back(FOffsets.ProbeReport());
        FInProgress = {};
        out.push_back("ok");
        return TResult::Done;
    }
    // An empty jog line goes on to ExecuteJog, which answers it with error 22 because it has no
    // feed.
    if (SimText::NormaliseBlock(line).empty() && !jog) {
        out.push_back("ok");
        return TResult::Done;
    }

    // Read every word first; nothing changes unless the whole line is valid.
    TBlock block;
    if (!ReadBlock(line, jog, block, out)) return TResult::Done;
    // The alarm check comes after parsing, so a malformed line still gets its own parse error and
    // a valid one gets 9.
    if (FState == TState::Alarm) {
        Error(9, out);
        return TResult::Done;
    }
    if (FState == TState::Home) return TResult::Wait;
    if (jog) return ExecuteJog(block, out);

    std::optional<TSimArc> arc;
    if (const int error = CheckBlock(block, arc); error != 0) {
        Error(error, out);
        return TResult::Done;
    }
    // Check mode answers ok without touching the modal state.
    if (FState == TState::Check) {
        out.push_back("ok"); // checked, not run
        return TResult::Done;
    }

    const int motion = block.Motion.value_or(FModal.Motion);
    // G80 and the axis words taken by G10, G28, G30 or G92 never make a move.
    const bool motionLine = block.HasAxis() && !block.NonModalUsesAxes() && motion != 800;
    const bool offsets = block.NonModal == 100 || block.NonModal == 920 || block.NonModal == 921 ||
                         block.NonModal == 280 || block.NonModal == 281 || block.NonModal == 300 ||
                         block.NonModal == 301;
    const bool programEnd = block.Flow && (*block.Flow == 20 || *block.Flow == 300);

    // Offsets and probing need the machine at rest; a dwell, a pause and (in Grbl) a program
    // end wait for the planned moves; a move needs a free planner slot. Jogs run only while no
    // program move is planned.
    if ((offsets || (motionLine && IsProbe(motion))) && !Resting()) return TResult::Wait;
    // G4, M0, and Grbl's M2/M30 need an empty planner.
    if ((block.NonModal == 40 || (block.Flow && *block.Flow == 0) || (programEnd && FOptions.Grbl)) &&
        !FPlanner.empty())
        return TResult::Wait;
    if (FState == TState::Jog) return TResult::Wait;
    // Every wait returns before the modal state is committed, so a retried line sees the state
    // unchanged.
    if (motionLine && FPlanner.size() >= FOptions.PlannerDepth) return TResult::Wait;

    // Accepted: commit the modal state.
    const double unit = block.Inches.value_or(FModal.Inches) ? 25.4 : 1.0;
    const TVector target = TargetOf(block, PlannedPosition());
    if (block.CoordinateSystem && *block.CoordinateSystem != FModal.CoordinateSystem) FOffsetChanged = true;
    FModal.Motion = motion;
    if (block.Plane) FModal.Plane = *block.Plane;
    if (block.Inches) FModal.Inches = *block.Inches;
    if (block.Absolute) FModal.Absolute = *block.Absolute;
    if (block.InverseTime) FModal.InverseTime = *block.InverseTime;
    if (block.CoordinateSystem) FModal.CoordinateSystem = *block.CoordinateSystem;
    if (block.Spindle) FModal.Spindle = *block.Spindle;
    if (block.Mist) FModal.Mist = *block.Mist;
    if (block.Flood) FModal.Flood = *block.Flood;
    if (block.Has('F')) FModal.Feed = block.Get('F') * unit;
    if (block.Has('S')) FModal.Speed = block.Get('S');
    // The tool number is truncated to an integer.
    if (block.Has('T')) FModal.Tool = static_cast<int>(block.Get('T'));

    TVector values{};
    std::array<bool, 3> given{};
    for (int a = 0; a < 3; ++a) {
        given[a] = block.Has(Axes[a]);
        values[a] = block.Get(Axes[a]) * unit;
    }
    // Rapid moves use setting 110, never below 1.
    const double rapid = std::max(1.0, SettingNumber(110));
    switch (block.NonModal) {
    case 100: {
        const int p = static_cast<int>(block.Get('P'));
        // P0 means the current system; P1 to P6 select 0 to 5, so "G10 L2 P2" writes system 1.
        const int system = p == 0 ? FModal.CoordinateSystem : p - 1;
        // L2 writes the offset directly; L20 sets it so that the current machine position reads as
        // the given values.
        if (Tenths(block.Get('L')) == 20)
            FOffsets.SetSystem(system, values, given);
        else
            FOffsets.SetSystemSoPositionReads(system, FMachine, values, given);
        FOffsetChanged = true;
        break;
    }
    case 920:
        FOffsets.SetG92SoPositionReads(FModal.CoordinateSystem, FMachine, values, given);
        FOffsetChanged = true;
        break;
    case 921:
        FOffsets.ClearG92();
        FOffsetChanged = true;
        break;
    case 281:
    case 301:
        FOffsets.StoreHome(block.NonModal == 301, FMachine);
        break;
    case 280:
    case 300:
        // Through the given point, if any, to the stored position.
        if (block.HasAxis()) Enqueue(TMove{target, rapid, false, {}, false, false});
        Enqueue(TMove{FOffsets.Home(block.NonModal == 300), rapid, false, {}, false, false});
        break;
    case 40: {
        const double seconds = block.Get('P');
        // In Fast mode, or with P not above 0, the dwell is skipped and the line answers ok at
        // once.
        if (!FOptions.Fast && seconds > 0.0) {
            FInProgress = {TLineInProgress::TKind::Dwell, client, false, seconds, false, false};
            return TResult::Wait;
        }
        break;
    }
    default:
        break;
    }

    if (motionLine) {
        if (IsProbe(motion)) return StartProbe(client, motion, target, out);
        if (arc)
            Enqueue(TMove{target, FModal.Feed, false, arc, false, false, motion / 10});
        else
            Enqueue(TMove{target, motion == 0 ? rapid : FModal.Feed, false, {}, false, false, motion / 10});
    }
    // M0 holds only from Idle; in other states it is accepted without pausing.
    if (block.Flow && *block.Flow == 0 && FState == TState::Idle)
        FState = TState::Hold; // M0 pauses until "~"
    if (programEnd) {
        // Program end resets the modal state after any move on the line has been queued.
        FModal.EndProgram();
        if (FOptions.Grbl) out.push_back("[MSG:Pgm End]");
    }
    out.push_back("ok");
    return TResult::Done;
}

TSimMachine::TResult TSimMachine::ExecuteJog(const TBlock& block, std::vector<std::string>& out)
{
    const double unit = block.Inches.value_or(FModal.Inches) ? 25.4 : 1.0;
    // Checked in this order: a positive feed (22), then axis words (16), then an Idle or Jog state
    // (8).
    if (!block.Has('F') || block.Get('F') <= 0.0) {
        Error(22, out);
        return TResult::Done;
    }
    if (!block.HasAxis()) {
        Error(16, out);
        return TResult::Done;
    }
    if (FState != TState::Idle && FState != TState::Jog) {
        Error(8, out);
        return TResult::Done;
    }
    // From Idle a jog waits until the planned program moves finish; while already jogging it only
    // needs a free slot.
    if (FState == TState::Idle && !FPlanner.empty()) return TResult::Wait;
    if (FPlanner.size() >= FOptions.PlannerDepth) return TResult::Wait;
    // A jog keeps the modal state: its own G20/G21 and G90/G91 count for this line only.
    Enqueue(TMove{TargetOf(block, PlannedPosition()), block.Get('F') * unit, true, {}, false, false});
    out.push_back("ok");
    return TResult::Done;
}

TSimMachine::TResult TSimMachine::StartProbe(int client, int motion, const TVector& target,
                                             std::vector<std::string>& out)
{
    // G38.4 and G38.5 pass away as true to ProbeTriggered.
    const bool away = motion == 384 || motion == 385;
    if (ProbeTriggered(FMachine, away)) {
        // The probe is already in the state that should end the cycle.
        RaiseAlarm(4, out);
        out.push_back("ok");
        return TResult::Done;
    }
    TMove move{target, FModal.Feed, false, {}, true, false};
    // It touches where the move first meets the work surface or the plate: found in steps of
    // 0.01 mm, then to well below the reported thousandth by halving.
    const auto along = [&](double f) {
        TVector point{};
        for (int a = 0; a < 3; ++a)
            point[a] = FMachine[a] + (target[a] - FMachine[a]) * f;
        return point;
    };
    const double length =
        std::hypot(target[0] - FMachine[0], target[1] - FMachine[1], target[2] - FMachine[2]);
    // A 2.5 mm move gives 250 steps. The clamp makes a zero-length move check its end once and
    // caps the work at a million steps.
    const int steps = static_cast<int>(std::clamp(std::ceil(length / 0.01), 1.0, 1e6));
    for (int step = 1; step <= steps; ++step) {
        // free is the last fraction without a trigger and touching the first with one; the search
        // keeps them bracketing the contact point.
        double free = static_cast<double>(step - 1) / steps, touching = static_cast<double>(step) / steps;
        if (!ProbeTriggered(along(touching), away)) continue;
        // Sixty halvings shrink the 0.01 mm bracket by a factor of 2^60.
        for (int halving = 0; halving < 60; ++halving) {
            const double middle = (free + touching) / 2.0;
            (ProbeTriggered(along(middle), away) ? touching : free) = middle;
        }
        // When no step triggers, the move keeps its full target and Touches stays false.
        move.Target = along(touching);
        move.Touches = true;
        break;
    }
    FInProgress = {TLineInProgress::TKind::Probe, client, false, 0.0, false, motion == 383 || motion == 385};
    // Normally the probe move is queued and the line waits for the cycle to finish. In Fast mode
    // the machine jumps straight to the contact point, and the finishing messages, the probe
    // report and the ok are answered here.
    if (!FOptions.Fast) {
        Enqueue(std::move(move));
        return TResult::Wait;
    }
    FMachine = move.Target;
    std::vector<TSimMessage> messages;
    FinishProbe(move, messages);
    for (TSimMessage& message : messages)
        out.push_back(std::move(message.Line));
    out.push_back(FOffsets.ProbeReport());
    FInProgress = {};
    out.push_back("ok");
    return TResult::Done;
}
