#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "SimArc.h"

// The top of a work piece that is not flat, in machine coordinates: a tilted plane
// Z = A + B X + C Y with an optional round bump of height H and radius R about (X, Y) whose
// sides fall off as a cosine. Probing moves touch it.
struct TSimSurface {
    double A = 0.0, B = 0.0, C = 0.0;
    double BumpX = 0.0, BumpY = 0.0, BumpRadius = 0.0, BumpHeight = 0.0;

    double HeightAt(double x, double y) const;
    // "A,B,C" or "A,B,C,X,Y,R,H"; throws std::invalid_argument otherwise.
    static TSimSurface Parse(const std::string& text);
};

// Where the simulator writes, for every move at feed (G1, G2, G3) it carries out, how deep the
// tool's tip went below the surface along it:
//   G1 X0,Y0,Z0 X1,Y1,Z1 DEEPEST SHALLOWEST
// from the start to the end in machine coordinates, then the greatest and least depth (mm below
// the surface; negative above it) found in steps of at most 0.05 mm, both ends included.
class TSimDepthRecord
{
  public:
    using TVector = std::array<double, 3>;
    // Opens (appends to) the file; throws std::runtime_error when it cannot.
    explicit TSimDepthRecord(const std::string& path);

    void RecordMove(const TSimSurface& surface, int motion, const TVector& start, const TVector& end,
                    const std::optional<TSimArc>& arc, double toolLength);

  private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> FFile;
};
