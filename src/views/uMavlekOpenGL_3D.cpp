/*
 * Hosts the 3D view as a Qt widget. TMavlekOpenGL3D owns the scene (FScene) and, when ProbeOpenGL
 * finds a usable OpenGL setup, a child TViewCanvas that draws it; otherwise only an error label is
 * shown. Each setter updates the scene and then calls Repaint, which also invalidates the cached
 * standing picture, or RepaintMoving when only the trail or the tool marker changed. The canvas
 * draws through PaintFrame: the standing part is cached in a framebuffer keyed by the camera,
 * copied into the frame, and the moving part is drawn over it. Every context failure goes through
 * FailContext, which hides the canvas, shows the label and emits ContextFailed once the view is
 * visible.
 */
#include "views/uMavlekOpenGL_3D.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtGlobal>

#include <GL/gl.h>

#include <cmath>
#include <memory>

#include "toolpath/uMavlekGeometry.h"

namespace {

// The messages handed to FailContext by the probe and the canvas checks; because FailContext
// ignores a message equal to the current one, the same failure reported twice does nothing.
const char* const TextNoDeviceContext = "MavlekOpenGL3D: Device Context konnte nicht ermittelt werden.";
const char* const TextNoPixelFormat = "MavlekOpenGL3D: Kein passendes Pixelformat gefunden.";
const char* const TextPixelFormatNotSet = "MavlekOpenGL3D: Pixelformat konnte nicht gesetzt werden.";
const char* const TextNoContext = "MavlekOpenGL3D: Rendering Context konnte nicht erzeugt werden.";
const char* const TextNotCurrent = "MavlekOpenGL3D: Rendering Context konnte nicht aktiviert werden.";

// Middle and extra buttons all become Other, so the scene only tells left from right.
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

// Stride is sizeof(TPreviewVertex), so three floats are read from the start of each element;
// GL_VERTEX_ARRAY must be enabled and no GL_ARRAY_BUFFER bound, since with a buffer bound the
// pointer would be read as an offset into it.
void BindVertices(const std::vector<TPreviewVertex>& Vertices)
{
    glVertexPointer(3, GL_FLOAT, sizeof(TPreviewVertex), Vertices.data());
}

// A closed run uses a line loop, so the last point joins the first without a repeated vertex;
// First and Count index the array last bound with BindVertices.
void DrawRun(const TLineBatch::TRun& Run)
{
    glDrawArrays(Run.Closed ? GL_LINE_LOOP : GL_LINE_STRIP, GLint(Run.First), GLsizei(Run.Count));
}

// The preview may live in a buffer object of the context; then Buffer names it.
struct TPreviewBuffer {
    // Set only when the context supports buffer objects; Buffer 0 means the preview is drawn from
    // client memory.
    QOpenGLFunctions* Functions = nullptr;
    GLuint Buffer = 0;
};

// Defined in the anonymous namespace at the end, after the widget code that calls them.
void ClearFrame();
void SetUpCamera(const TViewCamera& Cam);
void DrawStandingPart(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer);
void DrawMovingPart(const TViewScene& Scene);
void DrawScene(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer);

// What the standing part of a frame was drawn with; the same key draws the same picture.
struct TStandingKey {
    // Only camera fields are in the key; content changes are signalled separately with
    // MarkStandingChanged. Width and Height are the camera's size, while the framebuffer size is
    // checked on its own in PaintFrame.
    float Yaw = 0, Pitch = 0, Zoom = 0, PanX = 0, PanY = 0;
    int Width = 0, Height = 0;
    // Compares all seven fields exactly, so even a tiny camera move redraws the standing part.
    bool operator==(const TStandingKey&) const = default;
};


// The probe and the canvas both use this format, so the probe tests the same kind of context the
// canvas will get; the compatibility 2.1 profile keeps the fixed-function calls used below, and
// depth and stencil match the CombinedDepthStencil cache.
QSurfaceFormat ViewFormat()
{
    QSurfaceFormat Format;
    Format.setRenderableType(QSurfaceFormat::OpenGL);
    Format.setProfile(QSurfaceFormat::CompatibilityProfile);
    Format.setVersion(2, 1);
    Format.setDepthBufferSize(24);
    Format.setStencilBufferSize(8);
    Format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return Format;
}

// Why a context of the view's kind cannot be used, or empty when it can.
QString ContextProblem(QOpenGLContext& Context)
{
    // An invalid context is reported first, then OpenGL ES, then a core profile; each gets its own
    // message.
    if (!Context.isValid()) return TextNoContext;
    if (Context.isOpenGLES()) return TextNoPixelFormat;
    // The view draws with the fixed-function pipeline, which a core profile does not have.
    if (Context.format().profile() == QSurfaceFormat::CoreProfile) return TextPixelFormatNotSet;
    return {};
}

// Window systems whose windows can show an OpenGL widget. On the others (offscreen,
// minimal, framebuffer, VNC) Qt cannot compose one even when a context can be made.
bool PlatformComposesOpenGL()
{
    // Names are matched exactly except Wayland, where any platform name with that prefix counts.
    const QString Name = QGuiApplication::platformName();
    return Name == "xcb" || Name.startsWith("wayland") || Name == "eglfs" || Name == "windows" || Name == "cocoa";
}

// Tries once per process whether a context of the view's kind can be made and activated.
QString ProbeOpenGL()
{
    // A function-local static is initialised once even with several threads, so the probe,
    // including a failure, runs once and every later view reuses its result.
    static const QString Result = [] {
        if (!PlatformComposesOpenGL()) return QString(TextNoDeviceContext);
        QOpenGLContext Context;
        Context.setFormat(ViewFormat());
        if (!Context.create()) return QString(TextNoContext);
        // makeCurrent needs a surface, and an offscreen one avoids opening a window; it can still
        // fail to be created.
        QOffscreenSurface Surface;
        Surface.setFormat(Context.format());
        Surface.create();
        if (!Surface.isValid()) return QString(TextNoDeviceContext);
        QString Problem = ContextProblem(Context);
        // Activation is only tried when the format checks passed; doneCurrent runs either way.
        if (Problem.isEmpty() && !Context.makeCurrent(&Surface)) Problem = TextNotCurrent;
        Context.doneCurrent();
        return Problem;
    }();
    return Result;
}

}  // namespace

