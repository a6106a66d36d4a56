/*
 * Reads DXF group pairs and drives one entity object per kind through Reset, StoreValue and
 * Finish. Run tracks the ENTITIES section through SectionEvent, while RunBlock reads the pairs of
 * a block definition as if already inside it. A code-0 pair finishes the pending entity and starts
 * the next, except that VERTEX and SEQEND records are folded into an open POLYLINE. INSERTs
 * recurse through a fresh loader that shares the store and the load context, drawn through the
 * cell's map.
 */
#include "dxf/DxfEntityLoader.h"

#include "dxf/DxfPairReader.h"

namespace DxfEntities {

namespace {

TEntityKind KindOf(std::string_view AType)
{
    if (AType == "LINE") return TEntityKind::Line;
    if (AType == "CIRCLE") return TEntityKind::Circle;
    if (AType == "ARC") return TEntityKind::Arc;
    if (AType == "LWPOLYLINE") return TEntityKind::LwPolyline;
    if (AType == "POLYLINE") return TEntityKind::Polyline;
    if (AType == "SPLINE") return TEntityKind::Spline;
    if (AType == "ELLIPSE") return TEntityKind::Ellipse;
    if (AType == "INSERT") return TEntityKind::Insert;
    return TEntityKind::Other;
}

} // namespace

void TEntityLoader::RunBlock(const std::vector<std::pair<int, std::string_view>>& APairs)
{
    // Block pairs carry no section markers, so reading starts as if inside ENTITIES.
    FInEntities = true;
    for (const auto& [code, value] : APairs) {
        if (code == 0)
            StartRecord(value);
        else
            StoreValue(code, value);
    }
    // The last entity of the block has no following record to finish it.
    FinishEntity();
}

void TEntityLoader::Run(std::string_view AText)
{
    DxfText::TPairReader pairs(AText);
    int code;
    std::string_view value;
    while (pairs.Next(code, value)) {
        switch (DxfText::SectionEvent(code, value)) {
        case DxfText::TSectionEvent::EntitiesStart:
            FInEntities = true;
            continue;
        case DxfText::TSectionEvent::SectionEnd:
            // ENDSEC ends the last entity of the section.
            if (FInEntities) FinishEntity();
            FInEntities = FInPolyline = FInVertex = false;
            // Setting the kind to Other makes the FinishEntity at the end of Run, and the one of
            // the next record, do nothing, so the last entity is not finished twice.
            SetEntityType({});
            continue;
        case DxfText::TSectionEvent::None:
            break;
        }
        // Pairs outside the ENTITIES section are skipped.
        if (!FInEntities) continue;
        if (code == 0)
            StartRecord(value);
        else
            StoreValue(code, value);
    }
    FinishEntity();
}

void TEntityLoader::ResetEntities()
{
    FLine.Reset();
    FCircleOrArc.Reset();
    FPolyline.Reset();
    FSpline.Reset();
    FEllipse.Reset();
    FOutput.Extrusion = TExtrusion{};
    FInsert.Reset();
}

void TEntityLoader::SetEntityType(std::string_view AValue)
{
    FKind = KindOf(AValue);
}

void TEntityLoader::StartRecord(std::string_view AValue)
{
    // Inside a POLYLINE, a VERTEX opens a new vertex instead of finishing the polyline.
    if (FInPolyline && AValue == "VERTEX") {
        FInVertex = true;
        FPolyline.StartVertex();
    } else if (FInPolyline && AValue == "SEQEND") {
        // SEQEND closes the polyline. The kind becomes Other so the next record's FinishEntity
        // does not finish it again.
        FPolyline.Finish(FOutput, FCurrentGroupID);
        FInPolyline = FInVertex = false;
        SetEntityType({});
    } else {
        // Any other record finishes the pending entity first. Then every entity object and the
        // extrusion are reset, so no value carries over from the previous record.
        FinishEntity();
        SetEntityType(AValue);
        ResetEntities();
        // Only POLYLINE has separate VERTEX and SEQEND records; the vertices of an LWPOLYLINE
        // arrive inline as ordinary pairs.
        FInPolyline = FKind == TEntityKind::Polyline;
        FInVertex = false;
    }
}

void TEntityLoader::StoreValue(int ACode, std::string_view AValue)
{
    // Every pair of a polyline takes a new number, so each polyline ends with a group of its own.
    const bool isPolyline = FKind == TEntityKind::LwPolyline || FKind == TEntityKind::Polyline;
    // Entities other than polylines get group 0.
    FCurrentGroupID = isPolyline ? FOutput.Context().NextGroupID++ : 0;
    // Extrusion groups are read only when the options apply extrusion. Those inside a POLYLINE's
    // VERTEX records are ignored, so they do not overwrite the header's direction.
    if (FOutput.Options().ApplyExtrusion && (ACode == 210 || ACode == 220 || ACode == 230) &&
        !(FKind == TEntityKind::Polyline && FInVertex)) {
        const double v = StrToFloatDXF(AValue);
        (ACode == 210 ? FOutput.Extrusion.X : ACode == 220 ? FOutput.Extrusion.Y : FOutput.Extrusion.Z) = v;
    }

    switch (FKind) {
    case TEntityKind::LwPolyline:
        FPolyline.StoreVertexValue(ACode, AValue);
        break;
    case TEntityKind::Polyline:
        if (FInVertex) {
            // A vertex's group 70 is not passed on to the vertex values.
            if (ACode != 70) FPolyline.StoreVertexValue(ACode, AValue);
        } else {
            FPolyline.StoreHeaderValue(ACode, AValue);
        }
        break;
    case TEntityKind::Line:
        FLine.StoreValue(ACode, AValue);
        break;
    case TEntityKind::Circle:
    case TEntityKind::Arc:
        FCircleOrArc.StoreValue(ACode, AValue, FKind == TEntityKind::Arc);
        break;
    case TEntityKind::Spline:
        FSpline.StoreValue(ACode, AValue);
        break;
    case TEntityKind::Ellipse:
        FEllipse.StoreValue(ACode, AValue);
        break;
    case TEntityKind::Insert:
        FInsert.StoreValue(ACode, AValue);
        break;
    case TEntityKind::Other:
        break;
    }
}

void TEntityLoader::FinishEntity()
{
    switch (FKind) {
    case TEntityKind::Line:
        FLine.Finish(FOutput);
        break;
    case TEntityKind::Circle:
        FCircleOrArc.FinishCircle(FOutput, FCurrentGroupID);
        break;
    case TEntityKind::Arc:
        FCircleOrArc.FinishArc(FOutput);
        break;
    case TEntityKind::LwPolyline:
    case TEntityKind::Polyline:
        FPolyline.Finish(FOutput, FCurrentGroupID);
        break;
    case TEntityKind::Spline:
        FSpline.Finish(FOutput, FCurrentGroupID);
        break;
    case TEntityKind::Ellipse:
        FEllipse.Finish(FOutput, FCurrentGroupID);
        break;
    case TEntityKind::Insert:
        // With ExpandBlocks off, INSERT records are read but draw nothing.
        if (FOutput.Options().ExpandBlocks)
            FInsert.Finish(FOutput, [this](const TBlockDefinition& ABlock, const TAffine& ACell) {
                // The inner loader shares the store and the load context, so its output, counters
                // and open-block list join this load. Its own map is the cell's map.
                TEntityLoader inner(FOutput.Store(), FOutput.Context(), ACell);
                inner.RunBlock(ABlock.Pairs);
            });
        break;
    case TEntityKind::Other:
        break;
    }
}

} // namespace DxfEntities
