/*
 * Classifies lines of the "$$" listing by fixed prefixes and tracks when the listing ends. It uses
 * times passed in by the caller rather than reading a clock itself.
 */
#include "controller/MachineSettingsListing.h"

#include <algorithm>

TMachineSettingLine ClassifyMachineSettingLine(std::string_view line)
{
    struct Prefix {
        std::string_view Text;
        TMachineSettingTarget Target;
    };
    static constexpr Prefix prefixes[] = {
        {"$20=", TMachineSettingTarget::SoftLimit}, {"$22=", TMachineSettingTarget::Homed},
        {"$130=", TMachineSettingTarget::LimitX},   {"$131=", TMachineSettingTarget::LimitY},
        {"$132=", TMachineSettingTarget::LimitZ},
    };
    for (const Prefix& prefix : prefixes) {
        // A line shorter than the prefix gives a shorter substring and simply fails the compare.
        if (line.substr(0, prefix.Text.size()) != prefix.Text) continue;
        TMachineSettingLine result;
        result.Target = prefix.Target;
        result.Value = std::string(line.substr(prefix.Text.size()));
        // Any other value, "1.0" or "01" included, leaves On false.
        result.On = result.Value == "1";
        return result;
    }
    return {};
}

TMachineSettingLine TMachineSettingsListing::TakeLine(std::string_view line, std::int64_t nowMs)
{
    // Every line, matched or not, restarts the silence stretch.
    FLastLineMs = nowMs;
    if (line == "ok")
        FEnd = TEnd::Ok;
    else if (line.substr(0, 6) == "error:")
        FEnd = TEnd::Error;
    return ClassifyMachineSettingLine(line);
}

void TMachineSettingsListing::TakeTimeout(std::int64_t nowMs)
{
    // E.g. with a limit of 2000 and the last line at 1000, a time-out at 2999 changes nothing and
    // one at 3000 ends in Silence.
    if (FEnd == TEnd::NotYet && nowMs - FLastLineMs >= FSilenceLimitMs) FEnd = TEnd::Silence;
}

std::int64_t TMachineSettingsListing::RemainingMs(std::int64_t nowMs) const
{
    // E.g. last line at 1000 and now 2500 gives 500; past the limit the result stays at 0.
    return std::max<std::int64_t>(0, FSilenceLimitMs - (nowMs - FLastLineMs));
}