// Draws the view's scene; mouse events are left to the view, which holds it.
class TViewCanvas : public QOpenGLWidget {
public:
    // The view is the parent widget, and the format is set before the first show, when
    // QOpenGLWidget makes its context.
    explicit TViewCanvas(TMavlekOpenGL3D& AView) : QOpenGLWidget(&AView), FView(AView)
    {
        setFormat(ViewFormat());
        // Mouse events fall through to the parent view, whose handlers pass them to the scene.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    ~TViewCanvas() override
    {
        // Frees the buffer and framebuffer while the context still exists; ReleaseBuffers makes it
        // current itself.
        ReleaseBuffers();
        // The base class destroys the context after this object is gone; its signal must
        // not reach us then.
        if (QOpenGLContext* Context = context()) disconnect(Context, nullptr, this, nullptr);
    }

    bool Initialized() const { return FInitialized; }
    // The standing part must be drawn again (content changed, not just the trail or tool).
    void MarkStandingChanged() { FStandingValid = false; }

    // Draws at once, outside Qt's paint cycle. It makes the context current itself and reports
    // TextNotCurrent if that fails. glFinish makes it return only after GL has finished the frame.
    void RenderNow()
    {
        if (!FInitialized) return;
        makeCurrent();
        if (QOpenGLContext::currentContext() != context()) {
            FView.FailContext(TextNotCurrent);
            return;
        }
        const qreal Ratio = devicePixelRatioF();
        // The viewport is in device pixels: a 300 by 200 widget at ratio 1.5 gets 450 by 300.
        glViewport(0, 0, int(width() * Ratio), int(height() * Ratio));
        PaintFrame();
        glFinish();
        doneCurrent();
    }

    bool event(QEvent* Event) override
    {
        // The base class runs first so that the context creation triggered by Show or Resize has
        // already happened when the check below looks at it.
        const bool Result = QOpenGLWidget::event(Event);
        // The base class makes its context when first shown with a size; say so when it could not.
        if ((Event->type() == QEvent::Show || Event->type() == QEvent::Resize) && !FInitialized && isVisible() &&
            width() > 0 && height() > 0 && (!context() || !context()->isValid()))
            FView.FailContext(TextNoContext);
        return Result;
    }

protected:
    // Qt calls this with the context current; on any problem it returns with FInitialized false,
    // so paintGL and RenderNow then draw nothing.
    void initializeGL() override
    {
        QOpenGLContext* Context = context();
        QString Problem = Context ? ContextProblem(*Context) : QString(TextNoContext);
        if (Problem.isEmpty() && QOpenGLContext::currentContext() != Context) Problem = TextNotCurrent;
        if (!Problem.isEmpty()) {
            FView.FailContext(Problem);
            return;
        }
        // When the context is destroyed its GL objects are freed and FInitialized is cleared, so
        // the next initializeGL call sets everything up again.
        connect(Context, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            ReleaseBuffers();
            FInitialized = false;
        });
        // A large preview is kept in a buffer object where the context has them, so it is not
        // copied to the renderer again in every frame.
        if (Context->functions()->hasOpenGLFeature(QOpenGLFunctions::Buffers)) FPreview.Functions = Context->functions();
        // All ones differs from the scene's counter, which starts at 0 and counts up, so the first
        // SyncPreviewBuffer uploads.
        FUploadedVersion = ~uint64_t(0);
        // The cache needs both framebuffer objects and blitting, since the cached picture is
        // copied into the frame together with its depth.
        FUseStandingCache = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects() &&
                            QOpenGLFramebufferObject::hasOpenGLFramebufferBlit();
        FStandingValid = false;
        glEnable(GL_DEPTH_TEST);
        FInitialized = true;
    }

