/*
 * Keeps a grid of probed heights over a rectangle, looked up by bilinear interpolation, and reads
 * and writes it as text. FZ holds CountX × CountY heights row by row, with rows along Y. The work
 * offset records the work zero at probing time: CheckWorkOffset refuses another one, and ShiftedTo
 * moves the grid to it. FormatHeightMap writes a header line, a grid line, a work-offset line and
 * one line per row. ParseHeightMap reads exactly that layout and names the first damaged line.
 * SaveHeightMap and LoadHeightMap put these on files, with an atomic write and a size limit.
 */
#include "controller/HeightMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/AtomicFile.h"
#include "common/TextFields.h"

namespace {

bool Finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Round trip exact: the shortest text that reads back as the same double.
void AppendNumber(std::string& out, double value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // On a failed conversion nothing is appended.
    out.append(buffer, error == std::errc() ? end : buffer);
}

} // namespace

THeightMap::THeightMap(double x0, double y0, double x1, double y1, int countX, int countY)
    : FX0(x0), FY0(y0), FX1(x1), FY1(y1), FCountX(countX), FCountY(countY)
{
    // The negated comparisons also refuse equal edges.
    if (!Finite({x0, y0, x1, y1}) || !(x0 < x1) || !(y0 < y1))
        throw std::invalid_argument("the height map's rectangle needs X0 < X1 and Y0 < Y1");
    if (countX < 2 || countY < 2 || countX > MaxPoints || countY > MaxPoints)
        throw std::invalid_argument("a height map needs 2 to " + std::to_string(MaxPoints) +
                                    " points per axis");
    // Every height starts at 0.
    FZ.assign(static_cast<std::size_t>(countX) * static_cast<std::size_t>(countY), 0.0);
}

THeightMap THeightMap::WithSpacing(double x0, double y0, double x1, double y1, double spacing)
{
    if (!std::isfinite(spacing) || !(spacing > 0.0))
        throw std::invalid_argument("the spacing of a height map's points must be greater than 0");
    const auto count = [spacing](double length) {
        // The small subtraction keeps an exact fit from gaining an interval: length 10 at spacing
        // 2.5 gives 4 intervals, 5 points; length 10.1 gives 5 intervals, 6 points.
        const double intervals = std::ceil(length / spacing - 1e-9);
        // The upper bound MaxPoints + 1 lets the constructor throw for too fine a spacing instead
        // of silently coarsening it.
        return static_cast<int>(std::clamp(intervals + 1.0, 2.0, static_cast<double>(MaxPoints + 1)));
    };
    return THeightMap(x0, y0, x1, y1, count(x1 - x0), count(y1 - y0));
}

std::size_t THeightMap::Index(int i, int j) const
{
    if (i < 0 || j < 0 || i >= FCountX || j >= FCountY)
        throw std::out_of_range("height map point out of range");
    // Row major: with CountX 5, point (2, 1) is at 7.
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(FCountX) + static_cast<std::size_t>(i);
}

double THeightMap::PointX(int i) const
{
    // The last point is the edge itself, free of rounding in the division.
    return i == FCountX - 1 ? FX1 : FX0 + (FX1 - FX0) * i / (FCountX - 1);
}

double THeightMap::PointY(int j) const
{
    return j == FCountY - 1 ? FY1 : FY0 + (FY1 - FY0) * j / (FCountY - 1);
}

