// The cut order and the whole-job program on a drawing: every contour made into an on-path
// operation (1 mm tool) and an outside operation (3 mm tool), each calculated with its G-code;
// the rapid distance of each operation's paths in the order they were made and in the cut
// order (inner paths first, nearest first); and the job program of both. Prints one figure per
// line ("name value unit") for run.sh. With PROGRAM, the job program is also written there, so
// two builds can be compared line for line.
//   mavlek_cut_order_bench DRAWING [PROGRAM]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "cam/JobProgram.h"
#include "cam/OperationBuilder.h"
#include "dxf/DxfReader.h"
#include "toolpath/CutOrder.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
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

    std::vector<TOperationData> operations;
    struct TCase {
        const char* Name;
        TMillingMethod Method;
        double Tool;
    };
    for (const TCase& c :
         {TCase{"on_path", TMillingMethod::OnPath, 1.0}, TCase{"outside", TMillingMethod::Outside, 3.0}}) {
        TMillingParameters parameters;
        parameters.Method = c.Method;
        parameters.ToolDiameter = c.Tool;
        parameters.Depth = 1.0;
        parameters.DepthPerPass = 1.0;
        const auto start = TClock::now();
        TOperationBuildResult built =
            BuildMillingOperation(drawing.Contours, all, parameters, int(operations.size()) + 1, 0);
        const std::vector<std::string> gcode = GenerateGCodeForOperation(built.Operation);
        std::printf("calculate_%s %.1f ms\n", c.Name, MsSince(start));
        std::printf("gcode_lines_%s %zu count\n", c.Name, gcode.size());

        const TToolpathSet& paths = built.Operation.Toolpaths;
        std::vector<size_t> made(paths.size());
        std::iota(made.begin(), made.end(), size_t{0});
        const auto orderStart = TClock::now();
        const std::vector<size_t> ordered = OrderContoursForCutting(paths);
        std::printf("order_%s %.1f ms\n", c.Name, MsSince(orderStart));
        std::printf("rapid_made_%s %.1f mm\n", c.Name, RapidDistance(paths, made));
        std::printf("rapid_ordered_%s %.1f mm\n", c.Name, RapidDistance(paths, ordered));
        built.Operation.ToolName = c.Tool == 1.0 ? "1mm" : "3mm";
        operations.push_back(std::move(built.Operation));
    }

    const auto jobStart = TClock::now();
    const TJobProgram job = GenerateJobProgram(operations, {0, 1});
    std::printf("job %.1f ms\n", MsSince(jobStart));
    std::printf("job_lines %zu count\n", job.Lines.size());
    std::printf("job_tool_changes %d count\n", job.ToolChanges);
    if (argc > 2) {
        std::ofstream program(argv[2], std::ios::binary);
        for (const std::string& line : job.Lines)
            program << line << "\r\n";
    }
    return 0;
}