    void resizeGL(int W, int H) override
    {
        // Zero sizes are skipped; PaintFrame and RenderNow set the viewport again from the widget
        // size anyway.
        if (FInitialized && W > 0 && H > 0) glViewport(0, 0, W, H);
    }

    void paintGL() override
    {
        if (!FInitialized) return;
        // Drawing into a context that is not current would go elsewhere, so this is reported as a
        // failure and nothing is drawn.
        if (QOpenGLContext::currentContext() != context()) {
            FView.FailContext(TextNotCurrent);
            return;
        }
        PaintFrame();
    }

private:
    // Draws a frame. The standing part is kept in a framebuffer of its own with its depth,
    // so a frame in which only the trail or the tool moved copies it and draws just those:
    // the picture is the same as drawing everything, in the same order.
    void PaintFrame()
    {
        // Uploads before either draw path, so both see the current preview buffer.
        SyncPreviewBuffer();
        const TViewScene& Scene = FView.FScene;
        const TViewCamera& Cam = Scene.Camera();
        const qreal Ratio = devicePixelRatioF();
        const QSize Size(int(width() * Ratio), int(height() * Ratio));
        // Without the cache, or at zero size, everything is drawn straight into the frame.
        if (!FUseStandingCache || Size.isEmpty()) {
            DrawScene(Scene, FPreview);
            return;
        }
        // The framebuffer follows the size in device pixels; a new one holds no picture yet, so it
        // is marked invalid.
        if (!FStanding || FStanding->size() != Size) {
            FStanding = std::make_unique<QOpenGLFramebufferObject>(Size, QOpenGLFramebufferObject::CombinedDepthStencil);
            FStandingValid = false;
            // If a framebuffer cannot be made, caching is turned off until initializeGL decides
            // again.
            if (!FStanding->isValid()) {
                FStanding.reset();
                FUseStandingCache = false;
                DrawScene(Scene, FPreview);
                return;
            }
        }
        const TStandingKey Key{Cam.Yaw, Cam.Pitch, Cam.Zoom, Cam.PanX, Cam.PanY, Cam.Width, Cam.Height};
        // The standing part is redrawn when content was marked changed or the camera key differs;
        // otherwise the cached picture is reused as it is.
        if (!FStandingValid || !(Key == FStandingKey)) {
            // Drawing goes into the cache framebuffer until release returns to the widget's own
            // framebuffer.
            FStanding->bind();
            glViewport(0, 0, Size.width(), Size.height());
            ClearFrame();
            SetUpCamera(Cam);
            DrawStandingPart(Scene, FPreview);
            FStanding->release();
            FStandingKey = Key;
            FStandingValid = true;
        }
        const QRect Whole(QPoint(0, 0), Size);
        // Colour, depth and stencil are copied over the whole frame, so the trail and tool are
        // depth-tested against the standing part exactly as in one pass; GL allows only GL_NEAREST
        // when depth is copied.
        QOpenGLFramebufferObject::blitFramebuffer(nullptr, Whole, FStanding.get(), Whole,
                                                  GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                                                  GL_NEAREST);
        // No ClearFrame here, because the copy already replaced the whole frame; the camera is set
        // again because the standing draw may not have run this frame.
        glViewport(0, 0, Size.width(), Size.height());
        SetUpCamera(Cam);
        DrawMovingPart(Scene);
    }

