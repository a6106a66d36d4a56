/*
 * Holds the 3D view's content, camera, selection and tab edits, and turns mouse input into camera
 * moves and picks. Setters copy content in and prebuild float TLineBatch runs, dropping points
 * that are not finite, so drawing only binds arrays. Most setters that bring new geometry also
 * refit the camera. Mouse handling follows a sequence: MouseDown picks a drag mode and records the
 * press point, MouseMove rotates or pans by the delta since the last event, and MouseUp treats a
 * short left press as a click. That click edits tabs or the contour selection, and the change is
 * raised through OnSelectionChanged or OnTabsChanged.
 */
#include "views/ViewScene.h"

#include <algorithm>
#include <cmath>

#include "toolpath/PathGeometry.h"

namespace {

bool FiniteVertex(const TPreviewVertex& V)
{
    return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z);
}

double DistanceToSegment(double PX, double PY, const TPointF& A, const TPointF& B)
{
    const double Dx = double(B.X) - A.X;
    const double Dy = double(B.Y) - A.Y;
    const double LengthSquared = Dx * Dx + Dy * Dy;
    if (LengthSquared < 0.000000001) return std::hypot(PX - A.X, PY - A.Y);
    const double T = std::clamp(((PX - A.X) * Dx + (PY - A.Y) * Dy) / LengthSquared, 0.0, 1.0);
    return std::hypot(PX - (A.X + T * Dx), PY - (A.Y + T * Dy));
}

} // namespace

void TLineBatch::BeginRun(size_t Source, bool Closed)
{
    // A run starts at the current end of Vertices with no points; Source ties it back to the item
    // it came from.
    FOpen = TRun{Vertices.size(), 0, Source, Closed};
}

void TLineBatch::AddPoint(double X, double Y, double Z)
{
    const TPreviewVertex V{float(X), float(Y), float(Z)};
    // Points that are not finite, including doubles beyond float range, are left out, so a run can
    // end up shorter than its source.
    if (FiniteVertex(V)) Vertices.push_back(V);
}

void TLineBatch::EndRun()
{
    // A run of fewer than two vertices cannot be drawn as lines, so it is not kept and its lone
    // vertex is removed. This way Vertices holds only the vertices of kept runs.
    FOpen.Count = Vertices.size() - FOpen.First;
    if (FOpen.Count > 1)
        Runs.push_back(FOpen);
    else
        Vertices.resize(FOpen.First);
}

TViewScene::TViewScene() = default;

void TViewScene::SetContours(const TDXFContourList& AContours)
{
    FContours = AContours;
    // Existing flags are kept and new contours start unselected; when the list gets shorter, the
    // first flags are kept.
    FSelected.resize(FContours.size(), false);
    FContourLines.Clear();
    for (size_t I = 0; I < FContours.size(); ++I) {
        FContourLines.BeginRun(I, FContours[I].Closed);
        for (const TPointF& P : FContours[I].Points)
            FContourLines.AddPoint(P.X, P.Y, 0.0);
        FContourLines.EndRun();
    }
    FitView();
}

void TViewScene::ClearContours()
{
    FContours.clear();
    FContourLines.Clear();
}

void TViewScene::SetToolpathWithDepths(const TToolpathSet& AContours, const std::vector<double>& APassDepths)
{
    FToolpathContours = AContours;
    FPassDepths = APassDepths;
    FToolpathContourLines.Clear();
    for (size_t I = 0; I < FToolpathContours.size(); ++I) {
        FToolpathContourLines.BeginRun(I, true);
        for (const TPointF& P : FToolpathContours[I])
            FToolpathContourLines.AddPoint(P.X, P.Y, 0.0);
        FToolpathContourLines.EndRun();
    }
    // Flat contours with depths and 3D passes exclude each other: setting one kind clears the
    // other, so only one kind is drawn.
    FToolpathPasses.clear();
    FToolpathPassLines.Clear();
    FitView();
}

