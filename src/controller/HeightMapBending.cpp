/*
 * BendToHeightMap feeds each program line, in order, to one TBender, which tracks the program's
 * modal state (motion mode, plane, units, absolute or relative) and its last known work position.
 * Each line is either copied, possibly with a motion word put in front, or replaced by a chain of
 * short G0/G1 pieces whose Z gets the map's height added. Emitted lines go into one text buffer
 * with their end offsets and source line numbers, which the result program adopts at the end. A
 * refused line throws THeightMapBendError and stops the whole pass.
 */
#include "controller/HeightMapBending.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

#include "controller/GCodeWords.h"

namespace {

// A coordinate as G-code: a point and at most four decimals, no trailing zeros.
void AppendCoordinate(std::string& out, char letter, double value)
{
    // Rounding first makes the trimmed text match the four-decimal value, e.g. 2.50004 becomes
    // 2.5, written "2.5000" and trimmed to "2.5"; 3.0 ends as "3".
    value = std::round(value * 10000.0) / 10000.0;
    // A small negative such as -0.00004 rounds to -0.0, which compares equal to 0.0 and is
    // replaced by +0.
    if (value == 0.0) value = 0.0; // no "-0"
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    char* end = result.ptr;
    // The fixed format always writes a point and four decimals, so trimming stops at the point at
    // the latest.
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.') --end;
    out += letter;
    out.append(buffer, end);
}

// Map is held by reference and must outlive the bender; all fields below carry state from one Line
// call to the next.
struct TBender {
    TBender(const THeightMap& map, const THeightMapBendOptions& options) : Map(map), Options(options) {}

    const THeightMap& Map;
    THeightMapBendOptions Options;
    // Set by G20 (25.4) and G21 (1.0); converts program values to mm for comparing with BelowZ and
    // sampling the map.
    double Unit = 1.0; // mm per program unit

    std::string Text;
    // Ends holds the offset in Text just after each emitted line; FileLines runs parallel to it.
    std::vector<std::size_t> Ends;
    std::vector<std::uint32_t> FileLines;
    std::size_t BentMoves = 0, OutsideMoves = 0;

    // The program's modal state and position (work coordinates, program units).
    int Motion = 0;        // 0, 1, 2, 3; -1 for another (G38.x, G80)
    // Bent arcs come out as G1 pieces, so this can differ from Motion; a later line with axis
    // words but no motion word then gets "G<Motion>" put in front.
    int EmittedMotion = 0; // the motion mode the controller is in after the bent lines
    int Plane = 17;
    bool Relative = false;
    std::optional<double> X, Y, Z;

    void Emit(std::string_view line, std::uint32_t fileLine)
    {
        Text.append(line);
        Ends.push_back(Text.size());
        FileLines.push_back(fileLine);
    }

    // The programmed point (x, y, z) as the machine is to reach it.
    double BentZ(double x, double y, double z, bool& outside) const
    {
        // The limit is in mm, so z is converted first; a point at or above it is returned
        // unchanged. For an inch program, z = -0.01 is -0.254 mm, and a map height of 0.3 mm is
        // added as 0.3 / 25.4 ≈ 0.0118.
        if (!(z * Unit < Options.BelowZ)) return z;
        const THeightMap::TSample sample = Map.ValueAt(x * Unit, y * Unit);
        // Stays true once any piece of the move sampled outside the map.
        outside = outside || sample.Outside;
        return z + sample.Z / Unit;
    }

    [[noreturn]] void Refuse(std::size_t line, const std::string& what) const
    {
        throw THeightMapBendError("line " + std::to_string(line) + ": " + what);
    }

