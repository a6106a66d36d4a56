#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/MavlekTypes.h"
#include "dxf/EntityStore.h"

// One polyline vertex; Bulge belongs to the segment from this vertex to the next.
struct TDXFVertex {
    double X = 0.0;
    double Y = 0.0;
    double Bulge = 0.0;
};

// One spline control point with its weight.
struct TDXFCtrlPoint {
    double X = 0.0;
    double Y = 0.0;
    double W = 1.0;
};

// What a load adds beyond the plain reading; everything is off by default.
struct TDXFReadOptions {
    bool JoinPieces = false;     // chain open pieces whose ends meet into closed contours
    double JoinTolerance = 0.01; // mm: how far apart two ends may be and still meet
    bool ApplyUnits = false;     // scale the drawing to millimetres by its $INSUNITS
    bool ExpandBlocks = false;   // draw the blocks that INSERT and MINSERT place
    bool ApplyExtrusion = false; // mirror entities drawn with a downward extrusion (0, 0, -1)

    // Limits of block placements; the placements beyond them are skipped and counted in
    // TDXFReadReport::BlocksTooDeep, so a small file placing a block millions of times (nested
    // arrays) can neither exhaust the memory nor keep the reader busy for seconds.
    // Group-code pairs replayed for placements at most:
    size_t MaxExpandedPairs = 2'000'000;
    // What placements may add to the drawing at most: points of contours and pieces, plus one
    // per stored line, circle or arc. A few pairs of an arc make dozens of points; a placed
    // array of ten thousand holes stays well below it.
    size_t MaxPlacedOutput = 1'000'000;

    // Everything on, as a drawing from a CAD program wants it.
    static TDXFReadOptions Real()
    {
        TDXFReadOptions options;
        options.JoinPieces = options.ApplyUnits = options.ExpandBlocks = options.ApplyExtrusion = true;
        return options;
    }
};

// What a load with options found and did.
struct TDXFReadReport {
    size_t JoinedContours = 0;   // closed contours chained from pieces
    size_t JoinedPieces = 0;     // pieces used by them
    size_t PiecesLeftOpen = 0;   // pieces that close no loop
    size_t BranchPoints = 0;     // points where three or more piece ends meet
    size_t DuplicatePieces = 0;  // pieces lying on another one, ignored for joining
    bool UnitGiven = false;      // the header holds $INSUNITS
    int UnitCode = 0;            // its value
    std::string UnitName;        // "inch", "millimetre", ... ("unitless" for 0 or unknown codes)
    double UnitScale = 1.0;      // the factor applied to reach millimetres
    size_t BlockReferences = 0;  // block placements drawn (each MINSERT cell counts)
    size_t BlockCycles = 0;      // placements skipped because a block would contain itself
    size_t BlocksTooDeep = 0;    // placements skipped beyond the nesting limit or the size limit
    size_t BlocksMissing = 0;    // placements of blocks the drawing does not define
    size_t MirroredEntities = 0; // entities mirrored for their downward extrusion
};

// The lines a user is shown about a load with these options, e.g. "3 contours joined from
// 12 pieces", "drawing unit: inch, scaled by 25.4", "2 block references expanded".
std::vector<std::string> DescribeDXFReadReport(const TDXFReadOptions& AOptions,
                                               const TDXFReadReport& AReport);

// The unit of a $INSUNITS code and its factor to millimetres; unknown codes are unitless (1).
void DXFUnitOfCode(int ACode, std::string& AName, double& AScale);

// Everything one read of a drawing gives.
struct TDXFDrawing {
    TEntityStore Entities;    // every drawn entity of the ENTITIES section
    TDXFContourList Contours; // the closed outlines, then the contours joined from pieces
    TDXFReadReport Report;    // what the options found and did
};

// Reads an ASCII DXF drawing: every drawn entity of the ENTITIES section goes into the entity
// store, and the closed outlines (circles, closed polylines, closed splines, full ellipses)
// make the contour list. With options, contours joined from pieces come after all other
// contours, each with a group id of its own; units, extrusions and block placements change the
// coordinates of the entities in the store and of the contours alike. Throws std::runtime_error
// "File not found: <name>" when the file does not exist, and std::runtime_error when the file
// cannot be read.
TDXFDrawing ReadDXFFile(const std::string& AFileName, const TDXFReadOptions& AOptions = {});

// The same for the bytes of a drawing held in memory.
TDXFDrawing ReadDXFBytes(std::string_view ABytes, const TDXFReadOptions& AOptions = {});

// The smallest X and the smallest Y over all contour points; false (both 0) without points.
bool GetDXFContoursBounds(const TDXFContourList& AContours, double& AMinX, double& AMinY);

// Moves every point of every contour.
void OffsetDXFContours(TDXFContourList& AContours, double ADeltaX, double ADeltaY);

// Appends a contour (the points are taken over, not copied) with an empty layer.
void AddContour(TDXFContourList& AContours, TContour Pts, bool Closed, uint32_t AGroupID);

// A report of the entity types of the ENTITIES section with their counts.
std::string DiagnoseDXFEntities(const std::string& AFileName);
std::string DiagnoseDXFBytes(std::string_view ABytes);

// ReadDXFFile and DiagnoseDXFEntities from one reading and decoding of the file: the drawing,
// and the entity report in ADiagnosis. Throws as ReadDXFFile does.
TDXFDrawing ReadAndDiagnoseDXFFile(const std::string& AFileName, const TDXFReadOptions& AOptions,
                                   std::string& ADiagnosis);

// S without surrounding blanks, read with a point as decimal separator (an exponent is
// allowed); anything that is not a number, including "nan" and "inf", reads as 0.
double StrToFloatDXF(std::string_view S);

// A point of a rational B-spline (de Boor's algorithm in homogeneous coordinates).
// Answers a NaN point when the knot vector gives no usable point (a zero knot difference)
// or when the counts do not fit the arrays.
TPointF BSplineEvalPoint(const std::vector<TDXFCtrlPoint>& CtrlPts, int CtrlCount,
                         const std::vector<double>& Knots, int Degree, double t);
