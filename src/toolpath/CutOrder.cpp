#include "toolpath/CutOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

struct TBox {
    double MinX = std::numeric_limits<double>::max(), MinY = std::numeric_limits<double>::max();
    double MaxX = std::numeric_limits<double>::lowest(), MaxY = std::numeric_limits<double>::lowest();
    bool Holds(const TBox& other) const
    {
        return MinX <= other.MinX && MinY <= other.MinY && MaxX >= other.MaxX && MaxY >= other.MaxY;
    }
};

TBox BoxOf(const TContour& path)
{
    TBox box;
    for (const TPointF& p : path) {
        box.MinX = std::min(box.MinX, double(p.X));
        box.MinY = std::min(box.MinY, double(p.Y));
        box.MaxX = std::max(box.MaxX, double(p.X));
        box.MaxY = std::max(box.MaxY, double(p.Y));
    }
    return box;
}

double AbsoluteArea(const TContour& path)
{
    double sum = 0.0;
    for (size_t i = 0, n = path.size(); i < n; ++i) {
        const TPointF& a = path[i];
        const TPointF& b = path[(i + 1) % n];
        sum += double(a.X) * b.Y - double(b.X) * a.Y;
    }
    return std::fabs(sum) / 2.0;
}

// Whether the edge from point J to point I of a path crosses the ray running in +X from (x, y):
// one step of the even-odd test.
bool EdgeCrossesRay(const TContour& path, size_t i, size_t j, double x, double y)
{
    const double xi = path[i].X, yi = path[i].Y, xj = path[j].X, yj = path[j].Y;
    return (yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi;
}

// Even-odd ray test.
bool Contains(const TContour& path, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, n = path.size(), j = n - 1; i < n; j = i++)
        if (EdgeCrossesRay(path, i, j, x, y)) inside = !inside;
    return inside;
}

// The even-odd test of a long path, asked many times: its edges sorted into horizontal bands,
// so a test looks only at the edges whose height range reaches the band of the point. An edge
// the ray crosses has one end above the point and one at or below it, so it is always among
// them, and the answer is the one the whole path gives.
class TBandedPath
{
  public:
    explicit TBandedPath(const TContour& path) : FPath(path)
    {
        const size_t n = path.size();
        FMinY = std::numeric_limits<double>::max();
        double maxY = std::numeric_limits<double>::lowest();
        for (const TPointF& p : path) {
            FMinY = std::min(FMinY, double(p.Y));
            maxY = std::max(maxY, double(p.Y));
        }
        FBandCount = std::max<size_t>(1, n / 4);
        const double height = maxY - FMinY;
        FBandsPerUnit = height > 0.0 ? double(FBandCount) / height : 0.0;
        std::vector<size_t> counts(FBandCount + 1, 0);
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const auto [first, last] = BandsOf(i, j);
            for (size_t b = first; b <= last; ++b)
                ++counts[b + 1];
        }
        for (size_t b = 0; b < FBandCount; ++b)
            counts[b + 1] += counts[b];
        FStart = counts;
        FEdges.resize(counts.back());
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const auto [first, last] = BandsOf(i, j);
            for (size_t b = first; b <= last; ++b)
                FEdges[counts[b]++] = i;
        }
    }

    bool Contains(double x, double y) const
    {
        const size_t band = BandOf(y);
        const size_t n = FPath.size();
        bool inside = false;
        for (size_t k = FStart[band]; k < FStart[band + 1]; ++k) {
            const size_t i = FEdges[k];
            if (EdgeCrossesRay(FPath, i, i == 0 ? n - 1 : i - 1, x, y)) inside = !inside;
        }
        return inside;
    }

  private:
    // Rising with y, so the band of a height between two ends lies between their bands.
    size_t BandOf(double y) const
    {
        const double band = (y - FMinY) * FBandsPerUnit;
        if (!(band > 0.0)) return 0; // also a NaN
        if (band >= double(FBandCount - 1)) return FBandCount - 1;
        return size_t(band);
    }

    std::pair<size_t, size_t> BandsOf(size_t i, size_t j) const
    {
        const double a = FPath[i].Y, b = FPath[j].Y;
        return {BandOf(std::min(a, b)), BandOf(std::max(a, b))};
    }

    const TContour& FPath;
    double FMinY = 0.0;
    double FBandsPerUnit = 0.0;
    size_t FBandCount = 1;
    std::vector<size_t> FStart; // first entry of each band in FEdges, and the end
    std::vector<size_t> FEdges; // the edges of each band, by the index of their end point
};