void TViewScene::SetToolpathPasses(const TToolpathPassList& APasses, bool AKeepView)
{
    FToolpathPasses = APasses;
    FToolpathPassLines.Clear();
    for (size_t I = 0; I < FToolpathPasses.size(); ++I) {
        FToolpathPassLines.BeginRun(I, true);
        for (const TToolpathPoint3D& P : FToolpathPasses[I])
            FToolpathPassLines.AddPoint(P.X, P.Y, P.Z);
        FToolpathPassLines.EndRun();
    }
    // Clears what SetToolpathWithDepths set. With AKeepView, the camera stays where it is.
    FToolpathContours.clear();
    FToolpathContourLines.Clear();
    FPassDepths.clear();
    if (!AKeepView) FitView();
}

void TViewScene::ClearToolpath()
{
    FToolpathContours.clear();
    FToolpathContourLines.Clear();
    FPassDepths.clear();
    FToolpathPasses.clear();
    FToolpathPassLines.Clear();
    // Tab markers go with the toolpath and are cleared along with it.
    FTabMarkers.clear();
}

void TViewScene::SetStock(double OriginX, double OriginY, double Width, double Height, double Thickness)
{
    FStockOriginX = OriginX;
    FStockOriginY = OriginY;
    FStockWidth = Width;
    FStockHeight = Height;
    FStockThickness = Thickness;
    // Setting the stock does not refit the view.
    FHasStock = true;
}

void TViewScene::SetGCodePreview(const TToolpathPassList& ASegments)
{
    SetGCodePreview(TGCodePreview::FromPasses(ASegments));
}

void TViewScene::SetGCodePreview(TGCodePreview&& APreview)
{
    // The preview is held through a shared pointer to const, so anyone still holding an earlier
    // preview keeps it alive and unchanged. The counter tells each new preview apart.
    FGCodePreview = std::make_shared<const TGCodePreview>(std::move(APreview));
    ++FGCodePreviewVersion;
    FitView();
}

void TViewScene::SetToolPosition(double X, double Y, double Z)
{
    FToolMarkerX = X;
    FToolMarkerY = Y;
    FToolMarkerZ = Z;
    FHasToolMarker = true;
}

void TViewScene::AddTrailPoint(double X, double Y, double Z)
{
    const TPreviewVertex V{float(X), float(Y), float(Z)};
    if (FiniteVertex(V)) FTrail.push_back(V);
}

void TViewScene::FitView()
{
    TFitExtent Extent;
    for (const TDXFContour& C : FContours)
        for (const TPointF& P : C.Points)
            Extent.Add(P.X, P.Y);
    for (const TContour& C : FToolpathContours)
        for (const TPointF& P : C)
            Extent.Add(P.X, P.Y);
    for (const TToolpathPass& Pass : FToolpathPasses)
        for (const TToolpathPoint3D& P : Pass)
            Extent.Add(P.X, P.Y);
    // A preview holds millions of points: its corners are found in one tight pass first.
    float MinX = INFINITY, MaxX = -INFINITY, MinY = INFINITY, MaxY = -INFINITY;
    for (const TPreviewVertex& V : FGCodePreview->Vertices) {
        if (!std::isfinite(V.X) || !std::isfinite(V.Y)) continue;
        MinX = std::min(MinX, V.X);
        MaxX = std::max(MaxX, V.X);
        MinY = std::min(MinY, V.Y);
        MaxY = std::max(MaxY, V.Y);
    }
    // When no vertex is finite, the bounds stay at +inf and -inf and this test fails. Otherwise
    // the two opposite corners carry the same X and Y extremes as all the points, since the extent
    // tracks X and Y separately.
    if (MinX <= MaxX) {
        Extent.Add(MinX, MinY);
        Extent.Add(MaxX, MaxY);
    }
    Extent.ApplyTo(FCamera);
}

void TViewScene::SetViewSize(int Width, int Height)
{
    FCamera.Width = Width;
    FCamera.Height = Height;
}

