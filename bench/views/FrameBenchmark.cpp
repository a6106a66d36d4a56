// One frame of the 3D view with the preview of a large program and a long tool trail,
// drawn by Mesa on the X display; beside it the frame of the empty view.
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
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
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
    for (auto _ : state) T.View.Render();
}
BENCHMARK(BM_RenderEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPreviewAndTrail(benchmark::State& state)
{
    TViewUnderTest T;
    TGCodePreviewResult preview = PreviewOfBenchProgram();
    const double points = double(preview.TotalPoints);
    T.View.SetGCodePreview(std::move(preview.Preview));
    T.View.SetStock(0, 0, 305, 465, 5);
    std::mt19937 rng(12345);  // fixed start so every run makes the same trail
    std::uniform_real_distribution<double> step(-0.5, 0.5);
    double x = 150, y = 200;
    for (int i = 0; i < 100000; ++i) {
        x += step(rng);
        y += step(rng);
        T.View.AddTrailPoint(x, y, -1.5);
    }
    T.View.SetToolPosition(x, y, -1.5);
    T.View.SetIsoView();
    for (auto _ : state) T.View.Render();
    state.counters["preview_points"] = points;
    state.counters["trail_points"] = 100000;
}
BENCHMARK(BM_RenderPreviewAndTrail)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
