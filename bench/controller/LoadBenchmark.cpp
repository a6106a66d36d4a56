// The program load as the machine page does it: read and clean the file, show it in the list
// model, build the preview and hand it to the 3D view. With --once FILE a single load is timed and the peak
// memory of the process printed, for the run script; otherwise Google Benchmark repeats it.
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
#include "views/View3D.h"

namespace {

std::string GInputPath;

struct TLoaded {
    std::shared_ptr<TGCodeProgram> Program;
    std::size_t PreviewPoints = 0;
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

// As the window does it: the preview is built on the second core while the list lays out and
// paints; the preview phase is the wait for it that remains, and handing it to the 3D view.
TLoaded FullLoad(const std::string& path, TGCodeListModel& model, QListView& view, TView3D& view3D)
{
    auto mark = std::chrono::steady_clock::now();
    TLoaded loaded;
    model.SetProgram(nullptr);
    loaded.Program = std::make_shared<TGCodeProgram>(LoadGCodeFile(path));
    GPhase[0] = Since(mark);
    auto pending = StartGCodePreview(loaded.Program, loaded.Program->Text(), loaded.Program->LineEnds());
    model.SetProgram(loaded.Program.get());
    model.SetCurrentLine(0);
    view.scrollToTop();
    QApplication::processEvents(); // the view lays out and paints its first page
    GPhase[1] = Since(mark);
    TGCodePreviewResult preview = pending.get();
    loaded.PreviewPoints = preview.TotalPoints;
    view3D.SetGCodePreview(std::move(preview.Preview));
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
    TView3D view3D;
    std::size_t lines = 0;
    for (auto _ : state) {
        TLoaded loaded = FullLoad(GInputPath, model, view, view3D);
        lines = loaded.Program->Count();
        benchmark::DoNotOptimize(loaded.PreviewPoints);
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
        TView3D view3D;
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        TLoaded loaded = FullLoad(GInputPath, model, view, view3D);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("lines %zu points %zu seconds %.4f peak_mb %.1f clean %.4f list %.4f preview %.4f\n",
                    loaded.Program->Count(), loaded.PreviewPoints, seconds,
                    static_cast<double>(usage.ru_maxrss) / 1024.0, GPhase[0], GPhase[1], GPhase[2]);
        return 0;
    }
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
