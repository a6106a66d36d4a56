#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "views/ViewScene.h"

namespace {

TDXFContour Contour(std::vector<TPointF> Points, bool Closed = false, uint32_t GroupID = 0)
{
    TDXFContour C;
    C.Points = std::move(Points);
    C.Closed = Closed;
    C.GroupID = GroupID;
    return C;
}

// A horizontal line at height Y across the view.
TDXFContour HorizontalLine(float Y, uint32_t GroupID = 0)
{
    return Contour({{-20, Y}, {20, Y}}, false, GroupID);
}

// A view 500 pixels square at zoom 50: 0.2 mm per pixel, the centre pixel (250, 250) on the origin.
class ViewSceneTest : public ::testing::Test
{
  protected:
    ViewSceneTest()
    {
        Scene.SetViewSize(500, 500);
        Scene.OnSelectionChanged = [this] { ++SelectionEvents; };
        Scene.OnTabsChanged = [this] { ++TabEvents; };
    }
    void SetContoursKeepingZoom(const TDXFContourList& Contours)
    {
        Scene.SetContours(Contours);
        Scene.Camera().Zoom = 50;
    }
    static int PixelX(double WorldX) { return int(std::lround(250 + WorldX / 0.2)); }
    static int PixelY(double WorldY) { return int(std::lround(250 - WorldY / 0.2)); }

