// One frame of the 3D view with the preview of a large program and a long tool trail,
// drawn by Mesa on the X display, whole and after a status report; beside it the whole frame
// of the empty view and the preview's line strips drawn bare.
// The program file is named by MAVLEK_VIEWS_BENCH_PROGRAM (run.sh generates it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTest>

#include <GL/gl.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "views/GCodePreview.h"
#include "views/ViewDrawing.h"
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

// The floor of the whole frame: the preview's line strips alone, with the same camera and
// size, from a buffer object into a framebuffer of a plain context: no grid, stock, trail,
// depth test or copy to the window. What stays is Mesa's own work per line.
void BM_DrawPreviewLinesBare(benchmark::State& state)
{
    TBusyView T;
    TViewCamera Cam = T.View.Camera();
    const TGCodePreview& Preview = T.View.Scene().GCodePreview();

    QOpenGLContext Context;
    QSurfaceFormat Format;
    Format.setProfile(QSurfaceFormat::CompatibilityProfile);
    Format.setVersion(2, 1);
    Context.setFormat(Format);
    if (!Context.create()) throw std::runtime_error("no OpenGL context for the bare lines");
    QOffscreenSurface Surface;
    Surface.setFormat(Context.format());
    Surface.create();
    if (!Context.makeCurrent(&Surface)) throw std::runtime_error("cannot use the context for the bare lines");
    QOpenGLFunctions& F = *Context.functions();
    QOpenGLFramebufferObject Target(Cam.Width, Cam.Height);
    Target.bind();
    glViewport(0, 0, Cam.Width, Cam.Height);
    GLuint Buffer = 0;
    F.glGenBuffers(1, &Buffer);
    F.glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    F.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(Preview.Vertices.size() * sizeof(TPreviewVertex)),
                   Preview.Vertices.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TPreviewVertex), nullptr);

    bool Tilt = false;
    for (auto _ : state) {
        Cam.SetPitch((Tilt = !Tilt) ? 36.0f : 35.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SetUpCamera(Cam);
        glDisable(GL_DEPTH_TEST);
        glColor3f(0.2f, 0.85f, 0.95f);
        for (size_t I = 0; I < Preview.SegmentCount(); ++I)
            glDrawArrays(GL_LINE_STRIP, GLint(Preview.SegmentStarts[I]),
                         GLsizei(Preview.SegmentStarts[I + 1] - Preview.SegmentStarts[I]));
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    F.glBindBuffer(GL_ARRAY_BUFFER, 0);
    F.glDeleteBuffers(1, &Buffer);
    state.counters["preview_points"] = double(Preview.Vertices.size());
}
BENCHMARK(BM_DrawPreviewLinesBare)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
