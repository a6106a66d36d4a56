#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The height of a work piece's top, probed on a grid of points over a rectangle in work
// coordinates (mm). Between the points the height is interpolated bilinearly; outside the
// rectangle the value of the nearest edge is used, and the caller is told so.
//
// A map belongs to the work zero it was probed at: its heights are work Z values of that zero,
// and its rectangle lies in its X/Y. The controller's work offset (machine = work + offset) at
// probing time is kept with it, so a map is only used while the same offset is in force (see
// CheckWorkOffset); a moved zero needs a new map, or an explicit ShiftedTo.
class THeightMap
{
  public:
    using TPoint = std::array<double, 3>;

    // The grid: `countX` x `countY` points (2 to MaxPoints each) spread evenly from (x0, y0) to
    // (x1, y1), x0 < x1 and y0 < y1. Heights start at 0. Throws std::invalid_argument otherwise.
    THeightMap(double x0, double y0, double x1, double y1, int countX, int countY);
    // Points per axis from a spacing: as many as fit with at most `spacing` between them.
    static THeightMap WithSpacing(double x0, double y0, double x1, double y1, double spacing);
    static constexpr int MaxPoints = 1000;

    double X0() const { return FX0; }
    double Y0() const { return FY0; }
    double X1() const { return FX1; }
    double Y1() const { return FY1; }
    int CountX() const { return FCountX; }
    int CountY() const { return FCountY; }
    std::size_t PointCount() const { return FZ.size(); }
    // The X and Y of grid point (i, j).
    double PointX(int i) const;
    double PointY(int j) const;

    double Z(int i, int j) const { return FZ[Index(i, j)]; }
    void SetZ(int i, int j, double z) { FZ[Index(i, j)] = z; }

    struct TSample {
        double Z = 0.0;
        bool Outside = false; // (x, y) lay outside the rectangle: the nearest edge's value
    };
    TSample ValueAt(double x, double y) const;

    double MinZ() const;
    double MaxZ() const;
    double Spread() const { return MaxZ() - MinZ(); }

    const TPoint& WorkOffset() const { return FWorkOffset; }
    void SetWorkOffset(const TPoint& offset) { FWorkOffset = offset; }
    // Throws std::runtime_error when `current` differs from the map's offset by more than
    // `tolerance` on any axis: the map would land beside the work piece or at a wrong height.
    void CheckWorkOffset(const TPoint& current, double tolerance = 0.001) const;
    // The same surface in the work coordinates of another offset: valid as long as the same tool
    // (the same length) is in the spindle as when it was probed.
    THeightMap ShiftedTo(const TPoint& offset) const;

  private:
    std::size_t Index(int i, int j) const;

    double FX0, FY0, FX1, FY1;
    int FCountX, FCountY;
    std::vector<double> FZ; // row by row, j = 0 first
    TPoint FWorkOffset{};
};

// The map as a text file:
//   mavlek-heightmap,1
//   grid,X0,Y0,X1,Y1,COUNTX,COUNTY
//   work-offset,X,Y,Z
// then COUNTY lines of COUNTX heights separated by commas, the first at Y0, each from X0 to X1.
// Numbers with a point, "C" locale. Lines end with LF; CR LF is read too.
std::string FormatHeightMap(const THeightMap& map);
// Throws std::runtime_error "line N: what is wrong" for a damaged or truncated text.
THeightMap ParseHeightMap(std::string_view text);
// Written through a temporary file that is renamed into place; read with the errors above,
// prefixed by the path.
void SaveHeightMap(const std::string& path, const THeightMap& map);
THeightMap LoadHeightMap(const std::string& path);
