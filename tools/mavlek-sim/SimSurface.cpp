/*
 * Models the top of a work piece as a plane plus an optional raised-cosine bump, and parses it
 * from three or seven comma-separated numbers. RecordMove samples each move at even steps, along
 * the arc when one is given, and logs the greatest and least depth of the tool tip below that
 * surface.
 */
#include "SimSurface.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

double TSimSurface::HeightAt(double x, double y) const
{
    double z = A + B * x + C * y;
    if (BumpRadius > 0.0) {
        const double distance = std::hypot(x - BumpX, y - BumpY);
        if (distance < BumpRadius)
            z += BumpHeight * (1.0 + std::cos(std::numbers::pi * distance / BumpRadius)) / 2.0;
    }
    return z;
}

TSimSurface TSimSurface::Parse(const std::string& text)
{
    std::vector<double> numbers;
    // The loop runs until begin passes size, so a trailing comma yields an empty field, which the
    // check below refuses; an empty text is refused the same way.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        double number = 0.0;
        const char* first = text.data() + begin;
        const char* last = text.data() + comma;
        const auto [next, error] = std::from_chars(first, last, number);
        if (first == last || error != std::errc() || next != last || !std::isfinite(number))
            throw std::invalid_argument("--surface: not a number in " + text);
        numbers.push_back(number);
        begin = comma + 1;
    }
    // Only the radius is checked. BumpRadius 0 would also switch the bump off in HeightAt, so it
    // is refused here.
    if ((numbers.size() != 3 && numbers.size() != 7) || (numbers.size() == 7 && numbers[5] <= 0.0))
        throw std::invalid_argument("--surface: expected A,B,C or A,B,C,X,Y,R,H with R>0");
    TSimSurface surface{numbers[0], numbers[1], numbers[2]};
    if (numbers.size() == 7) {
        surface.BumpX = numbers[3];
        surface.BumpY = numbers[4];
        surface.BumpRadius = numbers[5];
        surface.BumpHeight = numbers[6];
    }
    return surface;
}

TSimDepthRecord::TSimDepthRecord(const std::string& path) : FFile(std::fopen(path.c_str(), "a"), &std::fclose)
{
    if (!FFile) throw std::runtime_error("cannot open the depth record file " + path);
}

void TSimDepthRecord::RecordMove(const TSimSurface& surface, int motion, const TVector& start,
                                 const TVector& end, const std::optional<TSimArc>& arc, double toolLength)
{
    const double length =
        arc ? arc->Length() : std::hypot(end[0] - start[0], end[1] - start[1], end[2] - start[2]);
    // Each step is at most 0.05 mm, and there is at least one step. A 0.12 mm line gives ceil(2.4)
    // = 3 steps and 4 samples, and a move of zero length still samples both of its ends.
    const int steps = static_cast<int>(std::clamp(std::ceil(length / 0.05), 1.0, 1e6));
    double deepest = -INFINITY, shallowest = INFINITY;
    for (int step = 0; step <= steps; ++step) {
        const double t = static_cast<double>(step) / steps;
        TVector point = end;
        // The last sample takes end itself, so rounding in t or in PointAt cannot move the end
        // point.
        if (step < steps) {
            if (arc)
                point = arc->PointAt(length * t);
            else
                for (int a = 0; a < 3; ++a)
                    point[a] = start[a] + (end[a] - start[a]) * t;
        }
        // Depth is positive when the tip, which sits toolLength below the given Z, is under the
        // surface.
        const double depth = surface.HeightAt(point[0], point[1]) - (point[2] - toolLength);
        deepest = std::max(deepest, depth);
        shallowest = std::min(shallowest, depth);
    }
    std::fprintf(FFile.get(), "G%d %.4f,%.4f,%.4f %.4f,%.4f,%.4f %.4f %.4f\n", motion, start[0], start[1],
                 start[2], end[0], end[1], end[2], deepest, shallowest);
    std::fflush(FFile.get());
}