double Distance(double x0, double y0, const TPointF& p)
{
    return std::hypot(double(p.X) - x0, double(p.Y) - y0);
}

double SquaredDistance(double x0, double y0, const TPointF& p)
{
    const double dx = double(p.X) - x0, dy = double(p.Y) - y0;
    return dx * dx + dy * dy;
}

// A uniform grid of cells over a rectangle; positions outside fall into the border cells.
class TCellGrid
{
  public:
    TCellGrid(double minX, double minY, double maxX, double maxY, size_t itemCount) : FMinX(minX), FMinY(minY)
    {
        const double width = std::max(maxX - minX, 0.0), height = std::max(maxY - minY, 0.0);
        const double count = double(std::max<size_t>(itemCount, 1));
        double cell = std::sqrt(width * height / count);
        cell = std::max({cell, width / count, height / count});
        if (!(cell > 0.0) || !std::isfinite(cell)) cell = 1.0;
        FCellSize = cell;
        FColumns = size_t(std::min(width / cell, count)) + 1;
        FRows = size_t(std::min(height / cell, count)) + 1;
    }

    size_t Columns() const { return FColumns; }
    size_t Rows() const { return FRows; }
    double CellSize() const { return FCellSize; }
    size_t Column(double x) const { return Clamp((x - FMinX) / FCellSize, FColumns); }
    size_t Row(double y) const { return Clamp((y - FMinY) / FCellSize, FRows); }

  private:
    static size_t Clamp(double cell, size_t count)
    {
        if (!(cell > 0.0)) return 0;
        if (cell >= double(count - 1)) return count - 1;
        return size_t(cell);
    }

    double FMinX, FMinY;
    double FCellSize = 1.0;
    size_t FColumns = 1, FRows = 1;
};

// Nesting depth: how many larger paths hold a path's first point. Only paths whose box holds
// the path's box can hold it, and such a box covers the grid cell of the path's box corner, so
// each path is tested against the boxes listed in that one cell.
std::vector<int> NestingDepths(const TToolpathSet& Paths, const std::vector<TBox>& boxes,
                               const std::vector<double>& areas)
{
    const size_t n = Paths.size();
    std::vector<int> depth(n, 0);
    TBox all;
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        if (Paths[i].empty()) continue;
        all.MinX = std::min(all.MinX, boxes[i].MinX);
        all.MinY = std::min(all.MinY, boxes[i].MinY);
        all.MaxX = std::max(all.MaxX, boxes[i].MaxX);
        all.MaxY = std::max(all.MaxY, boxes[i].MaxY);
        ++used;
    }
    if (used == 0) return depth;
    const TCellGrid grid(all.MinX, all.MinY, all.MaxX, all.MaxY, used);
    std::vector<std::vector<size_t>> cells(grid.Columns() * grid.Rows());
    for (size_t j = 0; j < n; ++j) {
        if (Paths[j].empty()) continue;
        const size_t c0 = grid.Column(boxes[j].MinX), c1 = grid.Column(boxes[j].MaxX);
        const size_t r0 = grid.Row(boxes[j].MinY), r1 = grid.Row(boxes[j].MaxY);
        for (size_t r = r0; r <= r1; ++r)
            for (size_t c = c0; c <= c1; ++c)
                cells[r * grid.Columns() + c].push_back(j);
    }
    // Long paths are asked about many points; they get their edges banded on first use.
    constexpr size_t BandedFromPoints = 64;
    std::vector<std::unique_ptr<TBandedPath>> banded(n);
    for (size_t i = 0; i < n; ++i) {
        if (Paths[i].empty()) continue;
        const std::vector<size_t>& holders =
            cells[grid.Row(boxes[i].MinY) * grid.Columns() + grid.Column(boxes[i].MinX)];
        const double x = Paths[i][0].X, y = Paths[i][0].Y;
        for (size_t j : holders) {
            if (j == i || areas[j] <= areas[i] || !boxes[j].Holds(boxes[i])) continue;
            bool inside;
            if (Paths[j].size() >= BandedFromPoints) {
                if (!banded[j]) banded[j] = std::make_unique<TBandedPath>(Paths[j]);
                inside = banded[j]->Contains(x, y);
            } else {
                inside = Contains(Paths[j], x, y);
            }
            if (inside) ++depth[i];
        }
    }
    return depth;
}