    // Copies a new preview into the buffer object; without one the preview is drawn from memory.
    void SyncPreviewBuffer()
    {
        const TViewScene& Scene = FView.FScene;
        // Skipped without buffer support or when the version is unchanged; every replacement of
        // the preview in the scene changes the version.
        if (!FPreview.Functions || FUploadedVersion == Scene.GCodePreviewVersion()) return;
        FUploadedVersion = Scene.GCodePreviewVersion();
        QOpenGLFunctions& F = *FPreview.Functions;
        const std::vector<TPreviewVertex>& Vertices = Scene.GCodePreview().Vertices;
        // An empty preview frees the buffer; DrawStandingPart then draws no preview at all.
        if (Vertices.empty()) {
            DeleteBuffer();
            return;
        }
        // The buffer name is made once and reused; glBufferData replaces its storage on each
        // upload.
        if (!FPreview.Buffer) F.glGenBuffers(1, &FPreview.Buffer);
        F.glBindBuffer(GL_ARRAY_BUFFER, FPreview.Buffer);
        F.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(Vertices.size() * sizeof(TPreviewVertex)), Vertices.data(),
                       GL_STATIC_DRAW);
        // On an error the buffer is deleted and the preview is drawn from memory; the version is
        // already recorded, so the upload is not retried until the preview changes again.
        const bool Failed = glGetError() != GL_NO_ERROR;
        F.glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (Failed) DeleteBuffer();
    }

    void DeleteBuffer()
    {
        // Needs the context current; both callers ensure that.
        if (FPreview.Buffer) FPreview.Functions->glDeleteBuffers(1, &FPreview.Buffer);
        FPreview.Buffer = 0;
    }

    void ReleaseBuffers()
    {
        // Returns when there is nothing to free or no context to make current.
        if ((!FPreview.Buffer && !FStanding) || !context()) return;
        makeCurrent();
        DeleteBuffer();
        // The framebuffer's destructor frees GL objects, so it must run while the context is
        // current.
        FStanding.reset();
        FStandingValid = false;
        doneCurrent();
    }

    TMavlekOpenGL3D& FView;
    bool FInitialized = false;
    TPreviewBuffer FPreview;
    // The preview version last uploaded.
    uint64_t FUploadedVersion = ~uint64_t(0);
    std::unique_ptr<QOpenGLFramebufferObject> FStanding;
    TStandingKey FStandingKey;
    // False after content changes, a new framebuffer or a release; then the next cached frame
    // redraws the standing part.
    bool FStandingValid = false;
    bool FUseStandingCache = false;
};

