/*
 * Keeps lines, circles and arcs in three lists that draw IDs from one counter, so an ID names at
 * most one entity and each list stays sorted by ID for binary search. Most changes to contents or
 * view end with RequestRepaint, which forwards to OnRepaintRequest when it is set. Most per-ID
 * setters, the counts and the toolpath operations touch lines only, while selection spans all
 * three lists. UpdateRenderWindow widens the requested view window to the window's aspect, and
 * ScreenToWorld, picking and panning work from that state.
 */
#include "dxf/EntityStore.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <unordered_set>

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;

bool IsToolpathGroup(uint32_t AGroupID)
{
    return AGroupID >= TOOLPATH_GROUP_BASE;
}

// Rejects NaN, infinities and values that are finite as double but overflow float, such as 1e39.
bool FitsSingle(double AValue)
{
    return std::isfinite(AValue) && std::isfinite(static_cast<float>(AValue));
}

// Every list is in id order: ids only grow, entries are appended and removals keep the order.
template <typename T> int IndexOfID(const std::vector<T>& AList, uint32_t AID)
{
    // Relies on the ascending ID order; an absent ID answers -1.
    auto it = std::lower_bound(AList.begin(), AList.end(), AID,
                               [](const T& entry, uint32_t id) { return entry.ID < id; });
    if (it == AList.end() || it->ID != AID) return -1;
    return static_cast<int>(it - AList.begin());
}

template <typename T> const T& EntryAt(const std::vector<T>& AList, int Index)
{
    // The exception message carries the offending index.
    if (Index < 0 || static_cast<size_t>(Index) >= AList.size())
        throw std::out_of_range("Range check error: index " + std::to_string(Index));
    return AList[static_cast<size_t>(Index)];
}

} // namespace

// Projects P onto the segment: C1 <= 0 puts the foot before the first end, C2 <= C1 puts it beyond
// the second, and otherwise the foot is at T = C1 / C2. For (0,0)-(10,0) and P = (5,3), C1 = 50,
// C2 = 100, T = 0.5 and the answer is 3. A zero-length segment gives C1 = 0 and so the distance to
// its point.
float DistancePointToSegment(float PX, float PY, float X1, float Y1, float X2, float Y2)
{
    const float VX = X2 - X1;
    const float VY = Y2 - Y1;
    const float WX = PX - X1;
    const float WY = PY - Y1;
    const float C1 = WX * VX + WY * VY;
    if (C1 <= 0.0f) return std::sqrt(WX * WX + WY * WY);
    const float C2 = VX * VX + VY * VY;
    if (C2 <= C1) {
        const float DX = PX - X2;
        const float DY = PY - Y2;
        return std::sqrt(DX * DX + DY * DY);
    }
    const float T = C1 / C2;
    const float DX = PX - (X1 + T * VX);
    const float DY = PY - (Y1 + T * VY);
    return std::sqrt(DX * DX + DY * DY);
}

TEntityStore::TEntityStore()
{
    // Computes the render window from the default 800 x 800 size and the -100..100 view, so the
    // Render values are valid before any SetSize.
    UpdateRenderWindow();
}

void TEntityStore::RequestRepaint()
{
    if (OnRepaintRequest) OnRepaintRequest();
}

// Resets the counter too, so IDs restart at 1 and an ID held from before can name a new entity;
// the view is kept.
void TEntityStore::Clear()
{
    FLines.clear();
    FCircles.clear();
    FArcs.clear();
    FNextID = 1;
    RequestRepaint();
}

uint32_t TEntityStore::AddLine(float AX1, float AY1, float AX2, float AY2, int32_t AColor, float AWidth,
                               uint32_t AGroupID)
{
    TGLine line;
    // Lines, circles and arcs share FNextID, so IDs are unique across the lists, and appending
    // keeps each list sorted.
    line.ID = FNextID++;
    line.X1 = AX1;
    line.Y1 = AY1;
    line.X2 = AX2;
    line.Y2 = AY2;
    line.Color = AColor;
    line.Width = AWidth;
    line.Visible = true;
    line.GroupID = AGroupID;
    FLines.push_back(std::move(line));
    RequestRepaint();
    return FLines.back().ID;
}

