#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/MavlekTypes.h"
#include "views/GCodePreview.h"
#include "views/ViewCamera.h"

// Everything the 3D view shows and how the user handles it, without any window system:
// the content, the selection and tab list, the camera and the mouse gestures. The widget
// draws from here and forwards its mouse events here.

enum class TDragMode { dmNone, dmRotate, dmPan };
enum class TViewMouseButton { Left, Right, Other };

// Polylines ready for OpenGL vertex arrays: finite single-precision vertices back to back,
// one run per source polyline that has at least two drawable points.
struct TLineBatch {
    struct TRun {
        size_t First = 0;
        size_t Count = 0;
        size_t Source = 0; // index of the polyline in the data it was made from
        bool Closed = false;
    };
    std::vector<TPreviewVertex> Vertices;
    std::vector<TRun> Runs;

    void Clear()
    {
        Vertices.clear();
        Runs.clear();
    }
    // Starts a run; the caller adds points with AddPoint and closes it with EndRun.
    void BeginRun(size_t Source, bool Closed);
    void AddPoint(double X, double Y, double Z);
    void EndRun();

  private:
    TRun FOpen;
};

class TViewScene
{
  public:
    TViewScene();

    // Content. Every array handed over is copied as it is.
    void SetContours(const TDXFContourList& AContours);
    void ClearContours();
    void SetToolpathWithDepths(const TToolpathSet& AContours, const std::vector<double>& APassDepths);
    void SetToolpathPasses(const TToolpathPassList& APasses, bool AKeepView);
    void ClearToolpath();
    void SetStock(double OriginX, double OriginY, double Width, double Height, double Thickness);
    void ClearStock() { FHasStock = false; }
    void SetGCodePreview(const TToolpathPassList& ASegments);
    void SetGCodePreview(TGCodePreview&& APreview);
    void ClearGCodePreview()
    {
        FGCodePreview = std::make_shared<const TGCodePreview>();
        ++FGCodePreviewVersion;
    }
    void SetToolPosition(double X, double Y, double Z);
    void HideToolPosition() { FHasToolMarker = false; }
    void AddTrailPoint(double X, double Y, double Z);
    void ClearTrail() { FTrail.clear(); }
    void SetShowGrid(bool Value) { FShowGrid = Value; }
    void SetShowRapids(bool Value) { FShowRapids = Value; }

    // Camera.
    TViewCamera& Camera() { return FCamera; }
    const TViewCamera& Camera() const { return FCamera; }
    void FitView();
    void SetViewSize(int Width, int Height);

    // Picking and selection.
    TPointF ScreenToWorld(int SX, int SY) const { return FCamera.ScreenToWorld(SX, SY); }
    int FindContourAt(float WX, float WY) const;
    void HandleClickSelection(int SX, int SY, bool ShiftKey);
    TDXFContourList GetSelectedContours() const;
    std::vector<uint32_t> GetSelectedGroupIDs() const;
    void ClearSelection();
    // Every contour selected at once (Ctrl+A in the view).
    void SelectAllContours();
    bool IsSelected(size_t Index) const { return Index < FSelected.size() && FSelected[Index]; }
    const std::vector<bool>& SelectionFlags() const { return FSelected; }

    // Tab editing.
    void SetTabEditContour(const TContour& AContour) { FTabEditContour = AContour; }
    void SetTabFractions(const std::vector<double>& AFractions) { FTabFractions = AFractions; }
    // The middles of the shown operation's tabs, marked with small squares.
    void SetTabMarkers(std::vector<TPointF> APoints) { FTabMarkers = std::move(APoints); }
    const std::vector<TPointF>& TabMarkers() const { return FTabMarkers; }
    const std::vector<double>& GetTabFractions() const { return FTabFractions; }
    const TContour& TabEditContour() const { return FTabEditContour; }
    void HandleTabEditClick(int SX, int SY);
    bool TabEditMode = false;