// The plain nesting test of every pair, for drawings whose coordinates do not fit a grid.
std::vector<int> NestingDepthsByPairs(const TToolpathSet& Paths, const std::vector<TBox>& boxes,
                                      const std::vector<double>& areas)
{
    const size_t n = Paths.size();
    std::vector<int> depth(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (Paths[i].empty()) continue;
        for (size_t j = 0; j < n; ++j) {
            if (j == i || areas[j] <= areas[i] || !boxes[j].Holds(boxes[i])) continue;
            if (Contains(Paths[j], Paths[i][0].X, Paths[i][0].Y)) ++depth[i];
        }
    }
    return depth;
}

// Nearest first: from the current point the path whose first point is nearest, among equally
// near ones the one made first; taken paths are marked. The answer of a plain search over all
// paths, for any coordinates.
void TakeNearestByScan(const TToolpathSet& Paths, const std::vector<size_t>& left, double& x, double& y,
                       std::vector<size_t>& order)
{
    std::vector<char> taken(left.size(), 0);
    for (size_t remaining = left.size(); remaining > 0; --remaining) {
        size_t best = left.size();
        double bestDistance = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < left.size(); ++k) {
            if (taken[k]) continue;
            const TContour& path = Paths[left[k]];
            const double d =
                path.empty() ? std::numeric_limits<double>::max() : SquaredDistance(x, y, path[0]);
            if (best == left.size() || d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        taken[best] = 1;
        const size_t chosen = left[best];
        order.push_back(chosen);
        if (!Paths[chosen].empty()) {
            x = Paths[chosen][0].X;
            y = Paths[chosen][0].Y;
        }
    }
}

// The same order as TakeNearestByScan, found in a grid of the first points: the search looks
// at rings of cells round the current point and stops once no further ring can hold a nearer
// (or an equally near, earlier) path. The grid is made anew, coarser, as paths are taken, so
// the last few far-apart paths do not make every search walk empty cells. Needs finite first
// points small enough that their squared distances are finite.
void TakeNearestByGrid(const TToolpathSet& Paths, const std::vector<size_t>& left, double& x, double& y,
                       std::vector<size_t>& order)
{
    std::vector<size_t> waiting; // positions in left of paths not yet taken that have points
    for (size_t k = 0; k < left.size(); ++k)
        if (!Paths[left[k]].empty()) waiting.push_back(k);
    const size_t pointCount = waiting.size();

    while (!waiting.empty()) {
        double minX = std::numeric_limits<double>::max(), minY = minX;
        double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
        for (size_t k : waiting) {
            const TPointF& p = Paths[left[k]][0];
            minX = std::min(minX, double(p.X));
            minY = std::min(minY, double(p.Y));
            maxX = std::max(maxX, double(p.X));
            maxY = std::max(maxY, double(p.Y));
        }
        const TCellGrid grid(minX, minY, maxX, maxY, waiting.size());
        const size_t columns = grid.Columns(), rows = grid.Rows();
        std::vector<std::vector<size_t>> cells(columns * rows);
        for (size_t k : waiting) {
            const TPointF& p = Paths[left[k]][0];
            cells[grid.Row(p.Y) * columns + grid.Column(p.X)].push_back(k);
        }
        const size_t rebuildBelow = waiting.size() / 4;
        size_t remaining = waiting.size();
        while (remaining > 0 && (remaining > rebuildBelow || remaining < 16)) {
            const size_t column = grid.Column(x), row = grid.Row(y);
            size_t best = left.size(), bestCell = 0, bestSlot = 0;
            double bestDistance = 0.0;
            const size_t widest = std::max(columns, rows);
            for (size_t ring = 0; ring <= widest; ++ring) {
                if (best != left.size() && ring >= 2) {
                    // Every cell of this ring lies at least ring - 1 cells away from the point.
                    // (less a little for the rounding of the cell positions)
                    const double gap = (double(ring) - 1.0 - 1e-6) * grid.CellSize();
                    if (gap * gap > bestDistance) break;
                }
                auto visit = [&](size_t r, size_t c) {
                    const std::vector<size_t>& cell = cells[r * columns + c];
                    for (size_t slot = 0; slot < cell.size(); ++slot) {
                        const size_t k = cell[slot];
                        const double d = SquaredDistance(x, y, Paths[left[k]][0]);
                        if (best == left.size() || d < bestDistance || (d == bestDistance && k < best)) {
                            best = k;
                            bestDistance = d;
                            bestCell = r * columns + c;
                            bestSlot = slot;
                        }
                    }
                };
                const size_t r0 = row >= ring ? row - ring : 0, r1 = std::min(rows - 1, row + ring);
                const size_t c0 = column >= ring ? column - ring : 0,
                             c1 = std::min(columns - 1, column + ring);
                for (size_t r = r0; r <= r1; ++r) {
                    if (r + ring == row || r == row + ring) {
                        for (size_t c = c0; c <= c1; ++c)
                            visit(r, c);
                    } else {
                        if (column >= ring) visit(r, column - ring);
                        if (ring > 0 && column + ring < columns) visit(r, column + ring);
                    }
                }
            }
            std::vector<size_t>& cell = cells[bestCell];
            cell.erase(cell.begin() + ptrdiff_t(bestSlot));
            --remaining;
            const size_t chosen = left[best];
            order.push_back(chosen);
            x = Paths[chosen][0].X;
            y = Paths[chosen][0].Y;
        }
        waiting.clear();
        for (const std::vector<size_t>& cell : cells)
            waiting.insert(waiting.end(), cell.begin(), cell.end());
        std::sort(waiting.begin(), waiting.end());
    }
    // Paths without points are the farthest of all, taken last in the order they were made.
    if (pointCount < left.size())
        for (size_t k = 0; k < left.size(); ++k)
            if (Paths[left[k]].empty()) order.push_back(left[k]);
}

// Whether every first point is finite and small enough that squared distances between them
// stay finite, as the grid search needs.
bool FirstPointsFitGrid(const TToolpathSet& Paths)
{
    constexpr double Largest = 1.0e15;
    for (const TContour& path : Paths)
        if (!path.empty() && !(std::fabs(path[0].X) <= Largest && std::fabs(path[0].Y) <= Largest))
            return false;
    return true;
}

} // namespace

