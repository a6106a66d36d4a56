// Writes the G-code program the view benchmarks read: mostly G1 cutting moves in small
// steps over a 300 x 450 mm plate, with arcs, plunges and a rapid between the runs.
// Usage: mavlek_views_make_program FILE [LINES]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [LINES]\n", argv[0]);
        return 2;
    }
    const long lineCount = argc > 2 ? std::atol(argv[2]) : 1000000;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937 rng(12345); // fixed start so every run makes the same input
    std::uniform_real_distribution<double> across(0.0, 300.0), along(0.0, 450.0), step(-1.5, 1.5);
    std::uniform_int_distribution<int> percent(0, 99), runLength(150, 400);

    double x = 0, y = 0;
    long written = 0;
    const auto line = [&](const char* format, auto... values) {
        std::fprintf(out, format, values...);
        std::fputc('\n', out);
        ++written;
    };
    line("G21");
    line("G90");
    while (written < lineCount) {
        // A rapid to the start of the next run, then a plunge.
        x = across(rng);
        y = along(rng);
        line("G0 Z5.000");
        line("G0 X%.3f Y%.3f", x, y);
        line("G1 Z-1.500 F300");
        const int run = runLength(rng);
        for (int i = 0; i < run && written < lineCount; ++i) {
            const int kind = percent(rng);
            const double nx = x + step(rng), ny = y + step(rng);
            if (kind < 5) {
                // An arc round a centre 2 mm away: end on the circle through the start.
                const double i0 = step(rng) + 1.0, j0 = step(rng) - 1.0;
                const double cx = x + i0, cy = y + j0;
                const double a = std::atan2(y - cy, x - cx) + (kind % 2 ? 1.2 : -1.2);
                const double r = std::hypot(i0, j0);
                const double ex = cx + r * std::cos(a), ey = cy + r * std::sin(a);
                line(kind % 2 ? "G3 X%.3f Y%.3f I%.3f J%.3f" : "G2 X%.3f Y%.3f I%.3f J%.3f", ex, ey, i0, j0);
                x = ex;
                y = ey;
            } else if (kind < 40) {
                line("X%.3f Y%.3f", nx, ny); // modal cut
                x = nx;
                y = ny;
            } else {
                line("G1 X%.3f Y%.3f F1200", nx, ny);
                x = nx;
                y = ny;
            }
        }
    }
    std::fclose(out);
    return 0;
}
