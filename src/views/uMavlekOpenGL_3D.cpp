#include "views/uMavlekOpenGL_3D.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtGlobal>

#include <GL/gl.h>

#include <cmath>

#include "toolpath/uMavlekGeometry.h"

namespace {

const char* const TextNoDeviceContext = "MavlekOpenGL3D: Device Context konnte nicht ermittelt werden.";
const char* const TextNoPixelFormat = "MavlekOpenGL3D: Kein passendes Pixelformat gefunden.";
const char* const TextPixelFormatNotSet = "MavlekOpenGL3D: Pixelformat konnte nicht gesetzt werden.";
const char* const TextNoContext = "MavlekOpenGL3D: Rendering Context konnte nicht erzeugt werden.";
const char* const TextNotCurrent = "MavlekOpenGL3D: Rendering Context konnte nicht aktiviert werden.";

TViewMouseButton ToViewButton(Qt::MouseButton Button)
{
    switch (Button) {
    case Qt::LeftButton: return TViewMouseButton::Left;
    case Qt::RightButton: return TViewMouseButton::Right;
    default: return TViewMouseButton::Other;
    }
}

// Colour of pass K of N: deeper passes (later in the list) are drawn redder.
void PassColour(size_t K, size_t N) { glColor3f(0.2f + 0.6f * float(K + 1) / float(N), 0.7f, 0.95f); }

void BindVertices(const std::vector<TPreviewVertex>& Vertices)
{
    glVertexPointer(3, GL_FLOAT, sizeof(TPreviewVertex), Vertices.data());
}

void DrawRun(const TLineBatch::TRun& Run)
{
    glDrawArrays(Run.Closed ? GL_LINE_LOOP : GL_LINE_STRIP, GLint(Run.First), GLsizei(Run.Count));
}

}  // namespace

TMavlekOpenGL3D::TMavlekOpenGL3D(QWidget* AOwner) : QOpenGLWidget(AOwner)
{
    QSurfaceFormat Format;
    Format.setRenderableType(QSurfaceFormat::OpenGL);
    Format.setProfile(QSurfaceFormat::CompatibilityProfile);
    Format.setVersion(2, 1);
    Format.setDepthBufferSize(24);
    Format.setStencilBufferSize(8);
    Format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    setFormat(Format);
    setFocusPolicy(Qt::StrongFocus);
    resize(300, 200);
    FScene.SetViewSize(300, 200);

    FScene.OnSelectionChanged = [this] {
        emit SelectionChanged();
        Repaint();
    };
    FScene.OnTabsChanged = [this] {
        emit TabsChanged();
        Repaint();
    };
}

TMavlekOpenGL3D::~TMavlekOpenGL3D() { ReleaseContext(); }

// --- content ----------------------------------------------------------------------------

void TMavlekOpenGL3D::SetContours(const TDXFContourList& AContours)
{
    FScene.SetContours(AContours);
    Repaint();
}

void TMavlekOpenGL3D::ClearContours()
{
    FScene.ClearContours();
    Repaint();
}

void TMavlekOpenGL3D::SetToolpathWithDepths(const TToolpathSet& AContours, const std::vector<double>& APassDepths)
{
    FScene.SetToolpathWithDepths(AContours, APassDepths);
    Repaint();
}

void TMavlekOpenGL3D::SetToolpathPasses(const TToolpathPassList& APasses, bool AKeepView)
{
    FScene.SetToolpathPasses(APasses, AKeepView);
    Repaint();
}

void TMavlekOpenGL3D::ClearToolpath()
{
    FScene.ClearToolpath();
    Repaint();
}

void TMavlekOpenGL3D::SetStock(double OriginX, double OriginY, double Width, double Height, double Thickness)
{
    FScene.SetStock(OriginX, OriginY, Width, Height, Thickness);
    Repaint();
}

void TMavlekOpenGL3D::ClearStock()
{
    FScene.ClearStock();
    Repaint();
}

