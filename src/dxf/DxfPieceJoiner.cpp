/*
 * Joins open pieces into closed loops. End points that lie within the tolerance of each other are
 * merged into nodes through a grid of square cells. Join then drops zero-length pieces and
 * duplicates, and takes each piece that closes on itself as a loop. It builds node-to-piece rows,
 * peels off chains that end at a node touched once, and walks what remains. At every node the walk
 * takes the sharpest left turn until it returns to its first node. Pieces that end in no loop are
 * counted in the result.
 */
#include "dxf/DxfPieceJoiner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

// Below this a tolerance would make cell indices meaningless for drawing coordinates.
constexpr double kMinTolerance = 1e-9;
// Cell indices are kept within this range; far-away points share the outermost cells.
constexpr double kMaxCellIndex = 1e9;

double Distance(const TJoinPoint& a, const TJoinPoint& b)
{
    const double dx = a.X - b.X, dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

constexpr uint32_t kNone = UINT32_MAX;

// The point halfway along a piece, the same whichever way the piece was drawn.
TJoinPoint MiddleOf(const std::vector<TJoinPoint>& APoints)
{
    double length = 0.0;
    for (size_t i = 1; i < APoints.size(); ++i)
        length += Distance(APoints[i - 1], APoints[i]);
    double left = length / 2.0;
    for (size_t i = 1; i < APoints.size(); ++i) {
        const double step = Distance(APoints[i - 1], APoints[i]);
        // The step > 0 test skips zero-length segments, where t would divide by zero.
        if (step >= left && step > 0.0) {
            const double t = left / step;
            return {APoints[i - 1].X + t * (APoints[i].X - APoints[i - 1].X),
                    APoints[i - 1].Y + t * (APoints[i].Y - APoints[i - 1].Y)};
        }
        left -= step;
    }
    // A piece with zero length has no middle to walk to, so its last point is used.
    return APoints.back();
}

// Merges end points that lie within the tolerance of an earlier one into nodes.
class TNodeGrid
{
  public:
    // Both NodeAt and Join pass the tolerance in unchanged, so a point and a node match when they
    // are at most one tolerance apart.
    explicit TNodeGrid(double ATolerance) : FTolerance(ATolerance), FCellSize(2.0 * ATolerance) {}

    uint32_t NodeAt(const TJoinPoint& p)
    {
        // Cells are twice the tolerance wide, so the circle of the tolerance around a point
        // touches at most two cells in each direction.
        const int64_t x0 = CellIndex(p.X - FTolerance), x1 = CellIndex(p.X + FTolerance);
        const int64_t y0 = CellIndex(p.Y - FTolerance), y1 = CellIndex(p.Y + FTolerance);
        uint32_t best = kNone;
        for (int64_t cellX = x0; cellX <= x1; ++cellX)
            for (int64_t cellY = y0; cellY <= y1; ++cellY) {
                const auto it = FCells.find(Key(cellX, cellY));
                if (it == FCells.end()) continue;
                for (uint32_t node = it->second; node != kNone; node = FNextInCell[node])
                    if (node < best && Distance(FNodes[node], p) <= FTolerance) best = node;
            }
        if (best != kNone) return best;
        const auto node = uint32_t(FNodes.size());
        FNodes.push_back(p);
        // Each cell keeps a chain of its nodes through FNextInCell, newest first.
        const auto [it, added] = FCells.try_emplace(Key(CellIndex(p.X), CellIndex(p.Y)), node);
        FNextInCell.push_back(added ? kNone : it->second);
        it->second = node;
        return node;
    }

    const TJoinPoint& Point(uint32_t ANode) const { return FNodes[ANode]; }
    size_t Count() const { return FNodes.size(); }
    void Reserve(size_t ACount)
    {
        FNodes.reserve(ACount);
        FNextInCell.reserve(ACount);
        FCells.reserve(ACount);
    }

  private:
    int64_t CellIndex(double v) const
    {
        const double c = std::floor(v / FCellSize);
        // Clamping keeps huge coordinates from overflowing int64_t; such points share the
        // outermost cells.
        return int64_t(std::clamp(c, -kMaxCellIndex, kMaxCellIndex));
    }
    static uint64_t Key(int64_t cx, int64_t cy)
    {
        // Adding 2^31 maps indices in plus or minus 1e9 to values between about 1.1e9 and 3.1e9.
        // These fit 32 bits, so x fills the high half and y the low half without overlap.
        return (uint64_t(cx + (int64_t(1) << 31)) << 32) ^ uint64_t(uint32_t(cy + (int64_t(1) << 31)));
    }

    double FTolerance;
    double FCellSize;
    std::vector<TJoinPoint> FNodes;
    std::vector<uint32_t> FNextInCell;
    std::unordered_map<uint64_t, uint32_t> FCells; // first node of each cell
};

// Active pieces may still join. Degenerate ones enclose nothing, Duplicate repeats an earlier
// piece, SelfLoop closes alone, DeadEnd lies on a chain leading to a loose end, and Used is
// already taken by a walk.
enum class TPieceState : uint8_t { Active, Degenerate, Duplicate, SelfLoop, DeadEnd, Used };

} // namespace

