#include "app/AppSettings.h"

void CreateSettingsFileIfMissing(TSettingsFile& file)
{
    if (file.Exists()) return;
    file.WriteString("LAN", "IP", kDefaultControllerAddress);
    file.WriteInteger("LAN", "Port", 23);
    file.WriteString("LAN", "IP1", kDefaultBoardAddress);
    file.WriteInteger("LAN", "Port1", 5000);
    file.WriteInteger("LAN", "Timeout", 300);
    file.WriteInteger("Machine", "X", 305);
    file.WriteInteger("Machine", "Y", 465);
    file.WriteInteger("Machine", "Z", 200);
    file.WriteString("Paths", "LastGCode", "");
    file.WriteString("Paths", "LastConfig", "");
    file.WriteString("DRIVER", "Type", "");
    for (const char* key : {"XAmp", "YAmp", "ZAmp"}) file.WriteFloat("TMCxxxx", key, 0.5);
    for (const char* key : {"MaxXAmp", "MaxYAmp", "MaxZAmp"}) file.WriteFloat("TMCxxxx", key, 2.5);
    for (const char* key : {"RunXAmp", "RunYAmp", "RunZAmp"}) file.WriteFloat("CURRENT", key, 0.5);
    for (const char* key : {"HoldXAmp", "HoldYAmp", "HoldZAmp"}) file.WriteFloat("CURRENT", key, 0.3);
    file.WriteString("microStep", "mStep", "16");
    file.WriteString("microStep", "Modus", "StealthChop");
    file.WriteInteger("GUI", "PageIndex", 0);
    file.WriteBool("Disclaimer", "Accepted", false);
}

TAppSettings LoadAppSettings(const TSettingsFile& file)
{
    TAppSettings s;
    s.IP = file.ReadString("LAN", "IP", kDefaultControllerAddress);
    s.Port = file.ReadInteger("LAN", "Port", 23);
    s.IP1 = file.ReadString("LAN", "IP1", kDefaultBoardAddress);
    s.Port1 = file.ReadInteger("LAN", "Port1", 5000);
    s.TimeOut = file.ReadInteger("LAN", "Timeout", 300);
    s.MachineX = file.ReadInteger("Machine", "X", 305);
    s.MachineY = file.ReadInteger("Machine", "Y", 465);
    s.DriverType = file.ReadString("DRIVER", "Type", "");
    auto f = [&](const char* section, const char* key, double def) {
        return static_cast<float>(file.ReadFloat(section, key, def));
    };
    s.XAmp = f("TMCxxxx", "XAmp", 1.2);
    s.YAmp = f("TMCxxxx", "YAmp", 1.2);
    s.ZAmp = f("TMCxxxx", "ZAmp", 1.2);
    s.MaxXAmp = f("TMCxxxx", "MaxXAmp", 2.5);
    s.MaxYAmp = f("TMCxxxx", "MaxYAmp", 2.5);
    s.MaxZAmp = f("TMCxxxx", "MaxZAmp", 2.5);
    s.RunXAmp = f("CURRENT", "RunXAmp", 0.5);
    s.RunYAmp = f("CURRENT", "RunYAmp", 0.5);
    s.RunZAmp = f("CURRENT", "RunZAmp", 0.5);
    s.HoldXAmp = f("CURRENT", "HoldXAmp", 0.2);
    s.HoldYAmp = f("CURRENT", "HoldYAmp", 0.2);
    s.HoldZAmp = f("CURRENT", "HoldZAmp", 0.2);
    s.microStep = file.ReadString("microStep", "mStep", "16");
    s.TMCmodus = file.ReadString("microStep", "Modus", "StealthChop");
    return s;
}

void SaveAppSettings(TSettingsFile& file, const TAppSettings& s)
{
    file.WriteString("LAN", "IP", s.IP);
    file.WriteInteger("LAN", "Port", s.Port);
    file.WriteString("LAN", "IP1", s.IP1);
    file.WriteInteger("LAN", "Port1", s.Port1);
    file.WriteInteger("LAN", "Timeout", s.TimeOut);
    file.WriteInteger("Machine", "X", s.MachineX);
    file.WriteInteger("Machine", "Y", s.MachineY);
    file.WriteString("DRIVER", "Type", s.DriverType);
    file.WriteFloatFixed2("TMCxxxx", "XAmp", s.XAmp);
    file.WriteFloatFixed2("TMCxxxx", "YAmp", s.YAmp);
    file.WriteFloatFixed2("TMCxxxx", "ZAmp", s.ZAmp);
    file.WriteFloatFixed2("TMCxxxx", "MaxXAmp", s.MaxXAmp);
    file.WriteFloatFixed2("TMCxxxx", "MaxYAmp", s.MaxYAmp);
    file.WriteFloatFixed2("TMCxxxx", "MaxZAmp", s.MaxZAmp);
    file.WriteFloatFixed2("CURRENT", "RunXAmp", s.RunXAmp);
    file.WriteFloatFixed2("CURRENT", "RunYAmp", s.RunYAmp);
    file.WriteFloatFixed2("CURRENT", "RunZAmp", s.RunZAmp);
    file.WriteFloatFixed2("CURRENT", "HoldXAmp", s.HoldXAmp);
    file.WriteFloatFixed2("CURRENT", "HoldYAmp", s.HoldYAmp);
    file.WriteFloatFixed2("CURRENT", "HoldZAmp", s.HoldZAmp);
    file.WriteString("microStep", "mStep", s.microStep);
    file.WriteString("microStep", "Modus", s.TMCmodus);
}

std::string DriverTypeText(TDriverType type)
{
    switch (type) {
    case TDriverType::dtTMC2209: return "tmc_2209";
    case TDriverType::dtTMC5160: return "tmc_5160";
    case TDriverType::dtStepDir: return "stepdir";
    case TDriverType::dtUnknown: break;
    }
    return "";
}
