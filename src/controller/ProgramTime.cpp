#include "controller/ProgramTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "controller/GCodeProgram.h"

namespace {

constexpr double MillimetresPerInch = 25.4;
constexpr double TwoPi = 2.0 * std::numbers::pi;

// The words of one line that matter for its duration.
struct TLineWords {
    int Motion = -1;         // 0, 1, 2, 3 or 38 (a probe moves at feed); -1: none on this line
    bool Dwell = false;      // G4
    bool NoMove = false;     // G10, G28, G30, G92: axis words are no move of this line
    bool SetsOrigin = false; // G92, or G10 with L20: the current point gets the axis values
    int Units = 0;           // 20 or 21
    int Distance = 0;        // 90 or 91
    int Plane = 0;           // 17, 18 or 19
    int FeedMode = 0;        // 93 (inverse time) or 94
    bool HasAxis[3] = {false, false, false};
    double Axis[3] = {0, 0, 0};
    bool HasOffset[3] = {false, false, false}; // I, J, K
    double Offset[3] = {0, 0, 0};
    bool HasR = false;
    double R = 0;
    bool HasF = false;
    double F = 0;
    bool HasP = false;
    double P = 0;
    double L = 0;
};

struct TModalState {
    double Position[3] = {0, 0, 0}; // mm
    int Motion = 0;
    bool Inch = false;
    bool Incremental = false;
    int Plane = 17;
    bool InverseTime = false;
    double Feed = 0; // mm/min, or moves per minute in inverse time
};

// Lengths from sane coordinates: std::hypot guards against overflow at a high price per call.
double Length(double a, double b, double c = 0.0)
{
    return std::sqrt(a * a + b * b + c * c);
}

// A number of a G-code word: the plain form "[-]digits[.digits]" read directly (a time estimate
// needs no last-bit rounding, and this runs a few million times per large program), anything
// else through from_chars. Answers where the number ends, or null when there is none.
const char* ReadNumber(const char* p, const char* end, double& value)
{
    static constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    for (; q < end && *q >= '0' && *q <= '9'; ++q, ++digits)
        mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
    if (q < end && *q == '.')
        for (++q; q < end && *q >= '0' && *q <= '9'; ++q, ++digits, ++fraction)
            mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
    const bool plain = digits > 0 && digits <= 18 && (q == end || (*q != 'e' && *q != 'E'));
    if (plain) {
        value = static_cast<double>(mantissa) / PowersOfTen[fraction];
        if (negative) value = -value;
        return q;
    }
    if (p < end && *p == '+') ++p; // from_chars takes no plus sign
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc() || !std::isfinite(value)) return nullptr;
    return next;
}

bool IsLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Reads the words of a cleaned line. Unknown letters and anything unreadable are skipped.
void ReadWords(std::string_view line, TLineWords& words)
{
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end) {
        const char letter = *p;
        if (letter == ';') return; // a comment to the end of the line
        ++p;
        if (!IsLetter(letter)) continue;
        while (p < end && *p == ' ')
            ++p;
        double value = 0;
        const char* next = ReadNumber(p, end, value);
        if (!next) continue; // a letter that follows is read as the next word
        p = next;
        switch (letter) {
        case 'G': {
            const long code = std::lround(value * 10.0);
            switch (code) {
            case 0:
            case 10:
            case 20:
            case 30:
                words.Motion = static_cast<int>(code / 10);
                break;
            case 382:
            case 383:
            case 384:
            case 385:
                words.Motion = 38;
                break;
            case 800:
                words.Motion = 80;
                break;
            case 40:
                words.Dwell = true;
                break;
            case 100:
            case 280:
            case 300:
                words.NoMove = true;
                break;
            case 920:
                words.NoMove = words.SetsOrigin = true;
                break;
            case 200:
            case 210:
                words.Units = static_cast<int>(code / 10);
                break;
            case 900:
            case 910:
                words.Distance = static_cast<int>(code / 10);
                break;
            case 170:
            case 180:
            case 190:
                words.Plane = static_cast<int>(code / 10);
                break;
            case 930:
            case 940:
                words.FeedMode = static_cast<int>(code / 10);
                break;
            default:
                break;
            }
            break;
        }
        case 'X':
        case 'Y':
        case 'Z':
            words.HasAxis[letter - 'X'] = true;
            words.Axis[letter - 'X'] = value;
            break;
        case 'I':
        case 'J':
        case 'K':
            words.HasOffset[letter - 'I'] = true;
            words.Offset[letter - 'I'] = value;
            break;
        case 'R':
            words.HasR = true;
            words.R = value;
            break;
        case 'F':
            words.HasF = true;
            words.F = value;
            break;
        case 'P':
            words.HasP = true;
            words.P = value;
            break;
        case 'L':
            words.L = value;
            break;
        default:
            break;
        }
    }
}