uint32_t TEntityStore::AddCircle(float AX, float AY, float ARadius, int32_t AColor, float AWidth,
                                 uint32_t AGroupID)
{
    TGCircle circle;
    circle.ID = FNextID++;
    circle.X = AX;
    circle.Y = AY;
    circle.Radius = ARadius;
    circle.Color = AColor;
    circle.Width = AWidth;
    circle.Visible = true;
    circle.GroupID = AGroupID;
    FCircles.push_back(std::move(circle));
    RequestRepaint();
    return FCircles.back().ID;
}

uint32_t TEntityStore::AddArc(float AX, float AY, float ARadius, float AStartAngle, float AEndAngle,
                              int32_t AColor, float AWidth, uint32_t AGroupID)
{
    TGArc arc;
    arc.ID = FNextID++;
    arc.X = AX;
    arc.Y = AY;
    arc.Radius = ARadius;
    arc.StartAngle = AStartAngle;
    arc.EndAngle = AEndAngle;
    arc.Color = AColor;
    arc.Width = AWidth;
    arc.Visible = true;
    arc.GroupID = AGroupID;
    FArcs.push_back(std::move(arc));
    RequestRepaint();
    return FArcs.back().ID;
}

// The included angle sweep = 4 atan(bulge) and radius = chord / (2 sin(|sweep| / 2)) place the
// centre h from the chord midpoint, along or against the left normal (nx, ny). For (0,0) to (2,0)
// with bulge 1, sweep is pi, the radius is 1, h is 0, the centre is (1,0), a1 is 180 degrees and
// a2 is 0 degrees.
uint32_t TEntityStore::AddBulge(float X1, float Y1, float X2, float Y2, float Bulge, int32_t AColor,
                                float AWidth, uint32_t AGroupID)
{
    // Works in double and narrows to float only when storing.
    const double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2, bulge = Bulge;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double chord = std::hypot(dx, dy);
    const double sweep = 4.0 * std::atan(bulge);
    const double radius = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
    const double nx = -dy / chord;
    const double ny = dx / chord;
    // The max keeps rounding from taking the root of a tiny negative number, giving NaN, when the
    // centre sits on the chord, as for a bulge of 1 or -1.
    const double h = std::sqrt(std::max(0.0, radius * radius - (chord / 2.0) * (chord / 2.0)));
    // The centre about which the first point, turned by the sweep, reaches the second one.
    const bool left = (bulge > 0.0 && bulge <= 1.0) || bulge < -1.0;
    // Bulges in (0, 1] or below -1 put the centre left of the travel from the first point to the
    // second: 0.5 or -2 go left, 2 or -0.5 go right.
    const double side = left ? 1.0 : -1.0;
    const double cx = (x1 + x2) / 2.0 + side * h * nx;
    const double cy = (y1 + y2) / 2.0 + side * h * ny;
    const double a1 = std::atan2(y1 - cy, x1 - cx) * kRadToDeg;
    const double a2 = std::atan2(y2 - cy, x2 - cx) * kRadToDeg;
    // Equal points or a zero bulge leave the centre undefined: there is no arc to keep.
    if (!(chord > 0.0) || !FitsSingle(radius) || !FitsSingle(cx) || !FitsSingle(cy) || !std::isfinite(a1) ||
        !std::isfinite(a2))
        return 0;
    // Reached only when the chord is positive, the radius and centre fit float and both angles are
    // finite; a zero bulge fails through its infinite radius. The arc is stored with a2 as its
    // start and a1 as its end: 0 and 180 degrees in the example above.
    return AddArc(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(radius),
                  static_cast<float>(a2), static_cast<float>(a1), AColor, AWidth, AGroupID);
}

TGLine TEntityStore::GetLineByIndex(int Index) const
{
    return EntryAt(FLines, Index);
}

TGArc TEntityStore::GetArcByIndex(int Index) const
{
    return EntryAt(FArcs, Index);
}

