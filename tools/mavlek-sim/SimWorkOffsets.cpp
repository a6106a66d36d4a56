/*
 * Keeps the controller's coordinate offsets and lists them. Active adds G92 to a system's origin.
 * Two setters solve for the origin or the G92 value that makes a machine position read a wanted
 * work position. Listing formats every stored vector as a bracketed three-decimal line.
 */
#include "SimWorkOffsets.h"

#include "SimText.h"

namespace {

// Formats a vector as "x,y,z", each with three decimals.
std::string Triple(const TSimWorkOffsets::TVector& v)
{
    return SimText::FormatNumber(v[0]) + "," + SimText::FormatNumber(v[1]) + "," +
           SimText::FormatNumber(v[2]);
}

} // namespace

TSimWorkOffsets::TVector TSimWorkOffsets::Active(int system) const
{
    // `system` indexes the six-entry array directly, so it must be 0 to 5 (G54 to G59).
    const TVector& origin = FSystems[static_cast<std::size_t>(system)];
    return {origin[0] + FG92[0], origin[1] + FG92[1], origin[2] + FG92[2]};
}

void TSimWorkOffsets::SetSystem(int system, const TVector& values, const std::array<bool, 3>& given)
{
    for (std::size_t a = 0; a < 3; ++a)
        if (given[a]) FSystems[static_cast<std::size_t>(system)][a] = values[a];
}

void TSimWorkOffsets::SetSystemSoPositionReads(int system, const TVector& machine, const TVector& values,
                                               const std::array<bool, 3>& given)
{
    // Solves work = machine - origin - G92 for the origin: with machine 100, G92 5 and value 10,
    // the origin becomes 85 and Active gives 90, so the position reads 10.
    for (std::size_t a = 0; a < 3; ++a)
        if (given[a]) FSystems[static_cast<std::size_t>(system)][a] = machine[a] - FG92[a] - values[a];
}

void TSimWorkOffsets::SetG92SoPositionReads(int system, const TVector& machine, const TVector& values,
                                            const std::array<bool, 3>& given)
{
    // The same equation solved for G92 instead, against the origin of the given system.
    for (std::size_t a = 0; a < 3; ++a)
        if (given[a]) FG92[a] = machine[a] - FSystems[static_cast<std::size_t>(system)][a] - values[a];
}

std::string TSimWorkOffsets::ProbeReport() const
{
    return "[PRB:" + Triple(FProbe) + (FProbeTouched ? ":1]" : ":0]");
}

std::vector<std::string> TSimWorkOffsets::Listing() const
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < FSystems.size(); ++i)
        lines.push_back("[G" + std::to_string(54 + i) + ":" + Triple(FSystems[i]) + "]");
    lines.push_back("[G28:" + Triple(FG28) + "]");
    lines.push_back("[G30:" + Triple(FG30) + "]");
    lines.push_back("[G92:" + Triple(FG92) + "]");
    // The tool length offset always prints as zero; no value is stored for it.
    lines.push_back("[TLO:0.000]");
    lines.push_back(ProbeReport());
    return lines;
}
