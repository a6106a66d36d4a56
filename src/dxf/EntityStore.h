#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/MavlekTypes.h"

// One stored line. Colours are 0x00BBGGRR (red in the low byte).
struct TGLine {
    uint32_t ID = 0;
    float X1 = 0.0f;
    float Y1 = 0.0f;
    float X2 = 0.0f;
    float Y2 = 0.0f;
    int32_t Color = 0;
    float Width = 1.0f;
    bool Visible = false;
    bool Selected = false;
    int32_t Layer = 0;
    std::string Name;
    uint32_t GroupID = 0;
};

struct TGCircle {
    uint32_t ID = 0;
    float X = 0.0f;
    float Y = 0.0f;
    float Radius = 0.0f;
    int32_t Color = 0;
    float Width = 1.0f;
    bool Visible = false;
    bool Selected = false;
    int32_t Layer = 0;
    std::string Name;
    uint32_t GroupID = 0;
};

// Angles in degrees, counter-clockwise from +X.
struct TGArc {
    uint32_t ID = 0;
    float X = 0.0f;
    float Y = 0.0f;
    float Radius = 0.0f;
    float StartAngle = 0.0f;
    float EndAngle = 0.0f;
    int32_t Color = 0;
    float Width = 1.0f;
    bool Visible = false;
    bool Selected = false;
    int32_t Layer = 0;
    std::string Name;
    uint32_t GroupID = 0;
};

// Distance from P to the segment (X1, Y1)-(X2, Y2), computed in single precision.
float DistancePointToSegment(float PX, float PY, float X1, float Y1, float X2, float Y2);

// A store of 2D drawing entities (lines, circles, arcs) with ids, groups, visibility and
// selection, plus the view window arithmetic a window showing it would use. The store is
// not tied to any window: a window that shows it sets OnRepaintRequest and feeds it its
// size and mouse events.
class TEntityStore
{
  public:
    TEntityStore();

    // Called whenever the contents or the view changed and a shown window should redraw.
    std::function<void()> OnRepaintRequest;

    void Clear();

    uint32_t AddLine(float AX1, float AY1, float AX2, float AY2, int32_t AColor, float AWidth,
                     uint32_t AGroupID);
    uint32_t AddCircle(float AX, float AY, float ARadius, int32_t AColor, float AWidth, uint32_t AGroupID);
    uint32_t AddArc(float AX, float AY, float ARadius, float AStartAngle, float AEndAngle, int32_t AColor,
                    float AWidth, uint32_t AGroupID);
    // One bulged polyline segment as an arc. Two equal points (or a bulge of 0) have no
    // arc: nothing is stored and 0 is answered.
    uint32_t AddBulge(float X1, float Y1, float X2, float Y2, float Bulge, int32_t AColor, float AWidth,
                      uint32_t AGroupID);

    int LineCount() const { return static_cast<int>(FLines.size()); }
    int GetLineCount() const { return LineCount(); }
    int ArcCount() const { return static_cast<int>(FArcs.size()); }

    // Copies; an index outside the list throws std::out_of_range.
    TGLine GetLineByIndex(int Index) const;
    TGArc GetArcByIndex(int Index) const;
    void GetArcEndpoints(int Index, double& X1, double& Y1, double& X2, double& Y2) const;

    int FindLineByID(uint32_t AID) const;
    bool LineExists(uint32_t AID) const { return FindLineByID(AID) >= 0; }
    TGLine GetLineByID(uint32_t AID) const;

    int GetSelectedCount() const;
    int GetVisibleCount() const;
    int GetLayerCount(int32_t ALayer) const;
    uint32_t FindGroupID(uint32_t AID) const;
    std::vector<uint32_t> GetSelectedGroupIDs() const;

    uint32_t FindLineAt(float WX, float WY, float Tolerance) const;
    uint32_t FindCircleAt(float WX, float WY, float Tolerance) const;
    uint32_t FindArcAt(float WX, float WY, float Tolerance) const;
    uint32_t FindObjectAt(float WX, float WY, float Tolerance) const;

    void UpdateLine(uint32_t AID, float AX1, float AY1, float AX2, float AY2);
    void SetVisible(uint32_t AID, bool AVisible);
    void SetColor(uint32_t AID, int32_t AColor);
    void SetWidth(uint32_t AID, float AWidth);
    void SetLayer(uint32_t AID, int32_t ALayer);
    void Rename(uint32_t AID, const std::string& AName);
    void SetSelected(uint32_t AID, bool ASelected);
    void ClearSelection();
    void SelectGroup(uint32_t AGroupID, bool ASelected);
    void SetToolpathsVisible(bool AVisible);
    void ShowOnlyToolpathGroup(uint32_t AGroupID);

    void DeleteLine(uint32_t AID);
    void RemoveLinesByGroupID(uint32_t AGroupID);
    void RemoveAllToolpaths();

    // Read-only access for a window that draws the store.
    const std::vector<TGLine>& Lines() const { return FLines; }
    const std::vector<TGCircle>& Circles() const { return FCircles; }
    const std::vector<TGArc>& Arcs() const { return FArcs; }

    // --- View window (world units) and the arithmetic of a window showing it ---
    void SetView(float ALeft, float ARight, float ABottom, float ATop);
    // The pixel size of the window showing the store; 800 x 800 until told otherwise.
    void SetSize(int AWidth, int AHeight);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    float ViewLeft() const { return FViewLeft; }
    float ViewRight() const { return FViewRight; }
    float ViewBottom() const { return FViewBottom; }
    float ViewTop() const { return FViewTop; }
    // The aspect-corrected world window used for the orthographic projection.
    float RenderLeft() const { return FRenderLeft; }
    float RenderRight() const { return FRenderRight; }
    float RenderBottom() const { return FRenderBottom; }
    float RenderTop() const { return FRenderTop; }
    bool ScreenToWorld(int SX, int SY, float& WX, float& WY) const;
    void ZoomIn();
    void ZoomOut();

    // Mouse handling of a window showing the store (pixel coordinates, Y downward).
    void MouseLeftDown(int X, int Y, bool AShift);
    void MouseMiddleDown(int X, int Y);
    void MouseMove(int X, int Y);
    void MouseMiddleUp();
    // Zooms in for a positive delta, out otherwise; answers true (handled).
    bool MouseWheel(int AWheelDelta);
    bool Panning() const { return FPanning; }

  private:
    void RequestRepaint();
    void UpdateRenderWindow();
    int FindCircleIndexByID(uint32_t AID) const;
    int FindArcIndexByID(uint32_t AID) const;
    void ScaleView(float AFactor);

    uint32_t FNextID = 1;
    std::vector<TGLine> FLines;
    std::vector<TGCircle> FCircles;
    std::vector<TGArc> FArcs;

    int FWidth = 800;
    int FHeight = 800;
    float FViewLeft = -100.0f;
    float FViewRight = 100.0f;
    float FViewBottom = -100.0f;
    float FViewTop = 100.0f;

    bool FPanning = false;
    int FPanStartX = 0;
    int FPanStartY = 0;
    float FPanLeft = 0.0f;
    float FPanRight = 0.0f;
    float FPanBottom = 0.0f;
    float FPanTop = 0.0f;

    float FRenderLeft = 0.0f;
    float FRenderRight = 0.0f;
    float FRenderBottom = 0.0f;
    float FRenderTop = 0.0f;
};
