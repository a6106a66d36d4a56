/*
 * Turns closed toolpath contours into G-code lines whose curves can be cut as G2/G3 arcs and whose
 * passes enter the material by a straight plunge, a ramp along the path or a helix.
 * GenerateShapedGCodeForToolpaths builds a TLoop per contour (line and arc pieces with cumulative
 * distances), places tab zones by distance along it, picks a helix if one is asked for and fits,
 * then calls WalkPass once per depth. WalkPass splits each pass at piece starts, tab edges and the
 * ramp end, works out Z on each interval and hands moves to one shared TMoveWriter, which
 * remembers the current XY, Z and feed. That writer state must match the machine position, because
 * arc centres are written relative to its At and each pass starts where the previous one ended.
 */
#include "toolpath/ShapedCutEmitter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "toolpath/ArcFitting.h"
#include "toolpath/GCodeEmitter.h"
#include "toolpath/PassesAndTabs.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
// Arc pieces shorter than this are cut straight: the controller's arc check is meaningless there.
constexpr double ShortestArcPiece = 0.01;

// Brings d into [0, total); a result that rounds up to total or falls below zero becomes 0. With
// total 10, d = -3 gives 7 and d = 23 gives 3.
double Wrap(double d, double total)
{
    d -= std::floor(d / total) * total;
    if (d >= total || d < 0.0) d = 0.0;
    return d;
}

// A closed path of lines and arcs with the distances along it.
class TLoop
{
  public:
    // Walks the segments from FPath.Start, recording each piece's start point and length and a
    // running total, so FCumulative holds Count()+1 entries from 0 up to Length().
    explicit TLoop(TSegmentPath path) : FPath(std::move(path))
    {
        TPointD at = FPath.Start;
        FCumulative.push_back(0.0);
        for (const TPathSegment& s : FPath.Segments) {
            TPiece piece;
            piece.Start = at;
            piece.Segment = s;
            if (s.Arc) {
                piece.StartRadius = std::hypot(at.X - s.Centre.X, at.Y - s.Centre.Y);
                piece.EndRadius = std::hypot(s.End.X - s.Centre.X, s.End.Y - s.Centre.Y);
                piece.StartAngle = std::atan2(at.Y - s.Centre.Y, at.X - s.Centre.X);
                // The sweep is forced into the segment's direction: clockwise gives [-2π, 0) and
                // counter-clockwise (0, 2π], so an arc whose end angle equals its start angle
                // becomes a full turn rather than nothing.
                double sweep = std::atan2(s.End.Y - s.Centre.Y, s.End.X - s.Centre.X) - piece.StartAngle;
                if (s.Clockwise)
                    while (sweep >= 0.0)
                        sweep -= 2.0 * Pi;
                else
                    while (sweep <= 0.0)
                        sweep += 2.0 * Pi;
                piece.Sweep = sweep;
                // Start and end radii may differ, so the length uses their mean; PointIn
                // interpolates the radius linearly to match.
                piece.Length = std::fabs(sweep) * (piece.StartRadius + piece.EndRadius) / 2.0;
            } else {
                piece.Length = std::hypot(s.End.X - at.X, s.End.Y - at.Y);
            }
            FPieces.push_back(piece);
            FCumulative.push_back(FCumulative.back() + piece.Length);
            at = s.End;
        }
    }

    double Length() const { return FCumulative.back(); }
    size_t Count() const { return FPieces.size(); }
    double PieceStart(size_t k) const { return FCumulative[k]; }
    double PieceLength(size_t k) const { return FPieces[k].Length; }
    bool IsArc(size_t k) const { return FPieces[k].Segment.Arc; }
    bool Clockwise(size_t k) const { return FPieces[k].Segment.Clockwise; }
    const TPointD& Centre(size_t k) const { return FPieces[k].Segment.Centre; }