void TMavlekOpenGL3D::SetGCodePreview(const TToolpathPassList& ASegments)
{
    FScene.SetGCodePreview(ASegments);
    Repaint();
}

void TMavlekOpenGL3D::SetGCodePreview(TGCodePreview&& APreview)
{
    FScene.SetGCodePreview(std::move(APreview));
    Repaint();
}

void TMavlekOpenGL3D::ClearGCodePreview()
{
    FScene.ClearGCodePreview();
    Repaint();
}

void TMavlekOpenGL3D::SetToolPosition(double X, double Y, double Z)
{
    FScene.SetToolPosition(X, Y, Z);
    Repaint();
}

void TMavlekOpenGL3D::HideToolPosition()
{
    FScene.HideToolPosition();
    Repaint();
}

void TMavlekOpenGL3D::AddTrailPoint(double X, double Y, double Z)
{
    FScene.AddTrailPoint(X, Y, Z);
    Repaint();
}

void TMavlekOpenGL3D::ClearTrail()
{
    FScene.ClearTrail();
    Repaint();
}

// --- camera -----------------------------------------------------------------------------

void TMavlekOpenGL3D::SetTopView()
{
    FScene.Camera().SetTopView();
    Repaint();
}

void TMavlekOpenGL3D::SetFrontView()
{
    FScene.Camera().SetFrontView();
    Repaint();
}

void TMavlekOpenGL3D::SetIsoView()
{
    FScene.Camera().SetIsoView();
    Repaint();
}

void TMavlekOpenGL3D::ResetView()
{
    FScene.Camera().ResetView();
    Repaint();
}

void TMavlekOpenGL3D::FitView() { FScene.FitView(); }

void TMavlekOpenGL3D::ZoomIn()
{
    FScene.Camera().ZoomIn();
    Repaint();
}

void TMavlekOpenGL3D::ZoomOut()
{
    FScene.Camera().ZoomOut();
    Repaint();
}

void TMavlekOpenGL3D::SetPitch(float Value) { FScene.Camera().SetPitch(Value); }

void TMavlekOpenGL3D::SetShowGrid(bool Value)
{
    if (FScene.ShowGrid() == Value) return;
    FScene.SetShowGrid(Value);
    Repaint();
}

// --- picking, selection, tabs -----------------------------------------------------------

void TMavlekOpenGL3D::HandleClickSelection(int SX, int SY, bool ShiftKey) { FScene.HandleClickSelection(SX, SY, ShiftKey); }

void TMavlekOpenGL3D::ClearSelection() { FScene.ClearSelection(); }

void TMavlekOpenGL3D::SetTabEditContour(const TContour& AContour)
{
    FScene.SetTabEditContour(AContour);
    Repaint();
}

void TMavlekOpenGL3D::SetTabFractions(const std::vector<double>& AFractions)
{
    FScene.SetTabFractions(AFractions);
    Repaint();
}

void TMavlekOpenGL3D::HandleTabEditClick(int SX, int SY) { FScene.HandleTabEditClick(SX, SY); }

// --- mouse ------------------------------------------------------------------------------

void TMavlekOpenGL3D::mousePressEvent(QMouseEvent* Event)
{
    QOpenGLWidget::mousePressEvent(Event);
    const QPoint P = Event->position().toPoint();
    FScene.MouseDown(ToViewButton(Event->button()), P.x(), P.y());
}

void TMavlekOpenGL3D::mouseMoveEvent(QMouseEvent* Event)
{
    QOpenGLWidget::mouseMoveEvent(Event);
    const QPoint P = Event->position().toPoint();
    if (FScene.MouseMove(P.x(), P.y())) Repaint();
}

void TMavlekOpenGL3D::mouseReleaseEvent(QMouseEvent* Event)
{
    QOpenGLWidget::mouseReleaseEvent(Event);
    const QPoint P = Event->position().toPoint();
    FScene.MouseUp(ToViewButton(Event->button()), Event->modifiers().testFlag(Qt::ShiftModifier), P.x(), P.y());
}

