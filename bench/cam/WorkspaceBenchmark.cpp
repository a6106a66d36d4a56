// The CAM workspace on a large drawing, as the user meets it: a drawing loaded up to the first
// drawn frame, in its parts; then every contour selected and an on-path operation computed with
// its G-code. Prints one figure per line ("name value unit") for run.sh.
//   mavlek_cam_workspace_bench load DRAWING        the load and its parts, best of five
//   mavlek_cam_workspace_bench mill DRAWING        select all, calculate on path, G-code
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "cam_page/CamPage.h"
#include "cam_page/GCodeTextView.h"
#include "cam_page/ValueListEditor.h"
#include "controls/UserDialogs.h"
#include "dxf/DxfReader.h"
#include "dxf/EntityStore.h"
#include "views/View3D.h"

namespace {

double Ms(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s load|mill DRAWING\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const QString drawing = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir dir;
    TScriptedUserDialogs dialogs;
    TCamPage frame(dialogs, dir.path());
    frame.resize(1400, 900);
    frame.show();
    auto* shownView = frame.findChild<TView3D*>(QStringLiteral("View"));
    auto* parameters = frame.findChild<TValueListEditor*>(QStringLiteral("MillingParameters"));
    auto* preview = frame.findChild<TGCodeTextView*>(QStringLiteral("GCodePreview"));
    if (!shownView || !parameters || !preview) {
        std::fprintf(stderr, "the CAM page lacks its view, grid or preview\n");
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(&frame) || !shownView->Initialized()) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    TView3D& view = *shownView;
    view.Render();

    if (mode == "load") {
        // The frame's own load up to the first frame, then the same steps one by one.
        double best = 1e9, read = 1e9, list = 1e9, handover = 1e9, first = 1e9;
        for (int run = 0; run < 5; ++run) {
            view.ClearContours();
            view.Render();
            QElapsedTimer clock;
            clock.start();
            frame.LoadDrawing(drawing);
            view.Render();
            best = std::min(best, Ms(clock));

            clock.restart();
            const TDXFDrawing loaded = ReadDXFFile(drawing.toStdString());
            read = std::min(read, Ms(clock));
            clock.restart();
            const TDXFContourList& contours = loaded.Contours;
            double minX = 0, minY = 0;
            GetDXFContoursBounds(contours, minX, minY);
            list = std::min(list, Ms(clock));
            clock.restart();
            view.SetContours(contours);
            handover = std::min(handover, Ms(clock));
            clock.restart();
            view.Render();
            first = std::min(first, Ms(clock));
        }
        std::printf("contours %zu count\n", frame.DrawingContours().size());
        std::printf("load_to_first_frame %.1f ms\n", best);
        std::printf("read %.1f ms\ncontour_list %.1f ms\nhand_over %.1f ms\nfirst_frame %.1f ms\n", read,
                    list, handover, first);
        return 0;
    }

    frame.LoadDrawing(drawing);
    const std::size_t count = frame.DrawingContours().size();
    // Every contour selected, as Ctrl+A in the view does.
    QElapsedTimer clock;
    clock.start();
    view.SelectAllContours();
    std::size_t selected = 0;
    for (const bool flag : view.Scene().SelectionFlags())
        selected += flag ? 1 : 0;
    const double selectMs = Ms(clock);
    parameters->SetValue(QStringLiteral("Method"), QStringLiteral("On path"));
    parameters->SetValue(QStringLiteral("Depth"), QStringLiteral("1"));
    clock.restart();
    frame.CalculateOperation();
    const double millMs = Ms(clock);
    std::printf("contours %zu count\nselected %zu count\n", count, selected);
    std::printf("select_all %.1f ms\n", selectMs);
    std::printf("calculate_with_gcode %.1f ms\n", millMs);
    std::printf("gcode_lines %zu count\n", preview->LineCount());
    std::printf("peak_memory %.1f MiB\n", PeakMiB());
    return frame.Operations().size() == 1 ? 0 : 1;
}
