// Fuzz target of the DXF reader: the plain read, the read with every addition (joining, units,
// extrusions, blocks), the report of what was added, and the entity report. The reader works on
// files, so each input is written to a file in shared memory first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "dxf/uMavlekDXF.h"
#include "dxf/uMavlekOpenGLViewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Drawings are large; inputs this size already reach every construct of the format.
    if (size > 256 * 1024) return 0;
    static const std::string path = "/dev/shm/mavlek-dxf-fuzz-" + std::to_string(::getpid()) + ".dxf";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    TMavlekOpenGLViewer viewer;
    for (const TDXFReadOptions& options : {TDXFReadOptions{}, TDXFReadOptions::Real()}) {
        try {
            const TDXFReadReport report = LoadDXFIntoViewer(path, viewer, options);
            (void)DescribeDXFReadReport(options, report);
            double minX = 0, minY = 0;
            (void)GetDXFContoursBounds(minX, minY);
        } catch (const std::runtime_error&) {
            // A file the reader refuses with a message is a good outcome.
        }
    }
    (void)DiagnoseDXFEntities(path);
    return 0;
}
