#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/MavlekTypes.h"
#include "dxf/uMavlekOpenGLViewer.h"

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

// Reads an ASCII DXF drawing: clears AViewer and adds every drawn entity of the ENTITIES
// section to it, and builds a new contour list of the closed outlines (circles, closed
// polylines, closed splines, full ellipses). Throws std::runtime_error "File not found: <name>"
// before changing anything when the file does not exist, and std::runtime_error when the
// file cannot be read.
void LoadDXFIntoViewer(const std::string& AFileName, TMavlekOpenGLViewer& AViewer);

// The current contour list, shared: every holder sees the same list and OffsetLastDXFContours
// moves its points for all of them. A new load makes a new list; holders of the old one keep it.
std::shared_ptr<TDXFContourList> GetLastDXFContours();

// The smallest X and the smallest Y over all contour points; false (both 0) without points.
bool GetDXFContoursBounds(double& AMinX, double& AMinY);

// Moves every point of every contour of the current list.
void OffsetLastDXFContours(double ADeltaX, double ADeltaY);

// Appends a contour (the points are taken over, not copied) with an empty layer.
void AddContour(TContour Pts, bool Closed, uint32_t AGroupID);

// A report of the entity types of the ENTITIES section with their counts.
std::string DiagnoseDXFEntities(const std::string& AFileName);

// S without surrounding blanks, read with a point as decimal separator (an exponent is
// allowed); anything that is not a number, including "nan" and "inf", reads as 0.
double StrToFloatDXF(std::string_view S);

// A point of a rational B-spline (de Boor's algorithm in homogeneous coordinates).
// Answers a NaN point when the knot vector gives no usable point (a zero knot difference)
// or when the counts do not fit the arrays.
TPointF BSplineEvalPoint(const std::vector<TDXFCtrlPoint>& CtrlPts, int CtrlCount,
                         const std::vector<double>& Knots, int Degree, double t);