void TMavlekOpenGL3D::wheelEvent(QWheelEvent* Event)
{
    // A sideways wheel is not a zoom gesture.
    const int Delta = Event->angleDelta().y();
    if (Delta == 0) {
        QOpenGLWidget::wheelEvent(Event);
        return;
    }
    FScene.MouseWheel(Delta);
    Repaint();
    Event->accept();
}

// --- rendering context ------------------------------------------------------------------

bool TMavlekOpenGL3D::event(QEvent* Event)
{
    const bool Result = QOpenGLWidget::event(Event);
    if (Event->type() == QEvent::Show || Event->type() == QEvent::Resize) CheckContextAfterShow();
    return Result;
}

void TMavlekOpenGL3D::CheckContextAfterShow()
{
    // The base class creates its context when the widget is first shown with a size; when
    // that did not happen the view stays empty and says why.
    if (FInitialized || !FContextError.isEmpty() || !isVisible() || width() <= 0 || height() <= 0) return;
    if (!window()->windowHandle()) {
        FailContext(TextNoDeviceContext);
        return;
    }
    QOpenGLContext* Context = context();
    if (!Context || !Context->isValid()) FailContext(TextNoContext);
}

void TMavlekOpenGL3D::FailContext(const QString& Message)
{
    FInitialized = false;
    if (FContextError == Message) return;
    FContextError = Message;
    qWarning("%s", qPrintable(Message));
    if (!FErrorLabel) {
        FErrorLabel = new QLabel(this);
        FErrorLabel->setWordWrap(true);
        FErrorLabel->setAlignment(Qt::AlignCenter);
        FErrorLabel->setStyleSheet("color: yellow; background: rgb(38, 38, 46);");
        auto* Layout = new QVBoxLayout(this);
        Layout->setContentsMargins(0, 0, 0, 0);
        Layout->addWidget(FErrorLabel);
    }
    FErrorLabel->setText(Message);
    FErrorLabel->show();
    emit ContextFailed(Message);
}

void TMavlekOpenGL3D::ReleaseContext() { FInitialized = false; }

void TMavlekOpenGL3D::initializeGL()
{
    QOpenGLContext* Context = context();
    if (!Context || !Context->isValid()) {
        FailContext(TextNoContext);
        return;
    }
    if (QOpenGLContext::currentContext() != Context) {
        FailContext(TextNotCurrent);
        return;
    }
    const QSurfaceFormat Format = Context->format();
    if (Context->isOpenGLES()) {
        FailContext(TextNoPixelFormat);
        return;
    }
    // The view draws with the fixed-function pipeline, which a core profile does not have.
    if (Format.profile() == QSurfaceFormat::CoreProfile) {
        FailContext(TextPixelFormatNotSet);
        return;
    }
    connect(Context, &QOpenGLContext::aboutToBeDestroyed, this, &TMavlekOpenGL3D::ReleaseContext,
            Qt::UniqueConnection);
    glEnable(GL_DEPTH_TEST);
    FInitialized = true;
    FContextError.clear();
    if (FErrorLabel) FErrorLabel->hide();
}

void TMavlekOpenGL3D::resizeGL(int W, int H)
{
    if (FInitialized && W > 0 && H > 0) glViewport(0, 0, W, H);
}

void TMavlekOpenGL3D::resizeEvent(QResizeEvent* Event)
{
    FScene.SetViewSize(width(), height());
    QOpenGLWidget::resizeEvent(Event);
}

void TMavlekOpenGL3D::paintGL()
{
    if (!FInitialized) return;
    if (QOpenGLContext::currentContext() != context()) {
        FailContext(TextNotCurrent);
        return;
    }
    DrawScene();
}

