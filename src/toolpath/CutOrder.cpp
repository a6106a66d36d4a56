#include "toolpath/CutOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// Even-odd ray test.
bool Contains(const TContour& path, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, n = path.size(), j = n - 1; i < n; j = i++) {
        const double xi = path[i].X, yi = path[i].Y, xj = path[j].X, yj = path[j].Y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

double Distance(double x0, double y0, const TPointF& p)
{
    return std::hypot(double(p.X) - x0, double(p.Y) - y0);
}

double SquaredDistance(double x0, double y0, const TPointF& p)
{
    const double dx = double(p.X) - x0, dy = double(p.Y) - y0;
    return dx * dx + dy * dy;
}

} // namespace

std::vector<size_t> OrderContoursForCutting(const TToolpathSet& Paths, double StartX, double StartY)
{
    const size_t n = Paths.size();
    std::vector<TBox> boxes(n);
    std::vector<double> areas(n);
    for (size_t i = 0; i < n; ++i) {
        boxes[i] = BoxOf(Paths[i]);
        areas[i] = AbsoluteArea(Paths[i]);
    }
    // Nesting depth: how many larger paths hold a path's first point.
    std::vector<size_t> byLeft(n);
    for (size_t i = 0; i < n; ++i)
        byLeft[i] = i;
    std::sort(byLeft.begin(), byLeft.end(),
              [&boxes](size_t a, size_t b) { return boxes[a].MinX < boxes[b].MinX; });
    std::vector<int> depth(n, 0);
    int deepest = 0;
    for (size_t i = 0; i < n; ++i) {
        if (Paths[i].empty()) continue;
        for (size_t j : byLeft) {
            if (boxes[j].MinX > boxes[i].MinX) break; // sorted: no later box can hold this one
            if (j == i || areas[j] <= areas[i] || !boxes[j].Holds(boxes[i])) continue;
            if (Contains(Paths[j], Paths[i][0].X, Paths[i][0].Y)) ++depth[i];
        }
        deepest = std::max(deepest, depth[i]);
    }

    std::vector<size_t> order;
    order.reserve(n);
    double x = StartX, y = StartY;
    for (int level = deepest; level >= 0; --level) {
        // Nearest first; among equally near paths the one made first. Squared distances order
        // the same as distances; taken paths are marked rather than removed from the list.
        std::vector<size_t> left;
        for (size_t i = 0; i < n; ++i)
            if (depth[i] == level) left.push_back(i);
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