int TViewScene::FindContourAt(float WX, float WY) const
{
    if (FContours.empty()) return -1;
    // The tolerance is six pixels in world units: zoom 5 on a 200 px high view gives 0.3 mm, and a
    // view with no height assumes 1 mm per pixel. The strict comparison keeps the nearest contour,
    // the earlier one on a tie, and a miss returns -1.
    const float Tolerance = 6.0f * FCamera.WorldPerPixel(1.0f);
    float Best = Tolerance;
    int Result = -1;
    for (size_t I = 0; I < FContours.size(); ++I) {
        const TContour& Points = FContours[I].Points;
        // Only segments between stored points; the closing segment of a loop is not tested.
        for (size_t K = 0; K + 1 < Points.size(); ++K) {
            const float D = float(DistanceToSegment(WX, WY, Points[K], Points[K + 1]));
            if (D < Best) {
                Best = D;
                Result = int(I);
            }
        }
    }
    return Result;
}

void TViewScene::HandleClickSelection(int SX, int SY, bool ShiftKey)
{
    if (FContours.empty()) return;
    const TPointF P = ScreenToWorld(SX, SY);
    const int Hit = FindContourAt(P.X, P.Y);
    // The selection flags can be shorter than the contour list, so they are grown first to make
    // the index valid.
    if (FSelected.size() < FContours.size()) FSelected.resize(FContours.size(), false);
    // Shift toggles the hit contour, and a Shift miss changes nothing. A plain click clears all
    // flags and selects only the hit, so a plain miss clears the selection. The signal is raised
    // either way.
    if (ShiftKey) {
        if (Hit >= 0) FSelected[size_t(Hit)] = !FSelected[size_t(Hit)];
    } else {
        std::fill(FSelected.begin(), FSelected.end(), false);
        if (Hit >= 0) FSelected[size_t(Hit)] = true;
    }
    Raise(OnSelectionChanged);
}

TDXFContourList TViewScene::GetSelectedContours() const
{
    TDXFContourList Result;
    for (size_t I = 0; I < FContours.size(); ++I)
        if (IsSelected(I)) Result.push_back(FContours[I]);
    return Result;
}

std::vector<uint32_t> TViewScene::GetSelectedGroupIDs() const
{
    std::vector<uint32_t> Result;
    for (size_t I = 0; I < FContours.size(); ++I)
        if (IsSelected(I)) Result.push_back(FContours[I].GroupID);
    return Result;
}

void TViewScene::ClearSelection()
{
    std::fill(FSelected.begin(), FSelected.end(), false);
    Raise(OnSelectionChanged);
}

void TViewScene::SelectAllContours()
{
    // assign also resizes the flags to the contour count.
    FSelected.assign(FContours.size(), true);
    Raise(OnSelectionChanged);
}

void TViewScene::HandleTabEditClick(int SX, int SY)
{
    if (FTabEditContour.size() < 2) return;
    const TPointF P = ScreenToWorld(SX, SY);
    float Dist = 0.0f;
    const double Fraction = NearestFractionOnPath(FTabEditContour, P.X, P.Y, Dist);
    // The tolerance is eight pixels in world units, 0.4 mm at zoom 5 on a 200 px high view.
    const float Tolerance = 8.0f * FCamera.WorldPerPixel(1.0f);
    if (!(Dist <= Tolerance)) return; // also refuses a distance that is not a number

    auto Hit = FTabFractions.end();
    for (auto It = FTabFractions.begin(); It != FTabFractions.end(); ++It) {
        double DiffFrac = std::fabs(Fraction - *It);
        if (DiffFrac > 0.5) DiffFrac = 1.0 - DiffFrac; // distance around the loop's start
        // A tab within 1/40 of the loop length of the click counts as hit. For a tab at 0.99 and a
        // click at 0.01, the difference 0.98 wraps to 0.02, and 0.02 x 40 = 0.8 < 1.
        if (DiffFrac * 40.0 < 1.0) {
            Hit = It;
            break;
        }
    }
    // Clicking near a tab removes the first such tab; clicking elsewhere appends a new fraction,
    // unsorted.
    if (Hit == FTabFractions.end())
        FTabFractions.push_back(Fraction);
    else
        FTabFractions.erase(Hit);
    Raise(OnTabsChanged);
}

