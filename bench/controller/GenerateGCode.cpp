// Writes a synthetic G-code program for the benchmarks: rapids, cuts, arcs, comments, line
// numbers, lower case and stray blanks in realistic proportions.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mavlek-bench-generate-gcode LINES OUTPUT\n");
        return 2;
    }
    // A LINES argument that is not a number parses as 0, and a zero or negative count leaves an
    // empty output file.
    const long lines = std::strtol(argv[1], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::mt19937 rng(12345); // fixed start so every run makes the same input
    // Yields a value in [0, range) with three decimals: a range of 300 draws from 0 to 299999 and
    // divides by 1000, so 0.000 to 299.999.
    auto coordinate = [&](unsigned range) { return static_cast<double>(rng() % (range * 1000)) / 1000.0; };
    char buffer[160];
    for (long i = 0; i < lines; ++i) {
        // The bands of kind pick the line type: 2% parenthesised comments, 2% semicolon comments,
        // 1% blank lines, 5% rapids, 10% arcs, 5% numbered lower-case cuts with a doubled blank
        // and a tab, and 75% plain cuts.
        const unsigned kind = rng() % 100;
        int n;
        if (kind < 2)
            n = std::snprintf(buffer, sizeof buffer, "(pass %ld)\n", i);
        else if (kind < 4)
            n = std::snprintf(buffer, sizeof buffer, "; layer %ld\n", i);
        else if (kind < 5)
            n = std::snprintf(buffer, sizeof buffer, "\n");
        else if (kind < 10)
            n = std::snprintf(buffer, sizeof buffer, "G0 X%.3f Y%.3f Z%.3f\n", coordinate(300),
                              coordinate(400), coordinate(5));
        else if (kind < 20)
            n = std::snprintf(buffer, sizeof buffer, "G2 X%.3f Y%.3f I%.3f J%.3f\n", coordinate(300),
                              coordinate(400), coordinate(10), coordinate(10));
        else if (kind < 25)
            n = std::snprintf(buffer, sizeof buffer, "N%ld g1 x%.3f  y%.3f\tf1200\n", i, coordinate(300),
                              coordinate(400));
        else
            n = std::snprintf(buffer, sizeof buffer, "G1 X%.3f Y%.3f Z-%.3f F1500\n", coordinate(300),
                              coordinate(400), coordinate(3));
        // n is the formatted length without the terminating zero, so only the line text and its
        // newline are written.
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), out);
    }
    // Buffered data may only be written out at close, so a failed fclose still turns into exit
    // code 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
