/*
 * Builds G-code programs as lists of text lines, one program for contour milling and one for hole
 * drilling. Both share one header (title, millimetre units, absolute coordinates, XY plane,
 * spindle start, rise to safe Z) and both end with spindle stop and program end. Milling takes its
 * Z levels from ComputePassDepths and, for each pass, the tab-lifted points from BuildTabbedPath.
 * It writes a plunge, the cutting moves and a closing move back to the path's first point. One
 * TFeedMemory lasts through the whole milling program, so a feed word is written only when the
 * rate changes.
 */
#include "toolpath/GCodeEmitter.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "toolpath/PassesAndTabs.h"

namespace {

// Writes value with exactly `decimals` digits after the point through std::to_chars, so the result
// does not depend on locale; if to_chars reports an error, "nan" is appended instead of a partial
// number.
void AppendFixed(std::string& text, double value, int decimals)
{
    char buffer[400]; // room for the largest double in fixed notation
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        text += "nan";
    else
        text.append(buffer, result.ptr);
}

// "<command> X.. Y..", the start of every move line.
std::string Move(const char* command, double x, double y)
{
    // Coordinates get three decimals, rounded: 12.3456 becomes X12.346.
    std::string line;
    line.reserve(40);
    line += command;
    line += " X";
    AppendFixed(line, x, 3);
    line += " Y";
    AppendFixed(line, y, 3);
    return line;
}

void AppendZ(std::string& line, double z)
{
    line += " Z";
    AppendFixed(line, z, 3);
}

// Writes F only when the value differs from the last F of the program.
class TFeedMemory
{
  public:
    // The first call always writes; after that, values within 1e-6 of the last written one are
    // dropped. With PlungeRate 100 and FeedRate 800, a pass writes F100.0 on the plunge, F800.0 on
    // its first cut move and no F on the moves after it.
    void AddTo(std::string& line, double value)
    {
        if (FWritten && std::fabs(value - FLast) <= 1e-6) return;
        line += " F";
        AppendFixed(line, value, 1);
        FLast = value;
        FWritten = true;
    }

  private:
    // Stays false until the first F is written, so a first rate of 0.0 is still written.
    bool FWritten = false;
    double FLast = 0.0;
};

void AppendHeader(std::vector<std::string>& lines, const char* title, int spindleSpeed, double safeZ)
{
    lines.push_back(title);
    lines.push_back("G21 ; Einheiten mm");
    lines.push_back("G90 ; absolute Koordinaten");
    lines.push_back("G17 ; XY-Arbeitsebene");
    lines.push_back("M3 S" + std::to_string(spindleSpeed) + " ; Spindel ein");
    // The rise to safe Z comes before any XY move, so the first rapid to a contour happens at safe
    // height.
    lines.push_back("G0 Z" + FormatFixed(safeZ, 3));
}

// Z values within 1e-6 mm count as one level, so rounding noise from the tab builder does not
// split a run of moves.
bool SameZ(double a, double b)
{
    return std::fabs(a - b) <= 1e-6;
}

} // namespace

