// The drawing units and the lines that tell a user what a load with options did.
#include <charconv>
#include <iterator>

#include "dxf/DxfReader.h"

namespace {

// A unit's display name and its length in millimetres, which is the factor a drawing in that unit
// is scaled by.
struct TUnit {
    const char* Name;
    double Millimetres;
};

// Indexed by the $INSUNITS code.
const TUnit kUnits[] = {
    {"unitless", 1.0},
    {"inch", 25.4},
    {"foot", 304.8},
    {"mile", 1609344.0},
    {"millimetre", 1.0},
    {"centimetre", 10.0},
    {"metre", 1000.0},
    {"kilometre", 1e6},
    {"microinch", 25.4e-6},
    {"mil", 0.0254},
    {"yard", 914.4},
    {"angstrom", 1e-7},
    {"nanometre", 1e-6},
    {"micrometre", 1e-3},
    {"decimetre", 100.0},
    {"decametre", 1e4},
    {"hectometre", 1e5},
    {"gigametre", 1e12},
    {"astronomical unit", 1.495978707e14},
    {"light year", 9.4607304725808e18},
    {"parsec", 3.0856775814913673e19},
    {"US survey foot", 1200.0 / 3937.0 * 1000.0},
    {"US survey inch", 100.0 / 3937.0 * 1000.0},
    {"US survey yard", 3600.0 / 3937.0 * 1000.0},
    {"US survey mile", 6336000.0 / 3937.0 * 1000.0},
};

// to_chars without a precision writes the shortest text that reads back as the same double, e.g.
// 25.4 as "25.4" rather than a long rounded expansion; 32 characters hold any double.
std::string ShortestNumber(double AValue)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return std::string(buffer, result.ptr);
}

// Picks the noun by the count, e.g. "1 entity" but "0 entities" and "3 entities".
std::string Count(size_t ACount, const char* ASingular, const char* APlural)
{
    return std::to_string(ACount) + " " + (ACount == 1 ? ASingular : APlural);
}

} // namespace

void DXFUnitOfCode(int ACode, std::string& AName, double& AScale)
{
    // Negative or out-of-table codes fall back to entry 0, so an unknown code reads as unitless
    // with factor 1.
    if (ACode < 0 || size_t(ACode) >= std::size(kUnits)) ACode = 0;
    AName = kUnits[ACode].Name;
    AScale = kUnits[ACode].Millimetres;
}

// Each enabled option adds its lines, and a disabled option adds none, so with every option off
// the result is empty.
std::vector<std::string> DescribeDXFReadReport(const TDXFReadOptions& AOptions, const TDXFReadReport& AReport)
{
    std::vector<std::string> lines;
    if (AOptions.ExpandBlocks) {
        lines.push_back(std::to_string(AReport.BlockReferences) + " block references expanded");
        // The skip line is added only when at least one of the three skip counts is nonzero.
        if (AReport.BlockCycles + AReport.BlocksTooDeep + AReport.BlocksMissing > 0)
            lines.push_back("block references skipped: " + std::to_string(AReport.BlockCycles) +
                            " inside their own block, " + std::to_string(AReport.BlocksTooDeep) +
                            " nested too deep or too many, " + std::to_string(AReport.BlocksMissing) +
                            " of undefined blocks");
    }
    if (AOptions.ApplyUnits) {
        // Three cases: no $INSUNITS in the header, a factor of exactly 1 (millimetre or unitless),
        // or any other factor, which is printed.
        if (!AReport.UnitGiven)
            lines.push_back("drawing unit: not given, not scaled");
        else if (AReport.UnitScale == 1.0)
            lines.push_back("drawing unit: " + AReport.UnitName + ", not scaled");
        else
            lines.push_back("drawing unit: " + AReport.UnitName + ", scaled by " +
                            ShortestNumber(AReport.UnitScale));
    }
    // Nothing is said about extrusion when no entity was mirrored.
    if (AOptions.ApplyExtrusion && AReport.MirroredEntities > 0)
        lines.push_back(Count(AReport.MirroredEntities, "entity", "entities") +
                        " with a downward extrusion mirrored");
    if (AOptions.JoinPieces) {
        lines.push_back(std::to_string(AReport.JoinedContours) + " contours joined from " +
                        std::to_string(AReport.JoinedPieces) + " pieces");
        // The problem line appears only when some piece stayed open, some branch was met or some
        // duplicate was ignored.
        if (AReport.PiecesLeftOpen + AReport.BranchPoints + AReport.DuplicatePieces > 0)
            lines.push_back(Count(AReport.PiecesLeftOpen, "piece closes", "pieces close") + " no loop, " +
                            Count(AReport.BranchPoints, "branch point", "branch points") + ", " +
                            Count(AReport.DuplicatePieces, "duplicate piece", "duplicate pieces") +
                            " ignored");
    }
    return lines;
}
