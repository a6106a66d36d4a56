#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>

#include "views/View3D.h"

// These tests draw with a real OpenGL context on the X display the test script starts.
// Without a display QApplication cannot start and the program fails: it never skips.

namespace {

struct TRgb {
    int R, G, B;
};

TRgb Rgb(double R, double G, double B)
{
    return {int(std::lround(R * 255)), int(std::lround(G * 255)), int(std::lround(B * 255))};
}

const TRgb Background = Rgb(0.15, 0.15, 0.18);
const TRgb GridGrey = Rgb(0.35, 0.35, 0.4);
const TRgb XAxisRed = Rgb(0.9, 0.2, 0.2);
const TRgb YAxisGreen = Rgb(0.2, 0.9, 0.2);
const TRgb Amber = Rgb(0.95, 0.75, 0.15);
const TRgb White = Rgb(1, 1, 1);
const TRgb TabRed = Rgb(1, 0.15, 0.15);
const TRgb PreviewCyan = Rgb(0.2, 0.85, 0.95);
const TRgb RapidOrange = Rgb(1, 0.5, 0);
const TRgb TrailGreen = Rgb(0.2, 0.9, 0.3);
const TRgb MarkerRed = Rgb(1, 0.2, 0.2);
const TRgb StockBrown = Rgb(0.55, 0.35, 0.15);

bool Matches(QRgb Pixel, TRgb C)
{
    return std::abs(qRed(Pixel) - C.R) <= 6 && std::abs(qGreen(Pixel) - C.G) <= 6 &&
           std::abs(qBlue(Pixel) - C.B) <= 6;
}

std::string Describe(QRgb Pixel)
{
    std::ostringstream S;
    S << "(" << qRed(Pixel) << "," << qGreen(Pixel) << "," << qBlue(Pixel) << ")";
    return S.str();
}

// A 400 x 400 view at the default zoom 5: 40 pixels per millimetre, origin in the centre.
class View3DTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        View.resize(400, 400);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
        ASSERT_TRUE(View.Initialized()) << View.ContextError().toStdString();
    }

    void Grab() { Image = View.grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    // The pixel where a point of the work plane appears, from the view's own camera maths.
    QPoint PixelOf(double X, double Y) const
    {
        double SX = 0, SY = 0;
        View.Camera().WorldToScreen(X, Y, SX, SY);
        return {int(std::floor(SX)), int(std::floor(SY))};
    }

    // Whether a pixel within Radius of P has colour C.
    ::testing::AssertionResult ColourNear(QPoint P, TRgb C, int Radius = 2) const
    {
        if (Image.isNull()) return ::testing::AssertionFailure() << "no image";
        for (int Dy = -Radius; Dy <= Radius; ++Dy)
            for (int Dx = -Radius; Dx <= Radius; ++Dx) {
                const QPoint Q = P + QPoint(Dx, Dy);
                if (Image.rect().contains(Q) && Matches(Image.pixel(Q), C))
                    return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure()
               << "pixel " << P.x() << "," << P.y() << " is "
               << (Image.rect().contains(P) ? Describe(Image.pixel(P)) : "outside");
    }

    TView3D View;
    QImage Image;
};

TEST_F(View3DTest, ANewViewShowsGridAxesAndThePlaceholderTriangle)
{
    Grab();
    ASSERT_EQ(Image.size(), QSize(400, 400));
    EXPECT_TRUE(ColourNear(PixelOf(3, 0), XAxisRed));
    EXPECT_TRUE(ColourNear(PixelOf(0, 3), YAxisGreen));
    EXPECT_TRUE(ColourNear(PixelOf(2, 2.5), GridGrey, 1)); // the 1 mm grid at zoom 5
    EXPECT_TRUE(ColourNear(PixelOf(2.5, 2.5), Background, 0));
    // Near its top corner the triangle is nearly its corner colour (1, 0.3, 0.2).
    const QRgb Top = Image.pixel(PixelOf(0, 0.85));
    EXPECT_GT(qRed(Top), 220) << Describe(Top);
    EXPECT_LT(qGreen(Top), 140) << Describe(Top);
    EXPECT_LT(qBlue(Top), 110) << Describe(Top);
    EXPECT_TRUE(ColourNear(PixelOf(0, 1.3), YAxisGreen, 1)); // above the triangle the axis shows
}

TEST_F(View3DTest, MouseAndPresetsTurnTiltPanAndZoomTheCamera)
{
    // A left drag of 180 pixels to the right turns the scene by 90 degrees: the X axis
    // then points up the screen and the Y axis to the left.
    QTest::mousePress(&View, Qt::LeftButton, Qt::NoModifier, {100, 300});
    QTest::mouseMove(&View, {280, 300});
    QTest::mouseRelease(&View, Qt::LeftButton, Qt::NoModifier, {280, 300});
    EXPECT_EQ(View.Camera().Yaw, 90.0f);
    Grab();
    EXPECT_TRUE(ColourNear({200, 80}, XAxisRed));
    EXPECT_TRUE(ColourNear({80, 200}, YAxisGreen));

    // Front view: pitch 85 tilts the raised triangle (Z = 0.5) above the centre.
    View.SetFrontView();
    Grab();
    const QRgb Above = Image.pixel(210, 180);
    EXPECT_FALSE(Matches(Above, Background) || Matches(Above, GridGrey)) << Describe(Above);
    EXPECT_GT(qBlue(Above), 90) << Describe(Above);
    const QRgb Below = Image.pixel(210, 220);
    EXPECT_TRUE(Matches(Below, Background) || Matches(Below, GridGrey)) << Describe(Below);

    // A right drag pans the scene under the pointer: 40 pixels are 1 mm.
    View.SetTopView();
    QTest::mousePress(&View, Qt::RightButton, Qt::NoModifier, {100, 300});
    QTest::mouseMove(&View, {140, 300});
    QTest::mouseRelease(&View, Qt::RightButton, Qt::NoModifier, {140, 300});
    EXPECT_FLOAT_EQ(View.Camera().PanX, 1.0f);
    Grab();
    EXPECT_TRUE(ColourNear({240, 80}, YAxisGreen));

    // Fitting to far content gives zoom 52 and a 5 mm grid.
    View.SetGCodePreview(TToolpathPassList{{{-40, -40, 0}, {-39, -40, 0}}});
    EXPECT_FLOAT_EQ(View.Camera().Zoom, 52.0f);
    EXPECT_EQ(View.Camera().PanX, 0.0f);
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(5, -12.5), GridGrey, 1));
    EXPECT_TRUE(ColourNear(PixelOf(2, -12.5), Background, 0));

    // The wheel zooms about the point under the pointer: at the centre the pan stays.
    QWheelEvent Wheel(QPointF(200, 200), View.mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&View, &Wheel);
    EXPECT_FLOAT_EQ(View.Camera().Zoom, 52.0f * 0.9f);
    EXPECT_EQ(View.Camera().PanX, 0.0f);
    // Off the centre, the content under the pointer stays where it is on the screen.
    const QPoint Pointer = PixelOf(-20, 10);
    QWheelEvent Off(QPointF(Pointer), View.mapToGlobal(QPointF(Pointer)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&View, &Off);
    EXPECT_FLOAT_EQ(View.Camera().Zoom, 52.0f * 0.9f * 0.9f);
    double SX = 0, SY = 0;
    View.Camera().WorldToScreen(-20, 10, SX, SY);
    EXPECT_NEAR(SX, Pointer.x(), 1.0);
    EXPECT_NEAR(SY, Pointer.y(), 1.0);
    EXPECT_NE(PixelOf(0, 0), QPoint(200, 200));
    EXPECT_FALSE(View.toolTip().isEmpty());
}

