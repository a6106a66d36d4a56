/*
 * Collects the vertices of one LWPOLYLINE or POLYLINE from its group-code pairs, then turns them
 * into drawn segments and a point outline in Finish. A vertex is made when a code 10 X is followed
 * by a code 20 Y, and a code 42 sets the bulge of the latest vertex. Reset must run before each
 * new entity because all state lives in the object between pairs. Finish applies the entity
 * transform to the vertices when it is conformal, so bulges stay arcs; otherwise it maps the
 * tessellated points and stores only lines. A closed polyline becomes a loop, and an open one
 * becomes a piece for joining.
 */
#include "dxf/DxfPolylineEntities.h"

#include <cmath>
#include <utility>

#include "dxf/DxfPairReader.h"
#include "toolpath/PathGeometry.h"

namespace DxfEntities {

namespace {

// A bulge at or below this magnitude counts as a straight segment, so float noise in a file never
// yields a near-flat arc.
constexpr double kMinBulge = 1e-8;
// Number of segments asked of TessellateBulge for each bulged segment.
constexpr int kBulgeSegments = 16;

} // namespace

void TPolylineEntity::Reset()
{
    FVertices.clear();
    // Drops a pending X so a Y of the next entity cannot complete an X of this one.
    FHavePendingX = false;
    FClosed = false;
}

void TPolylineEntity::StoreHeaderValue(int ACode, std::string_view AValue)
{
    if (ACode == 70) FClosed = (DxfText::StrToIntDef(AValue, 0) & 1) != 0;
}

void TPolylineEntity::StoreVertexValue(int ACode, std::string_view AValue)
{
    switch (ACode) {
    case 10:
        FPendingX = StrToFloatDXF(AValue);
        FHavePendingX = true;
        break;
    case 20:
        if (FHavePendingX) {
            // A Y without a preceding X is ignored; the new vertex starts straight until a 42
            // follows.
            FVertices.push_back(TDXFVertex{FPendingX, StrToFloatDXF(AValue), 0.0});
            FHavePendingX = false;
        }
        break;
    case 42:
        // A 42 before any vertex is ignored; otherwise it bends the segment from the latest vertex
        // to the next one.
        if (!FVertices.empty()) FVertices.back().Bulge = StrToFloatDXF(AValue);
        break;
    case 70:
        FClosed = (DxfText::StrToIntDef(AValue, 0) & 1) != 0;
        break;
    }
}

void TPolylineEntity::Finish(TEntityOutput& AOutput, uint32_t AGroupID)
{
    const size_t count = FVertices.size();
    // Fewer than two vertices give no segment, so the entity adds nothing.
    if (count < 2) return;
    TAffine transform;
    bool distorted = false;
    if (AOutput.EntityTransform(true, transform)) {
        if (transform.Conformal()) {
            // A negative determinant reverses orientation, so every arc turns the other way;
            // negating the bulge keeps each arc on its mapped side.
            const bool mirror = transform.Determinant() < 0.0;
            for (TDXFVertex& v : FVertices) {
                double x = 0, y = 0;
                transform.Apply(v.X, v.Y, x, y);
                v.X = x;
                v.Y = y;
                if (mirror) v.Bulge = -v.Bulge;
            }
        } else {
            // The vertices stay unmapped here; the tessellated points are mapped after
            // tessellation below.
            distorted = true;
        }
    }
    // A closed outline adds the segment from the last vertex back to the first, e.g. 4 vertices
    // give 4 segments when closed and 3 when open.
    const size_t segments = FClosed ? count : count - 1;
    auto bulged = [](const TDXFVertex& v) { return std::fabs(v.Bulge) > kMinBulge; };

    TContour points;
    points.reserve(segments + 1);
    for (size_t k = 0; k < segments; ++k) {
        const TDXFVertex& a = FVertices[k];
        // The modulo wraps only for the closing segment, where k is count - 1.
        const TDXFVertex& b = FVertices[(k + 1) % count];
        if (bulged(a)) {
            const std::vector<TPointF> arc = TessellateBulge(a.X, a.Y, b.X, b.Y, a.Bulge, kBulgeSegments);
            // Past the first segment, the arc's first point is the previous segment's end, so it
            // is skipped to avoid a doubled point.
            points.insert(points.end(), arc.begin() + (k == 0 ? 0 : 1), arc.end());
        } else {
            if (k == 0) points.push_back(MakePoint(a.X, a.Y));
            points.push_back(MakePoint(b.X, b.Y));
        }
    }
    if (distorted) {
        // Stretched unevenly, the bulges are no longer arcs: drawn as lines.
        for (TPointF& p : points) {
            double x = 0, y = 0;
            transform.Apply(p.X, p.Y, x, y);
            p = MakePoint(x, y);
        }
        // One non-finite point drops the whole entity, both its stored lines and its loop or
        // piece.
        if (!AllFinite(points)) return;
        AOutput.AddStoreLines(points, kColorYellow, AGroupID);
    } else {
        if (!AllFinite(points)) return;
        // One placed item per segment, matching the AddBulge or AddLine call each segment makes
        // below.
        AOutput.CountPlaced(segments);
        for (size_t k = 0; k < segments; ++k) {
            const TDXFVertex& a = FVertices[k];
            const TDXFVertex& b = FVertices[(k + 1) % count];
            if (bulged(a))
                AOutput.Store().AddBulge(float(a.X), float(a.Y), float(b.X), float(b.Y), float(a.Bulge),
                                         kColorYellow, 1.0f, AGroupID);
            else
                AOutput.Store().AddLine(float(a.X), float(a.Y), float(b.X), float(b.Y), kColorWhite, 1.0f,
                                        AGroupID);
        }
    }
    // A closed outline gives up its points to a loop; an open one goes to the pieces for joining.
    if (FClosed)
        AOutput.AddLoop(std::move(points), AGroupID);
    else
        AOutput.AddPiece(points);
}

} // namespace DxfEntities