void TMavlekOpenGL3D::Render()
{
    if (!FInitialized) return;
    makeCurrent();
    if (QOpenGLContext::currentContext() != context()) {
        FailContext(TextNotCurrent);
        return;
    }
    const qreal Ratio = devicePixelRatioF();
    glViewport(0, 0, int(width() * Ratio), int(height() * Ratio));
    DrawScene();
    glFinish();
    doneCurrent();
}

void TMavlekOpenGL3D::DrawScene()
{
    const TViewCamera& Cam = FScene.Camera();
    glClearColor(0.15f, 0.15f, 0.18f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Of two lines in the same place the later one in the drawing order is shown, so
    // selections, tabs and the tool stay visible on the grid lines they lie on.
    glDepthFunc(GL_LEQUAL);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double HalfW = double(Cam.Zoom) * Cam.Aspect();
    glOrtho(-HalfW, HalfW, -double(Cam.Zoom), double(Cam.Zoom), -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-Cam.Pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(Cam.Yaw, 0.0f, 0.0f, 1.0f);
    glTranslatef(Cam.PanX, Cam.PanY, 0.0f);

    const float Step = GridStepForZoom(Cam.Zoom);
    const float Extent = 20.0f * Step;

    glLineWidth(1.0f);
    if (FScene.ShowGrid()) {
        glColor3f(0.35f, 0.35f, 0.4f);
        glBegin(GL_LINES);
        for (int I = -20; I <= 20; ++I) {
            glVertex3f(-Extent, float(I) * Step, 0.0f);
            glVertex3f(Extent, float(I) * Step, 0.0f);
            glVertex3f(float(I) * Step, -Extent, 0.0f);
            glVertex3f(float(I) * Step, Extent, 0.0f);
        }
        glEnd();
    }

    glLineWidth(2.5f);
    glBegin(GL_LINES);
    glColor3f(0.9f, 0.2f, 0.2f);
    glVertex3f(-1.5f * Extent, 0.0f, 0.0f);
    glVertex3f(1.5f * Extent, 0.0f, 0.0f);
    glColor3f(0.2f, 0.9f, 0.2f);
    glVertex3f(0.0f, -1.5f * Extent, 0.0f);
    glVertex3f(0.0f, 1.5f * Extent, 0.0f);
    glEnd();

    if (FScene.HasStock()) {
        const double X0 = FScene.StockOriginX(), Y0 = FScene.StockOriginY();
        const double X1 = X0 + FScene.StockWidth(), Y1 = Y0 + FScene.StockHeight();
        const double Bottom = -FScene.StockThickness();
        glLineWidth(2.0f);
        glColor3f(0.55f, 0.35f, 0.15f);
        for (const double Z : {0.0, Bottom}) {
            glBegin(GL_LINE_LOOP);
            glVertex3d(X0, Y0, Z);
            glVertex3d(X1, Y0, Z);
            glVertex3d(X1, Y1, Z);
            glVertex3d(X0, Y1, Z);
            glEnd();
        }
        glBegin(GL_LINES);
        for (const auto& [X, Y] : {std::pair{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}}) {
            glVertex3d(X, Y, 0.0);
            glVertex3d(X, Y, Bottom);
        }
        glEnd();
    }

    glLineWidth(1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);

    if (FScene.Contours().empty()) {
        if (FScene.ToolpathContours().empty()) {
            glBegin(GL_TRIANGLES);
            glColor3f(1.0f, 0.3f, 0.2f);
            glVertex3f(0.0f, 1.0f, 0.5f);
            glColor3f(0.2f, 1.0f, 0.3f);
            glVertex3f(-1.0f, -1.0f, 0.5f);
            glColor3f(0.2f, 0.3f, 1.0f);
            glVertex3f(1.0f, -1.0f, 0.5f);
            glEnd();
        }
    } else {
        const TLineBatch& Lines = FScene.ContourLines();
        BindVertices(Lines.Vertices);
        for (const TLineBatch::TRun& Run : Lines.Runs) {
            if (FScene.IsSelected(Run.Source))
                glColor3f(1.0f, 1.0f, 1.0f);
            else
                glColor3f(0.95f, 0.75f, 0.15f);
            DrawRun(Run);
        }
    }

    const std::vector<double>& Depths = FScene.PassDepths();
    const TLineBatch& Flat = FScene.ToolpathContourLines();
    if (!FScene.ToolpathContours().empty() && !Depths.empty()) {
        BindVertices(Flat.Vertices);
        for (size_t K = 0; K < Depths.size(); ++K) {
            const double Z = Depths[K] * FScene.ZExaggeration;
            if (!std::isfinite(Z)) continue;
            PassColour(K, Depths.size());
            glPushMatrix();
            glTranslated(0.0, 0.0, Z);
            for (const TLineBatch::TRun& Run : Flat.Runs)
                DrawRun(Run);
            glPopMatrix();
        }
    }

    const TLineBatch& Passes = FScene.ToolpathPassLines();
    if (!Passes.Runs.empty()) {
        BindVertices(Passes.Vertices);
        glPushMatrix();
        glScalef(1.0f, 1.0f, FScene.ZExaggeration);
        for (const TLineBatch::TRun& Run : Passes.Runs) {
            PassColour(Run.Source, FScene.ToolpathPasses().size());
            DrawRun(Run);
        }
        glPopMatrix();
    }

    const std::vector<double>& Tabs = FScene.GetTabFractions();
    if (!Tabs.empty() && FScene.TabEditContour().size() > 1) {
        const float S = 0.015f * Cam.Zoom;
        glLineWidth(3.0f);
        glColor3f(1.0f, 0.15f, 0.15f);
        glBegin(GL_LINES);
        for (const double Fraction : Tabs) {
            const TPointF P = PointOnContourAtFraction(FScene.TabEditContour(), Fraction);
            if (!std::isfinite(P.X) || !std::isfinite(P.Y)) continue;
            glVertex3f(P.X - S, P.Y - S, 0.0f);
            glVertex3f(P.X + S, P.Y + S, 0.0f);
            glVertex3f(P.X - S, P.Y + S, 0.0f);
            glVertex3f(P.X + S, P.Y - S, 0.0f);
        }
        glEnd();
        glLineWidth(1.0f);
    }

    const TGCodePreview& Preview = FScene.GCodePreview();
    if (!Preview.Empty()) {
        glColor3f(0.2f, 0.85f, 0.95f);
        BindVertices(Preview.Vertices);
        for (size_t I = 0; I < Preview.SegmentCount(); ++I)
            glDrawArrays(GL_LINE_STRIP, GLint(Preview.SegmentStarts[I]),
                         GLsizei(Preview.SegmentStarts[I + 1] - Preview.SegmentStarts[I]));
    }

    const std::vector<TPreviewVertex>& Trail = FScene.Trail();
    if (Trail.size() > 1) {
        glLineWidth(2.0f);
        glColor3f(0.2f, 0.9f, 0.3f);
        BindVertices(Trail);
        glDrawArrays(GL_LINE_STRIP, 0, GLsizei(Trail.size()));
    }
    glDisableClientState(GL_VERTEX_ARRAY);

    const TToolpathPoint3D T = FScene.ToolMarker();
    if (FScene.HasToolMarker() && std::isfinite(T.X) && std::isfinite(T.Y) && std::isfinite(T.Z)) {
        const double S = 0.02 * Cam.Zoom;
        glLineWidth(3.0f);
        glColor3f(1.0f, 0.2f, 0.2f);
        glBegin(GL_LINES);
        glVertex3d(T.X - S, T.Y, T.Z);
        glVertex3d(T.X + S, T.Y, T.Z);
        glVertex3d(T.X, T.Y - S, T.Z);
        glVertex3d(T.X, T.Y + S, T.Z);
        glVertex3d(T.X, T.Y, T.Z - S);
        glVertex3d(T.X, T.Y, T.Z + S);
        glEnd();
    }
    glLineWidth(1.0f);
}
