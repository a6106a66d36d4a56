#pragma once

#include <QString>

#include <string_view>

#include "common/CoreMessage.h"

// The core's messages as the window words them: the program's German texts, or their
// translation when one is installed (context "TCoreMessage").
QString WordMessage(const TMessage& message);
// The message with where it happened ("... bei G38.2 Z-20 F100"); an empty place leaves the
// message alone.
QString WordMessageAt(const TMessage& message, std::string_view where);
