#pragma once

#include <string>

#include "app/SettingsFile.h"

// The machine panel's persistent settings as they are held in memory.
struct TAppSettings {
    std::string IP;   // controller address (shown in the top bar)
    int Port = 23;
    std::string IP1;  // driver-board address (shown in the top bar)
    int Port1 = 5000;
    int TimeOut = 300;
    int MachineX = 305;
    int MachineY = 465;
    std::string DriverType;  // "tmc_2209", "tmc_5160", "stepdir" or empty
    float XAmp = 1.2f, YAmp = 1.2f, ZAmp = 1.2f;
    float MaxXAmp = 2.5f, MaxYAmp = 2.5f, MaxZAmp = 2.5f;
    float RunXAmp = 0.5f, RunYAmp = 0.5f, RunZAmp = 0.5f;
    float HoldXAmp = 0.2f, HoldYAmp = 0.2f, HoldZAmp = 0.2f;
    std::string microStep = "16";
    std::string TMCmodus = "StealthChop";
};

// Addresses a new settings file starts with: a typical home network.
inline constexpr const char* kDefaultControllerAddress = "192.168.1.100";
inline constexpr const char* kDefaultBoardAddress = "192.168.1.101";

// Writes a complete new settings file with the creation values, unless a file of that name
// exists (whatever it holds). Throws when the file cannot be written.
void CreateSettingsFileIfMissing(TSettingsFile& file);
// Reads every setting, taking the read default for a missing or unreadable key.
TAppSettings LoadAppSettings(const TSettingsFile& file);
// Writes every setting that the program changes; decimals as "0.00".
void SaveAppSettings(TSettingsFile& file, const TAppSettings& settings);

// The driver type as its key text.
enum class TDriverType { dtUnknown = 0, dtTMC2209 = 1, dtTMC5160 = 2, dtStepDir = 3 };
std::string DriverTypeText(TDriverType type);
