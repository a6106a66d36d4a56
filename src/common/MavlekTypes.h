#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Types shared by the DXF reader, the toolpath code, the views and the CAM workspace.

// A 2D point in millimetres, single precision as the drawing data is stored.
struct TPointF {
    float X = 0.0f;
    float Y = 0.0f;
};

inline bool operator==(const TPointF& a, const TPointF& b)
{
    return a.X == b.X && a.Y == b.Y;
}

// A contour is an open or closed polyline; a toolpath set is a list of contours.
using TContour = std::vector<TPointF>;
using TToolpathSet = std::vector<TContour>;

// A closed contour found in a drawing. Contours made by the DXF reader repeat
// their first point at the end.
struct TDXFContour {
    TContour Points;
    bool Closed = false;
    std::string Layer;
    uint32_t GroupID = 0; // 0 means "belongs to no group"
};

using TDXFContourList = std::vector<TDXFContour>;

// A 3D toolpath point in millimetres; Z up, 0 at the stock top, cutting depths negative.
struct TToolpathPoint3D {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

// A pass is one polyline in 3D; a pass list is also what the G-code preview produces.
using TToolpathPass = std::vector<TToolpathPoint3D>;
using TToolpathPassList = std::vector<TToolpathPass>;

// Group ids from here on belong to toolpaths, not to the drawing.
constexpr uint32_t TOOLPATH_GROUP_BASE = 100000;
