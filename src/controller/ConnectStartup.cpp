#include "controller/ConnectStartup.h"

TConnectStartup DecideConnectStartup(const TConnectCircumstances& circumstances)
{
    TConnectStartup startup;
    // The most telling reason first: an alarm or a broken job matters more than the setting.
    if (circumstances.ControllerInAlarm)
        startup.KeptBecause = "die Steuerung meldet Alarm (entsperren mit Home oder $X)";
    else if (circumstances.JobInterrupted)
        startup.KeptBecause = "ein Auftrag wurde unterbrochen";
    else if (circumstances.LinkWasLost)
        startup.KeptBecause = "die Verbindung war verloren";
    else if (circumstances.ConnectedBefore)
        startup.KeptBecause = "erneute Verbindung";
    else if (!circumstances.ZeroAndUnlockOnConnect)
        startup.KeptBecause = "beim Verbinden nicht nullen (Einstellung)";
    if (startup.ZeroesAndUnlocks())
        startup.Commands = {"$X", "?", "G10 L20 P0 X0 Y0 Z0", "?"};
    else
        startup.Commands = {"?"};
    return startup;
}

std::string KeptZeroText(const TConnectStartup& startup)
{
    if (startup.ZeroesAndUnlocks()) return {};
    return "Nullpunkt und Sperre bleiben wie in der Steuerung: " + startup.KeptBecause;
}
