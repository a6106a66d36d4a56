// The time estimate built when a program is loaded, against the read and clean before it (its
// floor: the estimate reads every cleaned line once more). Best of five on the given file.
// Prints "lines N clean S estimate S total S".
// Usage: mavlek-bench-controller-program-time FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "controller/GCodeProgram.h"
#include "controller/ProgramTime.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mavlek-bench-controller-program-time FILE\n");
        return 2;
    }
    try {
        using Clock = std::chrono::steady_clock;
        double clean = 1e9, estimate = 1e9, total = 0;
        std::size_t lines = 0;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            const TGCodeProgram program = LoadGCodeFile(argv[1]);
            const auto loaded = Clock::now();
            const TProgramTime time(program, TRapidRates{5000.0, 5000.0, 1000.0});
            const auto built = Clock::now();
            clean = std::min(clean, std::chrono::duration<double>(loaded - start).count());
            estimate = std::min(estimate, std::chrono::duration<double>(built - loaded).count());
            lines = program.Count();
            total = time.TotalSeconds();
        }
        std::printf("lines %zu clean %.4f estimate %.4f total %.1f\n", lines, clean, estimate, total);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mavlek-bench-controller-program-time: %s\n", error.what());
        return 1;
    }
    return 0;
}
