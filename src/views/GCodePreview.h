#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/MavlekTypes.h"

// Turns a cleaned G-code program into preview polylines: one polyline per run of cutting
// moves, arcs expanded into points; rapids are kept apart as single straight moves. A tolerant line scanner,
// not an interpreter: no modal state, absolute coordinates only.

// One stored preview point. Single precision is plenty on the screen and halves the memory
// of a large program; the array is handed to OpenGL as it is.
struct TPreviewVertex {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
};

// All polylines of a preview, stored back to back: polyline i covers the vertices
// [SegmentStarts[i], SegmentStarts[i + 1]). Every polyline has at least two vertices and
// every vertex is finite.
class TGCodePreview
{
  public:
    TGCodePreview() { SegmentStarts.push_back(0); }

    size_t SegmentCount() const { return SegmentStarts.size() - 1; }
    size_t PointCount() const { return Vertices.size(); }
    bool Empty() const { return Vertices.empty(); }
    std::span<const TPreviewVertex> Segment(size_t Index) const
    {
        return {Vertices.data() + SegmentStarts[Index], Vertices.data() + SegmentStarts[Index + 1]};
    }
    void Clear();

    // Builds the compact form from a list of passes; points that are not finite (also after
    // rounding to single precision) are left out, and polylines left with fewer than two
    // points are dropped.
    static TGCodePreview FromPasses(const TToolpathPassList& Passes);
    TToolpathPassList ToPasses() const;

    std::vector<TPreviewVertex> Vertices;
    std::vector<size_t> SegmentStarts;
    // The rapid moves (G0) as pairs of points, start and end, in the order of the program; a
    // rapid that goes nowhere or to a point that is not finite is left out.
    std::vector<TPreviewVertex> RapidVertices;
};

// The number text after the first occurrence of Key in S (S upper-cased first), up to a
// blank or one of the letters F G I J M X Y Z, or the end. Empty when Key does not occur.
std::string GetCoord(std::string_view S, std::string_view Key);

// Converts a coordinate text with a point as decimal separator. Only finite numbers that
// fill the whole text count; false leaves Value unchanged.
bool ParseCoordinate(std::string_view Text, double& Value);

// Appends the 31 points of a circular arc in the XY plane, all at height AZ. The centre is
// the start plus (IVal, JVal); equal start and end angles give a full circle.
void DrawArc(double StartX, double StartY, double EndX, double EndY, double IVal, double JVal, double AZ,
             bool CW, std::vector<TToolpathPoint3D>& Points);

struct TGCodePreviewResult {
    TGCodePreview Preview;
    size_t LineCount = 0;
    size_t TotalPoints = 0;
};

// Builds the preview of a program, one line per entry.
TGCodePreviewResult BuildGCodePreview(std::span<const std::string> Lines);
TGCodePreviewResult BuildGCodePreview(std::span<const std::string_view> Lines);
// The same for lines stored back to back in Text: line i ends at LineEnds[i] and begins where
// line i - 1 ends (the first at 0). Spares a large program a list of its lines.
TGCodePreviewResult BuildGCodePreview(std::string_view Text, std::span<const size_t> LineEnds);

// Starts BuildGCodePreview(Text, LineEnds) on a thread of its own, so a large program's preview
// is built while the caller goes on. Owner keeps Text and LineEnds alive until the build is
// done, whatever the caller drops meanwhile; nothing else may change them until then.
std::future<TGCodePreviewResult> StartGCodePreview(std::shared_ptr<const void> Owner, std::string_view Text,
                                                   std::span<const size_t> LineEnds);

// "%d Zeilen geladen, %d Punkte in %d Abschnitten"
std::string FormatGCodePreviewSummary(const TGCodePreviewResult& Result);
