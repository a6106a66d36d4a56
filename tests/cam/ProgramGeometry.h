/*
 * Lets tests judge a program by where it puts the tool. Word pulls one numeric word from a line,
 * and ReadMoves turns G0 to G3 lines into TMove records carrying start, end, Z and, for arcs, the
 * centre and signed sweep. TMove can then report its length and any point along it. TOutline holds
 * an exact outline of segments and arcs and measures how far a point lies from it, and
 * CurvesDrawing supplies those outlines to compare with points sampled from the moves.
 */
#pragma once

// The geometry of a milling program, read back from its lines, and the true outlines of the
// drawings the curve tests cut, so that tests judge a program by where it moves the tool.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace ProgramGeometry {

constexpr double Pi = 3.14159265358979323846;

struct TXY {
    double X = 0.0, Y = 0.0;
};

struct TMove {
    int Motion = 0; // 0, 1, 2 (clockwise arc), 3
    TXY From, To;
    double FromZ = 0.0, ToZ = 0.0;
    TXY Centre;         // arcs
    double Sweep = 0.0; // arcs: radians, negative clockwise
    double Length() const;
    // The point a fraction 0..1 along the move, and its Z.
    TXY PointAt(double t) const;
    double ZAt(double t) const { return FromZ + t * (ToZ - FromZ); }
};

inline double Distance(const TXY& a, const TXY& b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

// Ignores everything after ';' and takes the letter only at the line start or after a space, so
// "G1 X10.5 ; X9" gives X = 10.5. A letter with no number after it is skipped and the search goes
// on.
inline std::optional<double> Word(const std::string& line, char letter)
{
    const std::string code = line.substr(0, line.find(';'));
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] != letter || (i > 0 && code[i - 1] != ' ')) continue;
        double value = 0.0;
        const char* begin = code.data() + i + 1;
        const auto [end, error] = std::from_chars(begin, code.data() + code.size(), value);
        if (error == std::errc() && end != begin) return value;
    }
    return std::nullopt;
}

// The moves of a program of G0/G1/G2/G3 lines in absolute millimetres, starting at (0, 0, 0).
inline std::vector<TMove> ReadMoves(const std::vector<std::string>& lines)
{
    std::vector<TMove> moves;
    TXY at;
    double z = 0.0;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] != 'G') continue;
        const std::optional<double> g = Word(line, 'G');
        // Only integral G values up to 3 are moves, so lines such as "G21" or "G90" are skipped
        // without changing the position.
        if (!g || *g > 3.0 || *g != std::floor(*g)) continue;
        TMove m;
        m.Motion = int(*g);
        m.From = at;
        m.FromZ = z;
        // An axis missing from the line keeps its previous value.
        m.To = TXY{Word(line, 'X').value_or(at.X), Word(line, 'Y').value_or(at.Y)};
        m.ToZ = Word(line, 'Z').value_or(z);
        if (m.Motion >= 2) {
            m.Centre = TXY{at.X + Word(line, 'I').value_or(0.0), at.Y + Word(line, 'J').value_or(0.0)};
            const double a0 = std::atan2(at.Y - m.Centre.Y, at.X - m.Centre.X);
            double sweep = std::atan2(m.To.Y - m.Centre.Y, m.To.X - m.Centre.X) - a0;
            // G2 pushes the sweep into [-2π, 0) and G3 into (0, 2π], so an arc whose end equals
            // its start sweeps a full turn rather than zero.
            if (m.Motion == 2)
                while (sweep >= 0.0)
                    sweep -= 2.0 * Pi;
            else
                while (sweep <= 0.0)
                    sweep += 2.0 * Pi;
            m.Sweep = sweep;
        }
        moves.push_back(m);
        at = m.To;
        z = m.ToZ;
    }
    return moves;
}

// Measured in the XY plane only; an arc's length is its start radius times the absolute sweep.
inline double TMove::Length() const
{
    if (Motion < 2) return Distance(From, To);
    return std::fabs(Sweep) * Distance(From, Centre);
}