    // upper_bound finds the first cumulative distance beyond position, so the piece before it
    // starts at or before position. With cumulative {0, 3, 5}, position 3 gives piece 1; position
    // 5, the very end, gives index 2 and is clamped to the last piece, 1.
    size_t PieceAt(double position) const
    {
        const auto it = std::upper_bound(FCumulative.begin(), FCumulative.end(), position);
        const size_t k = it == FCumulative.begin() ? 0 : size_t(it - FCumulative.begin()) - 1;
        return std::min(k, FPieces.size() - 1);
    }

    // The point `along` mm into piece k.
    TPointD PointIn(size_t k, double along) const
    {
        const TPiece& p = FPieces[k];
        // A zero-length piece has no direction, so its start stands for every point in it.
        if (p.Length <= 0.0) return p.Start;
        const double t = std::clamp(along / p.Length, 0.0, 1.0);
        if (t >= 1.0) return p.Segment.End;
        if (!p.Segment.Arc)
            return TPointD{p.Start.X + t * (p.Segment.End.X - p.Start.X),
                           p.Start.Y + t * (p.Segment.End.Y - p.Start.Y)};
        // Angle and radius both move linearly with t, the same model the constructor's length
        // assumes.
        const double angle = p.StartAngle + t * p.Sweep;
        const double radius = p.StartRadius + t * (p.EndRadius - p.StartRadius);
        return TPointD{p.Segment.Centre.X + radius * std::cos(angle),
                       p.Segment.Centre.Y + radius * std::sin(angle)};
    }

    TPointD PointAt(double position) const
    {
        // Positions outside [0, Length()) are wrapped, so callers may step before 0 or past the
        // end, as FindHelix does.
        position = Wrap(position, Length());
        const size_t k = PieceAt(position);
        return PointIn(k, position - FCumulative[k]);
    }

  private:
    struct TPiece {
        TPointD Start;
        TPathSegment Segment;
        double Length = 0.0;
        double StartRadius = 0.0, EndRadius = 0.0, StartAngle = 0.0, Sweep = 0.0;
    };
    TSegmentPath FPath;
    std::vector<TPiece> FPieces;
    std::vector<double> FCumulative;
};

void AppendNumber(std::string& line, char word, double value)
{
    line += ' ';
    line += word;
    line += FormatFixed(value, 3);
}

// Writes the moves of a program, F only where it changes.
class TMoveWriter
{
  public:
    explicit TMoveWriter(std::vector<std::string>& lines) : FLines(lines) {}

    // Adds the F word only when no feed has been written yet or the value differs by more than
    // 1e-6 from the last one. Plunge lines built by the caller also go through here, so the
    // remembered feed stays right.
    void Feed(std::string& line, double value)
    {
        if (FWritten && std::fabs(value - FLast) <= 1e-6) return;
        line += " F" + FormatFixed(value, 1);
        FLast = value;
        FWritten = true;
    }

    void Vertical(double z, double feed)
    {
        std::string line = "G1 Z" + FormatFixed(z, 3);
        Feed(line, feed);
        FLines.push_back(std::move(line));
        Z = z;
    }

    void Line(const TPointD& to, double z, double feed)
    {
        std::string line = "G1";
        AppendNumber(line, 'X', to.X);
        AppendNumber(line, 'Y', to.Y);
        // Z is written only when it changes, so a level move carries XY alone.
        if (std::fabs(z - Z) > 1e-6) AppendNumber(line, 'Z', z);
        Feed(line, feed);
        FLines.push_back(std::move(line));
        At = to;
        Z = z;
    }

    void Arc(const TPointD& to, double z, const TPointD& centre, bool clockwise, double feed)
    {
        std::string line = clockwise ? "G2" : "G3";
        AppendNumber(line, 'X', to.X);
        AppendNumber(line, 'Y', to.Y);
        if (std::fabs(z - Z) > 1e-6) AppendNumber(line, 'Z', z);
        AppendNumber(line, 'I', centre.X - At.X);
        AppendNumber(line, 'J', centre.Y - At.Y);
        Feed(line, feed);
        FLines.push_back(std::move(line));
        At = to;
        Z = z;
    }