std::vector<size_t> OrderContoursForCutting(const TToolpathSet& Paths, double StartX, double StartY)
{
    const size_t n = Paths.size();
    std::vector<TBox> boxes(n);
    std::vector<double> areas(n);
    bool finite = true;
    for (size_t i = 0; i < n; ++i) {
        boxes[i] = BoxOf(Paths[i]);
        areas[i] = AbsoluteArea(Paths[i]);
        if (!Paths[i].empty())
            finite = finite && std::isfinite(boxes[i].MinX) && std::isfinite(boxes[i].MinY) &&
                     std::isfinite(boxes[i].MaxX) && std::isfinite(boxes[i].MaxY) &&
                     std::fabs(boxes[i].MinX) < 1.0e300 && std::fabs(boxes[i].MaxX) < 1.0e300 &&
                     std::fabs(boxes[i].MinY) < 1.0e300 && std::fabs(boxes[i].MaxY) < 1.0e300;
    }
    const std::vector<int> depth =
        finite ? NestingDepths(Paths, boxes, areas) : NestingDepthsByPairs(Paths, boxes, areas);
    const int deepest = n == 0 ? 0 : *std::max_element(depth.begin(), depth.end());

    const bool byGrid = finite && FirstPointsFitGrid(Paths) && std::isfinite(StartX) &&
                        std::isfinite(StartY) && std::fabs(StartX) <= 1.0e15 && std::fabs(StartY) <= 1.0e15;
    std::vector<size_t> order;
    order.reserve(n);
    double x = StartX, y = StartY;
    for (int level = deepest; level >= 0; --level) {
        std::vector<size_t> left;
        for (size_t i = 0; i < n; ++i)
            if (depth[i] == level) left.push_back(i);
        if (byGrid)
            TakeNearestByGrid(Paths, left, x, y, order);
        else
            TakeNearestByScan(Paths, left, x, y, order);
    }
    return order;
}

double RapidDistance(const TToolpathSet& Paths, const std::vector<size_t>& Order, double StartX,
                     double StartY)
{
    double total = 0.0;
    double x = StartX, y = StartY;
    for (size_t i : Order) {
        if (i >= Paths.size() || Paths[i].empty()) continue;
        total += Distance(x, y, Paths[i][0]);
        x = Paths[i][0].X;
        y = Paths[i][0].Y;
    }
    return total;
}
