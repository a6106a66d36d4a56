// One frame of the 3D view with the preview of a large program and a long tool trail,
// drawn by Mesa on the X display, whole and after a status report; beside it the whole frame
// of the empty view and the preview's line strips drawn bare; and the frames of an orbit
// with the mouse, drawn with the lighter level of detail, against the full frame.
// The program file is named by MAVLEK_VIEWS_BENCH_PROGRAM (run.sh generates it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

#include <GL/gl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "views/GCodePreview.h"
#include "views/View3D.h"
#include "views/ViewDrawing.h"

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
    TView3D View;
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
    T.View.SetDrawRestInSteps(false);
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
    T.View.SetDrawRestInSteps(false);
    T.View.Render();
    for (auto _ : state) {
        T.NextTrailPoint();
        T.View.Render();
    }
    state.counters["preview_points"] = T.PreviewPoints;
    state.counters["trail_points"] = 100000;
}
BENCHMARK(BM_RenderAfterStatusReport)->Unit(benchmark::kMillisecond)->UseRealTime();

// Page faults and CPU time (ms, all threads: Mesa rasterises on threads of its own) of the
// process so far. A frame that takes fresh memory from the kernel pays a fault per 4 KiB page,
// which shows as a slow frame; the CPU time shows the work of a frame on a busy machine too.
struct TUsage {
    double Faults = 0, CpuMs = 0;
};
TUsage ProcessUsage()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const auto Ms = [](const timeval& T) { return double(T.tv_sec) * 1e3 + double(T.tv_usec) / 1e3; };
    return {double(Usage.ru_minflt + Usage.ru_majflt), Ms(Usage.ru_utime) + Ms(Usage.ru_stime)};
}

// Pixels that differ between two frames of the same size.
int DifferingPixels(const QImage& A, const QImage& B)
{
    int Count = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X)
            Count += A.pixel(X, Y) != B.pixel(X, Y);
    return Count;
}