    // Current XY and Z as written so far; WalkPass and the generator read them to decide when a
    // vertical move is needed.
    TPointD At;
    double Z = 0.0;

  private:
    std::vector<std::string>& FLines;
    bool FWritten = false;
    double FLast = 0.0;
};

// The tab zones of a loop at one pass.
struct TTabs {
    std::vector<double> Centres;
    double Half = 0.0;
    double Length = 0.0;
    bool Any() const { return !Centres.empty(); }
    // Distances are measured round the loop both ways, so with Length 100 a tab centred at 1 also
    // covers position 99.5 when Half is at least 1.5.
    bool Inside(double position) const
    {
        for (double c : Centres) {
            double gap = std::fabs(Wrap(position, Length) - c);
            if (gap > Length / 2.0) gap = Length - gap;
            if (gap <= Half) return true;
        }
        return false;
    }
    // How far the position lies behind the end of the nearest tab before it.
    double SinceTabEnd(double position) const
    {
        // Starts at Length, so with no centres the result is a whole loop. With a centre at 10,
        // Half 2 and Length 100, position 15 gives 3 and position 5 gives 93.
        double best = Length;
        for (double c : Centres)
            best = std::min(best, Wrap(position - (c + Half), Length));
        return best;
    }
};

// Describes one WalkPass call. The walk distance t runs from 0 at Start to WalkLength and may
// exceed the loop length, so a ramped pass wraps past its own start.
struct TPassPlan {
    double Start = 0.0;      // position on the loop
    double WalkLength = 0.0; // how far the pass goes along the loop
    double FromZ = 0.0;      // Z where a ramp begins
    double PassZ = 0.0;
    double TabZ = 0.0;
    double Slope = 0.0;      // tan of the ramp angle; 0: vertical
    double RampLength = 0.0; // 0: no ramp along the path
};

