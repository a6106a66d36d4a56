// Fuzz target of what the controller sends: the byte stream cut into lines by the framer in
// chunks of varying size, each line classified, read as a status report, taken by the "$$"
// listing and by a program runner in the middle of a small job on a link that only records.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "controller/ControllerLink.h"
#include "controller/ControllerProtocol.h"
#include "controller/GCodeProgram.h"
#include "controller/LineFraming.h"
#include "controller/MachineSettingsListing.h"
#include "controller/ProgramRunner.h"

namespace {

class TRecordingLink : public IControllerLink
{
  public:
    bool Connected() const override { return true; }
    bool WriteLine(std::string_view text) override
    {
        Written += text.size();
        return true;
    }
    bool WriteRaw(std::string_view bytes) override
    {
        Written += bytes.size();
        return true;
    }
    size_t Written = 0;
};

std::shared_ptr<const TGCodeProgram> SmallJob()
{
    static const std::shared_ptr<const TGCodeProgram> program =
        std::make_shared<TGCodeProgram>(CleanGCodeText("G21\nG0 X1 Y1\nG4 P0.5\nG1 X2 F100\nM30\n"));
    return program;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A session's worth of answers; longer streams only repeat what shorter ones reach.
    if (size > 16 * 1024) return 0;
    const std::string_view bytes = FuzzSupport::AsText(data, size);
    // What goes out is cut to ASCII; the framed lines below may hold any byte as well.
    const std::string linkText = ToLinkText(bytes);
    FuzzSupport::Require(linkText.size() <= bytes.size(), "the link form is never longer");
    for (char c : linkText)
        FuzzSupport::Require(static_cast<unsigned char>(c) < 0x80, "the link form is ASCII");

    std::int64_t now = 0;
    TRecordingLink link;
    TProgramRunner runner(link, [&now] { return now; });
    runner.LinkOpened();
    runner.SetProgram(SmallJob());
    runner.Start();
    TMachineSettingsListing listing(now);
    TTrailFilter trail;

    TLineFramer framer(256);
    FuzzSupport::TChunker chunker(bytes);
    std::string_view chunk;
    while (chunker.Next(chunk)) {
        framer.Feed(chunk);
        FuzzSupport::Require(framer.PendingLength() <= 256, "the unfinished line stays bounded");
        while (std::optional<std::string> line = framer.TakeLine()) {
            FuzzSupport::Require(line->size() <= 256, "a framed line stays bounded");
            now += 250;
            (void)ToLinkText(*line);
            if (IsBlankLine(*line)) {
                // A blank line stands for a read that timed out before the next line.
                if (!listing.Done()) listing.TakeTimeout(now);
                continue;
            }
            const TStatusReport report = ParsePosition(*line);
            FuzzSupport::Require(std::isfinite(report.X) && std::isfinite(report.Y) &&
                                     std::isfinite(report.Z),
                                 "a position is finite");
            trail.Take(report.X, report.Y);
            (void)StatusReportState(*line);
            (void)ParsePointDecimal(*line);
            (void)ClassifyMachineSettingLine(*line);
            if (!listing.Done()) (void)listing.TakeLine(*line, now);
            (void)runner.TakeIncomingLine(*line);
            // A job that ended may be started again, so later answers meet a running job too.
            if (!runner.Sending()) runner.Start();
        }
    }
    listing.TakeTimeout(now + 60000);
    FuzzSupport::Require(listing.Done(), "the listing ends after a long silence");
    return 0;
}