    TViewScene Scene;
    int SelectionEvents = 0;
    int TabEvents = 0;
};

// The camera as the drawing sets it up: translate by the pan, rotate by the yaw about Z,
// rotate by minus the pitch about X, then the orthographic projection onto the pixels.
void ProjectLikeOpenGL(const TViewCamera& C, double X, double Y, double Z, double& SX, double& SY)
{
    const double Rad = std::numbers::pi / 180.0;
    X += C.PanX;
    Y += C.PanY;
    const double Yaw = C.Yaw * Rad, Pitch = -C.Pitch * Rad;
    const double X1 = std::cos(Yaw) * X - std::sin(Yaw) * Y;
    const double Y1 = std::sin(Yaw) * X + std::cos(Yaw) * Y;
    const double Y2 = std::cos(Pitch) * Y1 - std::sin(Pitch) * Z;
    const double HalfW = C.Zoom * double(C.Width) / C.Height;
    SX = (X1 / HalfW + 1) * C.Width / 2;
    SY = (1 - Y2 / C.Zoom) * C.Height / 2;
}

TEST(ViewCamera, ScreenToWorldIsTheExactInverseOfTheCameraOnTheWorkPlane)
{
    struct Case {
        float Yaw, Pitch, Zoom, PanX, PanY;
        int Width, Height;
    };
    const Case Cases[] = {
        {0, 0, 5, 0, 0, 300, 200},         {90, 0, 50, 3, -7, 500, 500},   {45, 35, 12, 1.5f, 2, 640, 480},
        {-170, 89, 400, -20, 5, 333, 777}, {359, 60, 0.1f, 0, 0, 100, 50},
    };
    for (const Case& K : Cases) {
        TViewCamera C;
        C.Yaw = K.Yaw, C.Pitch = K.Pitch, C.Zoom = K.Zoom, C.PanX = K.PanX, C.PanY = K.PanY;
        C.Width = K.Width, C.Height = K.Height;
        for (const auto& [SX, SY] :
             {std::pair{0, 0}, {K.Width / 2, K.Height / 3}, {K.Width - 1, K.Height - 1}}) {
            const TPointF W = C.ScreenToWorld(SX, SY);
            double BackX = 0, BackY = 0;
            ProjectLikeOpenGL(C, W.X, W.Y, 0, BackX, BackY);
            EXPECT_NEAR(BackX, SX, 1e-2) << K.Yaw << "/" << K.Pitch << " at " << SX << "," << SY;
            EXPECT_NEAR(BackY, SY, 1e-2) << K.Yaw << "/" << K.Pitch << " at " << SX << "," << SY;
            double OwnX = 0, OwnY = 0;
            C.WorldToScreen(W.X, W.Y, OwnX, OwnY);
            EXPECT_NEAR(OwnX, BackX, 1e-6);
            EXPECT_NEAR(OwnY, BackY, 1e-6);
        }
    }
}

TEST(ViewCamera, YawNinetyTurnsScreenRightIntoWorldMinusY)
{
    TViewCamera C;
    C.Width = C.Height = 500;
    C.Zoom = 50;
    C.Yaw = 90;
    C.PanX = 3;
    C.PanY = -7;
    const TPointF Centre = C.ScreenToWorld(250, 250);
    EXPECT_NEAR(Centre.X, -3, 1e-5);
    EXPECT_NEAR(Centre.Y, 7, 1e-5);
    const TPointF Right = C.ScreenToWorld(260, 250); // 10 pixels = 2 mm to the right
    EXPECT_NEAR(Right.X, -3, 1e-5);
    EXPECT_NEAR(Right.Y, 7 - 2, 1e-5);
}

TEST(ViewCamera, ADegenerateViewStillMapsToFinitePoints)
{
    TViewCamera C;
    C.Width = 0;
    C.Height = 0;
    EXPECT_EQ(C.Aspect(), 1.0);
    EXPECT_EQ(C.WorldPerPixel(0.0f), 0.0f);
    const TPointF P = C.ScreenToWorld(10, 10);
    EXPECT_TRUE(std::isfinite(P.X) && std::isfinite(P.Y));
}

TEST(ViewCamera, PresetsClampsAndGridSteps)
{
    TViewCamera C;
    C.Zoom = 9000;
    C.ZoomOut();
    EXPECT_EQ(C.Zoom, 10000.0f);
    C.Zoom = 0.11f;
    C.ZoomIn();
    EXPECT_EQ(C.Zoom, 0.1f);
    C.Zoom = 10;
    C.ZoomIn();
    EXPECT_FLOAT_EQ(C.Zoom, 8);
    C.ZoomOut();
    EXPECT_FLOAT_EQ(C.Zoom, 10);

    C.SetPitch(120);
    EXPECT_EQ(C.Pitch, 89.0f);
    C.SetPitch(-5);
    EXPECT_EQ(C.Pitch, 0.0f);

    C.PanX = 4;
    C.PanY = 5;
    C.SetFrontView();
    EXPECT_EQ(std::pair(C.Pitch, C.Yaw), std::pair(85.0f, 0.0f));
    C.SetIsoView();
    EXPECT_EQ(std::pair(C.Pitch, C.Yaw), std::pair(35.0f, 45.0f));
    C.SetTopView();
    EXPECT_EQ(std::pair(C.Pitch, C.Yaw), std::pair(0.0f, 0.0f));
    EXPECT_EQ(C.Zoom, 10.0f); // presets leave zoom and pan alone
    EXPECT_EQ(C.PanX, 4.0f);
    C.ResetView();
    EXPECT_EQ(C.Zoom, 5.0f);
    EXPECT_EQ(C.PanX, 0.0f);
    EXPECT_EQ(C.PanY, 0.0f);

    const std::pair<float, float> Steps[] = {{5, 1},    {20, 1},   {20.5f, 5}, {100, 5},
                                             {101, 20}, {500, 20}, {501, 100}};
    for (const auto& [Zoom, Step] : Steps)
        EXPECT_EQ(GridStepForZoom(Zoom), Step) << Zoom;
}

TEST_F(ViewSceneTest, FitViewUsesTheLargestCoordinateAndCentresOnTheOrigin)
{
    Scene.Camera().Yaw = 30;
    Scene.Camera().PanX = 9;
    Scene.SetContours({Contour({{0, 10}, {0, 50}})});
    EXPECT_FLOAT_EQ(Scene.Camera().Zoom, 65);
    EXPECT_EQ(GridStepForZoom(Scene.Camera().Zoom), 5.0f);
    EXPECT_EQ(Scene.Camera().PanX, 0.0f);
    EXPECT_EQ(Scene.Camera().Yaw, 30.0f); // orientation stays

    Scene.ClearContours();
    Scene.SetGCodePreview(TToolpathPassList{{{0, 0, 0}, {0, 0, 7}}});
    EXPECT_FLOAT_EQ(Scene.Camera().Zoom, 1.3f);

    // Toolpath points count, Z does not, points that are not finite are ignored.
    Scene.ClearGCodePreview();
    Scene.SetToolpathPasses({{{-40, 2, -900}, {NAN, 1000, 0}, {3, INFINITY, 0}}}, false);
    EXPECT_FLOAT_EQ(Scene.Camera().Zoom, 52);

    // A preview fits by its largest coordinate on either side of the origin; a vertex that is
    // not finite in X or Y is ignored as a whole.
    Scene.ClearToolpath();
    struct TCase {
        std::vector<TPreviewVertex> Vertices;
        float Zoom;
    };
    const TCase Cases[] = {
        {{{-50, 3, 0}, {10, 20, 0}}, 65},
        {{{1, -2, 0}, {4, -30, 900}}, 39},
        {{{NAN, 500, 0}, {2, 2, 0}, {600, INFINITY, 0}, {-3, 1, 0}}, 3.9f},
        {{{0, 0, 5}}, 1.3f},
    };
    for (const TCase& Case : Cases) {
        TGCodePreview Preview;
        Preview.Vertices = Case.Vertices;
        Preview.SegmentStarts.push_back(Case.Vertices.size());
        Scene.Camera().Zoom = 7;
        Scene.SetGCodePreview(std::move(Preview));
        EXPECT_FLOAT_EQ(Scene.Camera().Zoom, Case.Zoom) << Case.Vertices.size();
    }
    Scene.ClearGCodePreview();

    // Nothing to fit: nothing changes; AKeepView keeps the camera.
    Scene.ClearToolpath();
    Scene.Camera().Zoom = 7;
    Scene.FitView();
    EXPECT_EQ(Scene.Camera().Zoom, 7.0f);
    Scene.SetToolpathPasses({{{100, 0, 0}, {0, 0, 0}}}, true);
    EXPECT_EQ(Scene.Camera().Zoom, 7.0f);
}

TEST_F(ViewSceneTest, SetContoursKeepsTheFlagsOfIndicesThatStillExist)
{
    SetContoursKeepingZoom({HorizontalLine(0, 1), HorizontalLine(10, 2), HorizontalLine(20, 3)});
    Scene.HandleClickSelection(250, PixelY(10), false);
    Scene.HandleClickSelection(250, PixelY(20), true);
    EXPECT_EQ(Scene.GetSelectedGroupIDs(), (std::vector<uint32_t>{2, 3}));

    Scene.SetContours({HorizontalLine(0, 4), HorizontalLine(10, 5)});
    EXPECT_EQ(Scene.GetSelectedGroupIDs(), (std::vector<uint32_t>{5}));
    const TDXFContourList Selected = Scene.GetSelectedContours();
    ASSERT_EQ(Selected.size(), 1u);
    EXPECT_EQ(Selected[0].Points[0].Y, 10.0f);

    // Growing again: the new index starts unselected.
    Scene.SetContours({HorizontalLine(0, 4), HorizontalLine(10, 5), HorizontalLine(20, 6)});
    EXPECT_EQ(Scene.GetSelectedGroupIDs(), (std::vector<uint32_t>{5}));
}

TEST_F(ViewSceneTest, FindContourAtUsesSixPixelsLowerIndexOnTiesAndNoClosingSegment)
{
    // 6 pixels at 0.2 mm each: 1.19 mm is inside, 1.2 mm is not.
    SetContoursKeepingZoom({HorizontalLine(1.2f), HorizontalLine(-1.19f)});
    EXPECT_EQ(Scene.FindContourAt(0, 0), 1);
    SetContoursKeepingZoom({HorizontalLine(1.2f)});
    EXPECT_EQ(Scene.FindContourAt(0, 0), -1);

    SetContoursKeepingZoom({HorizontalLine(1), HorizontalLine(-1), HorizontalLine(1)});
    EXPECT_EQ(Scene.FindContourAt(0, 0), 0);
    EXPECT_EQ(Scene.FindContourAt(0, 0.5f), 0);
    EXPECT_EQ(Scene.FindContourAt(0, -0.5f), 1);

    // A closed square stored without repeating its first point: its left side is the
    // closing segment, which picking does not test; a lone point cannot be hit either.
    SetContoursKeepingZoom({Contour({{0, -5}, {10, -5}, {10, 5}, {0, 5}}, true), Contour({{-3, 3}})});
    EXPECT_EQ(Scene.FindContourAt(0, 0), -1);
    EXPECT_EQ(Scene.FindContourAt(10, 0), 0);
    EXPECT_EQ(Scene.FindContourAt(-3, 3), -1);
}

TEST_F(ViewSceneTest, ClickAndShiftClickSelection)
{
    SetContoursKeepingZoom({HorizontalLine(0, 10), HorizontalLine(10, 20)});
    Scene.HandleClickSelection(250, PixelY(0), false);
    EXPECT_EQ(Scene.GetSelectedGroupIDs(), (std::vector<uint32_t>{10}));
    Scene.HandleClickSelection(250, PixelY(10), true);
    EXPECT_EQ(Scene.GetSelectedGroupIDs(), (std::vector<uint32_t>{10, 20}));
    Scene.HandleClickSelection(250, PixelY(0), true); // shift-click inverts
    EXPECT_EQ(Scene.GetSelectedGroupIDs(), (std::vector<uint32_t>{20}));
    Scene.HandleClickSelection(250, PixelY(30), true); // shift on empty space keeps the selection
    EXPECT_EQ(Scene.GetSelectedGroupIDs(), (std::vector<uint32_t>{20}));
    EXPECT_EQ(SelectionEvents, 4);
    Scene.HandleClickSelection(250, PixelY(30), false); // a plain click on empty space clears
    EXPECT_TRUE(Scene.GetSelectedGroupIDs().empty());
    Scene.HandleClickSelection(250, PixelY(10), false);
    Scene.ClearSelection();
    EXPECT_TRUE(Scene.GetSelectedContours().empty());
    EXPECT_EQ(SelectionEvents, 7);

    // Without contours a click changes nothing and raises nothing.
    Scene.ClearContours();
    Scene.HandleClickSelection(250, 250, false);
    EXPECT_EQ(SelectionEvents, 7);
}

TEST_F(ViewSceneTest, TabClicksWithinEightPixelsOfTheLoop)
{
    // The loop's top side lies 1.6 mm (8 pixels) below the centre pixel.
    Scene.SetTabEditContour({{-5, -1.6f}, {5, -1.6f}, {5, -11.6f}, {-5, -11.6f}});
    Scene.Camera().Zoom = 50;
    Scene.HandleTabEditClick(250, 250);
    ASSERT_EQ(Scene.GetTabFractions().size(), 1u);
    EXPECT_NEAR(Scene.GetTabFractions()[0], 5.0 / 40.0, 1e-6);
    EXPECT_EQ(TabEvents, 1);

    Scene.SetTabFractions({});
    Scene.SetTabEditContour({{-5, -1.61f}, {5, -1.61f}, {5, -11.61f}, {-5, -11.61f}});
    Scene.HandleTabEditClick(250, 250);
    EXPECT_TRUE(Scene.GetTabFractions().empty());
    EXPECT_EQ(TabEvents, 1);

    Scene.SetTabEditContour({{0, 0}}); // fewer than two points: nothing happens
    Scene.HandleTabEditClick(250, 250);
    EXPECT_EQ(TabEvents, 1);
}

TEST_F(ViewSceneTest, TabTogglingMeasuresAroundTheLoopStart)
{
    // A square of side 10 whose first point is at the origin: fraction f of its length 40
    // lies along the bottom side for f < 0.25 and along the closing left side above 0.75.
    Scene.SetTabEditContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Scene.Camera().Zoom = 50;
    const auto ClickAtFraction = [this](double F) {
        const double Along = F * 40;
        const double X = Along <= 10 ? Along : 0;
        const double Y = Along <= 10 ? 0 : 40 - Along;
        // Pixels are 0.2 mm: pick fractions that fall on pixel centres.
        Scene.HandleTabEditClick(PixelX(X), PixelY(Y));
    };

    Scene.SetTabFractions({0.5, 0.99});
    ClickAtFraction(0.005); // 0.015 around the start from 0.99: removes it
    EXPECT_EQ(Scene.GetTabFractions(), (std::vector<double>{0.5}));

    Scene.SetTabFractions({0.0});
    ClickAtFraction(0.03); // 0.03 is not below 1/40: a second tab
    ASSERT_EQ(Scene.GetTabFractions().size(), 2u);
    EXPECT_NEAR(Scene.GetTabFractions()[1], 0.03, 1e-6);

    ClickAtFraction(0.02); // hits the first tab in list order (0.0), not the nearer 0.03
    ASSERT_EQ(Scene.GetTabFractions().size(), 1u);
    EXPECT_NEAR(Scene.GetTabFractions()[0], 0.03, 1e-6);

    // A click beside the closing side finds the fraction there.
    Scene.SetTabFractions({});
    Scene.HandleTabEditClick(PixelX(-1), PixelY(5));
    ASSERT_EQ(Scene.GetTabFractions().size(), 1u);
    EXPECT_NEAR(Scene.GetTabFractions()[0], 0.875, 1e-6);
    EXPECT_EQ(TabEvents, 4);
}

TEST_F(ViewSceneTest, AClickMayMoveFourPixelsAndAMoveRotates)
{
    SetContoursKeepingZoom({HorizontalLine(-0.4f, 7)});
    ASSERT_TRUE(Scene.MouseDown(TViewMouseButton::Left, 250, 250));
    EXPECT_EQ(Scene.DragMode(), TDragMode::dmRotate);
    EXPECT_TRUE(Scene.MouseMove(252, 252));
    Scene.MouseUp(TViewMouseButton::Left, false, 252, 252);
    EXPECT_EQ(Scene.GetSelectedGroupIDs(), (std::vector<uint32_t>{7}));
    EXPECT_EQ(Scene.Camera().Yaw, 1.0f); // the small turn stays
    EXPECT_EQ(Scene.DragMode(), TDragMode::dmNone);

    Scene.ClearSelection();
    Scene.MouseDown(TViewMouseButton::Left, 250, 250);
    Scene.MouseMove(253, 252);
    Scene.MouseUp(TViewMouseButton::Left, false, 253, 252);
    EXPECT_TRUE(Scene.GetSelectedGroupIDs().empty());
    EXPECT_EQ(Scene.Camera().Yaw, 2.5f);

    // Moving up tilts towards the front view; the pitch stays within 0..89.
    Scene.MouseDown(TViewMouseButton::Left, 0, 400);
    Scene.MouseMove(0, 300);
    EXPECT_EQ(Scene.Camera().Pitch, 50.0f);
    Scene.MouseMove(0, 0);
    EXPECT_EQ(Scene.Camera().Pitch, 89.0f);
    // Yaw is reduced by whole turns towards zero.
    Scene.MouseMove(1500, 0);
    EXPECT_FLOAT_EQ(Scene.Camera().Yaw, 2.5f + 750.0f - 720.0f);
    Scene.MouseMove(-3000, 0);
    EXPECT_FLOAT_EQ(Scene.Camera().Yaw, 32.5f - 2250.0f + 2160.0f);
    Scene.MouseUp(TViewMouseButton::Left, false, -3000, 0);
}

TEST_F(ViewSceneTest, RightDragPansUnderThePointerAndNeverSelects)
{
    SetContoursKeepingZoom({HorizontalLine(0, 7)});
    Scene.MouseDown(TViewMouseButton::Right, 250, 250);
    EXPECT_EQ(Scene.DragMode(), TDragMode::dmPan);
    Scene.MouseMove(260, 245);
    EXPECT_FLOAT_EQ(Scene.Camera().PanX, 2.0f);
    EXPECT_FLOAT_EQ(Scene.Camera().PanY, 1.0f);
    // The world point that was under the pointer is under it again.
    const TPointF Under = Scene.ScreenToWorld(260, 245);
    EXPECT_NEAR(Under.X, 0, 1e-5);
    EXPECT_NEAR(Under.Y, 0, 1e-5);
    Scene.MouseUp(TViewMouseButton::Right, false, 250, 250);
    EXPECT_TRUE(Scene.GetSelectedGroupIDs().empty());
    EXPECT_EQ(SelectionEvents, 0);

    // Another button ends the drag and moves nothing.
    Scene.MouseDown(TViewMouseButton::Left, 0, 0);
    EXPECT_FALSE(Scene.MouseDown(TViewMouseButton::Other, 100, 100));
    EXPECT_FALSE(Scene.MouseMove(200, 200));
    EXPECT_FLOAT_EQ(Scene.Camera().PanX, 2.0f);
}

TEST_F(ViewSceneTest, TabEditModeTurnsClicksIntoTabs)
{
    SetContoursKeepingZoom({HorizontalLine(0, 7)});
    Scene.SetTabEditContour({{-10, 0}, {10, 0}, {10, -10}, {-10, -10}});
    Scene.TabEditMode = true;
    Scene.MouseDown(TViewMouseButton::Left, 250, 250);
    Scene.MouseUp(TViewMouseButton::Left, false, 250, 250);
    EXPECT_EQ(Scene.GetTabFractions().size(), 1u);
    EXPECT_TRUE(Scene.GetSelectedGroupIDs().empty());
}

TEST_F(ViewSceneTest, WheelZoomsInSmallStepsWithinLimits)
{
    Scene.Camera().Zoom = 10;
    for (int I = 0; I < 5; ++I)
        Scene.MouseWheel(120);
    EXPECT_NEAR(Scene.Camera().Zoom, 10 * std::pow(0.9, 5), 1e-4);
    Scene.MouseWheel(-120);
    EXPECT_NEAR(Scene.Camera().Zoom, 10 * std::pow(0.9, 5) * 1.1, 1e-4);
    Scene.Camera().Zoom = 9500;
    Scene.MouseWheel(0); // no forward rotation: zooms out
    EXPECT_EQ(Scene.Camera().Zoom, 10000.0f);
    Scene.Camera().Zoom = 0.105f;
    Scene.MouseWheel(1);
    EXPECT_EQ(Scene.Camera().Zoom, 0.1f);
}

// The wheel zooms about the point under the pointer, whichever way the camera looks.
TEST_F(ViewSceneTest, WheelKeepsThePointUnderThePointer)
{
    Scene.SetViewSize(400, 300);
    const struct {
        float Yaw, Pitch, PanX, PanY;
        int X, Y, Delta;
    } cases[] = {
        {0, 0, 0, 0, 300, 60, 120},     {0, 0, 3, -2, 20, 280, -120}, {30, 0, 0, 0, 350, 250, 120},
        {-45, 60, 1, 1, 100, 200, 120}, {0, 0, 0, 0, 200, 150, 120},
    };
    for (const auto& c : cases) {
        TViewCamera& Camera = Scene.Camera();
        Camera.Zoom = 10;
        Camera.Yaw = c.Yaw;
        Camera.SetPitch(c.Pitch);
        Camera.PanX = c.PanX;
        Camera.PanY = c.PanY;
        const TPointF Before = Scene.ScreenToWorld(c.X, c.Y);
        Scene.MouseWheel(c.Delta, c.X, c.Y);
        EXPECT_NEAR(Camera.Zoom, c.Delta > 0 ? 9.0 : 11.0, 1e-4);
        const TPointF After = Scene.ScreenToWorld(c.X, c.Y);
        EXPECT_NEAR(After.X, Before.X, 1e-3) << c.X << "," << c.Y;
        EXPECT_NEAR(After.Y, Before.Y, 1e-3) << c.X << "," << c.Y;
    }
    // At the centre of a straight-down view nothing pans.
    EXPECT_EQ(Scene.Camera().PanX, 0.0f);
    EXPECT_EQ(Scene.Camera().PanY, 0.0f);
}

TEST_F(ViewSceneTest, BatchesLeaveOutWhatCannotBeDrawn)
{
    Scene.SetContours(
        {Contour({{0, 0}, {NAN, 1}, {2, 2}}, true), Contour({{1, 1}}), Contour({{0, 0}, {1, 1}})});
    const TLineBatch& Lines = Scene.ContourLines();
    ASSERT_EQ(Lines.Runs.size(), 2u);
    EXPECT_EQ(Lines.Runs[0].Count, 2u);
    EXPECT_TRUE(Lines.Runs[0].Closed);
    EXPECT_EQ(Lines.Runs[1].Source, 2u);
    EXPECT_EQ(Lines.Vertices.size(), 4u);

    Scene.AddTrailPoint(1, 2, 3);
    Scene.AddTrailPoint(INFINITY, 2, 3);
    Scene.AddTrailPoint(1e300, 2, 3);
    EXPECT_EQ(Scene.Trail().size(), 1u);
}

} // namespace
