// The program load as the machine page does it: read and clean the file, show it in the list
// model, build the preview. With --once FILE a single load is timed and the peak memory of the
// process printed, for the run script; otherwise Google Benchmark repeats it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QListView>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/GCodeListModel.h"
#include "controller/GCodeProgram.h"
#include "views/GCodePreview.h"

namespace {

std::string GInputPath;

struct TLoaded {
    std::unique_ptr<TGCodeProgram> Program;
    TGCodePreviewResult Preview;
};

// Seconds spent in each step of the last load: read and clean, list, preview.
double GPhase[3];

double Since(std::chrono::steady_clock::time_point& mark)
{
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - mark).count();
    mark = now;
    return seconds;
}

TLoaded FullLoad(const std::string& path, TGCodeListModel& model, QListView& view)
{
    auto mark = std::chrono::steady_clock::now();
    TLoaded loaded;
    model.SetProgram(nullptr);
    loaded.Program = std::make_unique<TGCodeProgram>(LoadGCodeFile(path));
    GPhase[0] = Since(mark);
    model.SetProgram(loaded.Program.get());
    model.SetCurrentLine(0);
    view.scrollToTop();
    QApplication::processEvents(); // the view lays out and paints its first page
    GPhase[1] = Since(mark);
    std::vector<std::string_view> lines(loaded.Program->Count());
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = loaded.Program->Line(i);
    loaded.Preview = BuildGCodePreview(lines);
    GPhase[2] = Since(mark);
    return loaded;
}

void BM_LoadProgram(benchmark::State& state)
{
    TGCodeListModel model;
    QListView view;
    model.AttachTo(view);
    view.resize(400, 600);
    view.show();
    std::size_t lines = 0;
    for (auto _ : state) {
        TLoaded loaded = FullLoad(GInputPath, model, view);
        lines = loaded.Program->Count();
        benchmark::DoNotOptimize(loaded.Preview.TotalPoints);
        model.SetProgram(nullptr);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LoadProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CleanOnly(benchmark::State& state)
{
    for (auto _ : state) {
        TGCodeProgram program = LoadGCodeFile(GInputPath);
        benchmark::DoNotOptimize(program.Count());
    }
}
BENCHMARK(BM_CleanOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    std::vector<char*> rest;
    bool once = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else if (std::strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
            GInputPath = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (GInputPath.empty()) {
        std::fprintf(stderr,
                     "usage: mavlek-bench-controller-load --input FILE [--once] [benchmark options]\n");
        return 2;
    }
    int restCount = static_cast<int>(rest.size());
    QApplication app(restCount, rest.data());
    if (once) {
        TGCodeListModel model;
        QListView view;
        model.AttachTo(view);
        view.resize(400, 600);
        view.show();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        TLoaded loaded = FullLoad(GInputPath, model, view);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("lines %zu points %zu seconds %.4f peak_mb %.1f clean %.4f list %.4f preview %.4f\n",
                    loaded.Program->Count(), loaded.Preview.TotalPoints, seconds,
                    static_cast<double>(usage.ru_maxrss) / 1024.0, GPhase[0], GPhase[1], GPhase[2]);
        return 0;
    }
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