// Converts the stored degrees to radians; an index outside the list leaves the four outputs
// untouched instead of throwing.
void TEntityStore::GetArcEndpoints(int Index, double& X1, double& Y1, double& X2, double& Y2) const
{
    if (Index < 0 || static_cast<size_t>(Index) >= FArcs.size()) return;
    const TGArc& arc = FArcs[static_cast<size_t>(Index)];
    const double start = arc.StartAngle / kRadToDeg;
    const double end = arc.EndAngle / kRadToDeg;
    X1 = arc.X + arc.Radius * std::cos(start);
    Y1 = arc.Y + arc.Radius * std::sin(start);
    X2 = arc.X + arc.Radius * std::cos(end);
    Y2 = arc.Y + arc.Radius * std::sin(end);
}

int TEntityStore::FindLineByID(uint32_t AID) const
{
    return IndexOfID(FLines, AID);
}
int TEntityStore::FindCircleIndexByID(uint32_t AID) const
{
    return IndexOfID(FCircles, AID);
}
int TEntityStore::FindArcIndexByID(uint32_t AID) const
{
    return IndexOfID(FArcs, AID);
}

// An unknown ID answers a default TGLine, with ID 0 and not visible.
TGLine TEntityStore::GetLineByID(uint32_t AID) const
{
    const int index = FindLineByID(AID);
    if (index >= 0) return FLines[static_cast<size_t>(index)];
    return TGLine{};
}

// This count and the two below look at lines only; circles and arcs are not included.
int TEntityStore::GetSelectedCount() const
{
    return static_cast<int>(
        std::count_if(FLines.begin(), FLines.end(), [](const TGLine& l) { return l.Selected; }));
}

int TEntityStore::GetVisibleCount() const
{
    return static_cast<int>(
        std::count_if(FLines.begin(), FLines.end(), [](const TGLine& l) { return l.Visible; }));
}

int TEntityStore::GetLayerCount(int32_t ALayer) const
{
    return static_cast<int>(
        std::count_if(FLines.begin(), FLines.end(), [ALayer](const TGLine& l) { return l.Layer == ALayer; }));
}

// Searches lines, then circles, then arcs; 0 means either an unknown ID or an ungrouped entity.
uint32_t TEntityStore::FindGroupID(uint32_t AID) const
{
    if (int i = FindLineByID(AID); i >= 0) return FLines[static_cast<size_t>(i)].GroupID;
    if (int i = FindCircleIndexByID(AID); i >= 0) return FCircles[static_cast<size_t>(i)].GroupID;
    if (int i = FindArcIndexByID(AID); i >= 0) return FArcs[static_cast<size_t>(i)].GroupID;
    return 0;
}

// Collects the distinct nonzero groups of selected entities in first-seen order, lines before
// circles before arcs; the set only filters repeats.
std::vector<uint32_t> TEntityStore::GetSelectedGroupIDs() const
{
    std::vector<uint32_t> result;
    std::unordered_set<uint32_t> seen;
    auto take = [&](bool selected, uint32_t group) {
        if (selected && group != 0 && seen.insert(group).second) result.push_back(group);
    };
    for (const auto& l : FLines)
        take(l.Selected, l.GroupID);
    for (const auto& c : FCircles)
        take(c.Selected, c.GroupID);
    for (const auto& a : FArcs)
        take(a.Selected, a.GroupID);
    return result;
}

uint32_t TEntityStore::FindLineAt(float WX, float WY, float Tolerance) const
{
    // Walks from the newest line back, so the most recently added line wins where lines overlap;
    // hidden lines and toolpath lines cannot be picked.
    for (auto it = FLines.rbegin(); it != FLines.rend(); ++it) {
        if (!it->Visible || IsToolpathGroup(it->GroupID)) continue;
        if (DistancePointToSegment(WX, WY, it->X1, it->Y1, it->X2, it->Y2) <= Tolerance) return it->ID;
    }
    return 0;
}

