#pragma once

#include <span>
#include <string>
#include <variant>

#include "app/SettingsFile.h"

// The machine panel's persistent settings as they are held in memory.
struct TAppSettings {
    std::string IP; // controller address (shown in the top bar)
    int Port = 23;
    std::string IP1; // driver-board address (shown in the top bar)
    int Port1 = 5000;
    int TimeOut = 300;
    int MachineX = 305;
    int MachineY = 465;
    std::string DriverType; // "tmc_2209", "tmc_5160", "stepdir" or empty
    float XAmp = 1.2f, YAmp = 1.2f, ZAmp = 1.2f;
    float MaxXAmp = 2.5f, MaxYAmp = 2.5f, MaxZAmp = 2.5f;
    float RunXAmp = 0.5f, RunYAmp = 0.5f, RunZAmp = 0.5f;
    float HoldXAmp = 0.2f, HoldYAmp = 0.2f, HoldZAmp = 0.2f;
    std::string microStep = "16";
    std::string TMCmodus = "StealthChop";
    int BufferBytes = 127;        // the controller's receive buffer for buffered streaming
    std::string LineEnd = "auto"; // command line ends: "auto" (by the controller's welcome), "crlf" or "lf"
    int HttpPort = 80;            // the controller's HTTP file interface, on the address of IP
    int ToolChangeHold = 1;       // a job holds before each M6 until "Resume" (0: runs through)
    float SafeZ = 5.0f;           // least retract height in mm when a job starts from a chosen line
    int WorkPositionReports = 0;  // 1: every connect sets "$10=0" (reports with work positions)
    int ZeroOnConnect = 1;        // a plain first connect unlocks and zeroes (0: never)
    float ProbePlateThickness = 0.0f; // touch plate under the tool when probing Z, in mm
    std::string Link = "lan";         // how the controller is reached: "lan" (IP, Port) or "serial"
    std::string SerialPort;           // the serial port of the controller, "/dev/ttyUSB0"
    int SerialBaud = 115200;          // its baud rate
    // The corner probe's plate (X and Y size, mm), the tool's diameter and the corner of the work
    // ("front-left", "front-right", "back-left", "back-right").
    float ProbePlateWidth = 0.0f;
    float ProbePlateDepth = 0.0f;
    float ProbeToolDiameter = 0.0f;
    std::string ProbeCorner = "front-left";
    // The fixed plate for tool lengths: "X Y Z" in machine coordinates where probing down starts
    // (empty: none), how far down it probes and how fast.
    std::string ToolSetterPosition;
    float ToolSetterTravel = 30.0f;
    float ToolSetterFeed = 100.0f;
};

// Addresses a new settings file starts with: a typical home network.
inline constexpr const char* kDefaultControllerAddress = "192.168.1.100";
inline constexpr const char* kDefaultBoardAddress = "192.168.1.101";

// How a setting is stored in the file: text as it is, integers in decimal, decimals with the
// file's separator, booleans as 0 or 1.
enum class TSettingKind { Text, Integer, Decimal, Bool };
// A value of a setting; the alternatives are in the order of TSettingKind.
using TSettingValue = std::variant<const char*, int, double, bool>;
// Where a setting lives in TAppSettings; the alternatives after "none" are in the order of
// TSettingKind (no boolean is held in memory).
using TSettingMember =
    std::variant<std::monostate, std::string TAppSettings::*, int TAppSettings::*, float TAppSettings::*>;

// One key of the settings file.
struct TSettingEntry {
    const char* Section;
    const char* Key;
    TSettingKind Kind;
    TSettingValue Created; // written into a new file
    TSettingValue Default; // read when the key is missing or its text is not of its kind
    TSettingMember Member; // none for keys that are only written into a new file
    bool Saved;            // written by SaveAppSettings
    bool InNewFile = true; // written into a new file; a key only ever set by hand is not
};

// Every key of the settings file, in the order a new file holds them. Creating, loading and
// saving the settings all go by this table.
std::span<const TSettingEntry> AppSettingsTable();

// Writes a complete new settings file with the creation values, unless a file of that name
// exists (whatever it holds). Throws when the file cannot be written, or exists and cannot
// be read.
void CreateSettingsFileIfMissing(TSettingsFile& file);
// Reads every setting, taking the read default for a missing or unreadable key. Throws when
// the file exists and cannot be read.
TAppSettings LoadAppSettings(const TSettingsFile& file);
// Writes every setting that the program changes, in one rewrite of the file; decimals as "0.00".
void SaveAppSettings(TSettingsFile& file, const TAppSettings& settings);
// Writes the answers of the first-start driver dialog: the driver type, both addresses, and the
// time-out of a new file.
void SaveDriverDialogAnswers(TSettingsFile& file, const std::string& driverType, const std::string& ip,
                             const std::string& ip1);

// The driver type as its key text.
enum class TDriverType { dtUnknown = 0, dtTMC2209 = 1, dtTMC5160 = 2, dtStepDir = 3 };
std::string DriverTypeText(TDriverType type);