TEST_F(View3DTest, AClickedContourTurnsWhiteOverTheGridAndTheTriangleGoes)
{
    TDXFContour Square;
    Square.Points = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    Square.Closed = true;
    Square.GroupID = 11;
    TDXFContour Line;
    Line.Points = {{-1, 1}, {1, 1}};
    Line.GroupID = 12;
    View.SetContours({Square, Line});
    View.ResetView();
    QSignalSpy Spy(&View, &TView3D::SelectionChanged);

    // A real click on the square's right side, which lies on a grid line.
    QTest::mouseClick(&View, Qt::LeftButton, Qt::NoModifier, PixelOf(2, 0));
    EXPECT_EQ(Spy.count(), 1);
    EXPECT_EQ(View.GetSelectedGroupIDs(), (std::vector<uint32_t>{11}));
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(2, 1.5), White, 1));
    EXPECT_TRUE(ColourNear(PixelOf(-2, -1.5), White, 1)); // closed: the last side is drawn too
    EXPECT_TRUE(ColourNear(PixelOf(0.5, 1), Amber, 1));
    EXPECT_TRUE(ColourNear(PixelOf(0.3, 0.3), Background, 1)); // no placeholder with contours

    QTest::mouseClick(&View, Qt::LeftButton, Qt::ShiftModifier, PixelOf(0.5, 1));
    EXPECT_EQ(View.GetSelectedGroupIDs(), (std::vector<uint32_t>{11, 12}));
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(0.5, 1), White, 1));
}

