// Reads one DXF drawing into the entity store and the contour list per iteration.
// The drawing's path comes from --input=PATH (see run.sh, which generates it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "dxf/uMavlekDXF.h"

namespace {

std::string InputPath;

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_LoadDXFIntoViewer(benchmark::State& state)
{
    TMavlekOpenGLViewer store;
    for (auto _ : state) {
        LoadDXFIntoViewer(InputPath, store);
        benchmark::DoNotOptimize(GetLastDXFContours()->data());
    }
    state.counters["contours"] = double(GetLastDXFContours()->size());
    state.counters["store_lines"] = double(store.LineCount());
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_LoadDXFIntoViewer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DiagnoseDXFEntities(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DiagnoseDXFEntities(InputPath));
}
BENCHMARK(BM_DiagnoseDXFEntities)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--input=", 8) == 0)
            InputPath = argv[i] + 8;
        else
            rest.push_back(argv[i]);
    }
    if (InputPath.empty()) {
        std::fprintf(stderr, "usage: %s --input=DRAWING.dxf [benchmark options]\n", argv[0]);
        return 2;
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