THeightMap::TSample THeightMap::ValueAt(double x, double y) const
{
    TSample sample;
    // Outside is only reported; a height is still given from the nearest edge, and a non-finite
    // coordinate is taken as X0 or Y0.
    sample.Outside = !(x >= FX0 && x <= FX1 && y >= FY0 && y <= FY1);
    // Cell and fraction along each axis, clamped to the grid: outside, the nearest edge counts.
    const auto locate = [](double v, double v0, double v1, int count, int& cell, double& t) {
        const double step = (v1 - v0) / (count - 1);
        const double u = std::clamp((v - v0) / step, 0.0, static_cast<double>(count - 1));
        // The cell is kept at most count - 2 so cell + 1 exists; at the far edge t is 1. With 5
        // points over 0..10 the step is 2.5, and x = 6 gives u 2.4, cell 2, t 0.4.
        cell = std::min(static_cast<int>(u), count - 2);
        t = u - cell;
    };
    int i = 0, j = 0;
    double tx = 0.0, ty = 0.0;
    locate(std::isfinite(x) ? x : FX0, FX0, FX1, FCountX, i, tx);
    locate(std::isfinite(y) ? y : FY0, FY0, FY1, FCountY, j, ty);
    const std::size_t row =
        static_cast<std::size_t>(j) * static_cast<std::size_t>(FCountX) + static_cast<std::size_t>(i);
    const std::size_t next = row + static_cast<std::size_t>(FCountX);
    // Interpolated along X in rows j and j + 1, then between them along Y.
    const double bottom = FZ[row] + (FZ[row + 1] - FZ[row]) * tx;
    const double top = FZ[next] + (FZ[next + 1] - FZ[next]) * tx;
    sample.Z = bottom + (top - bottom) * ty;
    return sample;
}

double THeightMap::MinZ() const
{
    // FZ holds at least four heights, since the constructor demands 2 points per axis.
    return *std::min_element(FZ.begin(), FZ.end());
}

double THeightMap::MaxZ() const
{
    return *std::max_element(FZ.begin(), FZ.end());
}

void THeightMap::CheckWorkOffset(const TPoint& current, double tolerance) const
{
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Throws at the first axis off by more than the tolerance; the message shows all three.
        if (std::fabs(current[axis] - FWorkOffset[axis]) <= tolerance) continue;
        char text[256];
        std::snprintf(text, sizeof text,
                      "the height map was probed at another work zero (work offset %.3f, %.3f, %.3f; now "
                      "%.3f, %.3f, %.3f)",
                      FWorkOffset[0], FWorkOffset[1], FWorkOffset[2], current[0], current[1], current[2]);
        throw std::runtime_error(text);
    }
}

THeightMap THeightMap::ShiftedTo(const TPoint& offset) const
{
    // A point keeps its machine position: work = machine - offset.
    const double dx = FWorkOffset[0] - offset[0], dy = FWorkOffset[1] - offset[1],
                 dz = FWorkOffset[2] - offset[2];
    THeightMap shifted(FX0 + dx, FY0 + dy, FX1 + dx, FY1 + dy, FCountX, FCountY);
    for (std::size_t k = 0; k < FZ.size(); ++k)
        shifted.FZ[k] = FZ[k] + dz;
    shifted.FWorkOffset = offset;
    return shifted;
}

std::string FormatHeightMap(const THeightMap& map)
{
    // Rows run from j = 0, each with its CountX heights in order of i.
    std::string out = "mavlek-heightmap,1\ngrid";
    for (const double v : {map.X0(), map.Y0(), map.X1(), map.Y1()}) {
        out += ',';
        AppendNumber(out, v);
    }
    out += ',' + std::to_string(map.CountX()) + ',' + std::to_string(map.CountY()) + "\nwork-offset";
    for (const double v : map.WorkOffset()) {
        out += ',';
        AppendNumber(out, v);
    }
    out += '\n';
    for (int j = 0; j < map.CountY(); ++j) {
        for (int i = 0; i < map.CountX(); ++i) {
            if (i > 0) out += ',';
            AppendNumber(out, map.Z(i, j));
        }
        out += '\n';
    }
    return out;
}