TEST_F(View3DTest, PassesAreClosedLoopsPreviewIsOpenAndDrawnLater)
{
    View.SetToolpathPasses({{{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}}}, true);
    View.SetGCodePreview(TToolpathPassList{{{-3, -3, 0}, {0, -3, 0}}, {{-3, 3, 0}, {-1, 3, 0}, {-1, 1, 0}}});
    View.ResetView();
    Grab();
    const TRgb PassColour = Rgb(0.8, 0.7, 0.95);            // the only pass of one
    EXPECT_TRUE(ColourNear(PixelOf(1.5, 1.5), PassColour)); // the closing diagonal of the loop
    EXPECT_TRUE(ColourNear(PixelOf(2, -3), PassColour, 1));
    EXPECT_TRUE(ColourNear(PixelOf(-2.5, -3), PreviewCyan, 1)); // drawn over the pass
    EXPECT_TRUE(ColourNear(PixelOf(-2, 3), PreviewCyan, 1));
    EXPECT_FALSE(ColourNear(PixelOf(-2.5, 2.5), PreviewCyan, 2)); // the preview is not closed

    // A new preview replaces the old one on the screen, and clearing removes it.
    View.SetGCodePreview(TToolpathPassList{{{-2.5, -1.5, 0}, {2.5, -1.5, 0}}});
    View.ResetView();
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(0.5, -1.5), PreviewCyan, 1));
    EXPECT_FALSE(ColourNear(PixelOf(-2, 3), PreviewCyan, 1));
    View.ClearGCodePreview();
    Grab();
    EXPECT_FALSE(ColourNear(PixelOf(0.5, -1.5), PreviewCyan, 1));
}

// Moves below the work plane that run along grid lines and the axes are drawn over them, not
// hidden under them, in the top view and tilted.
TEST_F(View3DTest, MovesOnGridLinesAndAxesAreDrawnOverThem)
{
    View.SetGCodePreview(TToolpathPassList{{{0, 0, -1}, {2, 0, -1}, {2, 2, -1}, {0, 2, -1}, {0, 0, -1}}});
    View.ResetView();
    Grab();
    // Half-way between the 1 mm grid lines that cross the edges.
    for (const auto& [X, Y] : {std::pair{2.0, 1.5}, {1.5, 2.0}, {1.5, 0.0}, {0.0, 1.5}})
        EXPECT_TRUE(ColourNear(PixelOf(X, Y), PreviewCyan, 1)) << X << "," << Y;
}

// A loaded program's rapids are drawn thin and orange, and hidden on request.
TEST_F(View3DTest, RapidsAreDrawnInTheirOwnColourUnlessHidden)
{
    const std::vector<std::string> Program = {"G0 X-3 Y-2.5", "G1 X-1 F100", "G0 X3 Y2.5", "G1 X1"};
    TGCodePreviewResult Built = BuildGCodePreview(std::span<const std::string>(Program));
    View.SetGCodePreview(std::move(Built.Preview));
    View.ResetView();
    Grab();
    // On the rapid from (-1, -2.5) to (3, 2.5), off every grid line and the placeholder.
    EXPECT_TRUE(ColourNear(PixelOf(2.2, 1.5), RapidOrange, 1));
    EXPECT_TRUE(ColourNear(PixelOf(-2.5, -2.5), PreviewCyan, 1)); // the cut
    EXPECT_TRUE(View.ShowRapids());
    View.SetShowRapids(false);
    Grab();
    EXPECT_FALSE(ColourNear(PixelOf(2.2, 1.5), RapidOrange, 2));
    EXPECT_TRUE(ColourNear(PixelOf(-2.5, -2.5), PreviewCyan, 1));
}