// One pass along the loop: the ramp (if any), tabs lifted and, with a slope, left at it.
void WalkPass(const TLoop& loop, const TTabs& tabs, const TPassPlan& plan, bool arcs, double feed,
              TMoveWriter& out)
{
    const double total = loop.Length();
    // breaks are walk distances at which the piece, the tab state or the ramp state can change.
    // Between two neighbouring breaks all three are fixed, so the interval's midpoint decides
    // them.
    std::vector<double> breaks{0.0, plan.WalkLength};
    auto addRepeated = [&](double position) {
        // Each loop position recurs every total along the walk, because a ramped walk is longer
        // than one round.
        for (double t = Wrap(position - plan.Start, total); t < plan.WalkLength; t += total)
            breaks.push_back(t);
    };
    for (size_t k = 0; k < loop.Count(); ++k)
        addRepeated(loop.PieceStart(k));
    for (double c : tabs.Centres) {
        addRepeated(c - tabs.Half);
        addRepeated(c + tabs.Half);
    }
    if (plan.RampLength > 0.0 && plan.RampLength < plan.WalkLength) breaks.push_back(plan.RampLength);
    std::sort(breaks.begin(), breaks.end());
    // Breaks closer than 1e-7 are merged so no near-empty moves are written.
    breaks.erase(std::unique(breaks.begin(), breaks.end(), [](double a, double b) { return b - a < 1e-7; }),
                 breaks.end());

    struct TPending {
        size_t Piece = 0;
        double From = 0.0, To = 0.0; // along the piece
        double StartZ = 0.0, EndZ = 0.0;
    };
    std::optional<TPending> pending;
    // pending holds the last straight or arc stretch not yet written, so that level stretches on
    // one piece can be joined into a single move; flush writes it out.
    auto flush = [&]() {
        if (!pending) return;
        const TPointD end = loop.PointIn(pending->Piece, pending->To);
        // An arc piece becomes G2/G3 only when arcs are on and the stretch is at least
        // ShortestArcPiece long; otherwise its chord is cut straight.
        const bool asArc =
            arcs && loop.IsArc(pending->Piece) && pending->To - pending->From >= ShortestArcPiece;
        if (asArc)
            out.Arc(end, pending->EndZ, loop.Centre(pending->Piece), loop.Clockwise(pending->Piece), feed);
        else
            out.Line(end, pending->EndZ, feed);
        pending.reset();
    };

    for (size_t b = 0; b + 1 < breaks.size(); ++b) {
        const double t0 = breaks[b], t1 = breaks[b + 1];
        if (t1 - t0 < 1e-9) continue;
        const double tm = (t0 + t1) / 2.0;
        const double pm = Wrap(plan.Start + tm, total);
        const bool ramping = plan.RampLength > 0.0 && tm < plan.RampLength;
        // The base ramp descends from FromZ by Slope per mm while t lies within RampLength; after
        // that it is the pass depth.
        auto base = [&](double t) { return ramping ? plan.FromZ - plan.Slope * t : plan.PassZ; };
        const bool inTab = tabs.Any() && tabs.Inside(pm);
        const bool tabRamp = tabs.Any() && !inTab && plan.Slope > 0.0;
        const double since = tabRamp ? tabs.SinceTabEnd(pm) : 0.0;
        // The floor a tab imposes: TabZ inside it and, with a slope, a line descending from TabZ
        // by Slope per mm after the tab's end, so the cut leaves the tab at the ramp angle. -1e300
        // means no floor.
        auto tab = [&](double t) {
            if (inTab) return plan.TabZ;
            if (tabRamp) return plan.TabZ - plan.Slope * (since + (t - tm));
            return -1e300;
        };
        auto z = [&](double t) { return std::max(base(t), tab(t)); };
        std::vector<double> cuts{t0, t1};
        const double d0 = base(t0) - tab(t0), d1 = base(t1) - tab(t1);
        // Both curves are linear in t, so where they cross, the interval is split at the crossing
        // found by linear interpolation. With d0 = -0.2, d1 = 0.6, t0 = 0 and t1 = 4, the split is
        // at 1.
        if ((inTab || tabRamp) && ((d0 < 0.0 && d1 > 0.0) || (d0 > 0.0 && d1 < 0.0)))
            cuts.insert(cuts.begin() + 1, t0 + (t1 - t0) * d0 / (d0 - d1));

        const size_t piece = loop.PieceAt(pm);
        // Maps walk distance to distance into the piece through the midpoint, which avoids wrap
        // errors at the interval's ends; the results are clamped to the piece.
        const double offset = pm - loop.PieceStart(piece) - tm; // along-piece = t + offset
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            const double a = cuts[c], e = cuts[c + 1];
            const double za = z(a), ze = z(e);
            const double from = std::clamp(a + offset, 0.0, loop.PieceLength(piece));
            const double to = std::clamp(e + offset, 0.0, loop.PieceLength(piece));
            const double currentZ = pending ? pending->EndZ : out.Z;
            // A jump in Z between the end of the last move and the start of this one is flushed
            // and written as a vertical G1. This happens at the pass start and where a tab is
            // entered or left without a slope.
            if (std::fabs(za - currentZ) > 1e-6) {
                flush();
                out.Vertical(za, feed);
            }
            const bool level = std::fabs(za - ze) <= 1e-9;
            // Joins only level stretches on the same piece at the same Z that continue where the
            // pending one ends; sloped stretches stay separate moves.
            if (pending && pending->Piece == piece && level &&
                std::fabs(pending->StartZ - pending->EndZ) <= 1e-9 && std::fabs(pending->EndZ - za) <= 1e-9 &&
                std::fabs(pending->To - from) <= 1e-6) {
                pending->To = to;
                continue;
            }
            flush();
            pending = TPending{piece, from, to, za, ze};
        }
    }
    flush();
}