std::vector<std::string> GenerateGCodeForToolpaths(const TToolpathSet& Toolpaths, double Depth,
                                                   double DepthPerPass, double SafeZ, double FeedRate,
                                                   double PlungeRate, int SpindleSpeed, int TabCount,
                                                   double TabWidth, double TabHeight,
                                                   const std::vector<double>& ATabFractions)
{
    const std::vector<double> passes = ComputePassDepths(Depth, DepthPerPass);
    // The tab top is TabHeight above the final depth, ignoring both signs: Depth 6 and TabHeight 2
    // give -4. BuildTabbedPath lifts only passes deeper than this, so shallower passes run flat.
    const double tabZ = -(std::fabs(Depth) - std::fabs(TabHeight));
    TFeedMemory feed;
    std::vector<std::string> lines;
    AppendHeader(lines, "(Erzeugt von MavlekCAM)", SpindleSpeed, SafeZ);

    const std::string passCount = std::to_string(passes.size());
    for (size_t k = 0; k < Toolpaths.size(); ++k) {
        const TContour& path = Toolpaths[k];
        // Skipped paths still advance k, so the contour numbers in the comments match the input
        // positions.
        if (path.size() < 2) continue;
        lines.push_back(Move("G0", path[0].X, path[0].Y));
        lines.push_back("(Kontur " + std::to_string(k + 1) + " - " + passCount + " Durchgaenge)");

        for (double passZ : passes) {
            const TToolpathPass pts = BuildTabbedPath(path, passZ, tabZ, TabCount, TabWidth, ATabFractions);
            if (pts.empty()) continue; // a path of zero length has nothing to cut
            // The plunge goes to the Z of the first point, which is TabZ when a tab covers the
            // start.
            std::string plunge = "G1 Z" + FormatFixed(pts[0].Z, 3);
            feed.AddTo(plunge, PlungeRate);
            lines.push_back(std::move(plunge));
            double lastZ = pts[0].Z;

            // Points at the same Z form a run. After a run's first point, each point is written as
            // an XY-only move because Z is modal. A point at a new Z closes the run, is written
            // with its Z, and starts the next run.
            size_t runStart = 0;
            auto writeRun = [&](size_t endExclusive) {
                for (size_t j = runStart + 1; j < endExclusive; ++j) {
                    std::string line = Move("G1", pts[j].X, pts[j].Y);
                    feed.AddTo(line, FeedRate);
                    lines.push_back(std::move(line));
                }
            };
            for (size_t i = 1; i < pts.size(); ++i) {
                if (SameZ(pts[i].Z, pts[runStart].Z)) continue;
                writeRun(i);
                std::string line = Move("G1", pts[i].X, pts[i].Y);
                AppendZ(line, pts[i].Z);
                feed.AddTo(line, FeedRate);
                lines.push_back(std::move(line));
                lastZ = pts[i].Z;
                runStart = i;
            }
            // Flushes the last run, which the loop only writes when a Z change follows.
            writeRun(pts.size());

            // The pass holds no closing point, so the move back to the start comes from the
            // original path; Z is added only when the pass ended at a different level than it
            // began.
            std::string closing = Move("G1", path[0].X, path[0].Y);
            if (!SameZ(pts[0].Z, lastZ)) AppendZ(closing, pts[0].Z);
            feed.AddTo(closing, FeedRate);
            lines.push_back(std::move(closing));
        }
        // The tool retracts only after all passes of a contour, not between passes.
        lines.push_back("G0 Z" + FormatFixed(SafeZ, 3));
    }

    lines.push_back("M5 ; Spindel aus");
    lines.push_back("M30 ; Programmende");
    return lines;
}

std::vector<std::string> GenerateGCodeForDrilling(const std::vector<TPointF>& Positions, double Depth,
                                                  double Feed, double Dwell, double PeckStep, double RetractZ,
                                                  double SafeZ, int SpindleSpeed)
{
    std::vector<std::string> lines;
    AppendHeader(lines, "(Erzeugt von MavlekCAM - Bohren)", SpindleSpeed, SafeZ);
    const std::string retract = "G0 Z" + FormatFixed(RetractZ, 3);
    const std::string feedWord = " F" + FormatFixed(Feed, 1);
    // The signs of depth and peck step are ignored; holes always go down to -|Depth|.
    const double a = std::fabs(Depth);
    const double s = std::fabs(PeckStep);
    // Guards against a program that never ends (an endless depth) or one of runaway size.
    if (!std::isfinite(a)) throw std::invalid_argument("The drill depth is not a finite number");
    if (s > 0.01 && a / s > 1.0e6)
        throw std::invalid_argument("The peck step is too small for the drill depth: too many pecks");

    for (size_t n = 0; n < Positions.size(); ++n) {
        lines.push_back("(Bohrung " + std::to_string(n + 1) + ")");
        lines.push_back(Move("G0", Positions[n].X, Positions[n].Y));
        lines.push_back(retract);
        // Each peck deepens by s and the last is cut short. Depth 5 with step 2 gives Z -2, -4,
        // -5, with retracts after the first two only. The retract after the final peck follows the
        // optional dwell.
        if (s > 0.01) {
            double current = 0.0;
            while (current < a - 1e-6) {
                current = std::min(a, current + s);
                lines.push_back("G1 Z" + FormatFixed(-current, 3) + feedWord);
                if (current < a - 1e-6)
                    lines.push_back(retract); // full retract clears the chips between pecks
            }
        } else {
            lines.push_back("G1 Z" + FormatFixed(-a, 3) + feedWord);
        }
        // The dwell is written only above 0.01, as G4 P with two decimals.
        if (Dwell > 0.01) lines.push_back("G4 P" + FormatFixed(Dwell, 2) + " ; Verweilzeit am Grund");
        lines.push_back(retract);
    }

    lines.push_back("G0 Z" + FormatFixed(SafeZ, 3));
    lines.push_back("M5 ; Spindel aus");
    lines.push_back("M30 ; Programmende");
    return lines;
}

std::string FormatFixed(double Value, int Decimals)
{
    std::string text;
    AppendFixed(text, Value, Decimals);
    return text;
}