void TDXFPieceJoiner::AddPiece(std::vector<TJoinPoint> APoints)
{
    // Pieces with fewer than two points are dropped, so every stored piece has a front, a back and
    // a first segment.
    if (APoints.size() < 2) return;
    FPieces.push_back(std::move(APoints));
}

TJoinResult TDXFPieceJoiner::Join(double ATolerance) const
{
    const double tolerance =
        std::isfinite(ATolerance) && ATolerance > kMinTolerance ? ATolerance : kMinTolerance;
    const size_t count = FPieces.size();
    TJoinResult result;

    // End points to nodes.
    TNodeGrid grid(tolerance);
    // Each piece adds at most two nodes.
    grid.Reserve(count * 2);
    std::vector<uint32_t> startNode(count), endNode(count);
    for (size_t i = 0; i < count; ++i) {
        startNode[i] = grid.NodeAt(FPieces[i].front());
        endNode[i] = grid.NodeAt(FPieces[i].back());
    }

    // Pieces that close on themselves, zero-length pieces and duplicates.
    std::vector<TPieceState> state(count, TPieceState::Active);
    // Pieces between the same two ends, chained like the grid cells.
    std::unordered_map<uint64_t, uint32_t> firstWithEnds;
    std::vector<uint32_t> nextWithEnds(count, kNone);
    std::vector<TJoinPoint> middles(count);
    firstWithEnds.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::vector<TJoinPoint>& piece = FPieces[i];
        // A piece whose ends share a node either closes a shape or, when every point stays within
        // the tolerance of its start, collapses to a point.
        if (startNode[i] == endNode[i]) {
            const bool enclosesSomething = std::any_of(piece.begin(), piece.end(), [&](const TJoinPoint& p) {
                return Distance(p, piece.front()) > tolerance;
            });
            if (!enclosesSomething) {
                state[i] = TPieceState::Degenerate;
                continue;
            }
        }
        // The key uses the lower node first, so a piece and its reverse share one chain of
        // candidates.
        const uint32_t low = std::min(startNode[i], endNode[i]);
        const uint32_t high = std::max(startNode[i], endNode[i]);
        // MiddleOf gives the same point in either direction. For (0,0),(4,0),(4,2) and its
        // reverse, both give (3,0), so reversed copies count as duplicates.
        middles[i] = MiddleOf(piece);
        const auto [first, added] = firstWithEnds.try_emplace((uint64_t(low) << 32) | high, uint32_t(i));
        bool duplicate = false;
        if (!added)
            for (uint32_t earlier = first->second; earlier != kNone && !duplicate;
                 earlier = nextWithEnds[earlier])
                duplicate = Distance(middles[earlier], middles[i]) <= tolerance;
        if (duplicate) {
            state[i] = TPieceState::Duplicate;
            continue;
        }
        // A piece that starts a chain is already its head through try_emplace; later ones are
        // pushed in front.
        if (!added) {
            nextWithEnds[i] = first->second;
            first->second = uint32_t(i);
        }
        // A self-closing piece is only kept as a loop once it has passed the duplicate check.
        if (startNode[i] == endNode[i]) state[i] = TPieceState::SelfLoop;
    }

    // Piece ends per node (compressed rows), for the pieces that may join.
    const size_t nodes = grid.Count();
    std::vector<uint32_t> degree(nodes, 0);
    // Only Active pieces enter the rows, and their two ends lie at different nodes, so each adds
    // one entry at each of two nodes.
    for (size_t i = 0; i < count; ++i)
        if (state[i] == TPieceState::Active) {
            ++degree[startNode[i]];
            ++degree[endNode[i]];
        }
    std::vector<size_t> firstEnd(nodes + 1, 0);
    for (size_t n = 0; n < nodes; ++n)
        firstEnd[n + 1] = firstEnd[n] + degree[n];
    std::vector<uint32_t> endsAt(firstEnd[nodes]);
    {
        // fill starts as each node's row start and advances as entries are written.
        std::vector<size_t> fill(firstEnd.begin(), firstEnd.end() - 1);
        for (size_t i = 0; i < count; ++i)
            if (state[i] == TPieceState::Active) {
                endsAt[fill[startNode[i]]++] = uint32_t(i);
                endsAt[fill[endNode[i]]++] = uint32_t(i);
            }
    }
    // Branch points are counted before dead ends are peeled, so they include nodes on chains that
    // are removed later.
    for (size_t n = 0; n < nodes; ++n)
        if (degree[n] >= 3) ++result.BranchPoints;

    // Pieces leading to a dead end can never be part of a loop: peel them off.
    std::vector<uint32_t> open;
    for (size_t n = 0; n < nodes; ++n)
        if (degree[n] == 1) open.push_back(uint32_t(n));
    // For the open chain A-B-C, A and C have degree 1. Peeling AB lowers B to 1, B is pushed, and
    // BC is peeled next, leaving nothing to walk.
    while (!open.empty()) {
        const uint32_t node = open.back();
        open.pop_back();
        // A node can be pushed and then lose its last piece before it is popped, so its degree is
        // checked again.
        if (degree[node] != 1) continue;
        for (size_t k = firstEnd[node]; k < firstEnd[node + 1]; ++k) {
            const uint32_t piece = endsAt[k];
            if (state[piece] != TPieceState::Active) continue;
            state[piece] = TPieceState::DeadEnd;
            for (uint32_t end : {startNode[piece], endNode[piece]})
                if (--degree[end] == 1) open.push_back(end);
            // At degree 1 only one Active piece remains at the node, so the search stops at it.
            break;
        }
    }

    auto appendPiece = [&](std::vector<TJoinPoint>& AOut, size_t APiece, bool AForward) {
        const std::vector<TJoinPoint>& pts = FPieces[APiece];
        const bool first = AOut.empty();
        if (AForward)
            AOut.insert(AOut.end(), pts.begin() + (first ? 0 : 1), pts.end());
        else
            AOut.insert(AOut.end(), pts.rbegin() + (first ? 0 : 1), pts.rend());
    };
    // Direction of a piece's first segment when walked away from ANode.
    auto leavingDirection = [&](size_t APiece, uint32_t ANode) {
        const std::vector<TJoinPoint>& pts = FPieces[APiece];
        const bool forward = startNode[APiece] == ANode;
        const TJoinPoint& a = forward ? pts[0] : pts[pts.size() - 1];
        const TJoinPoint& b = forward ? pts[1] : pts[pts.size() - 2];
        return TJoinPoint{b.X - a.X, b.Y - a.Y};
    };

    for (size_t first = 0; first < count; ++first) {
        if (state[first] == TPieceState::SelfLoop) {
            TJoinedLoop loop;
            appendPiece(loop.Points, first, true);
            // The closing point is set to exactly the first one, so the loop closes even when its
            // ends only met within the tolerance.
            loop.Points.back() = loop.Points.front();
            loop.PieceCount = 1;
            result.Loops.push_back(std::move(loop));
            result.PiecesInLoops += 1;
            state[first] = TPieceState::Used;
            continue;
        }
        if (state[first] != TPieceState::Active) continue;

        TJoinedLoop loop;
        std::vector<size_t> chain{first};
        state[first] = TPieceState::Used;
        appendPiece(loop.Points, first, true);
        const uint32_t home = startNode[first];
        uint32_t node = endNode[first];
        bool closed = node == home;
        while (!closed) {
            const TJoinPoint& last = loop.Points[loop.Points.size() - 1];
            const TJoinPoint& beforeLast = loop.Points[loop.Points.size() - 2];
            const TJoinPoint arriving{last.X - beforeLast.X, last.Y - beforeLast.Y};
            size_t next = SIZE_MAX;
            double bestTurn = 0.0;
            for (size_t k = firstEnd[node]; k < firstEnd[node + 1]; ++k) {
                const uint32_t candidate = endsAt[k];
                if (state[candidate] != TPieceState::Active) continue;
                const TJoinPoint leaving = leavingDirection(candidate, node);
                // turn is the signed angle from arriving to leaving, between -pi and pi. Arriving
                // (1,0) gives +pi/2 for leaving (0,1), 0 for (1,0) and -pi/2 for (0,-1), so the
                // largest is the sharpest left.
                const double turn = std::atan2(arriving.X * leaving.Y - arriving.Y * leaving.X,
                                               arriving.X * leaving.X + arriving.Y * leaving.Y);
                // Equal turns go to the lower piece index, so the result does not depend on the
                // order of the row.
                if (next == SIZE_MAX || turn > bestTurn || (turn == bestTurn && candidate < next)) {
                    next = candidate;
                    bestTurn = turn;
                }
            }
            // No unused piece leaves this node, so the walk ends open.
            if (next == SIZE_MAX) break;
            const bool forward = startNode[next] == node;
            state[next] = TPieceState::Used;
            chain.push_back(next);
            appendPiece(loop.Points, next, forward);
            node = forward ? endNode[next] : startNode[next];
            closed = node == home;
        }
        if (!closed) {
            // Pieces of an unfinished walk stay Used, so later walks cannot take them; they are
            // counted as left open here.
            result.PiecesLeftOpen += chain.size();
            continue;
        }
        // As with a single piece, the closing point is set to exactly the first one.
        loop.Points.back() = loop.Points.front();
        loop.PieceCount = chain.size();
        result.PiecesInLoops += chain.size();
        result.Loops.push_back(std::move(loop));
    }

    for (size_t i = 0; i < count; ++i) {
        // Dead ends were never walked, so they are counted as open only here.
        if (state[i] == TPieceState::DeadEnd) ++result.PiecesLeftOpen;
        if (state[i] == TPieceState::Duplicate) ++result.DuplicatePieces;
        if (state[i] == TPieceState::Degenerate) ++result.DegeneratePieces;
    }
    return result;
}