TMavlekOpenGL3D::TMavlekOpenGL3D(QWidget* AOwner) : QWidget(AOwner)
{
    // The view takes focus by tab and by click.
    setFocusPolicy(Qt::StrongFocus);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    // The probe runs before a canvas exists; on failure FCanvas stays null and every drawing
    // member returns early.
    const QString Problem = ProbeOpenGL();
    if (Problem.isEmpty()) {
        FCanvas = new TViewCanvas(*this);
        Layout->addWidget(FCanvas);
    } else {
        FailContext(Problem);
    }
    // The scene gets the starting size too, so the camera has an aspect ratio before the first
    // resizeEvent.
    resize(300, 200);
    FScene.SetViewSize(300, 200);

    // Selection colours are part of the standing picture, so a full Repaint follows the signal.
    FScene.OnSelectionChanged = [this] {
        emit SelectionChanged();
        Repaint();
    };
    FScene.OnTabsChanged = [this] {
        emit TabsChanged();
        Repaint();
    };
}

TMavlekOpenGL3D::~TMavlekOpenGL3D() = default;

// True only with a canvas whose initializeGL succeeded and no context error recorded.
bool TMavlekOpenGL3D::Initialized() const { return FCanvas && FCanvas->Initialized() && FContextError.isEmpty(); }

// Marks the standing part stale, so the next frame redraws everything.
void TMavlekOpenGL3D::Repaint()
{
    if (!FCanvas) return;
    FCanvas->MarkStandingChanged();
    FCanvas->update();
}

// Keeps the standing cache; it is still redrawn if the camera key changed.
void TMavlekOpenGL3D::RepaintMoving()
{
    if (FCanvas) FCanvas->update();
}

void TMavlekOpenGL3D::Render()
{
    if (FCanvas && FContextError.isEmpty()) FCanvas->RenderNow();
}

QImage TMavlekOpenGL3D::grabFramebuffer()
{
    // Returns a null image when there is no working canvas.
    if (!FCanvas || !FContextError.isEmpty()) return {};
    return FCanvas->grabFramebuffer();
}

// --- content ----------------------------------------------------------------------------

void TMavlekOpenGL3D::SetContours(const TDXFContourList& AContours)
{
    // Every content setter updates the scene first, then asks for a full repaint.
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

// Tool position and trail belong to the moving part, so the cached standing picture stays valid.
void TMavlekOpenGL3D::SetToolPosition(double X, double Y, double Z)
{
    FScene.SetToolPosition(X, Y, Z);
    RepaintMoving();
}

void TMavlekOpenGL3D::HideToolPosition()
{
    FScene.HideToolPosition();
    RepaintMoving();
}

void TMavlekOpenGL3D::AddTrailPoint(double X, double Y, double Z)
{
    FScene.AddTrailPoint(X, Y, Z);
    RepaintMoving();
}

void TMavlekOpenGL3D::ClearTrail()
{
    FScene.ClearTrail();
    RepaintMoving();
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

// No repaint is requested here; the changed camera differs from the key, so the next frame redraws
// the standing part.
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
    // An unchanged setting returns early and keeps the standing cache.
    if (FScene.ShowGrid() == Value) return;
    FScene.SetShowGrid(Value);
    Repaint();
}

// --- picking, selection, tabs -----------------------------------------------------------

void TMavlekOpenGL3D::HandleClickSelection(int SX, int SY, bool ShiftKey) { FScene.HandleClickSelection(SX, SY, ShiftKey); }

// The scene raises OnSelectionChanged, whose handler emits the signal and repaints.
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

// When a tab is added or removed the scene raises OnTabsChanged, which emits TabsChanged and
// repaints.
void TMavlekOpenGL3D::HandleTabEditClick(int SX, int SY) { FScene.HandleTabEditClick(SX, SY); }

// --- mouse ------------------------------------------------------------------------------

void TMavlekOpenGL3D::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    // Event positions are in logical pixels, the same units as SetViewSize, rounded to whole
    // pixels.
    const QPoint P = Event->position().toPoint();
    // The drag result is not needed: a widget that receives a press gets the following move events
    // until release.
    FScene.MouseDown(ToViewButton(Event->button()), P.x(), P.y());
}