// The tabs of the shown operation are small red squares, gone with the toolpath.
TEST_F(View3DTest, TabMarkersAreRedSquaresGoneWithTheToolpath)
{
    View.SetToolpathPasses({{{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}}}, true);
    View.SetTabMarkers({{1.5, 2.5}});
    View.ResetView();
    Grab();
    const QPoint Centre = PixelOf(1.5, 2.5);
    // The square's sides lie 0.06 mm (2.4 pixels at zoom 5) from its middle.
    EXPECT_TRUE(ColourNear(Centre + QPoint(2, 0), TabRed, 1));
    EXPECT_TRUE(ColourNear(Centre - QPoint(0, 2), TabRed, 1));
    View.ClearToolpath();
    Grab();
    EXPECT_FALSE(ColourNear(Centre + QPoint(2, 0), TabRed, 2));
}

TEST_F(View3DTest, TabsAreRedCrossesAndClicksPlaceThem)
{
    View.SetTabEditContour({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}});
    View.SetTabFractions({0.125}); // (0, -2)
    Grab();
    const QPoint Tab = PixelOf(0, -2);
    EXPECT_TRUE(ColourNear(Tab + QPoint(2, 2), TabRed, 1));
    EXPECT_TRUE(ColourNear(Tab + QPoint(-2, 2), TabRed, 1));
    EXPECT_FALSE(ColourNear(Tab + QPoint(0, 6), TabRed, 1));

    QSignalSpy Spy(&View, &TView3D::TabsChanged);
    View.SetTabEditMode(true);
    QTest::mouseClick(&View, Qt::LeftButton, Qt::NoModifier, PixelOf(2.05, 0));
    EXPECT_EQ(Spy.count(), 1);
    ASSERT_EQ(View.GetTabFractions().size(), 2u);
    EXPECT_NEAR(View.GetTabFractions()[1], 0.375, 1e-3);
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(2, 0) + QPoint(2, -2), TabRed, 1));
}

TEST_F(View3DTest, StockTrailAndToolMarkerComeLastInTheirColours)
{
    View.SetStock(0, 0, 3, 2, 5);
    View.SetGCodePreview(TToolpathPassList{{{-3, -2.5, 0}, {3, -2.5, 0}}});
    View.ResetView();
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(3, 1), StockBrown, 1));
    // Moving parts drawn onto the kept picture of the rest: both show, depth included.
    View.AddTrailPoint(-3, -2, 0);
    View.AddTrailPoint(-1, -2, 0);
    View.SetToolPosition(1, -3, 0);
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(1.5, 0), StockBrown, 1)); // on the X axis, drawn after it
    EXPECT_TRUE(ColourNear(PixelOf(3, 1), StockBrown, 1));
    EXPECT_TRUE(ColourNear(PixelOf(-2.5, -2), TrailGreen, 1)); // on a grid line
    EXPECT_TRUE(ColourNear(PixelOf(1, -3) + QPoint(3, 0), MarkerRed, 1));
    EXPECT_TRUE(ColourNear(PixelOf(1, -3) + QPoint(0, -3), MarkerRed, 1));
    EXPECT_TRUE(ColourNear(PixelOf(0.5, -2.5), PreviewCyan, 1));
    EXPECT_TRUE(ColourNear(PixelOf(3, 0.5), StockBrown, 1));
    View.AddTrailPoint(-1, 2.5, 0);
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(-1, 1.5), TrailGreen, 1));

    View.ClearTrail();
    View.HideToolPosition();
    View.ClearStock();
    Grab();
    EXPECT_FALSE(ColourNear(PixelOf(-2.5, -2), TrailGreen, 1));
    EXPECT_FALSE(ColourNear(PixelOf(1, -3) + QPoint(3, 0), MarkerRed, 1));
    EXPECT_FALSE(ColourNear(PixelOf(3, 1), StockBrown, 1));
}

TEST_F(View3DTest, DegenerateSizesAndInputDrawWithoutHarm)
{
    View.SetGCodePreview(
        TToolpathPassList{{{NAN, 0, 0}, {1, 1, 0}, {INFINITY, 2, 0}, {2, -1, 0}}, {{5, 5, 5}}});
    View.AddTrailPoint(NAN, 0, 0);
    View.SetToolPosition(NAN, 0, 0);
    View.resize(300, 0);
    QCoreApplication::processEvents();
    View.Render();
    View.resize(400, 400);
    QCoreApplication::processEvents();
    View.ResetView();
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(1.5, 0), PreviewCyan, 2)); // the finite points still join
}

// Pixels that differ between two frames of the same size.
int DifferingPixels(const QImage& A, const QImage& B)
{
    int Count = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X)
            Count += A.pixel(X, Y) != B.pixel(X, Y);
    return Count;
}

