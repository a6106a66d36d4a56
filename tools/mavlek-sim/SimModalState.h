#pragma once

#include <string>

// The G-code modes the controller keeps from line to line, as "$G" reports them.
struct TSimModalState {
    int Motion = 0;           // in tenths: 0, 10, 20, 30, 382 ... 385, or 800 for G80
    int CoordinateSystem = 0; // 0 ... 5 for G54 ... G59
    int Plane = 170;          // 170, 180, 190 for G17, G18, G19
    bool Inches = false;
    bool Absolute = true;
    bool InverseTime = false;
    int Spindle = 5; // 3, 4 or 5
    bool Mist = false;
    bool Flood = false;
    int Tool = 0;
    double Feed = 0.0;  // mm/min
    double Speed = 0.0; // spindle speed

    bool SpindleOn() const { return Spindle != 5; }
    // The "[GC:...]" line of "$G".
    std::string Report() const;
    // What an M2 or M30 resets: feed motion, XY plane, absolute distances, units per minute,
    // G54, spindle and coolant off. Units, tool, feed and speed stay.
    void EndProgram();
};