// Whether the point lies inside the region (even-odd over all its contours).
bool InsideRegion(const TToolpathSet& region, const TPointD& p)
{
    bool inside = false;
    for (const TContour& c : region) {
        const size_t n = c.size();
        // Crossing-number test: each edge that a horizontal ray to the right crosses flips inside.
        // Counting over every contour gives the even-odd rule.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const double xi = c[i].X, yi = c[i].Y, xj = c[j].X, yj = c[j].Y;
            if ((yi > p.Y) != (yj > p.Y) && p.X < (xj - xi) * (p.Y - yi) / (yj - yi) + xi) inside = !inside;
        }
    }
    return inside;
}

double DistanceToRegionBoundary(const TToolpathSet& region, const TPointD& p)
{
    // Stays 1e300 when the region has no edges, so an empty region never limits the distance.
    double best = 1e300;
    for (const TContour& c : region) {
        const size_t n = c.size();
        for (size_t i = 0; i < n; ++i) {
            const double ax = c[i].X, ay = c[i].Y;
            const double bx = c[(i + 1) % n].X, by = c[(i + 1) % n].Y;
            const double ex = bx - ax, ey = by - ay;
            const double length2 = ex * ex + ey * ey;
            // Projects p onto each edge, the closing one included, clamped to its ends; a
            // zero-length edge counts as its start point.
            double t = length2 > 0.0 ? ((p.X - ax) * ex + (p.Y - ay) * ey) / length2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(ax + t * ex - p.X, ay + t * ey - p.Y));
        }
    }
    return best;
}

// Shoelace formula: positive for counter-clockwise order, negative for clockwise.
double SignedAreaOf(const TContour& c)
{
    double sum = 0.0;
    for (size_t i = 0; i < c.size(); ++i) {
        const TPointF& a = c[i];
        const TPointF& b = c[(i + 1) % c.size()];
        sum += double(a.X) * b.Y - double(b.X) * a.Y;
    }
    return sum / 2.0;
}

struct THelix {
    // The loop position where the helix ends and the pass then begins.
    double Start = 0.0; // position on the loop where it ends
    TPointD Centre;
    bool Clockwise = false;
};

// A helix that fits inside the region and ends on the loop outside every tab: tried at the
// loop's start and at the middles of its longest pieces.
std::optional<THelix> FindHelix(const TLoop& loop, const TContour& points, const TTabs& tabs,
                                const TCutShaping& shaping)
{
    const double radius = shaping.HelixDiameter / 2.0;
    // There is no helix without a positive diameter and a region to keep it in; a NaN diameter
    // also fails this test.
    if (!(radius > 0.0) || shaping.HelixRegion.empty()) return std::nullopt;
    const double total = loop.Length();
    // The helix turns the same way as the contour, which is taken from the contour's signed area.
    const bool clockwise = SignedAreaOf(points) < 0.0;
    std::vector<double> candidates{0.0};
    std::vector<size_t> order(loop.Count());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return loop.PieceLength(a) > loop.PieceLength(b); });
    // The candidates are position 0 plus the midpoints of up to seven longest pieces, eight at
    // most, tried in that order.
    for (size_t k = 0; k < order.size() && candidates.size() < 8; ++k)
        candidates.push_back(loop.PieceStart(order[k]) + loop.PieceLength(order[k]) / 2.0);
    for (double s : candidates) {
        if (tabs.Any() && tabs.Inside(s)) continue;
        // The tangent comes from points a small step to either side, at most 0.01 mm and a
        // hundredth of the loop.
        const double step = std::min(0.01, total / 100.0);
        const TPointD before = loop.PointAt(s - step), after = loop.PointAt(s + step), at = loop.PointAt(s);
        double tx = after.X - before.X, ty = after.Y - before.Y;
        const double length = std::hypot(tx, ty);
        if (!(length > 0.0)) continue;
        tx /= length;
        ty /= length;
        // The inside of a counter-clockwise loop lies to its left.
        const double nx = clockwise ? ty : -ty, ny = clockwise ? -tx : tx;
        // The centre lies one helix radius inward along the normal, so the helix circle passes
        // through the loop point and ends on it.
        const TPointD centre{at.X + radius * nx, at.Y + radius * ny};
        if (!InsideRegion(shaping.HelixRegion, centre)) continue;
        // The tool edge on the helix must stay clear of the region boundary, with ArcFitTolerance
        // of slack.
        if (DistanceToRegionBoundary(shaping.HelixRegion, centre) <
            radius + shaping.ToolRadius - ArcFitTolerance)
            continue;
        return THelix{s, centre, clockwise};
    }
    return std::nullopt;
}