TEST_F(View3DTest, WhileTheCameraMovesALighterPreviewIsDrawnAtRestTheFullOne)
{
    // Small scribbles in steps far below a pixel, like a large program seen whole.
    TToolpathPassList Passes;
    unsigned Random = 99;
    const auto Next = [&Random](double Range) {
        Random = Random * 1103515245u + 12345u;
        return Range * (double((Random >> 8) % 20001) / 10000.0 - 1.0);
    };
    for (int S = 0; S < 240; ++S) {
        TToolpathPass Pass;
        double X = Next(4.0), Y = Next(4.0);
        for (int I = 0; I < 250; ++I) {
            X += Next(0.01);
            Y += Next(0.01);
            Pass.push_back({X, Y, -1.5});
        }
        Passes.push_back(Pass);
    }
    View.SetGCodePreview(Passes);
    const size_t FullPoints = View.Scene().GCodePreview().PointCount();
    ASSERT_GE(FullPoints, TView3D::DetailMinPoints);
    View.SetStock(-3, -3, 6, 6, 2);
    View.AddTrailPoint(-4, -4, -1.5);
    View.AddTrailPoint(4, 3, -1.5);
    View.SetToolPosition(4, 3, -1.5);
    View.SetIsoView();
    Grab();
    const QImage Full = Image;
    EXPECT_EQ(View.DrawnPreviewPoints(), FullPoints);

    // A left drag turns the view; once the level for this zoom is built it is drawn instead.
    QTest::mousePress(&View, Qt::LeftButton, Qt::NoModifier, {100, 300});
    QTest::mouseMove(&View, {120, 300});
    EXPECT_TRUE(View.CameraMoving());
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        QTest::qWait(10);
        Grab();
    } while (View.DrawnPreviewPoints() == FullPoints && std::chrono::steady_clock::now() < Deadline);
    EXPECT_LT(View.DrawnPreviewPoints(), FullPoints / 2);

    // A status report just after a frame of the turning camera: the same picture with the
    // tool moved, not an older one of the rest.
    QTest::mouseMove(&View, {130, 300});
    Grab();
    const QImage Turned = Image;
    View.SetToolPosition(2, -2, 0);
    Grab();
    EXPECT_TRUE(ColourNear(PixelOf(2, -2), MarkerRed, 1));
    EXPECT_LT(DifferingPixels(Image, Turned), 400);
    View.SetToolPosition(4, 3, -1.5);

    // Back at the resting camera, still moving: the same picture to within a few pixels.
    QTest::mouseMove(&View, {100, 300});
    Grab();
    EXPECT_LT(View.DrawnPreviewPoints(), FullPoints / 2);
    EXPECT_LT(DifferingPixels(Image, Full), Image.width() * Image.height() / 100);

    // The drag ends: the full picture, pixel for pixel.
    QTest::mouseRelease(&View, Qt::LeftButton, Qt::NoModifier, {100, 300});
    EXPECT_FALSE(View.CameraMoving());
    Grab();
    EXPECT_EQ(View.DrawnPreviewPoints(), FullPoints);
    EXPECT_EQ(DifferingPixels(Image, Full), 0);

    // Wheel steps move the camera until they stop for a moment.
    QWheelEvent Wheel(QPointF(200, 200), View.mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&View, &Wheel);
    EXPECT_TRUE(View.CameraMoving());
    const auto WheelDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (View.CameraMoving() && std::chrono::steady_clock::now() < WheelDeadline)
        QTest::qWait(20);
    EXPECT_FALSE(View.CameraMoving());
    Grab();
    EXPECT_EQ(View.DrawnPreviewPoints(), FullPoints);
}

