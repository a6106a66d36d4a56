#pragma once

#include <string>

#include "controller/ControllerSession.h"

// The jog line for an axis "X", "Y" or "Z", e.g. "$J=G91 X-1000 F450"; empty for any other axis.
std::string JogCommandLine(char axis, int distance, int feed);

// Sends the jog line when the link is connected and the axis is known.
bool JogForward(TControllerSession& session, char axis, int distance, int feed);
// Sends the command line "!" (feed hold), which ends a running jog.
bool JogStop(TControllerSession& session);

// The jog feed slider: 10 at the left edge, 3000 at the right.
constexpr int JogFeedMinimum = 10;
constexpr int JogFeedMaximum = 3000;
constexpr int JogFeedAtStart = 450;

// The feed for a pointer at `x` in a slider `width` pixels wide (x clamped to 0..width,
// rounded to the nearest integer, ties to even). A slider without width keeps `current`.
int JogFeedAt(int x, int width, int current);
// The left edge of the slider's knob for a feed, in a slider `width` pixels wide.
int JogKnobPosition(int feed, int width);

// a / b rounded to the nearest integer, ties to the even one; b > 0.
long long DivideRoundHalfEven(long long a, long long b);