// A left-button orbit: each frame follows a mouse move of 2 pixels (1 degree of yaw), as
// while the user turns the view. The move is handed to the view directly and the frame drawn
// with Render, like the other frames here, without the event loop's own repaint on top.
// Median and worst frame of the run, in time and in CPU, and the page faults of the first frame
// and the most of any other; at the end the frame drawn while moving is compared with the full
// frame at the same camera.
void BM_OrbitWithDetail(benchmark::State& state)
{
    TBusyView T;
    T.View.SetDrawRestInSteps(false); // compared with the full frame at rest
    T.View.Render();                  // at rest the level of the zoom is asked for
    int X = 100;
    QTest::mousePress(&T.View, Qt::LeftButton, Qt::NoModifier, {X, 300});
    QTest::mouseMove(&T.View, {X += 2, 300});
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (T.View.DrawnPreviewPoints() == size_t(T.PreviewPoints) &&
           std::chrono::steady_clock::now() < Deadline) {
        QTest::qWait(20);
        T.View.Render();
    }
    if (T.View.DrawnPreviewPoints() == size_t(T.PreviewPoints)) {
        state.SkipWithError("the level of detail was not built");
        return;
    }
    std::vector<double> Frames, Faults, Cpu;
    for (auto _ : state) {
        const TUsage Before = ProcessUsage();
        const auto Start = std::chrono::steady_clock::now();
        const QPointF At(X += 2, 300);
        QMouseEvent Move(QEvent::MouseMove, At, T.View.mapToGlobal(At), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&T.View, &Move);
        T.View.Render();
        Frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
        const TUsage After = ProcessUsage();
        Faults.push_back(After.Faults - Before.Faults);
        Cpu.push_back(After.CpuMs - Before.CpuMs);
    }
    std::sort(Cpu.begin(), Cpu.end());
    const double FirstFaults = Faults.front();
    const double MostFaultsAfterFirst =
        Faults.size() > 1 ? *std::max_element(Faults.begin() + 1, Faults.end()) : 0.0;
    // The first frame of the orbit is told apart: it follows the full frame at rest, whose far
    // larger drawing the renderer's memory was last sized for.
    const double FirstFrame = Frames.front();
    std::sort(Frames.begin() + 1, Frames.end());
    const double WorstAfterFirst = Frames.size() > 1 ? Frames.back() : FirstFrame;
    std::sort(Frames.begin(), Frames.end());
    const QImage Detail = T.View.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const double DetailPoints = double(T.View.DrawnPreviewPoints());
    QTest::mouseRelease(&T.View, Qt::LeftButton, Qt::NoModifier, {X, 300});
    const QImage Full = T.View.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    state.counters["median_ms"] = Frames[Frames.size() / 2];
    state.counters["worst_ms"] = Frames.back();
    state.counters["first_ms"] = FirstFrame;
    state.counters["worst_after_first_ms"] = WorstAfterFirst;
    state.counters["median_cpu_ms"] = Cpu[Cpu.size() / 2];
    state.counters["worst_cpu_ms"] = Cpu.back();
    state.counters["first_page_faults"] = FirstFaults;
    state.counters["most_page_faults_after_first"] = MostFaultsAfterFirst;
    state.counters["frames"] = double(Frames.size());
    state.counters["detail_points"] = DetailPoints;
    state.counters["preview_points"] = T.PreviewPoints;
    state.counters["differing_pixels"] = DifferingPixels(Detail, Full);
    state.counters["pixels"] = double(Full.width()) * Full.height();
}
BENCHMARK(BM_OrbitWithDetail)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames at rest drawn in steps against the full drawing in one go, over several cameras: the
// view as loaded (the plate in a corner of it), seen from the top, zoomed in until the plate
// fills the view, zoomed in on a detail and zoomed out. For each: the median time of the frame
// drawn in one go and of the first frame at rest (the level of detail, while the full picture
// is drawn in steps; the camera tilted by a hundredth of a degree between frames, so each starts
// afresh), the longest turn of the event loop while the steps are drawn, the time until the
// full picture is shown, the frame after it, and the pixels in which the picture drawn in steps
// differs from the one drawn in one go at the same camera.
void BM_RestInSteps(benchmark::State& state)
{
    TBusyView T;
    const auto Wheel = [&T](int Steps, QPointF At) {
        for (int I = 0; I < std::abs(Steps); ++I) {
            QWheelEvent Event(At, T.View.mapToGlobal(At), QPoint(), QPoint(0, Steps > 0 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&T.View, &Event);
        }
        while (T.View.CameraMoving())
            QTest::qWait(20);
    };
    const auto Since = [](std::chrono::steady_clock::time_point Start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    };
    const auto Median = [](std::vector<double> Times) {
        std::sort(Times.begin(), Times.end());
        return Times[Times.size() / 2];
    };
    struct TCase {
        const char* Name;
        std::function<void()> Place;
    };
    const std::vector<TCase> Cases = {
        {"iso", [&T] { T.View.SetIsoView(); }},
        {"top", [&T] { T.View.SetTopView(); }},
        {"plate",
         [&] {
             T.View.SetTopView();
             Wheel(8, QPointF(400 + 150 / 2.1, 300 - 225 / 2.1));
         }},
        {"detail",
         [&] {
             T.View.SetTopView();
             Wheel(30, QPointF(400 + 150 / 2.1, 300 - 225 / 2.1));
         }},
        {"out",
         [&] {
             T.View.SetIsoView();
             Wheel(-8, QPointF(400, 300));
         }},
    };
    for (auto _ : state) {
        double WorstFirst = 0, WorstTurn = 0, MostDiffering = 0;
        for (const TCase& Case : Cases) {
            T.View.FitView();
            Case.Place();
            const float Pitch = T.View.Camera().Pitch;
            T.View.SetDrawRestInSteps(false);
            std::vector<double> Whole;
            for (int I = 0; I < 5; ++I) {
                T.View.SetPitch(Pitch + (I % 2 ? 0.0f : 0.01f));
                const auto Start = std::chrono::steady_clock::now();
                T.View.Render();
                Whole.push_back(Since(Start));
            }
            T.View.SetPitch(Pitch);
            const QImage Full = T.View.grabFramebuffer().convertToFormat(QImage::Format_RGB32);

            // The level of the zoom is built on its own thread first.
            T.View.SetDrawRestInSteps(true);
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (std::chrono::steady_clock::now() < Deadline) {
                T.View.SetPitch(Pitch + 0.01f);
                T.View.Render();
                T.View.SetPitch(Pitch);
                T.View.Render();
                if (T.View.DrawingRestInSteps()) break;
                QTest::qWait(20);
            }
            std::vector<double> First, Turns, Done, After;
            double LevelPoints = 0;
            for (int I = 0; I < 5; ++I) {
                T.View.SetPitch(Pitch + (I % 2 ? 0.0f : 0.01f));
                auto Start = std::chrono::steady_clock::now();
                T.View.Render();
                First.push_back(Since(Start));
                LevelPoints = double(T.View.DrawnPreviewPoints());
                const auto Rest = std::chrono::steady_clock::now();
                while (T.View.DrawingRestInSteps() && Since(Rest) < 60000) {
                    Start = std::chrono::steady_clock::now();
                    QCoreApplication::processEvents();
                    Turns.push_back(Since(Start));
                }
                Done.push_back(Since(Rest));
                Start = std::chrono::steady_clock::now();
                T.View.Render();
                After.push_back(Since(Start));
            }
            T.View.SetPitch(Pitch);
            T.View.Render();
            while (T.View.DrawingRestInSteps())
                QCoreApplication::processEvents();
            const QImage Stepped = T.View.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
            const std::string Name = Case.Name;
            const double Differing = DifferingPixels(Stepped, Full);
            const double LongestTurn = Turns.empty() ? 0.0 : *std::max_element(Turns.begin(), Turns.end());
            state.counters[Name + "_whole_ms"] = Median(Whole);
            state.counters[Name + "_first_ms"] = Median(First);
            state.counters[Name + "_longest_turn_ms"] = LongestTurn;
            state.counters[Name + "_full_after_ms"] = Median(Done);
            state.counters[Name + "_next_frame_ms"] = Median(After);
            state.counters[Name + "_level_points"] = LevelPoints;
            state.counters[Name + "_zoom"] = T.View.Camera().Zoom;
            state.counters[Name + "_differing_pixels"] = Differing;
            WorstFirst = std::max(WorstFirst, Median(First));
            WorstTurn = std::max(WorstTurn, LongestTurn);
            MostDiffering = std::max(MostDiffering, Differing);
        }
        state.counters["worst_first_ms"] = WorstFirst;
        state.counters["longest_turn_ms"] = WorstTurn;
        state.counters["most_differing_pixels"] = MostDiffering;
    }
    state.counters["preview_points"] = T.PreviewPoints;
    state.counters["pixels"] = 800.0 * 600.0;
}
BENCHMARK(BM_RestInSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