// A preview too large to draw in one frame: at rest the level of detail is shown at once and
// the full picture drawn in steps, one per turn of the event loop; once they are done the
// picture is the one drawn in one go, pixel for pixel, whichever way the camera looks. A new
// camera or new content in between starts the steps again, and no stale picture is shown.
TEST_F(View3DTest, AtRestAVeryLargePreviewIsDrawnInStepsToTheSamePixels)
{
    // Scribbles in steps of about a tenth of a pixel at the fitted zoom, now and then a longer
    // stroke, like a large program of short moves and arcs seen whole.
    TToolpathPassList Passes;
    unsigned Random = 2024;
    const auto Next = [&Random](double Range) {
        Random = Random * 1103515245u + 12345u;
        return Range * (double((Random >> 8) % 20001) / 10000.0 - 1.0);
    };
    for (int S = 0; S < 1500; ++S) {
        TToolpathPass Pass;
        double X = Next(4.0), Y = Next(3.0);
        for (int I = 0; I < 250; ++I) {
            const double Step = I % 25 == 0 ? 0.05 : 0.003;
            X += Next(Step);
            Y += Next(Step);
            Pass.push_back({X, Y, -1.0});
        }
        Passes.push_back(Pass);
    }
    View.SetGCodePreview(Passes);
    const size_t FullPoints = View.Scene().GCodePreview().PointCount();
    ASSERT_GT(FullPoints, 2 * TView3D::RestStepPoints);
    View.SetStock(-3, -3, 6, 6, 2);
    View.AddTrailPoint(-4, -4, -1.5);
    View.AddTrailPoint(4, 3, -1.5);

    const auto Wait = [](const auto& Until) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Until() && std::chrono::steady_clock::now() < Deadline)
            QTest::qWait(5);
        return Until();
    };
    // The picture drawn in one go at the current camera.
    const auto DrawnInOneGo = [this, FullPoints] {
        View.SetDrawRestInSteps(false);
        Grab();
        EXPECT_EQ(View.DrawnPreviewPoints(), FullPoints);
        View.SetDrawRestInSteps(true);
        return Image;
    };
    // A frame at rest drawn afresh, until the level of the zoom is built and the steps begin.
    // The steps run as soon as events are handled: the frame that begins them is checked at once.
    const auto StepsBegin = [this, &Wait] {
        return Wait([this] {
            View.SetDrawRestInSteps(false);
            View.SetDrawRestInSteps(true);
            Grab();
            return View.DrawingRestInSteps();
        });
    };
    // Frames until the full picture is shown.
    const auto FullPictureShown = [this, &Wait, FullPoints] {
        return Wait([this, FullPoints] {
            Grab();
            return !View.DrawingRestInSteps() && View.DrawnPreviewPoints() == FullPoints;
        });
    };

    struct TCase {
        const char* Name;
        int Zoom; // wheel steps towards the centre (negative: away)
        bool Iso; // else the top view
    };
    const TCase Cases[] = {
        {"iso, as fitted", 0, true},
        {"top, as fitted", 0, false},
        {"iso, zoomed out", -8, true},
        {"top, zoomed in", 3, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        View.FitView();
        if (Case.Iso)
            View.SetIsoView();
        else
            View.SetTopView();
        for (int I = 0; I < std::abs(Case.Zoom); ++I) {
            QWheelEvent Wheel(QPointF(200, 200), View.mapToGlobal(QPointF(200, 200)), QPoint(),
                              QPoint(0, Case.Zoom > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&View, &Wheel);
        }
        ASSERT_TRUE(Wait([this] { return !View.CameraMoving(); }));
        const QImage Full = DrawnInOneGo();

        ASSERT_TRUE(StepsBegin());
        // Meanwhile the level of detail is shown.
        EXPECT_LT(View.DrawnPreviewPoints(), FullPoints);
        ASSERT_TRUE(FullPictureShown());
        EXPECT_EQ(DifferingPixels(Image, Full), 0);
    }

    // The camera turns to the top while the steps of the iso view are under way: the steps
    // begin again for the new camera and end in its picture.
    View.FitView();
    View.SetTopView();
    const QImage Top = DrawnInOneGo();
    View.SetIsoView();
    ASSERT_TRUE(StepsBegin());
    QCoreApplication::processEvents();
    ASSERT_TRUE(View.DrawingRestInSteps());
    View.SetTopView();
    ASSERT_TRUE(FullPictureShown());
    EXPECT_EQ(DifferingPixels(Image, Top), 0);

    // New content while the steps are under way: they begin again with it.
    View.SetStock(-2, -2, 4, 4, 1);
    const QImage NewStock = DrawnInOneGo();
    View.SetStock(-3, -3, 6, 6, 2);
    ASSERT_TRUE(StepsBegin());
    QCoreApplication::processEvents();
    ASSERT_TRUE(View.DrawingRestInSteps());
    View.SetStock(-2, -2, 4, 4, 1);
    EXPECT_FALSE(View.DrawingRestInSteps());
    ASSERT_TRUE(FullPictureShown());
    EXPECT_EQ(DifferingPixels(Image, NewStock), 0);
}

} // namespace