bool TViewScene::MouseDown(TViewMouseButton Button, int X, int Y)
{
    // Left drags rotate, right drags pan, and other buttons start no drag. The press point is kept
    // for MouseUp's click test.
    FDragMode = Button == TViewMouseButton::Left    ? TDragMode::dmRotate
                : Button == TViewMouseButton::Right ? TDragMode::dmPan
                                                    : TDragMode::dmNone;
    FLastMouseX = FMouseDownX = X;
    FLastMouseY = FMouseDownY = Y;
    return FDragMode != TDragMode::dmNone;
}

bool TViewScene::MouseMove(int X, int Y)
{
    if (FDragMode == TDragMode::dmNone) return false;
    const int DeltaX = X - FLastMouseX;
    const int DeltaY = Y - FLastMouseY;
    FLastMouseX = X;
    FLastMouseY = Y;
    if (FDragMode == TDragMode::dmRotate) {
        const float Yaw = FCamera.Yaw + 0.5f * float(DeltaX);
        // Rotation is half a degree per pixel. trunc brings the yaw back into (-360, 360) and
        // keeps its sign: 350 + 20 = 370 becomes 10, and -370 becomes -10.
        FCamera.Yaw = Yaw - 360.0f * std::trunc(Yaw / 360.0f);
        // Dragging up (negative DeltaY) raises the pitch, tilting the view away from the top view.
        FCamera.SetPitch(FCamera.Pitch - 0.5f * float(DeltaY));
    } else {
        // The fallback of 0 makes a view with no height ignore pan drags. Screen Y grows
        // downwards, hence the minus on PanY.
        const float WorldPerPixel = FCamera.WorldPerPixel(0.0f);
        FCamera.PanX += float(DeltaX) * WorldPerPixel;
        FCamera.PanY -= float(DeltaY) * WorldPerPixel;
    }
    return true;
}

void TViewScene::MouseUp(TViewMouseButton Button, bool ShiftKey, int X, int Y)
{
    // The click test uses the Manhattan distance from the press: 3 px right and 1 px down makes 4,
    // which still counts as a click. The drag mode is reset whatever the button.
    const int MovedDist = std::abs(X - FMouseDownX) + std::abs(Y - FMouseDownY);
    if (Button == TViewMouseButton::Left && MovedDist <= 4) {
        if (TabEditMode)
            HandleTabEditClick(X, Y);
        else
            HandleClickSelection(X, Y, ShiftKey);
    }
    FDragMode = TDragMode::dmNone;
}

void TViewScene::MouseWheel(int WheelDelta)
{
    // A delta of zero or less zooms out by 10 % and a positive delta zooms in by 10 %. The clamp
    // keeps Zoom within [0.1, 10000].
    FCamera.Zoom *= WheelDelta <= 0 ? 1.1f : 0.9f;
    FCamera.Zoom = std::clamp(FCamera.Zoom, TViewCamera::MinZoom, TViewCamera::MaxZoom);
}

void TViewScene::MouseWheel(int WheelDelta, int X, int Y)
{
    // The point of the plane Z = 0 under the pointer stays under it: the pan takes up what the
    // zoom moved it by.
    const TPointF Before = FCamera.ScreenToWorld(X, Y);
    MouseWheel(WheelDelta);
    const TPointF After = FCamera.ScreenToWorld(X, Y);
    // Take zoom 5 to 4.5 on a 300 x 200 view, pitch and yaw 0, at pixel (300, 0). The point's X
    // goes from 7.5 - PanX to 6.75 - PanX, so PanX drops by 0.75, and the pixel shows 7.5 - old
    // PanX again.
    FCamera.PanX += After.X - Before.X;
    FCamera.PanY += After.Y - Before.Y;
}
