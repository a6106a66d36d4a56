// Bending a program to a height map: the 1,000,000-line program of the view benchmarks (small
// cutting steps below Z 0 over a 300 x 450 mm plate) bent to a 20 x 20 map, beside reading and
// cleaning the same file. The program's path comes in MAVLEK_HEIGHTMAP_BENCH_PROGRAM.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "controller/GCodeProgram.h"
#include "controller/HeightMap.h"
#include "controller/HeightMapBending.h"

namespace {

std::string ProgramPath()
{
    const char* path = std::getenv("MAVLEK_HEIGHTMAP_BENCH_PROGRAM");
    return path ? path : "";
}

const TGCodeProgram& Program()
{
    static const TGCodeProgram program = LoadGCodeFile(ProgramPath());
    return program;
}

// A warped board: up to half a millimetre over the plate.
THeightMap WarpedMap()
{
    THeightMap map(0.0, 0.0, 300.0, 450.0, 20, 20);
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i)
            map.SetZ(i, j, 0.25 * std::sin(i * 0.4) * std::cos(j * 0.3) + 0.01 * i);
    return map;
}

void BendMillionLines(benchmark::State& state)
{
    const TGCodeProgram& program = Program();
    const THeightMap map = WarpedMap();
    std::size_t lines = 0, bytes = 0, outside = 0;
    for (auto _ : state) {
        THeightMapBendResult result = BendToHeightMap(program, map);
        lines = result.Program.Count();
        bytes = result.Program.Text().size() + lines; // with a line end each, as a file
        outside = result.OutsideMoves;
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines_in"] = static_cast<double>(program.Count());
    state.counters["lines_out"] = static_cast<double>(lines);
    state.counters["bytes_in"] = static_cast<double>(program.Text().size() + program.Count());
    state.counters["bytes_out"] = static_cast<double>(bytes);
    state.counters["outside_moves"] = static_cast<double>(outside);
}
BENCHMARK(BendMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: reading and cleaning the same file.
void LoadMillionLines(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadGCodeFile(ProgramPath()));
}
BENCHMARK(LoadMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (ProgramPath().empty()) {
        std::fprintf(stderr, "set MAVLEK_HEIGHTMAP_BENCH_PROGRAM to a G-code file\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
