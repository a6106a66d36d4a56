// Building the preview of a large program, beside the time to read and split the same file.
// The program file is named by MAVLEK_VIEWS_BENCH_PROGRAM (run.sh generates it).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "views/GCodePreview.h"

// Heap in use and its high-water mark, so the benchmark can report the memory a build needs.
namespace {
// Sizes come from malloc_usable_size, so they count what the allocator reserved rather than what
// was asked for; new adds and delete subtracts the same measure for one block.
std::atomic<long long> HeapInUse{0};
std::atomic<long long> HeapPeak{0};

void Count(void* p)
{
    if (!p) return;
    // The value after the add is used, not a fresh load, so the peak is compared against this
    // allocation's own total.
    const long long now = HeapInUse += static_cast<long long>(malloc_usable_size(p));
    long long peak = HeapPeak.load();
    // On failure compare_exchange_weak reloads peak; the loop stops once another thread has stored
    // a value at least as large.
    while (now > peak && !HeapPeak.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

// Replacing the global new and delete sends every allocation in the program, the preview's
// included, through the counter.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    // A zero-size request asks for one byte, so a usable pointer still comes back.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    if (!p) return;
    HeapInUse -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
// The sized form forwards to the unsized one, so blocks freed with a size are subtracted too.
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

std::string ProgramPath()
{
    const char* path = std::getenv("MAVLEK_VIEWS_BENCH_PROGRAM");
    // An empty value counts as unset.
    if (!path || !*path) throw std::runtime_error("MAVLEK_VIEWS_BENCH_PROGRAM is not set");
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string text;
    in.seekg(0, std::ios::end);
    text.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    // A guess of one line per 16 bytes, so that most growth of the vector is avoided.
    lines.reserve(text.size() / 16);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const char* stop = nl ? nl : end;
        lines.emplace_back(p, std::size_t(stop - p));
        // A last line without a newline is still kept, and a trailing newline adds no empty line.
        p = nl ? nl + 1 : end;
    }
    return lines;
}

// The floor: reading the file through a small buffer and counting its lines, as wc -l does.
void BM_ReadProgramFile(benchmark::State& state)
{
    const std::string path = ProgramPath();
    std::vector<char> buffer(1 << 20);
    std::size_t count = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) throw std::runtime_error("cannot read " + path);
        count = 0;
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
            for (const char *p = buffer.data(), *end = p + got;
                 (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))) != nullptr; ++p)
                ++count;
        std::fclose(file);
        benchmark::DoNotOptimize(count);
    }
    state.counters["lines"] = double(count);
}
BENCHMARK(BM_ReadProgramFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildGCodePreview(benchmark::State& state)
{
    // Reading and splitting stay outside the timed loop; the views in lines point into text, which
    // must outlive them.
    const std::string text = ReadFile(ProgramPath());
    const auto lines = SplitLines(text);
    long long peak = 0;
    std::size_t points = 0, segments = 0;
    for (auto _ : state) {
        const long long before = HeapInUse.load();
        // Setting the peak to the current use makes the difference the heap one build adds: held
        // 10 MiB, peak 25 MiB gives 15 MiB.
        HeapPeak = before;
        TGCodePreviewResult result = BuildGCodePreview(lines);
        peak = HeapPeak.load() - before;
        points = result.TotalPoints;
        segments = result.Preview.SegmentCount();
        // Keeps the build's result from being optimised away.
        benchmark::DoNotOptimize(result.Preview.Vertices.data());
    }
    state.counters["lines"] = double(lines.size());
    state.counters["points"] = double(points);
    state.counters["segments"] = double(segments);
    state.counters["peak_heap_MiB"] = double(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildGCodePreview)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
