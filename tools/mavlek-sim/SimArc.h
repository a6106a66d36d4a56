#pragma once

#include <array>

// A G2/G3 arc in machine coordinates: a turn about a centre in the selected plane, with the
// third axis moving evenly along (a helix). A start and end at different distances from the
// centre make a spiral that still ends exactly on the target, as the controller's last segment
// does.
class TSimArc
{
  public:
    using TVector = std::array<double, 3>;

    // Centre given as an offset from the start (I, J, K). `plane` is 170, 180 or 190.
    static TSimArc FromOffsets(const TVector& start, const TVector& end, const TVector& offsets,
                               bool clockwise, int plane);
    // Centre from a radius (R; negative for the longer way round). Returns the controller's error
    // number, or 0 when the arc exists.
    static int FromRadius(const TVector& start, const TVector& end, double radius, bool clockwise, int plane,
                          TSimArc& arc);

    // The controller refuses offsets whose end radius differs from the start radius by more than
    // 0.5 mm, or by more than 0.005 mm and 0.1 %.
    bool RadiiDisagree() const;

    double Length() const;
    // The point `distance` mm along the arc; the end from Length() on.
    TVector PointAt(double distance) const;
    const TVector& End() const { return FEnd; }

  private:
    TVector FStart{}, FEnd{};
    int FAxis0 = 0, FAxis1 = 1, FLinear = 2;
    double FCentre0 = 0.0, FCentre1 = 0.0;
    double FStartAngle = 0.0, FSweep = 0.0; // radians, negative clockwise
    double FStartRadius = 0.0, FEndRadius = 0.0;
};