void WriteHelix(const THelix& helix, const TPointD& at, double fromZ, double toZ, double slope, double feed,
                TMoveWriter& out)
{
    const double radius = std::hypot(at.X - helix.Centre.X, at.Y - helix.Centre.Y);
    // Z lost per full turn at the ramp slope: circumference times slope.
    const double perTurn = 2.0 * Pi * radius * slope;
    // Turns are rounded up so the descent is never steeper than the slope; the 1e-9 stops an exact
    // multiple from gaining a turn. With radius 2 and slope 0.0524, perTurn is about 0.658, so
    // descending 1.5 takes 3 turns.
    const int turns = std::max(1, int(std::ceil((fromZ - toZ) / perTurn - 1e-9)));
    const TPointD opposite{2.0 * helix.Centre.X - at.X, 2.0 * helix.Centre.Y - at.Y};
    // Each turn is written as two half circles through the opposite point, so no single arc starts
    // and ends at the same point. Z falls evenly, and the last half ends at `at` at toZ.
    const int halves = 2 * turns;
    for (int h = 1; h <= halves; ++h) {
        const double z = fromZ + (toZ - fromZ) * double(h) / double(halves);
        out.Arc(h % 2 == 1 ? opposite : at, z, helix.Centre, helix.Clockwise, feed);
    }
}

} // namespace