// A hit is any point within Radius + Tolerance of the centre, so the inside counts too: radius 10
// and tolerance 2 accept the centre itself. Toolpath groups are not filtered here.
uint32_t TEntityStore::FindCircleAt(float WX, float WY, float Tolerance) const
{
    for (auto it = FCircles.rbegin(); it != FCircles.rend(); ++it) {
        if (!it->Visible) continue;
        const double distance = std::hypot(double(WX) - it->X, double(WY) - it->Y);
        if (distance <= double(it->Radius) + Tolerance) return it->ID;
    }
    return 0;
}

// The point must lie within Tolerance of the arc's circle, and its angle, moved to 0..360, must
// fall between StartAngle and EndAngle as plain numbers. For start 0, end 180 and radius 5 about
// the origin, (0,5) gives 90 and hits, while (0,-5) gives 270 and misses.
uint32_t TEntityStore::FindArcAt(float WX, float WY, float Tolerance) const
{
    for (auto it = FArcs.rbegin(); it != FArcs.rend(); ++it) {
        if (!it->Visible) continue;
        const double dx = double(WX) - it->X;
        const double dy = double(WY) - it->Y;
        if (std::fabs(std::hypot(dx, dy) - it->Radius) > Tolerance) continue;
        double angle = std::atan2(dy, dx) * kRadToDeg;
        if (angle < 0.0) angle += 360.0;
        if (it->StartAngle <= angle && angle <= it->EndAngle) return it->ID;
    }
    return 0;
}

uint32_t TEntityStore::FindObjectAt(float WX, float WY, float Tolerance) const
{
    // Lines take priority over circles, and circles over arcs; the first hit is answered.
    if (uint32_t id = FindLineAt(WX, WY, Tolerance)) return id;
    if (uint32_t id = FindCircleAt(WX, WY, Tolerance)) return id;
    return FindArcAt(WX, WY, Tolerance);
}

void TEntityStore::UpdateLine(uint32_t AID, float AX1, float AY1, float AX2, float AY2)
{
    // Like SetVisible, SetColor, SetWidth, SetLayer and Rename below, this acts on lines only; an
    // unknown or non-line ID changes nothing and requests no repaint.
    const int i = FindLineByID(AID);
    if (i < 0) return;
    TGLine& line = FLines[static_cast<size_t>(i)];
    line.X1 = AX1;
    line.Y1 = AY1;
    line.X2 = AX2;
    line.Y2 = AY2;
    RequestRepaint();
}

void TEntityStore::SetVisible(uint32_t AID, bool AVisible)
{
    const int i = FindLineByID(AID);
    if (i < 0) return;
    FLines[static_cast<size_t>(i)].Visible = AVisible;
    RequestRepaint();
}

void TEntityStore::SetColor(uint32_t AID, int32_t AColor)
{
    const int i = FindLineByID(AID);
    if (i < 0) return;
    FLines[static_cast<size_t>(i)].Color = AColor;
    RequestRepaint();
}

void TEntityStore::SetWidth(uint32_t AID, float AWidth)
{
    const int i = FindLineByID(AID);
    if (i < 0) return;
    FLines[static_cast<size_t>(i)].Width = AWidth;
    RequestRepaint();
}

void TEntityStore::SetLayer(uint32_t AID, int32_t ALayer)
{
    const int i = FindLineByID(AID);
    if (i < 0) return;
    FLines[static_cast<size_t>(i)].Layer = ALayer;
    RequestRepaint();
}

void TEntityStore::Rename(uint32_t AID, const std::string& AName)
{
    const int i = FindLineByID(AID);
    if (i < 0) return;
    FLines[static_cast<size_t>(i)].Name = AName;
    RequestRepaint();
}

void TEntityStore::SetSelected(uint32_t AID, bool ASelected)
{
    // Tries lines, circles and arcs in turn; because IDs are unique across the lists, at most one
    // matches. An unknown ID returns before the repaint.
    if (int i = FindLineByID(AID); i >= 0)
        FLines[static_cast<size_t>(i)].Selected = ASelected;
    else if (int c = FindCircleIndexByID(AID); c >= 0)
        FCircles[static_cast<size_t>(c)].Selected = ASelected;
    else if (int a = FindArcIndexByID(AID); a >= 0)
        FArcs[static_cast<size_t>(a)].Selected = ASelected;
    else
        return;
    RequestRepaint();
}