void TMavlekOpenGL3D::mouseMoveEvent(QMouseEvent* Event)
{
    QWidget::mouseMoveEvent(Event);
    const QPoint P = Event->position().toPoint();
    if (FScene.MouseMove(P.x(), P.y())) RepaintMoving();  // the camera is part of the key
}

void TMavlekOpenGL3D::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    const QPoint P = Event->position().toPoint();
    // The Shift state is read at release, when the scene decides whether a click selects or adds.
    FScene.MouseUp(ToViewButton(Event->button()), Event->modifiers().testFlag(Qt::ShiftModifier), P.x(), P.y());
}

void TMavlekOpenGL3D::wheelEvent(QWheelEvent* Event)
{
    // A sideways wheel is not a zoom gesture.
    const int Delta = Event->angleDelta().y();
    // A horizontal-only wheel goes to the base class, which lets it reach parent widgets.
    if (Delta == 0) {
        QWidget::wheelEvent(Event);
        return;
    }
    // The centre-based overload is used, so the zoom does not follow the pointer.
    FScene.MouseWheel(Delta);
    Repaint();
    Event->accept();
}

// --- rendering context ------------------------------------------------------------------

void TMavlekOpenGL3D::resizeEvent(QResizeEvent* Event)
{
    // The scene gets the logical size before the base class handles the event.
    FScene.SetViewSize(width(), height());
    QWidget::resizeEvent(Event);
}

void TMavlekOpenGL3D::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // A failure found before the view was visible, for example in the constructor, is reported
    // once, on the first show.
    if (!FContextError.isEmpty() && !FErrorReported) {
        FErrorReported = true;
        emit ContextFailed(FContextError);
    }
}

void TMavlekOpenGL3D::FailContext(const QString& Message)
{
    // A repeated message is ignored, so Show and Resize events that find the same failure log and
    // emit only once; a different message updates the label and is reported again.
    if (FContextError == Message) return;
    FContextError = Message;
    qWarning("%s", qPrintable(Message));
    // The canvas is hidden so the label fills the layout.
    if (FCanvas) FCanvas->hide();
    if (!FErrorLabel) {
        FErrorLabel = new QLabel(this);
        FErrorLabel->setWordWrap(true);
        FErrorLabel->setAlignment(Qt::AlignCenter);
        // The label lets mouse events through to the view.
        FErrorLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        FErrorLabel->setStyleSheet("color: yellow; background: rgb(38, 38, 46);");
        // Uses the QVBoxLayout made in the constructor before any call to FailContext.
        layout()->addWidget(FErrorLabel);
    }
    FErrorLabel->setText(Message);
    FErrorLabel->show();
    // Once shown, the failure is reported at once; before that, when the view is shown.
    if (isVisible()) {
        FErrorReported = true;
        emit ContextFailed(Message);
    }
}