// For arcs the radius is blended from the start radius to the end radius, so t = 1 lands on To
// even when the two radii differ slightly.
inline TXY TMove::PointAt(double t) const
{
    if (Motion < 2) return TXY{From.X + t * (To.X - From.X), From.Y + t * (To.Y - From.Y)};
    const double r0 = Distance(From, Centre), r1 = Distance(To, Centre);
    const double a = std::atan2(From.Y - Centre.Y, From.X - Centre.X) + t * Sweep;
    const double r = r0 + t * (r1 - r0);
    return TXY{Centre.X + r * std::cos(a), Centre.Y + r * std::sin(a)};
}

// An outline of lines and counter-clockwise arcs; the distance of a point from it.
struct TOutline {
    struct TLine {
        TXY A, B;
    };
    struct TArc {
        TXY Centre;
        double Radius = 0.0, FromDegrees = 0.0, SweepDegrees = 0.0;
    };
    std::vector<TLine> Lines;
    std::vector<TArc> Arcs;

    double DistanceTo(const TXY& p) const
    {
        double best = 1e300;
        for (const TLine& l : Lines) {
            const double ex = l.B.X - l.A.X, ey = l.B.Y - l.A.Y;
            // Projects p onto the segment and clamps t to 0..1, so points beyond an end measure to
            // that end.
            double t = ((p.X - l.A.X) * ex + (p.Y - l.A.Y) * ey) / (ex * ex + ey * ey);
            t = std::fmax(0.0, std::fmin(1.0, t));
            best = std::fmin(best, Distance(p, TXY{l.A.X + t * ex, l.A.Y + t * ey}));
        }
        for (const TArc& a : Arcs) {
            // The angle is measured from the arc's start and wrapped into 0..360. Within the sweep
            // the distance is radial; otherwise the nearer endpoint counts. For the arc at (340,5)
            // starting at -90°, a point due east of the centre gives 90, inside its 180° sweep.
            double angle = std::atan2(p.Y - a.Centre.Y, p.X - a.Centre.X) * 180.0 / Pi - a.FromDegrees;
            angle -= 360.0 * std::floor(angle / 360.0);
            if (angle <= a.SweepDegrees) {
                best = std::fmin(best, std::fabs(Distance(p, a.Centre) - a.Radius));
            } else {
                for (double end : {a.FromDegrees, a.FromDegrees + a.SweepDegrees}) {
                    const double r = end * Pi / 180.0;
                    best = std::fmin(best, Distance(p, TXY{a.Centre.X + a.Radius * std::cos(r),
                                                           a.Centre.Y + a.Radius * std::sin(r)}));
                }
            }
        }
        return best;
    }
};

// The outlines of tests/cam/fixtures/curves.dxf, in its order.
inline std::vector<TOutline> CurvesDrawing()
{
    // By their numbers: a circle of radius 100, and a slot 40 long and 10 wide with round ends.
    // Then a 60 by 40 rectangle with 6 mm round corners, and a 40 by 40 square whose right side is
    // a half circle of radius 20.
    std::vector<TOutline> outlines(4);
    outlines[0].Arcs = {{{0, 0}, 100, 0, 360}};
    outlines[1].Lines = {{{300, 0}, {340, 0}}, {{340, 10}, {300, 10}}};
    outlines[1].Arcs = {{{340, 5}, 5, -90, 180}, {{300, 5}, 5, 90, 180}};
    outlines[2].Lines = {
        {{406, 0}, {454, 0}}, {{460, 6}, {460, 34}}, {{454, 40}, {406, 40}}, {{400, 34}, {400, 6}}};
    outlines[2].Arcs = {
        {{454, 6}, 6, -90, 90}, {{454, 34}, 6, 0, 90}, {{406, 34}, 6, 90, 90}, {{406, 6}, 6, 180, 90}};
    outlines[3].Lines = {{{500, 0}, {540, 0}}, {{540, 40}, {500, 40}}, {{500, 40}, {500, 0}}};
    outlines[3].Arcs = {{{540, 20}, 20, -90, 180}};
    return outlines;
}

} // namespace ProgramGeometry
