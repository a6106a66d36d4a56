/*
 * Builds the "$G" report line from the modal fields, writing the modes kept in tenths as G
 * numbers, and applies the mode resets of a program end.
 */
#include "SimModalState.h"

#include "SimText.h"

namespace {

// 382 gives "38.2" and 170 gives "17".
std::string Code(int tenths)
{
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

} // namespace

std::string TSimModalState::Report() const
{
    std::string report = "[GC:G" + Code(Motion) + " G" + std::to_string(54 + CoordinateSystem) + " G" +
                         Code(Plane) + (Inches ? " G20" : " G21") + (Absolute ? " G90" : " G91") +
                         (InverseTime ? " G93" : " G94") + " M" + std::to_string(Spindle);
    // M9 stands for both coolants off; with both on, M7 and M8 both appear.
    if (!Mist && !Flood) report += " M9";
    if (Mist) report += " M7";
    if (Flood) report += " M8";
    return report + " T" + std::to_string(Tool) + " F" + SimText::FormatWhole(Feed) + " S" +
           SimText::FormatWhole(Speed) + "]";
}

void TSimModalState::EndProgram()
{
    // Motion 10 is G1 and plane 170 is G17 in the tenths encoding.
    Motion = 10;
    Plane = 170;
    Absolute = true;
    InverseTime = false;
    CoordinateSystem = 0;
    Spindle = 5;
    Mist = Flood = false;
}