// The length of an arc from `from` to `to` in the state's plane, helix included. Malformed arcs
// (no centre, a radius too short for the chord) count as the straight chord: the controller
// refuses them, and an estimate must not become infinite.
double ArcLength(const TModalState& state, const TLineWords& words, const double from[3], const double to[3],
                 bool clockwise)
{
    // The two axes of the plane and the linear axis, in the order that keeps the turning sense.
    int a = 0, b = 1, linear = 2;
    if (state.Plane == 18) a = 2, b = 0, linear = 1;
    if (state.Plane == 19) a = 1, b = 2, linear = 0;
    const double scale = state.Inch ? MillimetresPerInch : 1.0;
    const double chordA = to[a] - from[a];
    const double chordB = to[b] - from[b];
    const double chord = Length(chordA, chordB);
    const double rise = to[linear] - from[linear];
    double planar = chord;

    if (words.HasR) {
        const double radius = std::abs(words.R) * scale;
        if (chord > 0 && radius * 2.0 >= chord * (1.0 - 1e-9)) {
            double sweep = 2.0 * std::asin(std::min(1.0, chord / (2.0 * radius)));
            if (words.R < 0) sweep = TwoPi - sweep; // the longer way round
            planar = radius * sweep;
        }
    } else if (words.HasOffset[a] || words.HasOffset[b]) {
        const double centreA = from[a] + words.Offset[a] * scale;
        const double centreB = from[b] + words.Offset[b] * scale;
        const double radius = Length(from[a] - centreA, from[b] - centreB);
        const double startAngle = std::atan2(from[b] - centreB, from[a] - centreA);
        const double endAngle = std::atan2(to[b] - centreB, to[a] - centreA);
        double sweep = clockwise ? startAngle - endAngle : endAngle - startAngle;
        // The same start and end point is a full circle.
        if (sweep <= 1e-9) sweep += TwoPi;
        if (radius > 0) planar = radius * sweep;
    }
    return Length(planar, rise);
}

class TLineTimer
{
  public:
    explicit TLineTimer(const TRapidRates& rates) : FRates(rates) {}

