/*
 * Rebuilds the modal state a program has reached before a chosen line by replaying every earlier
 * line's words, then turns that state into preamble lines for starting a job at that line. The
 * preamble restores units, plane, work offset and tool, climbs to a safe Z, moves over the last
 * known X/Y, restores spindle and coolant, plunges to the last Z, and re-arms the modal motion.
 * G93 and G91 are set only at the very end. Warnings about anything that could not be restored
 * travel with the lines.
 */
#include "controller/ProgramStartPoint.h"

#include <algorithm>
#include <stdexcept>

#include "controller/GCodeWords.h"

namespace {

// Turns a code in tenths, as Tenths() gives them, into its text: ('G', 381) gives "G38.1", ('M',
// 30) gives "M3", ('G', 540) gives "G54".
std::string Code(char letter, int tenths)
{
    std::string text(1, letter);
    text += std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

// Keeps each warning once, so a program with many G92 lines still yields a single note.
void AddWarning(TProgramModalState& state, const TMessage& warning)
{
    if (std::find(state.Warnings.begin(), state.Warnings.end(), warning) == state.Warnings.end())
        state.Warnings.push_back(warning);
}

// One line's effect on the gathered state.
void TakeLine(TProgramModalState& state, std::string_view line)
{
    // A "$" command (a jog, a setting) leaves the program's modal state alone.
    if (!line.empty() && line.front() == '$') return;
    // The line's X/Y/Z words are only collected here and applied after the loop, because their
    // meaning depends on a non-modal code or distance mode that may stand anywhere on the line.
    std::optional<double> axis[3];
    // The last of these codes on the line wins; 0 means the line has none.
    int nonModal = 0; // 40, 100, 280, 300, 530, 920
    std::optional<int> l;
    std::optional<int> motion;
    std::optional<int> units;
    bool probe = false;
    ForEachGCodeWord(line, [&](const TGCodeWord& word) {
        const int code = word.Tenths();
        switch (word.Letter) {
        case 'G':
            if (code == 0 || code == 10 || code == 20 || code == 30 || code == 800)
                motion = code;
            else if (code >= 381 && code <= 385) {
                motion = 10; // a probing move ends where it touched: the position is unknown
                probe = true;
            } else if (code == 200 || code == 210)
                units = code;
            else if (code == 900 || code == 910)
                state.Distance = code;
            else if (code == 901 || code == 911)
                state.ArcDistance = code;
            else if (code == 170 || code == 180 || code == 190)
                state.Plane = code;
            else if (code >= 540 && code <= 590 && code % 10 == 0)
                state.WorkOffset = code;
            else if (code == 930 || code == 940)
                state.FeedMode = code;
            else if (code == 40 || code == 100 || code == 280 || code == 300 || code == 530 || code == 920)
                nonModal = code;
            else if (code == 281 || code == 301)
                nonModal = 0; // stores a position; no move
            break;
        case 'M':
            if (code == 30 || code == 40 || code == 50)
                state.Spindle = code;
            else if (code == 70)
                state.Mist = true;
            else if (code == 80)
                state.Flood = true;
            else if (code == 90)
                state.Mist = state.Flood = false;
            break;
        case 'T':
            state.Tool = FormatGCodeNumber(word.Value);
            break;
        case 'S':
            state.SpindleSpeed = word.Value;
            break;
        case 'F':
            state.Feed = word.Value;
            break;
        case 'L':
            // Holds the L number itself: L20 has Tenths() 200, so l becomes 20.
            l = code / 10;
            break;
        case 'X':
            axis[0] = word.Value;
            break;
        case 'Y':
            axis[1] = word.Value;
            break;
        case 'Z':
            axis[2] = word.Value;
            break;
        default:
            break;
        }
    });

    // A change of units turns every length known so far into the new unit.
    if (units && state.Units != units) {
        // Going to G20 divides by 25.4 and going to G21 multiplies, so X 25.4 in mm becomes X 1 in
        // inches; the first units word, with no unit known before it, converts nothing.
        const double factor = state.Units ? (*units == 200 ? 1.0 / 25.4 : 25.4) : 1.0;
        for (std::optional<double>* value : {&state.X, &state.Y, &state.Z, &state.HighestZ, &state.Feed})
            if (*value) **value *= factor;
        state.Units = units;
    }
    // The motion is kept even on a line without axis words; a probing line then forgets every
    // position and stops here.
    if (motion) state.Motion = *motion;
    std::optional<double>* position[3] = {&state.X, &state.Y, &state.Z};
    if (probe) {
        for (std::optional<double>* value : position)
            value->reset();
        return;
    }
    // A line without X, Y or Z changes no known position, whatever its G code.
    const bool anyAxis = axis[0] || axis[1] || axis[2];
    if (!anyAxis) return;
    switch (nonModal) {
    case 40:
        return;
    case 100:
        // G10 L20 makes the given values the current position; other forms move an offset.
        for (int i = 0; i < 3; ++i)
            if (axis[i]) {
                if (l == 20)
                    *position[i] = axis[i];
                else
                    position[i]->reset();
            }
        return;
    case 920:
        for (int i = 0; i < 3; ++i)
            if (axis[i]) *position[i] = axis[i];
        // The position is taken as given, but the coordinate shift itself is not carried into the
        // preamble, hence the warning.
        AddWarning(state, TMessage{TMessageCode::StartSkippedG92, {}});
        return;
    case 280:
    case 300:
        for (std::optional<double>* value : position)
            value->reset();
        return;
    case 530:
        for (int i = 0; i < 3; ++i)
            if (axis[i]) position[i]->reset();
        return;
    default:
        break;
    }
    // In G91 an axis whose position is unknown stays unknown, since there is nothing to add the
    // step to.
    const bool incremental = state.Distance == 910;
    for (int i = 0; i < 3; ++i) {
        if (!axis[i]) continue;
        if (incremental) {
            if (*position[i]) **position[i] += *axis[i];
        } else {
            *position[i] = axis[i];
        }
    }
    // The highest Z seen so far, in the current unit, later sets the lowest safe height for the
    // approach.
    if (state.Z && (!state.HighestZ || *state.Z > *state.HighestZ)) state.HighestZ = state.Z;
}

// True for a line with X, Y or Z but no motion or non-modal code of its own: "X10 Y5" after a G1
// gives true, "G0 X10" gives false.
bool HasAxisWords(std::string_view line)
{
    bool axis = false;
    bool motion = false;
    bool nonModal = false;
    ForEachGCodeWord(line, [&](const TGCodeWord& word) {
        if (word.Letter == 'X' || word.Letter == 'Y' || word.Letter == 'Z') axis = true;
        if (word.Letter == 'G') {
            const int code = word.Tenths();
            if (code == 0 || code == 10 || code == 20 || code == 30 || code == 800 ||
                (code >= 381 && code <= 385))
                motion = true;
            if (code == 40 || code == 100 || code == 280 || code == 300 || code == 920) nonModal = true;
        }
    });
    // Only a line that moves by the modal motion needs it restored.
    return axis && !motion && !nonModal;
}

} // namespace

TProgramModalState GatherModalState(const TGCodeProgram& program, std::size_t line)
{
    TProgramModalState state;
    const std::size_t end = std::min(line, program.Count());
    for (std::size_t i = 0; i < end; ++i)
        TakeLine(state, program.Line(i));
    return state;
}

TStartPreamble BuildStartPreamble(const TGCodeProgram& program, std::size_t line,
                                  const TStartPointOptions& options)
{
    if (line >= program.Count())
        throw std::out_of_range("Zeile " + std::to_string(line + 1) + " gibt es nicht; das Programm hat " +
                                std::to_string(program.Count()) + " Zeilen");
    TProgramModalState state = GatherModalState(program, line);
    TStartPreamble preamble;
    preamble.Warnings = std::move(state.Warnings);
    std::vector<std::string>& out = preamble.Lines;
    // The options are in millimetres; under G20 a SafeZ of 10 becomes 0.3937 in the program's
    // inches.
    const double unit = state.Units == 200 ? 1.0 / 25.4 : 1.0; // millimetres into the program's unit

    // The units come first, so every number after them reads in the program's unit, which `unit`
    // already accounts for.
    for (const std::optional<int>& code : {state.Units, state.Plane, state.WorkOffset, state.ArcDistance})
        if (code) out.push_back(Code('G', *code));
    // The approach runs in absolute distances and feed per minute.
    if (state.FeedMode) out.push_back("G94");
    out.push_back("G90");
    if (!state.Tool.empty()) out.push_back("T" + state.Tool);

    // Never below the highest Z the program reached: SafeZ 5 with a HighestZ of 12 climbs to Z12.
    const double safeZ = std::max(options.SafeZ * unit, state.HighestZ.value_or(options.SafeZ * unit));
    out.push_back("G0 Z" + FormatGCodeNumber(safeZ));
    std::string above;
    if (state.X) above += " X" + FormatGCodeNumber(*state.X);
    if (state.Y) above += " Y" + FormatGCodeNumber(*state.Y);
    if (!above.empty()) out.push_back("G0" + above);
    if (!state.X || !state.Y) preamble.Warnings.push_back(TMessage{TMessageCode::StartXYUnknown, {}});

    // A running spindle gets its speed on the same line and an optional dwell, so it is up to
    // speed before the plunge.
    if (state.Spindle == 30 || state.Spindle == 40) {
        std::string spindle = Code('M', *state.Spindle);
        if (state.SpindleSpeed) spindle += " S" + FormatGCodeNumber(*state.SpindleSpeed);
        out.push_back(spindle);
        if (options.SpindleDwellSeconds > 0.0)
            out.push_back("G4 P" + FormatGCodeNumber(options.SpindleDwellSeconds));
    } else {
        if (state.SpindleSpeed) out.push_back("S" + FormatGCodeNumber(*state.SpindleSpeed));
        if (state.Spindle == 50) out.push_back("M5");
    }
    // Mist and Flood are optional: each comparison holds only for a known value, so M9 goes out
    // only when both are known to be off.
    if (state.Mist == true) out.push_back("M7");
    if (state.Flood == true) out.push_back("M8");
    if (state.Mist == false && state.Flood == false) out.push_back("M9");

    // Under G93 the program's F is no per-minute feed, so the plunge uses the option's feed
    // instead.
    const bool perMinute = state.FeedMode != 930;
    const double plungeFeed = perMinute && state.Feed ? *state.Feed : options.PlungeFeed * unit;
    if (state.Z)
        out.push_back("G1 Z" + FormatGCodeNumber(*state.Z) + " F" + FormatGCodeNumber(plungeFeed));
    else
        preamble.Warnings.push_back(TMessage{TMessageCode::StartZUnknown, {}});
    // The program's feed is set again only when the plunge has not already left it in force, for
    // example when Z was unknown or the plunge used a different feed.
    if (perMinute && state.Feed && (!state.Z || *state.Feed != plungeFeed))
        out.push_back("F" + FormatGCodeNumber(*state.Feed));

    // A start line that moves by the modal motion gets it back, with a move that stays in place.
    if (HasAxisWords(program.Line(line)) && state.Motion && !(state.Motion == 10 && state.Z)) {
        const int motion = *state.Motion;
        std::string here;
        if (state.X) here += " X" + FormatGCodeNumber(*state.X);
        if (state.Y) here += " Y" + FormatGCodeNumber(*state.Y);
        if (state.Z) here += " Z" + FormatGCodeNumber(*state.Z);
        if ((motion == 0 || motion == 10) && !here.empty())
            out.push_back(Code('G', motion) + here);
        else if (motion == 20 || motion == 30)
            preamble.Warnings.push_back(TMessage{TMessageCode::StartContinuesArc, {Code('G', motion)}});
    }
    // These come last so that every approach move above runs in G94 and G90.
    if (state.FeedMode == 930) out.push_back("G93");
    if (state.Distance == 910) out.push_back("G91");
    // Only the T word is sent, with no M6, so the warning asks that the right tool be clamped.
    if (!state.Tool.empty())
        preamble.Warnings.push_back(TMessage{TMessageCode::StartToolMustBeClamped, {state.Tool}});
    return preamble;
}
