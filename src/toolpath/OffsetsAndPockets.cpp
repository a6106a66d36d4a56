/*
 * Makes offset contours and concentric pocket rings. The float contours are converted to double
 * paths, merged by an even-odd union in the clipping adapter, and offset there. The resulting
 * paths are turned back into float contours in the order the adapter returns them.
 */
#include "toolpath/OffsetsAndPockets.h"

#include <cmath>

#include "toolpath/PathGeometry.h"
#include "toolpath/PolygonClipping.h"

namespace {

TPathsD ToPaths(const TToolpathSet& contours)
{
    TPathsD paths;
    paths.reserve(contours.size());
    for (const TContour& c : contours)
        paths.push_back(ContourToPathD(c));
    return paths;
}

void AppendContours(TToolpathSet& result, const TPathsD& paths)
{
    for (const TPathD& p : paths)
        result.push_back(PathDToContour(p));
}

} // namespace

TToolpathSet ComputeSingleOffsetToolpath(const TToolpathSet& Contours, double Offset,
                                         TClippingPrecision Precision)
{
    // Under even-odd filling, a contour lying inside another becomes a hole in it.
    const TPathsD merged = UnionEvenOdd(ToPaths(Contours), Precision);
    // An offset below 1e-9 only simplifies the merged outline and does not offset it.
    const TPathsD offset = std::fabs(Offset) < 1e-9 ? SimplifyPaths(merged, Precision)
                                                    : InflateAndSimplify(merged, Offset, Precision);
    TToolpathSet result;
    result.reserve(offset.size());
    AppendContours(result, offset);
    return result;
}

TToolpathSet ComputePocketToolpaths(const TToolpathSet& Contours, double ToolRadius, double StepOver,
                                    int& LevelCount, int MaxLevels, TClippingPrecision Precision)
{
    // Reset first so that every early return reports zero levels.
    LevelCount = 0;
    TToolpathSet result;
    const TPathsD merged = UnionEvenOdd(ToPaths(Contours), Precision);
    if (merged.empty() || MaxLevels <= 0) return result;
    // The first ring lies one tool radius inside, so the tool's edge runs along the outline. With
    // radius 3 and step-over 2, the rings are 3, 5, 7 and so on inside, until an offset leaves
    // nothing.
    TPathsD current = InflateAndSimplify(merged, -ToolRadius, Precision);
    while (!current.empty() && LevelCount < MaxLevels) {
        AppendContours(result, current);
        ++LevelCount;
        // The next level is not made once the limit is reached. Fine levels are each made from
        // the outline itself (the same shape), so the errors of one level do not add up in the next.
        if (LevelCount < MaxLevels)
            current = Precision == TClippingPrecision::Fine
                          ? InflateAndSimplify(merged, -(ToolRadius + LevelCount * StepOver), Precision)
                          : InflateAndSimplify(current, -StepOver, Precision);
    }
    return result;
}