    double Seconds(std::string_view line)
    {
        if (line.empty() || line.front() == '$') return 0.0; // settings, jogs, homing
        TLineWords words;
        ReadWords(line, words);
        TModalState& s = FState;
        if (words.Units) s.Inch = words.Units == 20;
        if (words.Distance) s.Incremental = words.Distance == 91;
        if (words.Plane) s.Plane = words.Plane;
        if (words.FeedMode) s.InverseTime = words.FeedMode == 93;
        if (words.HasF) s.Feed = s.InverseTime ? words.F : words.F * (s.Inch ? MillimetresPerInch : 1.0);
        if (words.Dwell) return words.HasP ? std::max(0.0, words.P) : 0.0;
        if (words.Motion >= 0) s.Motion = words.Motion;
        const double scale = s.Inch ? MillimetresPerInch : 1.0;
        if (words.NoMove) {
            // The machine stays; only the coordinates of where it stands change.
            if (words.SetsOrigin || std::lround(words.L) == 20)
                for (int i = 0; i < 3; ++i)
                    if (words.HasAxis[i]) s.Position[i] = words.Axis[i] * scale;
            return 0.0;
        }
        if (!words.HasAxis[0] && !words.HasAxis[1] && !words.HasAxis[2]) return 0.0;

        double to[3];
        for (int i = 0; i < 3; ++i) {
            to[i] = s.Position[i];
            if (words.HasAxis[i])
                to[i] = s.Incremental ? s.Position[i] + words.Axis[i] * scale : words.Axis[i] * scale;
        }
        double seconds = 0.0;
        switch (s.Motion) {
        case 0:
            for (int i = 0; i < 3; ++i)
                if (FRates[i] > 0)
                    seconds = std::max(seconds, std::abs(to[i] - s.Position[i]) / FRates[i] * 60.0);
            break;
        case 1:
        case 2:
        case 3:
        case 38: {
            const double length =
                s.Motion == 2 || s.Motion == 3
                    ? ArcLength(s, words, s.Position, to, s.Motion == 2)
                    : Length(to[0] - s.Position[0], to[1] - s.Position[1], to[2] - s.Position[2]);
            // Without a feed the controller refuses the move, so it takes no time.
            if (s.Feed > 0) seconds = s.InverseTime ? 60.0 / s.Feed : length / s.Feed * 60.0;
            break;
        }
        default:
            break; // G80: axis words move nothing
        }
        for (int i = 0; i < 3; ++i)
            s.Position[i] = to[i];
        return std::isfinite(seconds) ? seconds : 0.0;
    }

  private:
    TRapidRates FRates;
    TModalState FState;
};

} // namespace

TProgramTime::TProgramTime(const TGCodeProgram& program, const TRapidRates& rapidRates)
    : FRapidRates(rapidRates)
{
    TLineTimer timer(rapidRates);
    FEnds.resize(program.Count());
    double total = 0.0;
    for (std::size_t i = 0; i < program.Count(); ++i) {
        total += timer.Seconds(program.Line(i));
        FEnds[i] = total;
    }
}

double TProgramTime::SecondsBefore(std::size_t line) const
{
    if (line == 0 || FEnds.empty()) return 0.0;
    return FEnds[std::min(line, FEnds.size()) - 1];
}

double LineSequenceSeconds(const std::vector<std::string>& lines, const TRapidRates& rapidRates)
{
    TLineTimer timer(rapidRates);
    double total = 0.0;
    for (const std::string& line : lines)
        total += timer.Seconds(line);
    return total;
}

TJobTimes EstimateJobTimes(const TProgramTime& estimate, std::size_t startLine, std::size_t currentLine,
                           double elapsedSeconds)
{
    TJobTimes times;
    times.ElapsedSeconds = std::max(0.0, elapsedSeconds);
    currentLine = std::max(currentLine, startLine);
    if (times.ElapsedSeconds > 0)
        times.LinesPerSecond = static_cast<double>(currentLine - startLine) / times.ElapsedSeconds;
    if (estimate.Count() == 0) {
        times.RemainingSeconds = -1.0;
        return times;
    }
    const double done = estimate.SecondsBefore(currentLine) - estimate.SecondsBefore(startLine);
    const double rest = estimate.TotalSeconds() - estimate.SecondsBefore(currentLine);
    // A few seconds of both make the ratio meaningful; it is bounded so that one long dwell or
    // a hold does not throw the figure off by orders of magnitude.
    double pace = 1.0;
    if (done >= 2.0 && times.ElapsedSeconds >= 5.0) pace = std::clamp(times.ElapsedSeconds / done, 0.2, 20.0);
    times.RemainingSeconds = rest * pace;
    return times;
}

std::string FormatDuration(double seconds)
{
    if (!(seconds >= 0)) return "-";
    const long long whole = std::llround(std::min(seconds, 1e9));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}
