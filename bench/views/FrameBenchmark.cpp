// One frame of the 3D view with the preview of a large program and a long tool trail,
// drawn by Mesa on the X display, whole and after a status report; beside it the whole frame
// of the empty view.
// The program file is named by MAVLEK_VIEWS_BENCH_PROGRAM (run.sh generates it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "views/GCodePreview.h"
#include "views/uMavlekOpenGL_3D.h"

namespace {

TGCodePreviewResult PreviewOfBenchProgram()
{
    const char* path = std::getenv("MAVLEK_VIEWS_BENCH_PROGRAM");
    if (!path || !*path) throw std::runtime_error("MAVLEK_VIEWS_BENCH_PROGRAM is not set");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    return BuildGCodePreview(lines);
}

struct TViewUnderTest {
    TMavlekOpenGL3D View;
    TViewUnderTest()
    {
        View.resize(800, 600);
        View.show();
        if (!QTest::qWaitForWindowExposed(&View) || !View.Initialized())
            throw std::runtime_error("no OpenGL view: " + View.ContextError().toStdString());
    }
};

void BM_RenderEmptyFrame(benchmark::State& state)
{
    TViewUnderTest T;
    T.View.SetStock(0, 0, 305, 465, 5);
    T.View.SetToolPosition(0, 0, 0);
    bool Tilt = false;
    for (auto _ : state) {
        T.View.SetPitch((Tilt = !Tilt) ? 36.0f : 35.0f);
        T.View.Render();
    }
}
BENCHMARK(BM_RenderEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine page while a program runs: the large preview, a long trail and the tool.
struct TBusyView : TViewUnderTest {
    double X = 150, Y = 200;
    std::mt19937 Rng{12345}; // fixed start so every run makes the same trail
    std::uniform_real_distribution<double> Step{-0.5, 0.5};
    double PreviewPoints = 0;

    TBusyView()
    {
        TGCodePreviewResult preview = PreviewOfBenchProgram();
        PreviewPoints = double(preview.TotalPoints);
        View.SetGCodePreview(std::move(preview.Preview));
        View.SetStock(0, 0, 305, 465, 5);
        for (int i = 0; i < 100000; ++i)
            NextTrailPoint();
        View.SetIsoView();
    }
    void NextTrailPoint()
    {
        X += Step(Rng);
        Y += Step(Rng);
        View.AddTrailPoint(X, Y, -1.5);
        View.SetToolPosition(X, Y, -1.5);
    }
};

// Every frame from scratch, as while the view is turned: the camera changes each time.
void BM_RenderPreviewAndTrail(benchmark::State& state)
{
    TBusyView T;
    bool Tilt = false;
    for (auto _ : state) {
        T.View.SetPitch((Tilt = !Tilt) ? 36.0f : 35.0f);
        T.View.Render();
    }
    state.counters["preview_points"] = T.PreviewPoints;
    state.counters["trail_points"] = 100000;
}
BENCHMARK(BM_RenderPreviewAndTrail)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame after a status report: one more trail point, the tool moved, the camera still.
void BM_RenderAfterStatusReport(benchmark::State& state)
{
    TBusyView T;
    T.View.Render();
    for (auto _ : state) {
        T.NextTrailPoint();
        T.View.Render();
    }
    state.counters["preview_points"] = T.PreviewPoints;
    state.counters["trail_points"] = 100000;
}
BENCHMARK(BM_RenderAfterStatusReport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