namespace {

// The fields of one line, split at commas, each without surrounding blanks.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        // With no comma left, npos - start takes the rest; an empty line gives one empty field.
        fields.push_back(StripSpacesAndTabs(line.substr(start, comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

[[noreturn]] void Damaged(std::size_t line, const std::string& what)
{
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

double Number(std::string_view field, std::size_t line, const char* what)
{
    const std::optional<double> value = ReadWholeNumber<double>(field);
    // Names the field and its text, for the line given.
    if (!value || !std::isfinite(*value))
        Damaged(line, std::string(what) + " \"" + std::string(field) + "\" is no number");
    return *value;
}

} // namespace

THeightMap ParseHeightMap(std::string_view text)
{
    // The lines, with CR LF or LF ends; blank lines at the end do not count.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        // Only LF ends a line; a CR is dropped only before it.
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    // Blank lines elsewhere stay and fail as rows.
    while (!lines.empty() && StripSpacesAndTabs(lines.back()).empty())
        lines.pop_back();

    // The prefix check gives an unrelated file a plainer message than the exact header check after
    // it.
    if (lines.empty() || StripSpacesAndTabs(lines[0]).substr(0, 16) != "mavlek-heightmap")
        Damaged(1, "not a height map (expected \"mavlek-heightmap,1\")");
    const std::vector<std::string_view> header = Fields(lines[0]);
    if (header.size() != 2 || header[0] != "mavlek-heightmap") Damaged(1, "expected \"mavlek-heightmap,1\"");
    if (header[1] != "1") Damaged(1, "unknown format version \"" + std::string(header[1]) + "\"");

    if (lines.size() < 2) Damaged(2, "the file ends before the grid line");
    const std::vector<std::string_view> grid = Fields(lines[1]);
    if (grid.size() != 7 || grid[0] != "grid") Damaged(2, "expected \"grid,X0,Y0,X1,Y1,COUNTX,COUNTY\"");
    const double x0 = Number(grid[1], 2, "X0"), y0 = Number(grid[2], 2, "Y0"), x1 = Number(grid[3], 2, "X1"),
                 y1 = Number(grid[4], 2, "Y1");
    const std::optional<int> countX = ReadWholeNumber<int>(grid[5]), countY = ReadWholeNumber<int>(grid[6]);
    if (!countX || !countY) Damaged(2, "the point counts must be whole numbers");
    std::optional<THeightMap> map;
    try {
        map.emplace(x0, y0, x1, y1, *countX, *countY);
    } catch (const std::invalid_argument& error) {
        Damaged(2, error.what());
    }

    if (lines.size() < 3) Damaged(3, "the file ends before the work-offset line");
    const std::vector<std::string_view> offset = Fields(lines[2]);
    if (offset.size() != 4 || offset[0] != "work-offset") Damaged(3, "expected \"work-offset,X,Y,Z\"");
    map->SetWorkOffset({Number(offset[1], 3, "X"), Number(offset[2], 3, "Y"), Number(offset[3], 3, "Z")});

    for (int j = 0; j < map->CountY(); ++j) {
        const std::size_t lineNumber = 4 + static_cast<std::size_t>(j);
        if (lineNumber > lines.size())
            Damaged(lineNumber, "the file ends after " + std::to_string(j) + " of " +
                                    std::to_string(map->CountY()) + " rows of heights");
        const std::vector<std::string_view> row = Fields(lines[lineNumber - 1]);
        if (row.size() != static_cast<std::size_t>(map->CountX()))
            Damaged(lineNumber, "expected " + std::to_string(map->CountX()) + " heights, found " +
                                    std::to_string(row.size()));
        for (int i = 0; i < map->CountX(); ++i)
            map->SetZ(i, j, Number(row[static_cast<std::size_t>(i)], lineNumber, "height"));
    }
    // Names the first line after the announced rows.
    if (lines.size() > 3 + static_cast<std::size_t>(map->CountY()))
        Damaged(4 + static_cast<std::size_t>(map->CountY()), "more rows than the grid line announces");
    return std::move(*map);
}

void SaveHeightMap(const std::string& path, const THeightMap& map)
{
    WriteFileAtomically(path, FormatHeightMap(map));
}

THeightMap LoadHeightMap(const std::string& path)
{
    // A map of the largest grid is some 20 MB; anything much larger is no map.
    const std::optional<std::string> bytes = ReadKeptFileBytes(path, "cannot read the height map", 64u << 20);
    // An empty result is reported as a missing file; the read is limited to 64 MiB.
    if (!bytes) throw std::runtime_error("cannot read the height map " + path + ": no such file");
    try {
        return ParseHeightMap(*bytes);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ", " + error.what());
    }
}