void TEntityStore::ClearSelection()
{
    // Requests no repaint itself; MouseLeftDown requests one after its pick.
    for (auto& l : FLines)
        l.Selected = false;
    for (auto& c : FCircles)
        c.Selected = false;
    for (auto& a : FArcs)
        a.Selected = false;
}

void TEntityStore::SelectGroup(uint32_t AGroupID, bool ASelected)
{
    // Group 0 means ungrouped; without this guard every ungrouped entity would change.
    if (AGroupID == 0) return;
    for (auto& l : FLines)
        if (l.GroupID == AGroupID) l.Selected = ASelected;
    for (auto& c : FCircles)
        if (c.GroupID == AGroupID) c.Selected = ASelected;
    for (auto& a : FArcs)
        if (a.GroupID == AGroupID) a.Selected = ASelected;
    RequestRepaint();
}

void TEntityStore::SetToolpathsVisible(bool AVisible)
{
    // Touches only lines in toolpath groups; other lines keep their visibility.
    for (auto& l : FLines)
        if (IsToolpathGroup(l.GroupID)) l.Visible = AVisible;
    RequestRepaint();
}

void TEntityStore::ShowOnlyToolpathGroup(uint32_t AGroupID)
{
    // Shows the named toolpath group and hides every other one, so a group ID below the toolpath
    // range hides them all.
    for (auto& l : FLines)
        if (IsToolpathGroup(l.GroupID)) l.Visible = (l.GroupID == AGroupID);
    RequestRepaint();
}

void TEntityStore::DeleteLine(uint32_t AID)
{
    const int i = FindLineByID(AID);
    if (i < 0) return;
    FLines.erase(FLines.begin() + i);
    RequestRepaint();
}

void TEntityStore::RemoveLinesByGroupID(uint32_t AGroupID)
{
    // Group 0 removes every ungrouped line; a repaint is requested even when nothing matched.
    std::erase_if(FLines, [AGroupID](const TGLine& l) { return l.GroupID == AGroupID; });
    RequestRepaint();
}

void TEntityStore::RemoveAllToolpaths()
{
    std::erase_if(FLines, [](const TGLine& l) { return IsToolpathGroup(l.GroupID); });
    RequestRepaint();
}

// --- View ---

void TEntityStore::UpdateRenderWindow()
{
    // With no pixel size, the previous render window is kept and no division by zero happens. A
    // wide window keeps the view's height and widens it by the aspect; a tall or square one keeps
    // the view's width. For example, 1600 x 800 with the -100..100 view gives -200..200 by
    // -100..100.
    if (FWidth < 1 || FHeight < 1) return;
    const float aspect = static_cast<float>(FWidth) / static_cast<float>(FHeight);
    const float centreX = (FViewLeft + FViewRight) / 2.0f;
    const float centreY = (FViewBottom + FViewTop) / 2.0f;
    float halfWidth, halfHeight;
    if (aspect > 1.0f) {
        halfHeight = (FViewTop - FViewBottom) / 2.0f;
        halfWidth = aspect * (FViewTop - FViewBottom) / 2.0f;
    } else {
        halfWidth = (FViewRight - FViewLeft) / 2.0f;
        halfHeight = (FViewRight - FViewLeft) / aspect / 2.0f;
    }
    FRenderLeft = centreX - halfWidth;
    FRenderRight = centreX + halfWidth;
    FRenderBottom = centreY - halfHeight;
    FRenderTop = centreY + halfHeight;
}

void TEntityStore::SetView(float ALeft, float ARight, float ABottom, float ATop)
{
    FViewLeft = ALeft;
    FViewRight = ARight;
    FViewBottom = ABottom;
    FViewTop = ATop;
    UpdateRenderWindow();
    RequestRepaint();
}

