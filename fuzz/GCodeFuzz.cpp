// Fuzz target of a G-code program's way in: the cleaner line by line and over a whole text, the
// program it loads into, the preview built from it (and from the raw lines, which the preview
// must tolerate as well) and the dwell reading of the runner.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "controller/GCodeCleaner.h"
#include "controller/GCodeProgram.h"
#include "controller/ProgramRunner.h"
#include "views/GCodePreview.h"

namespace {

void CheckPreview(const TGCodePreviewResult& result)
{
    const TGCodePreview& preview = result.Preview;
    for (size_t i = 0; i < preview.SegmentCount(); ++i)
        FuzzSupport::Require(preview.Segment(i).size() >= 2, "every preview polyline has two points");
    for (const TPreviewVertex& v : preview.Vertices)
        FuzzSupport::Require(std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z),
                             "every preview point is finite");
    (void)FormatGCodePreviewSummary(result);
    // The compact form and the pass list it is drawn from carry the same points.
    const TGCodePreview again = TGCodePreview::FromPasses(preview.ToPasses());
    FuzzSupport::Require(again.Vertices.size() == preview.Vertices.size() &&
                             again.SegmentStarts == preview.SegmentStarts,
                         "a preview survives its pass list");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Programs are long but made of short lines; this many bytes hold plenty of them.
    if (size > 64 * 1024) return 0;
    const std::string_view text = FuzzSupport::AsText(data, size);
    const std::vector<std::string_view> rawLines = FuzzSupport::SplitLines(text);

    std::string cleaned;
    for (std::string_view line : rawLines) {
        const TCleanVerdict verdict = CleanGCodeLine(line, cleaned);
        FuzzSupport::Require(cleaned.size() <= line.size(), "cleaning never lengthens a line");
        if (verdict != TCleanVerdict::Kept)
            FuzzSupport::Require(cleaned.empty(), "only a kept line has text");
        (void)TProgramRunner::DwellMilliseconds(line);
        for (std::string_view key : {"X", "Y", "Z", "I", "J", "F", ""}) {
            double value = 0;
            if (ParseCoordinate(GetCoord(line, key), value))
                FuzzSupport::Require(std::isfinite(value), "a coordinate is finite");
        }
    }

    const size_t textLines = CountTextLines(text);
    size_t linesRead = 0;
    TProgramLoadProgress progress;
    progress.LinesRead = [&](size_t count) { linesRead = count; };
    progress.Position = [&](size_t index) {
        FuzzSupport::Require(index < textLines, "progress stays within the text");
    };
    TGCodeProgram program = CleanGCodeText(std::string(text), progress);
    FuzzSupport::Require(linesRead == textLines, "the load reports every line read");
    FuzzSupport::Require(program.Count() <= textLines, "no more program lines than text lines");
    size_t lastFileLine = 0;
    for (size_t i = 0; i < program.Count(); ++i) {
        const size_t fileLine = program.FileLine(i);
        FuzzSupport::Require(fileLine > lastFileLine && fileLine <= textLines,
                             "file lines rise within the text");
        lastFileLine = fileLine;
        (void)TProgramRunner::DwellMilliseconds(program.Line(i));
    }
    CheckPreview(BuildGCodePreview(program.Text(), program.LineEnds()));
    CheckPreview(BuildGCodePreview(std::span<const std::string_view>(rawLines)));

    // A program grows by single lines too (the CAM page appends what it writes).
    if (!program.Empty()) {
        const size_t count = program.Count();
        const std::string first(program.Line(0));
        program.Append(first);
        FuzzSupport::Require(program.Count() == count + 1 && program.Line(count) == first,
                             "an appended line reads back");
    }
    return 0;
}
