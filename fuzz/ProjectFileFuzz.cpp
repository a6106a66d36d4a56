// Fuzz target of the CAM project reader: any bytes as a project file, the value codecs on their
// own, and a project read and written again reading back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "cam/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A project of a few dozen operations; every value kind fits in far less.
    if (size > 64 * 1024) return 0;
    const std::string_view text = FuzzSupport::AsText(data, size);
    (void)DecodePointArray(text);
    (void)DecodeToolpaths(text);
    (void)DecodeDoubleArray(text);
    double number = 0;
    (void)ParseProjectNumber(text, number);

    const TProjectReadResult read = ParseProject(text);
    if (!read.IsProjectFile) return 0;
    const std::string written = FormatProject(read.Project);
    const TProjectReadResult again = ParseProject(written);
    FuzzSupport::Require(again.IsProjectFile, "a written project reads as one");
    FuzzSupport::Require(again.Notes.empty(), "a written project reads without notes");
    FuzzSupport::Require(FormatProject(again.Project) == written, "a written project reads back unchanged");
    return 0;
}
