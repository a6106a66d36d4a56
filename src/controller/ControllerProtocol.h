#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/TextFields.h"

// What a line received from the controller means to the machine page. The first rule that
// matches decides; every test on the text is case-sensitive.
enum class TIncomingLineKind {
    ReadOnlyMessage, // contains "Read-only": shown in red, nothing else
    Acknowledgement, // "ok" once blanks are stripped: moves the streamer, shown
    HomedMessage,    // contains "[MSG:Homed:": shown; with "XY" homing of X and Y is complete
    StatusReport,    // contains "WPos:" or "MPos:": state and work or machine position
    ControllerError, // begins with "error:": a refused line, shown in red and handed to the streamer
    ControllerAlarm, // begins with "ALARM:": shown in red and handed to the streamer
    Ignored          // anything else: banners, other messages, answers to "$" commands
};

struct TIncomingLine {
    TIncomingLineKind Kind = TIncomingLineKind::Ignored;
    bool HomedXY = false; // only for HomedMessage
};

TIncomingLine ClassifyIncomingLine(std::string_view line);

// The one rule for text going out on the controller link: the link carries 7-bit ASCII, and
// every character outside it (a whole UTF-8 sequence, or a byte that begins none) goes out as
// one "?". Appends the link form of `utf8` to `out`.
void AppendLinkText(std::string& out, std::string_view utf8);
std::string ToLinkText(std::string_view utf8);

// A line that is empty once stripped is never handed to the line handling.
inline bool IsBlankLine(std::string_view line)
{
    return StripBlanksAndControls(line).empty();
}

// The parts of a status report "<State|WPos:x,y,z|...>" that the machine page uses.
struct TStatusReport {
    bool HasState = false;            // the line begins with "<" and has more than one character
    std::string State;                // up to the first "|"; empty when there is none
    bool HasPosition = false;         // the "WPos:" field holds at least three values
    std::string TextX, TextY, TextZ;  // the first three values as received
    double X = 0.0, Y = 0.0, Z = 0.0; // the same as numbers (0 where not a number)
    // Reports that carry machine positions ("MPos:x,y,z") instead, and the work offset
    // ("WCO:x,y,z") the controller adds now and then; TWorkPositionTracker makes work positions
    // of them.
    bool HasMachinePosition = false;
    double MachineX = 0.0, MachineY = 0.0, MachineZ = 0.0;
    bool HasWorkOffset = false;
    double OffsetX = 0.0, OffsetY = 0.0, OffsetZ = 0.0;
    // The override percentages of an "Ov:feed,rapid,spindle" field. The controller sends the
    // field only now and then, so a report without it says nothing about them.
    bool HasOverrides = false;
    int FeedOverride = 100, RapidOverride = 100, SpindleOverride = 100;
    // A file running from the controller's own storage: "SD:percent,path" ("SD:42.13,/sd/job.nc").
    // Every report during such a run carries it; its absence means no file runs.
    bool HasStoredRun = false;
    double StoredRunPercent = 0.0; // 0..100
    std::string StoredRunFile;     // as the controller names it
};

TStatusReport ParsePosition(std::string_view line);

// Work positions from reports with machine positions: the work position is the machine position
// minus the last work offset the controller reported (it sends the offset only when it changed
// and now and then). Until an offset has come, such a report shows no position. Reports with
// work positions pass unchanged.
class TWorkPositionTracker
{
  public:
    // Fills the work position of a machine-position report, shown with three decimals.
    void Complete(TStatusReport& report);
    // A new link: the controller's offset is not known yet.
    void Reset() { FHasOffset = false; }
    // The controller's last reported work offset, if one came on this link.
    std::optional<std::array<double, 3>> Offset() const
    {
        if (!FHasOffset) return std::nullopt;
        return std::array<double, 3>{FOffset[0], FOffset[1], FOffset[2]};
    }

  private:
    bool FHasOffset = false;
    double FOffset[3] = {0.0, 0.0, 0.0};
};

// The controller's single-byte override commands; they act at once and bring no answer.
enum class TOverrideCommand : unsigned char {
    FeedReset = 0x90,
    FeedPlus10 = 0x91,
    FeedMinus10 = 0x92,
    FeedPlus1 = 0x93,
    FeedMinus1 = 0x94,
    RapidFull = 0x95,
    RapidHalf = 0x96,
    RapidQuarter = 0x97,
    SpindleReset = 0x99,
    SpindlePlus10 = 0x9A,
    SpindleMinus10 = 0x9B,
    SpindlePlus1 = 0x9C,
    SpindleMinus1 = 0x9D,
};

// The state word of a status report without its sub-state ("Hold" for "<Hold:0|..."), or empty
// when the line is no status report. Needs no "WPos:" field.
std::string_view StatusReportState(std::string_view line);

// The trail of tool positions gets a point only when X or Y differ exactly from the last
// point taken; a change of Z alone adds none. Starts at (0, 0) and is never reset.
class TTrailFilter
{
  public:
    // True when (x, y) is to be added to the trail; it then becomes the last point.
    bool Take(double x, double y);
    double LastX() const { return FLastX; }
    double LastY() const { return FLastY; }

  private:
    double FLastX = 0.0;
    double FLastY = 0.0;
};
