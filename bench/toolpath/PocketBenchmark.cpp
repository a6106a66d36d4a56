// Pocketing and G-code emission on a large plate: a 200 x 150 mm region with 20 round
// islands and a 2000-vertex star. Reports the levels made, the share of the time spent
// inside the polygon clipping library and the memory of the result.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <random>

#include "toolpath/GCodeEmitter.h"
#include "toolpath/OffsetsAndPockets.h"
#include "toolpath/PolygonClipping.h"

namespace {

// k runs to n inclusive, so the ring has n + 1 points and the last comes back to the angle of the
// first, closing it.
TContour CirclePoints(double cx, double cy, double r, int n)
{
    TContour c;
    for (int k = 0; k <= n; ++k)
        c.push_back({float(cx + r * std::cos(2 * M_PI * k / n)), float(cy + r * std::sin(2 * M_PI * k / n))});
    return c;
}

TToolpathSet Plate()
{
    TToolpathSet contours;
    // The outer rectangle is closed by repeating its first point; the star that follows is not.
    contours.push_back({{0, 0}, {200, 0}, {200, 150}, {0, 150}, {0, 0}});

    // The star: 1000 spikes, 2000 vertices, between radius 12 and 25 round (100, 75).
    TContour star;
    for (int k = 0; k < 2000; ++k) {
        // Even vertices lie on the outer radius, odd ones on the inner, so 2000 vertices make 1000
        // spikes.
        const double r = k % 2 == 0 ? 25.0 : 12.0;
        const double a = 2 * M_PI * k / 2000.0;
        star.push_back({float(100 + r * std::cos(a)), float(75 + r * std::sin(a))});
    }
    contours.push_back(star);

    std::mt19937 rng(12345); // fixed start so every run makes the same plate
    std::uniform_real_distribution<double> x(10, 190), y(10, 140), radius(3, 6);
    std::vector<std::array<double, 3>> islands;
    // Rejection sampling: a candidate that fails any clearance is dropped and drawn again until 20
    // fit.
    while (islands.size() < 20) {
        const double cx = x(rng), cy = y(rng), r = radius(rng);
        // An island must keep 4 mm off the star's outer radius and 5 mm off the plate edges; with
        // r = 5 its centre must lie more than 34 mm from (100, 75).
        bool free = std::hypot(cx - 100, cy - 75) > 25 + r + 4 && cx - r > 5 && cx + r < 195 && cy - r > 5 &&
                    cy + r < 145;
        // And a 4 mm gap to every island already placed.
        for (const auto& i : islands)
            free = free && std::hypot(cx - i[0], cy - i[1]) > r + i[2] + 4;
        if (free) islands.push_back({cx, cy, r});
    }
    for (const auto& i : islands)
        contours.push_back(CirclePoints(i[0], i[1], i[2], 32));
    return contours;
}

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

size_t PointCount(const TToolpathSet& rings)
{
    size_t n = 0;
    for (const TContour& r : rings)
        n += r.size();
    return n;
}

void BM_Pocket(benchmark::State& state)
{
    const TToolpathSet plate = Plate();
    // The argument is the step over in hundredths: 120, 30 and 5 give 1.2, 0.3 and 0.05.
    const double stepOver = double(state.range(0)) / 100.0;
    int levels = 0;
    size_t points = 0, rings = 0;
    double totalNs = 0, libraryNs = 0;
    for (auto _ : state) {
        // Cleared each iteration so the library time read after the call covers only this call;
        // both totals are summed over all iterations, so the shares cover the whole run.
        ResetClippingStatistics();
        const auto start = std::chrono::steady_clock::now();
        TToolpathSet result = ComputePocketToolpaths(plate, 1.5, stepOver, levels, 2000);
        const auto end = std::chrono::steady_clock::now();
        totalNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
        libraryNs += double(GetClippingStatistics().LibraryNanoseconds);
        points = PointCount(result);
        rings = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["levels"] = levels;
    state.counters["rings"] = double(rings);
    state.counters["points"] = double(points);
    // Counts point storage and the ring objects themselves; memory reserved beyond their sizes is
    // not counted.
    state.counters["result_MiB"] = double(points * sizeof(TPointF) + rings * sizeof(TContour)) / 1048576.0;
    state.counters["library_pct"] = 100.0 * libraryNs / totalNs;
    state.counters["own_pct"] = 100.0 - 100.0 * libraryNs / totalNs;
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}
// Two fixed iterations per step over, since the finest one is slow.
BENCHMARK(BM_Pocket)->Arg(120)->Arg(30)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EmitGCodeFinePocket(benchmark::State& state)
{
    int levels = 0;
    // The fine pocket is computed once outside the loop, so only G-code generation is timed.
    const TToolpathSet rings = ComputePocketToolpaths(Plate(), 1.5, 0.05, levels, 2000);
    size_t lines = 0, bytes = 0;
    for (auto _ : state) {
        // depth 5 in 1 mm passes, 4 tabs of 3 mm on every ring, rising 1 mm
        const auto program = GenerateGCodeForToolpaths(rings, 5, 1, 5, 800, 200, 18000, 4, 3, 1.5, {});
        lines = program.size();
        bytes = 0;
        for (const auto& l : program)
            bytes += l.size() + 2;
        benchmark::DoNotOptimize(program);
    }
    state.counters["levels"] = levels;
    state.counters["rings"] = double(rings.size());
    state.counters["lines"] = double(lines);
    state.counters["program_MiB"] = double(bytes) / 1048576.0;
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_EmitGCodeFinePocket)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
