#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Which label of the "Maschine" panel a line of the "$$" listing sets.
enum class TMachineSettingTarget { None, SoftLimit, Homed, LimitX, LimitY, LimitZ };

struct TMachineSettingLine {
    TMachineSettingTarget Target = TMachineSettingTarget::None;
    std::string Value; // the text after "=", unchanged
    bool On = false;   // SoftLimit and Homed: the value is exactly "1"
};

// Reads one line of the listing: "$20=" and "$22=" are switches, "$130=" to "$132=" the
// travel limits of X, Y and Z.
TMachineSettingLine ClassifyMachineSettingLine(std::string_view line);

// Follows the synchronous "$$" exchange. The listing ends at a line exactly "ok"; it also
// ends at a line beginning with "error:" (the controller refused it) and after a stretch
// without any line, so a silent controller cannot hold the connect sequence for ever.
class TMachineSettingsListing
{
  public:
    enum class TEnd { NotYet, Ok, Error, Silence };

    static constexpr std::int64_t DefaultSilenceLimitMs = 2000;

    explicit TMachineSettingsListing(std::int64_t startMs,
                                     std::int64_t silenceLimitMs = DefaultSilenceLimitMs)
        : FLastLineMs(startMs), FSilenceLimitMs(silenceLimitMs)
    {
    }

    // A line as read (not stripped). Returns its effect on the labels.
    TMachineSettingLine TakeLine(std::string_view line, std::int64_t nowMs);
    // A read that ended at its time-out without a line.
    void TakeTimeout(std::int64_t nowMs);

    bool Done() const { return FEnd != TEnd::NotYet; }
    TEnd End() const { return FEnd; }
    // How long the next read may wait before the silence limit is reached.
    std::int64_t RemainingMs(std::int64_t nowMs) const;

  private:
    std::int64_t FLastLineMs;
    std::int64_t FSilenceLimitMs;
    TEnd FEnd = TEnd::NotYet;
};