namespace {

void ClearFrame()
{
    // The same colour as the error label's background: 38/255 is about 0.15 and 46/255 about 0.18.
    // The stencil buffer is not cleared.
    glClearColor(0.15f, 0.15f, 0.18f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SetUpCamera(const TViewCamera& Cam)
{
    // Set on every call, because the cached path draws with the camera more than once per frame.
    glEnable(GL_DEPTH_TEST);
    // Of two lines in the same place the later one in the drawing order is shown, so
    // selections, tabs and the tool stay visible on the grid lines they lie on.
    glDepthFunc(GL_LEQUAL);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Zoom is half the visible height in world units: Zoom 50 with aspect 1.5 shows x from -75 to
    // 75 and y from -50 to 50; anything beyond 1000 units in depth is clipped.
    const double HalfW = double(Cam.Zoom) * Cam.Aspect();
    glOrtho(-HalfW, HalfW, -double(Cam.Zoom), double(Cam.Zoom), -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The last call acts first on each vertex: it is panned, then turned by Yaw about Z and then
    // tilted by Pitch about X, so both rotations pivot on the world origin.
    glRotatef(-Cam.Pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(Cam.Yaw, 0.0f, 0.0f, 1.0f);
    glTranslatef(Cam.PanX, Cam.PanY, 0.0f);
}

// Grid, axes, stock, contours, toolpaths, tabs and the preview: everything that stays while
// the machine moves.
void DrawStandingPart(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer)
{
    const TViewCamera& Cam = Scene.Camera();
    const float Step = GridStepForZoom(Cam.Zoom);
    // The grid spans 20 steps each way from the origin.
    const float Extent = 20.0f * Step;

    glLineWidth(1.0f);
    if (Scene.ShowGrid()) {
        glColor3f(0.35f, 0.35f, 0.4f);
        glBegin(GL_LINES);
        // 41 lines in each direction: with a step of 10 they lie at -200, -190, up to 200.
        for (int I = -20; I <= 20; ++I) {
            glVertex3f(-Extent, float(I) * Step, 0.0f);
            glVertex3f(Extent, float(I) * Step, 0.0f);
            glVertex3f(float(I) * Step, -Extent, 0.0f);
            glVertex3f(float(I) * Step, Extent, 0.0f);
        }
        glEnd();
    }

    // The X axis is red and the Y axis green, both at Z 0 and 1.5 times as long as the grid
    // reaches.
    glLineWidth(2.5f);
    glBegin(GL_LINES);
    glColor3f(0.9f, 0.2f, 0.2f);
    glVertex3f(-1.5f * Extent, 0.0f, 0.0f);
    glVertex3f(1.5f * Extent, 0.0f, 0.0f);
    glColor3f(0.2f, 0.9f, 0.2f);
    glVertex3f(0.0f, -1.5f * Extent, 0.0f);
    glVertex3f(0.0f, 1.5f * Extent, 0.0f);
    glEnd();

    if (Scene.HasStock()) {
        const double X0 = Scene.StockOriginX(), Y0 = Scene.StockOriginY();
        const double X1 = X0 + Scene.StockWidth(), Y1 = Y0 + Scene.StockHeight();
        // The stock reaches from its top at Z 0 down to minus its thickness: two outlines and four
        // vertical edges.
        const double Bottom = -Scene.StockThickness();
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

    // A placeholder triangle is drawn only when there are neither contours nor toolpath contours.
    if (Scene.Contours().empty()) {
        if (Scene.ToolpathContours().empty()) {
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
        const TLineBatch& Lines = Scene.ContourLines();
        BindVertices(Lines.Vertices);
        // Selection is looked up by Run.Source, the contour's index, because contours with fewer
        // than two drawable points have no run and run numbers can fall behind contour numbers.
        for (const TLineBatch::TRun& Run : Lines.Runs) {
            if (Scene.IsSelected(Run.Source))
                glColor3f(1.0f, 1.0f, 1.0f);
            else
                glColor3f(0.95f, 0.75f, 0.15f);
            DrawRun(Run);
        }
    }

    const std::vector<double>& Depths = Scene.PassDepths();
    const TLineBatch& Flat = Scene.ToolpathContourLines();
    // The flat toolpath contours are drawn once per pass, lifted to that pass's depth times
    // ZExaggeration: depths -1 and -2 with exaggeration 2 give Z -2 and -4; a non-finite depth
    // skips its pass.
    if (!Scene.ToolpathContours().empty() && !Depths.empty()) {
        BindVertices(Flat.Vertices);
        for (size_t K = 0; K < Depths.size(); ++K) {
            const double Z = Depths[K] * Scene.ZExaggeration;
            if (!std::isfinite(Z)) continue;
            PassColour(K, Depths.size());
            glPushMatrix();
            glTranslated(0.0, 0.0, Z);
            for (const TLineBatch::TRun& Run : Flat.Runs)
                DrawRun(Run);
            glPopMatrix();
        }
    }

    const TLineBatch& Passes = Scene.ToolpathPassLines();
    if (!Passes.Runs.empty()) {
        BindVertices(Passes.Vertices);
        glPushMatrix();
        // The passes carry their own Z, which is scaled by ZExaggeration; each run is coloured by
        // its pass index over the pass count, so with 4 passes red goes from 0.35 to 0.8.
        glScalef(1.0f, 1.0f, Scene.ZExaggeration);
        for (const TLineBatch::TRun& Run : Passes.Runs) {
            PassColour(Run.Source, Scene.ToolpathPasses().size());
            DrawRun(Run);
        }
        glPopMatrix();
    }

    const std::vector<double>& Tabs = Scene.GetTabFractions();
    if (!Tabs.empty() && Scene.TabEditContour().size() > 1) {
        // Cross size follows Zoom, so tabs keep their size on screen: Zoom 100 gives arms 1.5
        // units out from the tab point.
        const float S = 0.015f * Cam.Zoom;
        glLineWidth(3.0f);
        glColor3f(1.0f, 0.15f, 0.15f);
        glBegin(GL_LINES);
        for (const double Fraction : Tabs) {
            const TPointF P = PointOnContourAtFraction(Scene.TabEditContour(), Fraction);
            // Points that cannot be placed on the contour are skipped.
            if (!std::isfinite(P.X) || !std::isfinite(P.Y)) continue;
            glVertex3f(P.X - S, P.Y - S, 0.0f);
            glVertex3f(P.X + S, P.Y + S, 0.0f);
            glVertex3f(P.X - S, P.Y + S, 0.0f);
            glVertex3f(P.X + S, P.Y - S, 0.0f);
        }
        glEnd();
        glLineWidth(1.0f);
    }

    const TGCodePreview& Preview = Scene.GCodePreview();
    if (!Preview.Empty()) {
        glColor3f(0.2f, 0.85f, 0.95f);
        // With a buffer bound, the null pointer means offset 0 into it; without one the vertices
        // come from memory.
        if (PreviewBuffer.Buffer) {
            PreviewBuffer.Functions->glBindBuffer(GL_ARRAY_BUFFER, PreviewBuffer.Buffer);
            glVertexPointer(3, GL_FLOAT, sizeof(TPreviewVertex), nullptr);
        } else {
            BindVertices(Preview.Vertices);
        }
        for (size_t I = 0; I < Preview.SegmentCount(); ++I)
            glDrawArrays(GL_LINE_STRIP, GLint(Preview.SegmentStarts[I]),
                         GLsizei(Preview.SegmentStarts[I + 1] - Preview.SegmentStarts[I]));
        // Unbinding lets later BindVertices calls read client memory again.
        if (PreviewBuffer.Buffer) PreviewBuffer.Functions->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glLineWidth(1.0f);
}

// The trail and the tool marker, drawn last.
void DrawMovingPart(const TViewScene& Scene)
{
    const TViewCamera& Cam = Scene.Camera();
    glEnableClientState(GL_VERTEX_ARRAY);
    const std::vector<TPreviewVertex>& Trail = Scene.Trail();
    // A line needs at least two trail points.
    if (Trail.size() > 1) {
        glLineWidth(2.0f);
        glColor3f(0.2f, 0.9f, 0.3f);
        BindVertices(Trail);
        glDrawArrays(GL_LINE_STRIP, 0, GLsizei(Trail.size()));
    }
    glDisableClientState(GL_VERTEX_ARRAY);

    const TToolpathPoint3D T = Scene.ToolMarker();
    // The marker is a three-axis cross, 2% of Zoom in size; it is not scaled by ZExaggeration, and
    // a non-finite coordinate hides it.
    if (Scene.HasToolMarker() && std::isfinite(T.X) && std::isfinite(T.Y) && std::isfinite(T.Z)) {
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

// Draws everything in the same order as the cached path, so both paths give the same picture.
void DrawScene(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer)
{
    ClearFrame();
    SetUpCamera(Scene.Camera());
    DrawStandingPart(Scene, PreviewBuffer);
    DrawMovingPart(Scene);
}

}  // namespace
