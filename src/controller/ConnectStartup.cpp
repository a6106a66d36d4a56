/*
 * Chooses the startup lines of a connect from its circumstances. The first reason that applies
 * becomes KeptBecause, and only a connect without any reason sends the zeroing lines.
 */
#include "controller/ConnectStartup.h"

TConnectStartup DecideConnectStartup(const TConnectCircumstances& circumstances)
{
    TConnectStartup startup;
    // The most telling reason first: an alarm or a broken job matters more than the setting.
    if (circumstances.ControllerInAlarm)
        startup.KeptBecause = TMessage{TMessageCode::ZeroKeptControllerInAlarm, {}};
    else if (circumstances.JobInterrupted)
        startup.KeptBecause = TMessage{TMessageCode::ZeroKeptJobInterrupted, {}};
    else if (circumstances.LinkWasLost)
        startup.KeptBecause = TMessage{TMessageCode::ZeroKeptLinkWasLost, {}};
    else if (circumstances.ConnectedBefore)
        startup.KeptBecause = TMessage{TMessageCode::ZeroKeptReconnect, {}};
    else if (!circumstances.ZeroAndUnlockOnConnect)
        startup.KeptBecause = TMessage{TMessageCode::ZeroKeptBySetting, {}};
    // $X clears the alarm lock, and G10 L20 P0 sets the active work offset so that the current
    // position reads zero. Each of them is followed by a status query.
    if (startup.ZeroesAndUnlocks())
        startup.Commands = {"$X", "?", "G10 L20 P0 X0 Y0 Z0", "?"};
    else
        startup.Commands = {"?"};
    return startup;
}