    void Line(std::string_view line, std::uint32_t fileLine);
};

void TBender::Line(std::string_view line, std::uint32_t fileLine)
{
    // X/Y/Z/I/J/R and motion G words are left out of rest, since each piece writes its own motion
    // word and coordinates.
    std::optional<double> wx, wy, wz, wi, wj, wr;
    std::optional<int> motionWord;
    bool machineCoordinates = false, nonModalMove = false, hasAxis = false;
    std::string rest; // the words kept on the first piece of a bent line
    ForEachGCodeWord(line, [&](const TGCodeWord& word) {
        bool keep = true;
        switch (word.Letter) {
        case 'X':
            wx = word.Value, hasAxis = true, keep = false;
            break;
        case 'Y':
            wy = word.Value, hasAxis = true, keep = false;
            break;
        case 'Z':
            wz = word.Value, hasAxis = true, keep = false;
            break;
        case 'I':
            wi = word.Value, keep = false;
            break;
        case 'J':
            wj = word.Value, keep = false;
            break;
        case 'R':
            wr = word.Value, keep = false;
            break;
        case 'G': {
            // The code is compared as ten times the G number, so G1 reads 10 and G38.2 reads 382.
            const int code = word.Tenths();
            if (code == 0 || code == 10 || code == 20 || code == 30) {
                motionWord = code / 10;
                keep = false;
            } else if (code >= 382 && code <= 385) {
                motionWord = -1;
            } else if (code == 800) {
                motionWord = -1;
            } else if (code == 170 || code == 180 || code == 190) {
                Plane = code / 10;
            } else if (code == 200) {
                Unit = 25.4;
            } else if (code == 210) {
                Unit = 1.0;
            } else if (code == 900) {
                Relative = false;
            } else if (code == 910) {
                Relative = true;
            } else if (code == 530) {
                // Local to this line: G53 applies only to the line it is on.
                machineCoordinates = true;
            } else if (code == 280 || code == 300 || code == 281 || code == 301) {
                // G28/G30 axis words name an intermediate point, so the line is not treated as a
                // bendable move.
                nonModalMove = true;
            } else if (code == 100) {
                Refuse(fileLine,
                       "setting a work zero (G10) would move the height map away from the work piece");
            } else if (code == 920) {
                Refuse(fileLine,
                       "coordinate offsets (G92) would move the height map away from the work piece");
            }
            break;
        }
        default:
            break;
        }
        if (keep) {
            if (!rest.empty()) rest += ' ';
            rest += word.Letter;
            rest.append(word.Text);
        }
    });
    // A motion word sets the mode for this line and all later ones.
    if (motionWord) Motion = *motionWord;
    const bool motionLine = hasAxis && !nonModalMove;

    // Relative distances are refused only on moves in work coordinates; G91 lines without such a
    // move are copied.
    if (motionLine && !machineCoordinates && Relative)
        Refuse(fileLine, "relative distances (G91) cannot be bent to a height map");
    if (!motionLine || machineCoordinates || Motion < 0) {
        // Not a move in work coordinates that could be bent: kept, and where it leaves the
        // machine is unknown when it moved by machine coordinates or another way.
        if (hasAxis && (machineCoordinates || nonModalMove || Motion < 0)) {
            // Only the axes the line named become unknown.
            if (wx) X.reset();
            if (wy) Y.reset();
            if (wz) Z.reset();
            if (nonModalMove) X.reset(), Y.reset(), Z.reset(); // G28, G30: by way of a stored point
        }
        // This line has no motion word of its own and the controller's mode differs from the
        // program's.
        if (motionLine && Motion >= 0 && !motionWord && EmittedMotion != Motion) {
            // After bent arcs the controller is in G1; this line relies on the program's mode.
            std::string fixed(1, 'G');
            fixed.append(std::to_string(Motion)).append(1, ' ').append(line);
            Emit(fixed, fileLine);
        } else {
            Emit(line, fileLine);
        }
        // Records the mode the controller is in after this copied line.
        if (motionLine && Motion >= 0)
            EmittedMotion = Motion;
        else if (motionWord)
            EmittedMotion = *motionWord;
        return;
    }

    // An axis the line does not name keeps its last known value as its end.
    const std::optional<double> fromX = X, fromY = Y, fromZ = Z;
    const std::optional<double> toX = wx ? wx : X, toY = wy ? wy : Y, toZ = wz ? wz : Z;
    X = toX, Y = toY, Z = toZ;
    const bool arc = Motion == 2 || Motion == 3;
    // A move is bent when either end is below the limit, e.g. a plunge from Z5 to Z-1 with the
    // limit at 0.5.
    const bool below = (fromZ && *fromZ * Unit < Options.BelowZ) || (toZ && *toZ * Unit < Options.BelowZ);
    // Any unknown end coordinate makes bending impossible.
    if (!below || !toX || !toY || !toZ) {
        // Above the limit, or a point is not known yet (the first moves of a program): as it is.
        if (!motionWord && EmittedMotion != Motion) {
            std::string fixed(1, 'G');
            fixed.append(std::to_string(Motion)).append(1, ' ').append(line);
            Emit(fixed, fileLine);
        } else {
            Emit(line, fileLine);
        }
        EmittedMotion = Motion;
        return;
    }
    if (arc && Plane != 17)
        Refuse(fileLine, "arcs outside the X/Y plane (G18, G19) cannot be bent to a height map");

    // The start: where the machine was, or for a first move with unknown X/Y its own end.
    const double sx = fromX.value_or(*toX), sy = fromY.value_or(*toY), sz = fromZ.value_or(*toZ);
    const double ex = *toX, ey = *toY, ez = *toZ;
    // The option is in mm; in an inch program 2 mm becomes about 0.0787.
    const double pieceLength = Options.PieceLength / Unit;
    bool outside = false;
    std::string piece;
    // G1, G2 and G3 all become G1 pieces; G0 stays G0.
    const int pieceMotion = Motion == 0 ? 0 : 1;
    const auto emitPiece = [&](double x, double y, double z, bool first) {
        piece.clear();
        // Kept words, such as the feed, go only on the first piece, so they take effect once,
        // before any movement.
        if (first && !rest.empty()) {
            piece = rest;
            piece += ' ';
        }
        piece += pieceMotion == 0 ? "G0 " : "G1 ";
        AppendCoordinate(piece, 'X', x);
        piece += ' ';
        AppendCoordinate(piece, 'Y', y);
        piece += ' ';
        AppendCoordinate(piece, 'Z', BentZ(x, y, z, outside));
        Emit(piece, fileLine);
    };

    if (!arc) {
        const double length = std::hypot(ex - sx, ey - sy);
        // A length of 5 with pieces of 2 gives ceil(2.5) = 3 pieces at t = 1/3, 2/3 and 1. The
        // 1e-9 keeps an exact multiple such as 4 / 2 at 2 pieces despite rounding.
        const auto pieces = static_cast<std::size_t>(std::max(1.0, std::ceil(length / pieceLength - 1e-9)));
        for (std::size_t k = 1; k <= pieces; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(pieces);
            // The last piece writes the programmed end exactly, not an interpolated value.
            if (k == pieces)
                emitPiece(ex, ey, ez, k == 1);
            else
                emitPiece(sx + (ex - sx) * t, sy + (ey - sy) * t, sz + (ez - sz) * t, k == 1);
        }
    } else {
        // The centre: I/J from the start, or from the radius (negative: the longer way round).
        double cx = 0.0, cy = 0.0;
        const bool clockwise = Motion == 2;
        if (wr) {
            const double dx = ex - sx, dy = ey - sy;
            const double chord = std::hypot(dx, dy);
            const double r = std::fabs(*wr);
            // A zero chord leaves the circle undefined with R, and a chord longer than the
            // diameter cannot be reached.
            if (chord == 0.0 || chord > 2.0 * r + 1e-6)
                Refuse(fileLine, "the arc's radius does not reach its end point");
            // The max keeps a chord that rounds just above the diameter from taking the square
            // root of a negative.
            const double h = std::sqrt(std::max(0.0, r * r - chord * chord / 4.0));
            // Left of the chord for a counter-clockwise short arc, right for a clockwise one.
            double side = clockwise ? -1.0 : 1.0;
            if (*wr < 0.0) side = -side;
            // The centre is the chord's midpoint moved h along the left normal (-dy, dx) / chord.
            // For start (0,0), end (2,0), R = √2 and G3: h = 1, side = 1, centre (1,1).
            cx = sx + dx / 2.0 - side * h * dy / chord;
            cy = sy + dy / 2.0 + side * h * dx / chord;
        } else {
            cx = sx + wi.value_or(0.0);
            cy = sy + wj.value_or(0.0);
        }
        const double startAngle = std::atan2(sy - cy, sx - cx);
        double sweep = std::atan2(ey - cy, ex - cx) - startAngle;
        const double full = 2.0 * std::numbers::pi;
        // The sweep is made negative for clockwise and positive for counter-clockwise. Equal start
        // and end angles give a full turn, -2π or +2π.
        if (clockwise) {
            if (sweep >= -1e-12) sweep -= full;
        } else {
            if (sweep <= 1e-12) sweep += full;
        }
        // A start and end that differ only by rounding make a full circle only with I/J.
        const double startRadius = std::hypot(sx - cx, sy - cy), endRadius = std::hypot(ex - cx, ey - cy);
        // With I/J, start and end radii can differ. The larger one sets the length, and the radius
        // is interpolated per piece so the pieces end at the programmed point. A quarter turn of
        // radius 4 is ≈ 6.28 long, which makes 4 pieces of 2.
        const double length = std::fabs(sweep) * std::max(startRadius, endRadius);
        const auto pieces = static_cast<std::size_t>(std::max(1.0, std::ceil(length / pieceLength - 1e-9)));
        for (std::size_t k = 1; k <= pieces; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(pieces);
            if (k == pieces) {
                emitPiece(ex, ey, ez, k == 1);
                break;
            }
            const double angle = startAngle + sweep * t;
            const double radius = startRadius + (endRadius - startRadius) * t;
            emitPiece(cx + radius * std::cos(angle), cy + radius * std::sin(angle), sz + (ez - sz) * t,
                      k == 1);
        }
    }
    // After the pieces the controller is in G0 or G1, whatever the program's mode.
    EmittedMotion = pieceMotion;
    ++BentMoves;
    if (outside) ++OutsideMoves;
}

} // namespace

THeightMapBendResult BendToHeightMap(const TGCodeProgram& program, const THeightMap& map,
                                     const THeightMapBendOptions& options)
{
    // The negated comparison also rejects NaN. BelowZ may be any finite value.
    if (!std::isfinite(options.BelowZ) || !std::isfinite(options.PieceLength) ||
        !(options.PieceLength >= 0.01))
        throw std::invalid_argument("the pieces of a bent move must be at least 0.01 mm long");
    TBender bender(map, options);
    // Room for the program's text and half again as much, since bent lines usually expand.
    bender.Text.reserve(program.Text().size() + program.Text().size() / 2);
    bender.Ends.reserve(program.Count());
    bender.FileLines.reserve(program.Count());
    for (std::size_t index = 0; index < program.Count(); ++index)
        bender.Line(program.Line(index), static_cast<std::uint32_t>(program.FileLine(index)));
    THeightMapBendResult result;
    // The buffers are moved into the result program, so the bender is not used after this.
    result.Program.Adopt(std::move(bender.Text), std::move(bender.Ends), std::move(bender.FileLines));
    result.BentMoves = bender.BentMoves;
    result.OutsideMoves = bender.OutsideMoves;
    return result;
}
