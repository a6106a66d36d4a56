// Reads one DXF drawing into the entity store and the contour list per iteration.
// The drawing's path comes from --input=PATH (see run.sh, which generates it). With
// --pieces=PATH, a drawing of lines and arcs is also read plainly and with joining, and its
// pieces are joined on their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "dxf/DxfPieceJoiner.h"
#include "dxf/DxfReader.h"

namespace {

// Set from --input= in main before any benchmark runs; every benchmark that reads the main drawing
// uses it, and main exits before running anything when it stays empty.
std::string InputPath;
// Stays empty when --pieces= is absent; then the three piece benchmarks are never registered, so
// nothing reads it.
std::string PiecesPath;

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak of the whole process so far, so a later benchmark reports the highest
    // peak of any earlier one too.
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Each iteration reads the file anew and assigns over the previous drawing, so the counters after
// the loop describe the last read.
void BM_ReadDXFFile(benchmark::State& state)
{
    TDXFDrawing drawing;
    for (auto _ : state) {
        drawing = ReadDXFFile(InputPath);
        benchmark::DoNotOptimize(drawing.Contours.data());
    }
    state.counters["contours"] = double(drawing.Contours.size());
    state.counters["store_lines"] = double(drawing.Entities.LineCount());
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_ReadDXFFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DiagnoseDXFEntities(benchmark::State& state)
{
    // Only the diagnosis pass over the same file is timed; its result is kept alive by
    // DoNotOptimize and otherwise dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(DiagnoseDXFEntities(InputPath));
}
BENCHMARK(BM_DiagnoseDXFEntities)->Unit(benchmark::kMillisecond);

// Read without joining, so lines and arcs stay separate entities in the store, as the two counters
// show.
void BM_LoadPiecesPlain(benchmark::State& state)
{
    TDXFDrawing drawing;
    for (auto _ : state)
        drawing = ReadDXFFile(PiecesPath);
    state.counters["store_lines"] = double(drawing.Entities.LineCount());
    state.counters["store_arcs"] = double(drawing.Entities.ArcCount());
}

void BM_LoadPiecesJoined(benchmark::State& state)
{
    TDXFReadOptions options;
    options.JoinPieces = true;
    TDXFReadReport report;
    // Only the report of each read is kept; its counts come from the last iteration.
    for (auto _ : state)
        report = ReadDXFFile(PiecesPath, options).Report;
    state.counters["joined"] = double(report.JoinedContours);
    state.counters["pieces"] = double(report.JoinedPieces);
    state.counters["left_open"] = double(report.PiecesLeftOpen);
}

// Joining alone: the pieces of the store (arcs flattened as the reader does, 64 steps a turn).
void BM_JoinPieces(benchmark::State& state)
{
    // The file is read and the pieces added once, outside the timed loop, so only Join is
    // measured.
    const TEntityStore store = ReadDXFFile(PiecesPath).Entities;
    TDXFPieceJoiner joiner;
    for (const TGLine& l : store.Lines())
        joiner.AddPiece({{l.X1, l.Y1}, {l.X2, l.Y2}});
    for (const TGArc& a : store.Arcs()) {
        // A sweep at or below zero wraps forward: start 350, end 10 gives fmod(-340, 360) = -340,
        // then 20 degrees; equal angles give 0, then a full 360.
        double sweep = std::fmod(double(a.EndAngle) - a.StartAngle, 360.0);
        if (sweep <= 0) sweep += 360.0;
        // 20 degrees gives ceil(3.56) = 4 steps, a full turn 64; at least 2 steps even for a tiny
        // arc.
        const int steps = std::max(2, int(std::ceil(sweep / 360.0 * 64)));
        std::vector<TJoinPoint> points;
        // k runs to steps inclusive, so steps + 1 points and both ends of the arc are on the
        // piece.
        for (int k = 0; k <= steps; ++k) {
            const double angle = (a.StartAngle + sweep * k / steps) * M_PI / 180.0;
            points.push_back({a.X + a.Radius * std::cos(angle), a.Y + a.Radius * std::sin(angle)});
        }
        joiner.AddPiece(std::move(points));
    }
    TJoinResult result;
    for (auto _ : state)
        result = joiner.Join(0.01);
    state.counters["joined"] = double(result.Loops.size());
    state.counters["pieces"] = double(joiner.PieceCount());
}

} // namespace

int main(int argc, char** argv)
{
    // Every argument but ours, argv[0] included, goes on to the benchmark library, which would not
    // know --input or --pieces.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // 8 and 9 are the lengths of "--input=" and "--pieces=", so the pointer past them is the
        // path.
        if (std::strncmp(argv[i], "--input=", 8) == 0)
            InputPath = argv[i] + 8;
        else if (std::strncmp(argv[i], "--pieces=", 9) == 0)
            PiecesPath = argv[i] + 9;
        else
            rest.push_back(argv[i]);
    }
    if (InputPath.empty()) {
        std::fprintf(stderr, "usage: %s --input=DRAWING.dxf [benchmark options]\n", argv[0]);
        return 2;
    }
    if (!PiecesPath.empty()) {
        // Registered at run time only when a pieces path was given.
        benchmark::RegisterBenchmark("BM_LoadPiecesPlain", BM_LoadPiecesPlain)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_LoadPiecesJoined", BM_LoadPiecesJoined)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_JoinPieces", BM_JoinPieces)->Unit(benchmark::kMillisecond);
    }
    int restCount = int(rest.size());
    // Initialize takes the count by pointer and may take out the options it recognises.
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
