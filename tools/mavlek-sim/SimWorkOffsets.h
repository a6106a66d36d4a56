#pragma once

#include <array>
#include <string>
#include <vector>

// The controller's stored positions and offsets: the six work coordinate systems, the G28
// and G30 positions, the G92 offset, the tool length offset and the last probe result, as
// "$#" lists them. All in machine millimetres.
class TSimWorkOffsets
{
  public:
    using TVector = std::array<double, 3>;

    // What a work position is measured from in the given system: its origin plus G92.
    TVector Active(int system) const;
    // Sets the given axes of a system (G10 L2).
    void SetSystem(int system, const TVector& values, const std::array<bool, 3>& given);
    // Sets the given axes of a system so that `machine` reads `values` (G10 L20).
    void SetSystemSoPositionReads(int system, const TVector& machine, const TVector& values,
                                  const std::array<bool, 3>& given);
    // Sets G92 so that `machine` reads `values` on the given axes.
    void SetG92SoPositionReads(int system, const TVector& machine, const TVector& values,
                               const std::array<bool, 3>& given);
    void ClearG92() { FG92 = {}; }
    void StoreHome(bool second, const TVector& machine) { (second ? FG30 : FG28) = machine; }
    const TVector& Home(bool second) const { return second ? FG30 : FG28; }
    void StoreProbe(const TVector& machine, bool touched)
    {
        FProbe = machine;
        FProbeTouched = touched;
    }
    // "[PRB:x,y,z:1]"
    std::string ProbeReport() const;
    // The lines of "$#", without its "ok".
    std::vector<std::string> Listing() const;

  private:
    std::array<TVector, 6> FSystems{};
    TVector FG28{}, FG30{}, FG92{}, FProbe{};
    bool FProbeTouched = false;
};