    // Mouse gestures. MouseDown returns whether a drag is now on (the widget grabs the
    // mouse); MouseMove returns whether the camera changed.
    bool MouseDown(TViewMouseButton Button, int X, int Y);
    bool MouseMove(int X, int Y);
    void MouseUp(TViewMouseButton Button, bool ShiftKey, int X, int Y);
    // One wheel step zooms in (forwards) or out by a tenth, about the centre of the view or,
    // given a pixel, about the point under it.
    void MouseWheel(int WheelDelta);
    void MouseWheel(int WheelDelta, int X, int Y);
    TDragMode DragMode() const { return FDragMode; }

    // Raised after every click selection and ClearSelection, and after a tab was added or removed.
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnTabsChanged;

    // What is drawn.
    float ZExaggeration = 1.0f;
    bool ShowGrid() const { return FShowGrid; }
    // Whether the rapid moves of the G-code preview are drawn.
    bool ShowRapids() const { return FShowRapids; }
    const TDXFContourList& Contours() const { return FContours; }
    const TLineBatch& ContourLines() const { return FContourLines; }
    const TToolpathSet& ToolpathContours() const { return FToolpathContours; }
    const TLineBatch& ToolpathContourLines() const { return FToolpathContourLines; }
    const std::vector<double>& PassDepths() const { return FPassDepths; }
    const TToolpathPassList& ToolpathPasses() const { return FToolpathPasses; }
    const TLineBatch& ToolpathPassLines() const { return FToolpathPassLines; }
    const TGCodePreview& GCodePreview() const { return *FGCodePreview; }
    // The same preview, shared with work done on other threads; never null.
    std::shared_ptr<const TGCodePreview> SharedGCodePreview() const { return FGCodePreview; }
    // Changes whenever the preview is replaced, so a copy of it kept elsewhere can follow.
    uint64_t GCodePreviewVersion() const { return FGCodePreviewVersion; }
    const std::vector<TPreviewVertex>& Trail() const { return FTrail; }
    bool HasStock() const { return FHasStock; }
    double StockOriginX() const { return FStockOriginX; }
    double StockOriginY() const { return FStockOriginY; }
    double StockWidth() const { return FStockWidth; }
    double StockHeight() const { return FStockHeight; }
    double StockThickness() const { return FStockThickness; }
    bool HasToolMarker() const { return FHasToolMarker; }
    TToolpathPoint3D ToolMarker() const { return {FToolMarkerX, FToolMarkerY, FToolMarkerZ}; }

  private:
    static void Raise(const std::function<void()>& Event)
    {
        if (Event) Event();
    }

    TViewCamera FCamera;
    TDragMode FDragMode = TDragMode::dmNone;
    int FLastMouseX = 0, FLastMouseY = 0;
    int FMouseDownX = 0, FMouseDownY = 0;

    TDXFContourList FContours;
    TLineBatch FContourLines;
    std::vector<bool> FSelected;
    TToolpathSet FToolpathContours;
    TLineBatch FToolpathContourLines;
    std::vector<double> FPassDepths;
    TToolpathPassList FToolpathPasses;
    TLineBatch FToolpathPassLines;
    bool FShowGrid = true;
    bool FShowRapids = true;
    TContour FTabEditContour;
    std::vector<double> FTabFractions;
    std::vector<TPointF> FTabMarkers;
    bool FHasStock = false;
    double FStockOriginX = 0, FStockOriginY = 0, FStockWidth = 0, FStockHeight = 0, FStockThickness = 0;
    std::shared_ptr<const TGCodePreview> FGCodePreview = std::make_shared<const TGCodePreview>();
    uint64_t FGCodePreviewVersion = 0;
    bool FHasToolMarker = false;
    double FToolMarkerX = 0, FToolMarkerY = 0, FToolMarkerZ = 0;
    std::vector<TPreviewVertex> FTrail;
};
