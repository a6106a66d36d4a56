/*
 * Builds and sends jog lines, and maps slider pixels to feeds and feeds back to knob positions,
 * both with half-even integer rounding.
 */
#include "controller/JogUnit.h"

#include <algorithm>

std::string JogCommandLine(char axis, int distance, int feed)
{
    // Lower-case axes are refused as well; e.g. ('Z', 5, 10) gives "$J=G91 Z5 F10".
    if (axis != 'X' && axis != 'Y' && axis != 'Z') return {};
    std::string line = "$J=G91 ";
    line += axis;
    line += std::to_string(distance);
    line += " F";
    line += std::to_string(feed);
    return line;
}

bool JogForward(TControllerSession& session, char axis, int distance, int feed)
{
    if (!session.Link().Connected()) return false;
    const std::string line = JogCommandLine(axis, distance, feed);
    if (line.empty()) return false;
    return session.SendCommand(line);
}

bool JogStop(TControllerSession& session)
{
    if (!session.Link().Connected()) return false;
    return session.SendCommand("!");
}

long long DivideRoundHalfEven(long long a, long long b)
{
    long long q = a / b;
    long long r = a % b;
    if (r < 0) { // floor division, so the remainder is in 0..b-1
        --q;
        r += b;
    }
    // Rounds up past the half, and at exactly half only when q is odd. So 5/2 gives 2 and 7/2
    // gives 4. For -5/2, q becomes -3 with r 1, then goes back to -2.
    if (2 * r > b || (2 * r == b && (q & 1) != 0)) ++q;
    return q;
}

int JogFeedAt(int x, int width, int current)
{
    if (width <= 0) return current;
    // x is widened to long long before the multiply. E.g. x=100 in 200 pixels gives 1495, plus 10,
    // so 1505.
    const long long clamped = std::clamp(x, 0, width);
    return JogFeedMinimum +
           static_cast<int>(DivideRoundHalfEven(clamped * (JogFeedMaximum - JogFeedMinimum), width));
}

int JogKnobPosition(int feed, int width)
{
    // E.g. feed 450 in 200 pixels gives 440*190/2990, about 27.96, which rounds to 28. Feed 3000
    // puts the knob at width - 10.
    return static_cast<int>(DivideRoundHalfEven(static_cast<long long>(feed - JogFeedMinimum) * (width - 10),
                                                JogFeedMaximum - JogFeedMinimum));
}