void TEntityStore::SetSize(int AWidth, int AHeight)
{
    FWidth = AWidth;
    FHeight = AHeight;
    UpdateRenderWindow();
    RequestRepaint();
}

bool TEntityStore::ScreenToWorld(int SX, int SY, float& WX, float& WY) const
{
    // Without a pixel size, this answers false and leaves WX and WY unchanged.
    if (FWidth < 1 || FHeight < 1) return false;
    // Maps pixels onto the render window with Y flipped: at the default 800 x 800 and -100..100,
    // pixel (400, 0) gives (0, 100).
    WX = FRenderLeft + static_cast<float>(SX) * (FRenderRight - FRenderLeft) / static_cast<float>(FWidth);
    WY = FRenderTop - static_cast<float>(SY) * (FRenderTop - FRenderBottom) / static_cast<float>(FHeight);
    return true;
}

void TEntityStore::ScaleView(float AFactor)
{
    // Keeps the view centre and scales both extents. ZoomIn's 0.8 and ZoomOut's 1.25 multiply to
    // 1, so one of each restores the size up to float rounding.
    const float centreX = (FViewLeft + FViewRight) / 2.0f;
    const float centreY = (FViewBottom + FViewTop) / 2.0f;
    const float halfWidth = (FViewRight - FViewLeft) * AFactor / 2.0f;
    const float halfHeight = (FViewTop - FViewBottom) * AFactor / 2.0f;
    SetView(centreX - halfWidth, centreX + halfWidth, centreY - halfHeight, centreY + halfHeight);
}

void TEntityStore::ZoomIn()
{
    ScaleView(0.8f);
}
void TEntityStore::ZoomOut()
{
    ScaleView(1.25f);
}

bool TEntityStore::MouseWheel(int AWheelDelta)
{
    // A zero delta zooms out.
    if (AWheelDelta > 0)
        ZoomIn();
    else
        ZoomOut();
    return true;
}

void TEntityStore::MouseLeftDown(int X, int Y, bool AShift)
{
    float wx, wy;
    // The tolerance of 2 is in world units, so the pick distance on screen shrinks as the view
    // zooms out.
    if (!ScreenToWorld(X, Y, wx, wy)) return;
    // Without Shift the pick replaces the selection; with Shift it is added.
    if (!AShift) ClearSelection();
    if (uint32_t id = FindObjectAt(wx, wy, 2.0f)) {
        // A grouped hit selects its whole group across all three lists; an ungrouped hit selects
        // only itself.
        if (uint32_t group = FindGroupID(id))
            SelectGroup(group, true);
        else
            SetSelected(id, true);
    }
    // Requested even without a hit, since ClearSelection requests none.
    RequestRepaint();
}

void TEntityStore::MouseMiddleDown(int X, int Y)
{
    // The view at the press is saved so each move is measured from the press, not from the
    // previous move.
    FPanning = true;
    FPanStartX = X;
    FPanStartY = Y;
    FPanLeft = FViewLeft;
    FPanRight = FViewRight;
    FPanBottom = FViewBottom;
    FPanTop = FViewTop;
}

void TEntityStore::MouseMove(int X, int Y)
{
    if (!FPanning || FWidth < 1 || FHeight < 1) return;
    // Pixel motion is scaled by the saved view extent per pixel. The view moves against the cursor
    // in X and with it in Y, because pixel Y runs downward, so the drawing follows the mouse. For
    // example, 40 pixels right in an 800-wide window over a 200-unit view give dx = 10 and a view
    // of -110..90.
    const float dx = static_cast<float>(X - FPanStartX) * (FPanRight - FPanLeft) / static_cast<float>(FWidth);
    const float dy =
        static_cast<float>(Y - FPanStartY) * (FPanTop - FPanBottom) / static_cast<float>(FHeight);
    SetView(FPanLeft - dx, FPanRight - dx, FPanBottom + dy, FPanTop + dy);
}

void TEntityStore::MouseMiddleUp()
{
    // Later MouseMove calls are ignored until the next middle press.
    FPanning = false;
}
