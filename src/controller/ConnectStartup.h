#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/CoreMessage.h"

// What the connect sequence knows when it decides whether to make the current position the work
// zero and to unlock the controller. The controller keeps its work offsets and its alarm lock
// across a lost or closed link, so only a plain first connect may set them.
struct TConnectCircumstances {
    bool ZeroAndUnlockOnConnect = true; // the user's choice; off: a connect never sends either line
    bool ConnectedBefore = false;       // this run of the program has been connected already
    bool LinkWasLost = false;           // the last link ended without the user closing it
    bool ControllerInAlarm = false;     // the controller's status report on connect said Alarm
    bool JobInterrupted = false;        // a job stopped before its end (link lost, alarm, killed)
};

struct TConnectStartup {
    // The command lines to send, in order.
    std::vector<std::string> Commands;
    // None when the connect zeroes and unlocks; otherwise why it does not, worded as the console
    // line ("Zero and lock stay as they are in the controller: the link was lost").
    std::optional<TMessage> KeptBecause;
    bool ZeroesAndUnlocks() const { return !KeptBecause; }
};

// A plain first connect unlocks, asks, makes the current position the work zero and asks again;
// any other connect only asks for the status and leaves the zero and the lock as they are.
TConnectStartup DecideConnectStartup(const TConnectCircumstances& circumstances);
