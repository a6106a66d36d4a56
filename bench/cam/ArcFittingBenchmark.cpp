// Curves cut as arcs on a large drawing: every contour made into an on-path and an outside
// operation (3 mm tool), once with chords and once with arcs. Prints, one figure per line
// ("name value unit") for arcs.sh: the time to find and flatten the drawing's circles finely,
// to fit arcs to all offset paths (best of five), the whole calculation with G-code, and the
// program's size and line count with and without arcs.
//   mavlek_arc_fitting_bench DRAWING
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "cam/OperationBuilder.h"
#include "dxf/DxfReader.h"
#include "toolpath/ArcFitting.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

size_t Bytes(const std::vector<std::string>& lines)
{
    size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 2; // CR LF as the files are written
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DRAWING\n", argv[0]);
        return 2;
    }
    const TDXFDrawing drawing = ReadDXFFile(argv[1]);
    std::vector<size_t> all(drawing.Contours.size());
    std::iota(all.begin(), all.end(), size_t{0});
    std::printf("contours %zu count\n", drawing.Contours.size());
    const TToolpathSet source = CollectSelectedContours(drawing.Contours, all);

    std::vector<TCircleD> circles;
    auto start = TClock::now();
    const TToolpathSet refined = RefineFlattenedArcs(source, FineChordTolerance, &circles);
    std::printf("refine_circles %.1f ms\n", MsSince(start));
    std::printf("circles_found %zu count\n", circles.size());

    for (const auto& [name, method] :
         {std::pair{"on_path", TMillingMethod::OnPath}, std::pair{"outside", TMillingMethod::Outside}}) {
        TMillingParameters parameters;
        parameters.Method = method;
        parameters.ToolDiameter = 3.0;
        parameters.Depth = 1.0;
        parameters.DepthPerPass = 1.0;
        for (const bool arcs : {false, true}) {
            parameters.ArcsAsArcs = arcs;
            const std::string label = std::string(name) + (arcs ? "_arcs" : "_chords");
            start = TClock::now();
            const TOperationBuildResult built =
                BuildMillingOperation(drawing.Contours, all, parameters, 1, 0);
            const std::vector<std::string> gcode = GenerateGCodeForOperation(built.Operation);
            std::printf("calculate_%s %.1f ms\n", label.c_str(), MsSince(start));
            std::printf("gcode_lines_%s %zu count\n", label.c_str(), gcode.size());
            std::printf("gcode_bytes_%s %zu bytes\n", label.c_str(), Bytes(gcode));
            const size_t arcLines =
                size_t(std::count_if(gcode.begin(), gcode.end(), [](const std::string& l) {
                    return l.starts_with("G2 ") || l.starts_with("G3 ");
                }));
            std::printf("arc_lines_%s %zu count\n", label.c_str(), arcLines);
            if (!arcs) continue;

            const std::vector<TPointD> centres = KnownArcCentres(built.Operation.SourceContours);
            size_t points = 0;
            for (const TContour& path : built.Operation.Toolpaths)
                points += path.size();
            double best = 1e300;
            size_t arcsFitted = 0;
            for (int round = 0; round < 5; ++round) {
                start = TClock::now();
                arcsFitted = 0;
                for (const TContour& path : built.Operation.Toolpaths)
                    for (const TPathSegment& s : FitArcs(path, ArcFitTolerance, centres).Segments)
                        arcsFitted += s.Arc;
                best = std::min(best, MsSince(start));
            }
            std::printf("fit_arcs_%s %.1f ms\n", name, best);
            std::printf("fit_points_%s %zu count\n", name, points);
            std::printf("fit_arcs_found_%s %zu count\n", name, arcsFitted);
        }
    }
    return 0;
}
