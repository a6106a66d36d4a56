/*
 * Turns an operation's stored data into what the CAM page shows and writes: 3D passes and tab
 * centres for the view, a cached CR LF G-code text, and parsed or formatted grid values. Milling
 * passes and tab centres both use hand-placed tab fractions only in Manual tab mode, so the view
 * matches the program. In this file only MoveOperation clears CachedGCodeValid. UpdateGCodeCache
 * regenerates only after that flag is cleared, so code that changes an operation elsewhere must
 * clear it too.
 */
#include "cam/CamWorkspace.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "cam/OperationBuilder.h"
#include "common/TextFields.h"
#include "toolpath/GCodeEmitter.h"
#include "toolpath/PassesAndTabs.h"

TToolpathPassList BuildOperationPasses(const TOperationData& Operation)
{
    const TOperationData& op = Operation;
    TToolpathPassList passes;
    if (IsDrillingOperation(op)) {
        constexpr int RingPoints = 16;
        // A floor of 0.1 keeps a ring visible for a zero or negative diameter: a 6 mm drill gives
        // radius 3, a 0 mm one radius 0.1.
        const double radius = std::max(op.ToolDiameter / 2.0, 0.1);
        // The bottom ring lies below zero whatever the stored sign: DrillDepth 5 or -5 both give
        // -5.
        const double bottom = -std::fabs(op.DrillDepth);
        passes.reserve(op.DrillPositions.size() * 2);
        for (const TPointF& hole : op.DrillPositions) {
            for (const double z : {0.0, bottom}) {
                TToolpathPass ring(RingPoints);
                for (int k = 0; k < RingPoints; ++k) {
                    const double angle = 2.0 * M_PI * k / RingPoints;
                    ring[size_t(k)] = {hole.X + radius * std::cos(angle), hole.Y + radius * std::sin(angle),
                                       z};
                }
                passes.push_back(std::move(ring));
            }
        }
        return passes;
    }
    const std::vector<double> depths = ComputePassDepths(op.Depth, op.DepthPerPass);
    // Tab tops sit at tab height above the final depth: with Depth 6 and an effective tab height
    // of 2, tabZ is -4.
    const double tabZ = std::fabs(EffectiveTabHeight(op)) - std::fabs(op.Depth);
    // Automatic tabs get an empty list, so fractions left from an earlier manual placement are
    // ignored.
    const std::vector<double> fractions =
        op.TabMode == TTabMode::Manual ? op.TabFractions : std::vector<double>{};
    passes.reserve(depths.size() * op.Toolpaths.size());
    for (const double depth : depths)
        for (const TContour& contour : op.Toolpaths)
            passes.push_back(BuildTabbedPath(contour, depth, tabZ, op.TabCount, op.TabWidth, fractions));
    return passes;
}

std::vector<TPointF> OperationTabCentres(const TOperationData& Operation)
{
    std::vector<TPointF> centres;
    if (IsDrillingOperation(Operation)) return centres;
    const std::vector<double> fractions =
        Operation.TabMode == TTabMode::Manual ? Operation.TabFractions : std::vector<double>{};
    const double height = std::fabs(EffectiveTabHeight(Operation));
    for (const TContour& contour : Operation.Toolpaths) {
        const std::vector<TPointF> onPath =
            TabCentres(contour, Operation.TabCount, Operation.TabWidth, height, fractions);
        centres.insert(centres.end(), onPath.begin(), onPath.end());
    }
    return centres;
}

bool UpdateGCodeCache(TOperationData& Operation)
{
    if (Operation.CachedGCodeValid) return false;
    const std::vector<std::string> lines = GenerateGCodeForOperation(Operation);
    std::string text;
    // An operation without G-code still gets a one-line text and a valid cache, so it is not
    // generated again until invalidated.
    if (lines.empty()) {
        text = NoGCodePlaceholder;
        text += "\r\n";
    } else {
        // Each line counts with its two line-end bytes, so the text is built in one allocation.
        std::size_t size = 0;
        for (const std::string& line : lines)
            size += line.size() + 2;
        text.reserve(size);
        for (const std::string& line : lines) {
            text += line;
            text += "\r\n";
        }
    }
    Operation.CachedGCodeText = std::move(text);
    Operation.CachedGCodeValid = true;
    return true;
}

void MoveOperation(TOperationData& Operation, double DeltaX, double DeltaY)
{
    const auto move = [DeltaX, DeltaY](TPointF& p) {
        // The sum is taken in double and only then rounded to float, so each move adds at most one
        // float rounding.
        p.X = float(double(p.X) + DeltaX);
        p.Y = float(double(p.Y) + DeltaY);
    };
    for (TContour& contour : Operation.Toolpaths)
        for (TPointF& p : contour)
            move(p);
    for (TPointF& p : Operation.DrillPositions)
        move(p);
    for (TContour& contour : Operation.SourceContours)
        for (TPointF& p : contour)
            move(p);
    Operation.CachedGCodeValid = false;
}

double ConvertBetweenUnits(double Value, std::string_view FromUnit, std::string_view ToUnit)
{
    const double millimetres = FromUnit == "inch" ? Value * 25.4 : Value;
    return ToUnit == "inch" ? millimetres / 25.4 : millimetres;
}

double GridNumber(std::string_view Text, double Default)
{
    std::string_view text = StripSpacesAndTabs(Text);
    // The plus is removed before the whole-number reader sees the text: "+1.5" is read as "1.5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const std::optional<double> value = ReadWholeNumber<double>(text);
    // Infinite and NaN values fall back to the default as well.
    return value && std::isfinite(*value) ? *value : Default;
}

int32_t GridInteger(std::string_view Text, int32_t Default)
{
    std::string_view text = StripSpacesAndTabs(Text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return ReadWholeNumber<int32_t>(text).value_or(Default);
}

std::string GridText(double Value, int Decimals)
{
    return FormatFixed(Value, Decimals);
}
