#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the core has to tell the user, as a value: a code and the texts that go into its wording
// (%1, %2, ... in order). The core words nothing itself: the window words a message in its
// language, the command-line tools in English (EnglishMessage). Codes keep their numbers.
enum class TMessageCode : std::uint16_t {
    // A text passed on as it came, such as a controller's answer ("error:9", "ALARM:3"): %1.
    AsGiven = 1,
    LinkLost = 2,
    Stopped = 3,

    // Probing.
    ProbeAlreadyTouching = 10,
    ProbeAlarmNoContact = 11,
    ProbeNoReport = 12,
    ProbeReportNoContact = 13,
    WorkOffsetUnknown = 14,
    MachinePositionUnknown = 15,
    ProbeNoProbingMove = 16,
    ProbePlateSizeInvalid = 17,
    ToolSetterInvalid = 18,

    // Starting a program from a line: what the preamble cannot restore. %1 of
    // StartContinuesArc is the arc's code (G2, G3), of StartToolMustBeClamped the tool number.
    StartSkippedG92 = 20,
    StartXYUnknown = 21,
    StartZUnknown = 22,
    StartContinuesArc = 23,
    StartToolMustBeClamped = 24,

    // What a file chosen as a program seems to be instead. %1 and %2 of ContentNotGCode: the
    // lines that are no G-code and the lines judged.
    ContentExecutableElf = 30,
    ContentExecutableExe = 31,
    ContentPngImage = 32,
    ContentJpegImage = 33,
    ContentGifImage = 34,
    ContentPdfDocument = 35,
    ContentZipArchive = 36,
    ContentDxfDrawing = 37,
    ContentSvgDrawing = 38,
    ContentHtmlPage = 39,
    ContentBinary = 40,
    ContentNotGCode = 41,

    // Why a connect keeps the controller's zero and lock, worded as the whole console line.
    ZeroKeptControllerInAlarm = 50,
    ZeroKeptJobInterrupted = 51,
    ZeroKeptLinkWasLost = 52,
    ZeroKeptReconnect = 53,
    ZeroKeptBySetting = 54,
};

struct TMessage {
    TMessageCode Code = TMessageCode::AsGiven;
    std::vector<std::string> Args;
    bool operator==(const TMessage&) const = default;
};

// An error that carries its message; what() is the message in English.
class TMessageError : public std::runtime_error
{
  public:
    explicit TMessageError(TMessage message);
    const TMessage& Message() const { return FMessage; }

  private:
    TMessage FMessage;
};

// The code's name, as logs and tests name it ("probe-already-touching").
std::string_view MessageCodeName(TMessageCode code);
// The message in English, as the command-line tools print it.
std::string EnglishMessage(const TMessage& message);
// The message with where it happened ("ALARM:5 (no contact) at G38.2 Z-20 F100"); an empty
// place leaves the message alone.
std::string EnglishMessageAt(const TMessage& message, std::string_view where);
// A wording with %1..%9 replaced by the arguments in one pass, so that an argument holding "%2"
// stays as it is; a number without an argument stays as written.
std::string FillMessageArguments(std::string_view wording, const std::vector<std::string>& args);
