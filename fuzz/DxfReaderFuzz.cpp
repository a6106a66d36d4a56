// Fuzz target of the DXF reader: the plain read, the read with every addition (joining, units,
// extrusions, blocks), the report of what was added, and the entity report, all from memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "dxf/DxfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Drawings are large; inputs this size already reach every construct of the format.
    if (size > 256 * 1024) return 0;
    const std::string_view bytes = FuzzSupport::AsText(data, size);
    // The plain read, every addition, and now and then a mix picked by the input's length.
    TDXFReadOptions mixed = TDXFReadOptions::Real();
    // The placement limits a hundredth of the real ones: the same paths, including running into
    // the limits, at a fraction of the time per input (the real limits are a test case).
    mixed.MaxExpandedPairs /= 100;
    mixed.MaxPlacedOutput /= 100;
    if (size % 8 == 7) {
        mixed.JoinPieces = (size >> 3) & 1;
        mixed.ApplyUnits = (size >> 4) & 1;
        mixed.ExpandBlocks = (size >> 5) & 1;
        mixed.ApplyExtrusion = (size >> 6) & 1;
        // The tolerance comes from the command line of the CAM tool, so any value may arrive.
        static constexpr double tolerances[] = {0.01, 0.0, 1e-12, 1e6};
        mixed.JoinTolerance = tolerances[(size >> 7) & 3];
    }
    for (const TDXFReadOptions& options : {TDXFReadOptions{}, mixed}) {
        try {
            const TDXFDrawing drawing = ReadDXFBytes(bytes, options);
            (void)DescribeDXFReadReport(options, drawing.Report);
            double minX = 0, minY = 0;
            if (GetDXFContoursBounds(drawing.Contours, minX, minY))
                FuzzSupport::Require(std::isfinite(minX) && std::isfinite(minY), "contour bounds are finite");
        } catch (const std::runtime_error&) {
            // A drawing the reader refuses with a message is a good outcome.
        }
    }
    (void)DiagnoseDXFBytes(bytes);
    return 0;
}
