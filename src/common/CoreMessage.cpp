/*
 * Maps each TMessageCode to a stable name and an English wording with %1..%9 placeholders, and
 * builds English texts from a message's code and arguments. WordingOf is the one table behind
 * MessageCodeName, EnglishMessage and TMessageError, so a new code needs only a new case there. A
 * value the switch does not list falls through to the "unknown" entry. FillMessageArguments fills
 * the placeholders of any wording, and EnglishMessageAt appends where the message applies.
 */
#include "common/CoreMessage.h"

#include <utility>

namespace {

// Both views point at string literals, so they stay valid after WordingOf returns.
struct TWording {
    std::string_view Name;
    std::string_view English;
};

TWording WordingOf(TMessageCode code)
{
    // Every listed case returns. Codes with arguments use %1 and %2; StartToolMustBeClamped with
    // args {"3"} becomes "Tool T3 must be clamped".
    switch (code) {
    case TMessageCode::AsGiven:
        // The text is the first argument unchanged. With no arguments the literal "%1" remains,
        // since placeholders without a matching argument are kept.
        return {"as-given", "%1"};
    case TMessageCode::LinkLost:
        return {"link-lost", "link lost"};
    case TMessageCode::Stopped:
        return {"stopped", "STOP"};
    case TMessageCode::ProbeAlreadyTouching:
        return {"probe-already-touching", "ALARM:4 (the probe was already touching)"};
    case TMessageCode::ProbeAlarmNoContact:
        return {"probe-alarm-no-contact", "ALARM:5 (no contact)"};
    case TMessageCode::ProbeNoReport:
        return {"probe-no-report", "no [PRB:] report from the probe"};
    case TMessageCode::ProbeReportNoContact:
        return {"probe-report-no-contact", "no contact ([PRB:...:0])"};
    case TMessageCode::WorkOffsetUnknown:
        return {"work-offset-unknown", "the controller's work offset (WCO) is not known yet"};
    case TMessageCode::MachinePositionUnknown:
        return {"machine-position-unknown", "the controller's machine position is not known"};
    case TMessageCode::ProbeNoProbingMove:
        return {"probe-no-probing-move", "No probing move (G38.2) in the field \"Probe + Zero\""};
    case TMessageCode::ProbePlateSizeInvalid:
        return {
            "probe-plate-size-invalid",
            "The plate's thickness, width and depth must be greater than 0, the tool diameter at least 0"};
    case TMessageCode::ToolSetterInvalid:
        return {"tool-setter-invalid", "The tool setter's travel and feed must be greater than 0"};
    case TMessageCode::StartSkippedG92:
        return {"start-skipped-g92", "G92 in the skipped lines is not repeated"};
    case TMessageCode::StartXYUnknown:
        return {"start-xy-unknown", "The X/Y position before the start line is unknown"};
    case TMessageCode::StartZUnknown:
        return {"start-z-unknown", "The Z height before the start line is unknown; the tool is not plunged"};
    case TMessageCode::StartContinuesArc:
        return {"start-continues-arc",
                "The start line continues an arc (%1); please pick a line with a motion command of its own"};
    case TMessageCode::StartToolMustBeClamped:
        return {"start-tool-must-be-clamped", "Tool T%1 must be clamped"};
    case TMessageCode::ContentExecutableElf:
        return {"content-executable-elf", "an executable program (ELF)"};
    case TMessageCode::ContentExecutableExe:
        return {"content-executable-exe", "an executable program (EXE)"};
    case TMessageCode::ContentPngImage:
        return {"content-png-image", "a PNG image"};
    case TMessageCode::ContentJpegImage:
        return {"content-jpeg-image", "a JPEG image"};
    case TMessageCode::ContentGifImage:
        return {"content-gif-image", "a GIF image"};
    case TMessageCode::ContentPdfDocument:
        return {"content-pdf-document", "a PDF document"};
    case TMessageCode::ContentZipArchive:
        return {"content-zip-archive", "a ZIP archive"};
    case TMessageCode::ContentDxfDrawing:
        return {"content-dxf-drawing", "a DXF drawing"};
    case TMessageCode::ContentSvgDrawing:
        return {"content-svg-drawing", "an SVG drawing"};
    case TMessageCode::ContentHtmlPage:
        return {"content-html-page", "an HTML page"};
    case TMessageCode::ContentBinary:
        return {"content-binary", "a binary file"};
    case TMessageCode::ContentNotGCode:
        // Two arguments in order: {"12", "40"} gives "text that is not G-code (12 of 40 lines)".
        return {"content-not-gcode", "text that is not G-code (%1 of %2 lines)"};
    case TMessageCode::ZeroKeptControllerInAlarm:
        return {"zero-kept-controller-in-alarm", "Zero and lock stay as they are in the controller: the "
                                                 "controller reports an alarm (unlock with Home or $X)"};
    case TMessageCode::ZeroKeptJobInterrupted:
        return {"zero-kept-job-interrupted",
                "Zero and lock stay as they are in the controller: a job was interrupted"};
    case TMessageCode::ZeroKeptLinkWasLost:
        return {"zero-kept-link-was-lost",
                "Zero and lock stay as they are in the controller: the link was lost"};
    case TMessageCode::ZeroKeptReconnect:
        return {"zero-kept-reconnect", "Zero and lock stay as they are in the controller: connected again"};
    case TMessageCode::ZeroKeptBySetting:
        return {"zero-kept-by-setting",
                "Zero and lock stay as they are in the controller: no zeroing on connect (setting)"};
    }
    // Reached only for a TMessageCode value with no case, such as one cast from an integer. Its %1
    // then takes the first argument.
    return {"unknown", "message %1"};
}

} // namespace

// what() holds the English text built once here, and FMessage keeps the code and arguments as
// well.
TMessageError::TMessageError(TMessage message)
    : std::runtime_error(EnglishMessage(message)), FMessage(std::move(message))
{
}

std::string_view MessageCodeName(TMessageCode code)
{
    // For example, "link-lost" for TMessageCode::LinkLost.
    return WordingOf(code).Name;
}

std::string EnglishMessage(const TMessage& message)
{
    return FillMessageArguments(WordingOf(message.Code).English, message.Args);
}

std::string EnglishMessageAt(const TMessage& message, std::string_view where)
{
    std::string text = EnglishMessage(message);
    if (!where.empty()) {
        text += " at ";
        text += where;
    }
    return text;
}

// Copies the wording one character at a time, replacing %N (N from 1 to 9) with args[N-1] and
// skipping the digit. Only single digits count, so "%12" is argument 1 followed by "2". Inserted
// arguments are not scanned again, so an argument containing "%1" stays as it is.
std::string FillMessageArguments(std::string_view wording, const std::vector<std::string>& args)
{
    std::string text;
    text.reserve(wording.size());
    for (std::size_t i = 0; i < wording.size(); ++i) {
        // At the last character next is '\0', so a trailing '%' is copied unchanged.
        const char next = i + 1 < wording.size() ? wording[i + 1] : '\0';
        // A placeholder beyond the arguments is copied literally; "%2" with one argument stays
        // "%2". "%0" and "%%" are never placeholders.
        if (wording[i] == '%' && next >= '1' && next <= '9' && std::size_t(next - '1') < args.size()) {
            text += args[std::size_t(next - '1')];
            ++i;
        } else {
            text += wording[i];
        }
    }
    return text;
}