std::vector<std::string> GenerateShapedGCodeForToolpaths(const TToolpathSet& Toolpaths, double Depth,
                                                         double DepthPerPass, double SafeZ, double FeedRate,
                                                         double PlungeRate, int SpindleSpeed, int TabCount,
                                                         double TabWidth, double TabHeight,
                                                         const std::vector<double>& ATabFractions,
                                                         const TCutShaping& Shaping)
{
    // The pass depths are negative Z values that end at -|Depth|.
    const std::vector<double> passes = ComputePassDepths(Depth, DepthPerPass);
    // The top of the tabs lies TabHeight above the full depth; for example, depth 6 and tab height
    // 2 give -4.
    const double tabZ = -(std::fabs(Depth) - std::fabs(TabHeight));
    // The ramp angle is clamped to [0.1, 89] degrees so the slope is finite and above zero. Three
    // degrees gives about 0.0524, about 19.1 mm of path per mm of depth.
    const double slope = Shaping.Entry == TEntryMove::Plunge
                             ? 0.0
                             : std::tan(std::clamp(Shaping.RampAngleDegrees, 0.1, 89.0) * Pi / 180.0);
    std::vector<std::string> lines;
    lines.push_back("(Erzeugt von MavlekCAM)");
    lines.push_back("G21 ; Einheiten mm");
    lines.push_back("G90 ; absolute Koordinaten");
    lines.push_back("G17 ; XY-Arbeitsebene");
    lines.push_back("M3 S" + std::to_string(SpindleSpeed) + " ; Spindel ein");
    lines.push_back("G0 Z" + FormatFixed(SafeZ, 3));
    TMoveWriter out(lines);
    // The header has already moved the tool to SafeZ, so the writer starts from that Z and writes
    // a Z word on the first descent.
    out.Z = SafeZ;

    const std::string passCount = std::to_string(passes.size());
    for (size_t k = 0; k < Toolpaths.size(); ++k) {
        const TContour& path = Toolpaths[k];
        if (path.size() < 2) continue;
        const TLoop loop(Shaping.ArcsAsArcs ? FitArcs(path, ArcFitTolerance, Shaping.KnownCentres)
                                            : LinesOf(path));
        const double total = loop.Length();
        TTabs tabs;
        tabs.Length = total;
        tabs.Half = TabWidth / 2.0;
        // Tabs need a positive width and either a count or fixed fractions.
        const bool tabbed = !((TabCount <= 0 && ATabFractions.empty()) || !(TabWidth > 0.0));
        if (tabbed && total >= 1e-6 && std::isfinite(total))
            tabs.Centres = TabCentreDistances(total, TabCount, TabWidth, ATabFractions);

        std::optional<THelix> helix;
        if (Shaping.Entry == TEntryMove::Helix && total >= 1e-6) helix = FindHelix(loop, path, tabs, Shaping);
        // Without a helix, the first pass starts at loop position 0.
        double start = helix ? helix->Start : 0.0;
        const TPointD first = loop.PointAt(start);
        lines.push_back("G0 X" + FormatFixed(first.X, 3) + " Y" + FormatFixed(first.Y, 3));
        // The rapid sets XY, so the writer's position follows it for the arc centres written next.
        out.At = first;
        lines.push_back("(Kontur " + std::to_string(k + 1) + " - " + passCount + " Durchgaenge)");
        // A degenerate or non-finite loop gets only the rapid and a retract.
        if (!(total >= 1e-6) || !std::isfinite(total)) {
            lines.push_back("G0 Z" + FormatFixed(SafeZ, 3));
            out.Z = SafeZ;
            continue;
        }

        for (size_t p = 0; p < passes.size(); ++p) {
            const double passZ = passes[p];
            TTabs passTabs = tabs;
            if (passZ >= tabZ) passTabs.Centres.clear(); // above the tabs: nothing to leave
            TPassPlan plan;
            plan.PassZ = passZ;
            plan.TabZ = tabZ;
            plan.Slope = slope;
            plan.WalkLength = total;
            if (slope == 0.0) {
                // A plunge that lands inside a tab stops at the tab top, so the tab is not cut
                // through.
                const double entryZ =
                    passTabs.Any() && passTabs.Inside(start) ? std::max(passZ, tabZ) : passZ;
                std::string plunge = "G1 Z" + FormatFixed(entryZ, 3);
                out.Feed(plunge, PlungeRate);
                lines.push_back(std::move(plunge));
                out.Z = entryZ;
            } else {
                // Ramp and helix entries descend from Z 0. On the first pass the tool feeds there
                // from SafeZ at the plunge rate; later passes descend from where the previous pass
                // ended.
                if (p == 0) {
                    std::string down = "G1 Z" + FormatFixed(0.0, 3);
                    out.Feed(down, PlungeRate);
                    lines.push_back(std::move(down));
                    out.Z = 0.0;
                }
                // A helix takes the tool down to the pass depth before the walk, which then needs
                // no ramp; without a helix the ramp becomes part of the walk.
                if (helix && out.Z > passZ) {
                    WriteHelix(*helix, loop.PointAt(start), out.Z, passZ, slope, FeedRate, out);
                } else if (out.Z > passZ) {
                    plan.FromZ = out.Z;
                    // The ramp length is the drop over the slope: dropping 1 mm at 0.0524 takes
                    // about 19.1 mm, and a full round at depth follows.
                    plan.RampLength = (out.Z - passZ) / slope;
                    plan.WalkLength = plan.RampLength + total;
                }
            }
            plan.Start = start;
            WalkPass(loop, passTabs, plan, Shaping.ArcsAsArcs, FeedRate, out);
            // The next pass starts where this one ended; a walk of exactly one loop, as with a
            // plunge or a helix, keeps the same start.
            start = Wrap(start + plan.WalkLength, total);
        }
        // Retracts before the rapid to the next contour.
        lines.push_back("G0 Z" + FormatFixed(SafeZ, 3));
        out.Z = SafeZ;
    }

    lines.push_back("M5 ; Spindel aus");
    lines.push_back("M30 ; Programmende");
    return lines;
}
