#include "views/View3D.h"

#include <QKeyEvent>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtGlobal>

#include <GL/gl.h>

#include <cmath>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "views/PreviewDetail.h"
#include "views/ViewDrawing.h"

namespace {

// The context's failures; the view shows them in the window's language.
const char* const TextNoDeviceContext =
    QT_TRANSLATE_NOOP("TView3D", "MavlekOpenGL3D: Device Context konnte nicht ermittelt werden.");
const char* const TextNoPixelFormat =
    QT_TRANSLATE_NOOP("TView3D", "MavlekOpenGL3D: Kein passendes Pixelformat gefunden.");
const char* const TextPixelFormatNotSet =
    QT_TRANSLATE_NOOP("TView3D", "MavlekOpenGL3D: Pixelformat konnte nicht gesetzt werden.");
const char* const TextNoContext =
    QT_TRANSLATE_NOOP("TView3D", "MavlekOpenGL3D: Rendering Context konnte nicht erzeugt werden.");
const char* const TextNotCurrent =
    QT_TRANSLATE_NOOP("TView3D", "MavlekOpenGL3D: Rendering Context konnte nicht aktiviert werden.");

TViewMouseButton ToViewButton(Qt::MouseButton Button)
{
    switch (Button) {
    case Qt::LeftButton:
        return TViewMouseButton::Left;
    case Qt::RightButton:
        return TViewMouseButton::Right;
    default:
        return TViewMouseButton::Other;
    }
}

// What the standing part of a frame was drawn with; the same key draws the same picture.
struct TStandingKey {
    float Yaw = 0, Pitch = 0, Zoom = 0, PanX = 0, PanY = 0;
    int Width = 0, Height = 0;
    const TGCodePreview* Detail = nullptr; // the level of detail drawn, none for the full preview
    bool operator==(const TStandingKey&) const = default;
};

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
    const QString Name = QGuiApplication::platformName();
    return Name == "xcb" || Name.startsWith("wayland") || Name == "eglfs" || Name == "windows" ||
           Name == "cocoa";
}

// Tries once per process whether a context of the view's kind can be made and activated.
QString ProbeOpenGL()
{
    static const QString Result = [] {
        if (!PlatformComposesOpenGL()) return QString(TextNoDeviceContext);
        QOpenGLContext Context;
        Context.setFormat(ViewFormat());
        if (!Context.create()) return QString(TextNoContext);
        QOffscreenSurface Surface;
        Surface.setFormat(Context.format());
        Surface.create();
        if (!Surface.isValid()) return QString(TextNoDeviceContext);
        QString Problem = ContextProblem(Context);
        if (Problem.isEmpty() && !Context.makeCurrent(&Surface)) Problem = TextNotCurrent;
        Context.doneCurrent();
        return Problem;
    }();
    return Result;
}

// A software rasteriser bins every line of a frame into tens of MiB of scratch memory and
// frees it when the frame is done. With its default, ever-adapting limits glibc hands the free
// top of the heap back to the kernel after a large frame (the full preview at rest), and the
// next frames (the first ones drawn while the camera moves) fault all those pages in afresh:
// thousands of faults, two to three times the time of a frame. The heap keeps that much free
// memory instead; blocks below 32 MiB come from the heap, as glibc's adaptive limit has it.
void KeepFrameScratchMemory()
{
#if defined(__GLIBC__)
    static const bool Done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        return true;
    }();
    (void)Done;
#endif
}

} // namespace

// Draws the view's scene; mouse events are left to the view, which holds it.
class TViewCanvas : public QOpenGLWidget
{
  public:
    explicit TViewCanvas(TView3D& AView)
        : QOpenGLWidget(&AView), FView(AView), FDetail([this] {
              // On the building thread: the frame is drawn again on the UI thread.
              QMetaObject::invokeMethod(
                  this,
                  [this] {
                      if (FView.CameraMoving()) update();
                  },
                  Qt::QueuedConnection);
          })
    {
        setFormat(ViewFormat());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        FRestStep = new QTimer(this);
        FRestStep->setSingleShot(true);
        FRestStep->setInterval(0);
        connect(FRestStep, &QTimer::timeout, this, [this] { DrawRestStep(); });
    }

    ~TViewCanvas() override
    {
        ReleaseBuffers();
        // The base class destroys the context after this object is gone; its signal must
        // not reach us then.
        if (QOpenGLContext* Context = context()) disconnect(Context, nullptr, this, nullptr);
    }

    bool Initialized() const { return FInitialized; }
    size_t DrawnPreviewPoints() const { return FDrawnPreviewPoints; }
    // The standing part must be drawn again (content changed, not just the trail or tool).
    void MarkStandingChanged()
    {
        FStandingValid = false;
        FRestInSteps = false;
    }
    bool DrawingRestInSteps() const { return FRestInSteps; }

    void RenderNow()
    {
        if (!FInitialized) return;
        makeCurrent();
        if (QOpenGLContext::currentContext() != context()) {
            FView.FailContext(TextNotCurrent);
            return;
        }
        const qreal Ratio = devicePixelRatioF();
        glViewport(0, 0, int(width() * Ratio), int(height() * Ratio));
        PaintFrame();
        glFinish();
        doneCurrent();
    }

    bool event(QEvent* Event) override
    {
        const bool Result = QOpenGLWidget::event(Event);
        // The base class makes its context when first shown with a size; say so when it could not.
        if ((Event->type() == QEvent::Show || Event->type() == QEvent::Resize) && !FInitialized &&
            isVisible() && width() > 0 && height() > 0 && (!context() || !context()->isValid()))
            FView.FailContext(TextNoContext);
        return Result;
    }

  protected:
    void initializeGL() override
    {
        QOpenGLContext* Context = context();
        QString Problem = Context ? ContextProblem(*Context) : QString(TextNoContext);
        if (Problem.isEmpty() && QOpenGLContext::currentContext() != Context) Problem = TextNotCurrent;
        if (!Problem.isEmpty()) {
            FView.FailContext(Problem);
            return;
        }
        KeepFrameScratchMemory();
        connect(Context, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            ReleaseBuffers();
            FInitialized = false;
        });
        // A large preview is kept in a buffer object where the context has them, so it is not
        // copied to the renderer again in every frame.
        if (Context->functions()->hasOpenGLFeature(QOpenGLFunctions::Buffers))
            FPreview.Functions = Context->functions();
        FUploadedVersion = ~uint64_t(0);
        FUseStandingCache = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects() &&
                            QOpenGLFramebufferObject::hasOpenGLFramebufferBlit();
        FStandingValid = false;
        glEnable(GL_DEPTH_TEST);
        FInitialized = true;
    }

    void resizeGL(int W, int H) override
    {
        if (FInitialized && W > 0 && H > 0) glViewport(0, 0, W, H);
    }

    void paintGL() override
    {
        if (!FInitialized) return;
        if (QOpenGLContext::currentContext() != context()) {
            FView.FailContext(TextNotCurrent);
            return;
        }
        PaintFrame();
    }

  private:
    // Draws a frame. The standing part is kept in a framebuffer of its own with its depth,
    // so a frame in which only the trail or the tool moved copies it and draws just those:
    // the picture is the same as drawing everything, in the same order. While the camera
    // turns, every frame has a new standing part: it is drawn straight into the widget, which
    // saves the copy and lets the trail be set up while the rest is still being rasterised.
    // A frame whose camera stays (the drag pauses, a status report arrives) keeps it again.
    void PaintFrame()
    {
        SyncPreviewBuffer();
        const TViewScene& Scene = FView.FScene;
        const TViewCamera& Cam = Scene.Camera();
        const TPreviewBuffer Preview = ChoosePreview();
        FDrawnPreviewPoints =
            Preview.Preview ? Preview.Preview->PointCount() : Scene.GCodePreview().PointCount();
        const qreal Ratio = devicePixelRatioF();
        const QSize Size(int(width() * Ratio), int(height() * Ratio));
        if (!FUseStandingCache || Size.isEmpty()) {
            DrawScene(Scene, Preview);
            return;
        }
        if (!FStanding || FStanding->size() != Size) {
            FStanding = std::make_unique<QOpenGLFramebufferObject>(
                Size, QOpenGLFramebufferObject::CombinedDepthStencil);
            FStandingValid = false;
            if (!FStanding->isValid()) {
                FStanding.reset();
                FUseStandingCache = false;
                DrawScene(Scene, Preview);
                return;
            }
        }
        const TStandingKey Key{Cam.Yaw,  Cam.Pitch, Cam.Zoom,   Cam.PanX,
                               Cam.PanY, Cam.Width, Cam.Height, Preview.Preview};
        // The widget's own framebuffer, named explicitly: outside a paint event the context's
        // default framebuffer is not the widget's.
        const GLuint Target = defaultFramebufferObject();
        QOpenGLExtraFunctions& F = *context()->extraFunctions();
        const bool Kept = FStandingValid && Key == FStandingKey;
        const bool CameraTurned = !(Key == FLastKey);
        FLastKey = Key;
        if (!Kept && CameraTurned && FView.CameraMoving()) {
            FRestInSteps = false;
            F.glBindFramebuffer(GL_FRAMEBUFFER, Target);
            glViewport(0, 0, Size.width(), Size.height());
            DrawScene(Scene, Preview);
            return;
        }
        if (!Kept && !(FRestInSteps && FRestKey == Key)) {
            // A large preview at rest: its level of detail now, the full picture in steps.
            TPreviewBuffer Shown = Preview;
            FRestInSteps = false;
            if (!Preview.Preview && FView.DrawRestInSteps() &&
                Scene.GCodePreview().PointCount() > TView3D::RestStepPoints) {
                if (auto Level = FDetail.Level(Cam.WorldPerPixel(0.0f))) {
                    Shown = Drawn(std::move(Level));
                    FRestShownPoints = Shown.Preview->PointCount();
                    FRestInSteps = true;
                    FRestKey = Key;
                    FRestNext = 0;
                    FRestStarted = false;
                    FRestStep->start();
                }
            }
            FStanding->bind();
            glViewport(0, 0, Size.width(), Size.height());
            ClearFrame();
            SetUpCamera(Cam);
            DrawStandingPart(Scene, Shown);
            FStandingKey = Key;
            FStandingValid = !FRestInSteps;
        }
        if (FRestInSteps) FDrawnPreviewPoints = FRestShownPoints;
        F.glBindFramebuffer(GL_READ_FRAMEBUFFER, FStanding->handle());
        F.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Target);
        F.glBlitFramebuffer(0, 0, Size.width(), Size.height(), 0, 0, Size.width(), Size.height(),
                            GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        F.glBindFramebuffer(GL_FRAMEBUFFER, Target);
        glViewport(0, 0, Size.width(), Size.height());
        SetUpCamera(Cam);
        DrawMovingPart(Scene);
    }

    // The full preview, or while the camera moves the level of detail of the current zoom
    // once it is built. At rest the level is asked for too, so it is ready when a drag starts.
    TPreviewBuffer ChoosePreview()
    {
        const TViewScene& Scene = FView.FScene;
        const bool Large = Scene.GCodePreview().PointCount() >= TView3D::DetailMinPoints;
        std::shared_ptr<const TGCodePreview> Level;
        if (Large) Level = FDetail.Level(Scene.Camera().WorldPerPixel(0.0f));
        if (!Large || !Level || !FView.CameraMoving()) {
            FDrawnDetail.reset();
            return FPreview;
        }
        return Drawn(std::move(Level));
    }

    // The level of detail to draw, copied to its buffer object when it is another one.
    TPreviewBuffer Drawn(std::shared_ptr<const TGCodePreview> Level)
    {
        if (Level != FDrawnDetail) {
            FDrawnDetail = std::move(Level);
            UploadDetail();
        }
        TPreviewBuffer Result;
        Result.Functions = FPreview.Functions;
        Result.Buffer = FDetailBuffer;
        Result.Preview = FDrawnDetail.get();
        return Result;
    }

    // One step of the full picture at rest: the standing part without the preview first, then
    // RestStepPoints points of the preview; after the last step the picture is shown.
    void DrawRestStep()
    {
        if (!FRestInSteps || !FInitialized || !context()) return;
        const TViewScene& Scene = FView.FScene;
        const TViewCamera& Cam = Scene.Camera();
        const qreal Ratio = devicePixelRatioF();
        const QSize Size(int(width() * Ratio), int(height() * Ratio));
        const TStandingKey Key{Cam.Yaw,  Cam.Pitch, Cam.Zoom,   Cam.PanX,
                               Cam.PanY, Cam.Width, Cam.Height, nullptr};
        // The camera moved on or the content changed: the next frame starts again.
        if (!(Key == FRestKey) || FView.CameraMoving() || Size != FStanding->size()) {
            FRestInSteps = false;
            FStandingValid = false;
            update();
            return;
        }
        makeCurrent();
        if (!FRestFrame || FRestFrame->size() != Size) {
            FRestFrame = std::make_unique<QOpenGLFramebufferObject>(
                Size, QOpenGLFramebufferObject::CombinedDepthStencil);
            if (!FRestFrame->isValid()) {
                FRestFrame.reset();
                FRestInSteps = false;
                FStandingValid = false;
                doneCurrent();
                update();
                return;
            }
        }
        FRestFrame->bind();
        glViewport(0, 0, Size.width(), Size.height());
        if (!FRestStarted) {
            ClearFrame();
            SetUpCamera(Cam);
            DrawStandingPart(Scene, FPreview, 0);
            FRestStarted = true;
        }
        const TGCodePreview& Preview = Scene.GCodePreview();
        size_t Last = FRestNext, Points = 0;
        while (Last < Preview.SegmentCount() && Points < TView3D::RestStepPoints) {
            Points += Preview.SegmentStarts[Last + 1] - Preview.SegmentStarts[Last];
            ++Last;
        }
        SetUpCamera(Cam);
        DrawPreviewSegments(Scene, FPreview, FRestNext, Last);
        FRestNext = Last;
        FRestFrame->release();
        doneCurrent();
        if (FRestNext < Preview.SegmentCount()) {
            FRestStep->start();
            return;
        }
        std::swap(FStanding, FRestFrame);
        FStandingKey = FRestKey;
        FStandingValid = true;
        FRestInSteps = false;
        update();
    }

    void UploadDetail()
    {
        if (!FPreview.Functions) return;
        QOpenGLFunctions& F = *FPreview.Functions;
        if (!FDetailBuffer) F.glGenBuffers(1, &FDetailBuffer);
        F.glBindBuffer(GL_ARRAY_BUFFER, FDetailBuffer);
        F.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(FDrawnDetail->Vertices.size() * sizeof(TPreviewVertex)),
                       FDrawnDetail->Vertices.data(), GL_STATIC_DRAW);
        const bool Failed = glGetError() != GL_NO_ERROR;
        F.glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (Failed) {
            F.glDeleteBuffers(1, &FDetailBuffer);
            FDetailBuffer = 0;
        }
    }

  public:
    // Hands a new preview to the level-of-detail builder, which drops the old one's levels and
    // any build of them still running.
    void SyncDetailSource()
    {
        const TViewScene& Scene = FView.FScene;
        if (FSourceVersion == Scene.GCodePreviewVersion()) return;
        FSourceVersion = Scene.GCodePreviewVersion();
        FDetail.SetSource(Scene.SharedGCodePreview());
        FDrawnDetail.reset();
    }

  private:
    // Copies a new preview into the buffer object; without one the preview is drawn from memory.
    void SyncPreviewBuffer()
    {
        const TViewScene& Scene = FView.FScene;
        SyncDetailSource();
        if (!FPreview.Functions || FUploadedVersion == Scene.GCodePreviewVersion()) return;
        FUploadedVersion = Scene.GCodePreviewVersion();
        QOpenGLFunctions& F = *FPreview.Functions;
        const std::vector<TPreviewVertex>& Vertices = Scene.GCodePreview().Vertices;
        if (Vertices.empty()) {
            DeleteBuffer();
            return;
        }
        if (!FPreview.Buffer) F.glGenBuffers(1, &FPreview.Buffer);
        F.glBindBuffer(GL_ARRAY_BUFFER, FPreview.Buffer);
        F.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(Vertices.size() * sizeof(TPreviewVertex)), Vertices.data(),
                       GL_STATIC_DRAW);
        const bool Failed = glGetError() != GL_NO_ERROR;
        F.glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (Failed) DeleteBuffer();
    }

    void DeleteBuffer()
    {
        if (FPreview.Buffer) FPreview.Functions->glDeleteBuffers(1, &FPreview.Buffer);
        FPreview.Buffer = 0;
    }

    void ReleaseBuffers()
    {
        if (FDetailBuffer && context()) {
            makeCurrent();
            FPreview.Functions->glDeleteBuffers(1, &FDetailBuffer);
            doneCurrent();
        }
        FDetailBuffer = 0;
        FDrawnDetail.reset();
        if ((!FPreview.Buffer && !FStanding) || !context()) return;
        makeCurrent();
        DeleteBuffer();
        FStanding.reset();
        FRestFrame.reset();
        FStandingValid = false;
        FRestInSteps = false;
        doneCurrent();
    }

    TView3D& FView;
    bool FInitialized = false;
    TPreviewBuffer FPreview;
    uint64_t FUploadedVersion = ~uint64_t(0);
    std::unique_ptr<QOpenGLFramebufferObject> FStanding;
    TStandingKey FStandingKey;
    TStandingKey FLastKey; // of the frame before
    bool FStandingValid = false;
    bool FUseStandingCache = false;
    uint64_t FSourceVersion = ~uint64_t(0);
    TPreviewDetailCache FDetail;
    std::shared_ptr<const TGCodePreview> FDrawnDetail; // the level in FDetailBuffer
    GLuint FDetailBuffer = 0;
    // The full picture at rest drawn in steps into FRestFrame, for the camera of FRestKey;
    // meanwhile FStanding holds that camera's picture with the level of detail.
    bool FRestInSteps = false;
    bool FRestStarted = false; // the standing part without the preview is drawn
    TStandingKey FRestKey;
    size_t FRestNext = 0;        // the next preview polyline to draw
    size_t FRestShownPoints = 0; // of the level shown meanwhile
    std::unique_ptr<QOpenGLFramebufferObject> FRestFrame;
    QTimer* FRestStep = nullptr;
    size_t FDrawnPreviewPoints = 0;
};

TView3D::TView3D(QWidget* AOwner) : QWidget(AOwner)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    const QString Problem = ProbeOpenGL();
    if (Problem.isEmpty()) {
        FCanvas = new TViewCanvas(*this);
        Layout->addWidget(FCanvas);
    } else {
        FailContext(Problem);
    }
    resize(300, 200);
    FScene.SetViewSize(300, 200);
    setToolTip(tr("Linke Taste ziehen: drehen\nRechte Taste ziehen: verschieben\n"
                  "Rad: zoomen um den Punkt unter dem Zeiger\n"
                  "Klick (CAM): Kontur wählen, mit Umschalt dazunehmen"));

    // A wheel gesture has no end of its own: the camera rests once the steps stop.
    FWheelRest = new QTimer(this);
    FWheelRest->setSingleShot(true);
    FWheelRest->setInterval(WheelRestMilliseconds);
    connect(FWheelRest, &QTimer::timeout, this, [this] {
        if (!FDragMoved) Repaint();
    });

    FScene.OnSelectionChanged = [this] {
        emit SelectionChanged();
        Repaint();
    };
    FScene.OnTabsChanged = [this] {
        emit TabsChanged();
        Repaint();
    };
}

TView3D::~TView3D() = default;

bool TView3D::Initialized() const
{
    return FCanvas && FCanvas->Initialized() && FContextError.isEmpty();
}

void TView3D::Repaint()
{
    if (!FCanvas) return;
    FCanvas->MarkStandingChanged();
    FCanvas->update();
}

void TView3D::RepaintMoving()
{
    if (FCanvas) FCanvas->update();
}

void TView3D::SetDrawRestInSteps(bool Value)
{
    if (FDrawRestInSteps == Value) return;
    FDrawRestInSteps = Value;
    Repaint();
}

bool TView3D::DrawingRestInSteps() const
{
    return FCanvas && FCanvas->DrawingRestInSteps();
}

bool TView3D::CameraMoving() const
{
    return FDragMoved || FWheelRest->isActive();
}

size_t TView3D::DrawnPreviewPoints() const
{
    return FCanvas ? FCanvas->DrawnPreviewPoints() : 0;
}

void TView3D::Render()
{
    if (FCanvas && FContextError.isEmpty()) FCanvas->RenderNow();
}

QImage TView3D::grabFramebuffer()
{
    if (!FCanvas || !FContextError.isEmpty()) return {};
    return FCanvas->grabFramebuffer();
}

// --- content ----------------------------------------------------------------------------

void TView3D::SetContours(const TDXFContourList& AContours)
{
    FScene.SetContours(AContours);
    Repaint();
}

void TView3D::ClearContours()
{
    FScene.ClearContours();
    Repaint();
}

void TView3D::SetToolpathWithDepths(const TToolpathSet& AContours, const std::vector<double>& APassDepths)
{
    FScene.SetToolpathWithDepths(AContours, APassDepths);
    Repaint();
}

void TView3D::SetToolpathPasses(const TToolpathPassList& APasses, bool AKeepView)
{
    FScene.SetToolpathPasses(APasses, AKeepView);
    Repaint();
}

void TView3D::ClearToolpath()
{
    FScene.ClearToolpath();
    Repaint();
}

void TView3D::SetStock(double OriginX, double OriginY, double Width, double Height, double Thickness)
{
    FScene.SetStock(OriginX, OriginY, Width, Height, Thickness);
    Repaint();
}

void TView3D::ClearStock()
{
    FScene.ClearStock();
    Repaint();
}

void TView3D::SetGCodePreview(const TToolpathPassList& ASegments)
{
    FScene.SetGCodePreview(ASegments);
    if (FCanvas) FCanvas->SyncDetailSource();
    Repaint();
}

void TView3D::SetGCodePreview(TGCodePreview&& APreview)
{
    FScene.SetGCodePreview(std::move(APreview));
    if (FCanvas) FCanvas->SyncDetailSource();
    Repaint();
}

void TView3D::ClearGCodePreview()
{
    FScene.ClearGCodePreview();
    if (FCanvas) FCanvas->SyncDetailSource();
    Repaint();
}

void TView3D::SetToolPosition(double X, double Y, double Z)
{
    FScene.SetToolPosition(X, Y, Z);
    RepaintMoving();
}

void TView3D::HideToolPosition()
{
    FScene.HideToolPosition();
    RepaintMoving();
}

void TView3D::AddTrailPoint(double X, double Y, double Z)
{
    FScene.AddTrailPoint(X, Y, Z);
    RepaintMoving();
}

void TView3D::ClearTrail()
{
    FScene.ClearTrail();
    RepaintMoving();
}

// --- camera -----------------------------------------------------------------------------

void TView3D::SetTopView()
{
    FScene.Camera().SetTopView();
    Repaint();
}

void TView3D::SetFrontView()
{
    FScene.Camera().SetFrontView();
    Repaint();
}

void TView3D::SetIsoView()
{
    FScene.Camera().SetIsoView();
    Repaint();
}

void TView3D::ResetView()
{
    FScene.Camera().ResetView();
    Repaint();
}

void TView3D::FitView()
{
    FScene.FitView();
}

void TView3D::ZoomIn()
{
    FScene.Camera().ZoomIn();
    Repaint();
}

void TView3D::ZoomOut()
{
    FScene.Camera().ZoomOut();
    Repaint();
}

void TView3D::SetPitch(float Value)
{
    FScene.Camera().SetPitch(Value);
}

void TView3D::SetShowGrid(bool Value)
{
    if (FScene.ShowGrid() == Value) return;
    FScene.SetShowGrid(Value);
    Repaint();
}

void TView3D::SetShowRapids(bool Value)
{
    if (FScene.ShowRapids() == Value) return;
    FScene.SetShowRapids(Value);
    Repaint();
}

void TView3D::SetTabMarkers(std::vector<TPointF> Points)
{
    FScene.SetTabMarkers(std::move(Points));
    Repaint();
}

// --- picking, selection, tabs -----------------------------------------------------------

void TView3D::HandleClickSelection(int SX, int SY, bool ShiftKey)
{
    FScene.HandleClickSelection(SX, SY, ShiftKey);
}

void TView3D::ClearSelection()
{
    FScene.ClearSelection();
}

void TView3D::SelectAllContours()
{
    FScene.SelectAllContours();
}

void TView3D::keyPressEvent(QKeyEvent* Event)
{
    // A drawing of thousands of outlines is picked whole with one key instead of a click each.
    if (Event->matches(QKeySequence::SelectAll)) {
        SelectAllContours();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TView3D::SetTabEditContour(const TContour& AContour)
{
    FScene.SetTabEditContour(AContour);
    Repaint();
}

void TView3D::SetTabFractions(const std::vector<double>& AFractions)
{
    FScene.SetTabFractions(AFractions);
    Repaint();
}

void TView3D::HandleTabEditClick(int SX, int SY)
{
    FScene.HandleTabEditClick(SX, SY);
}

// --- mouse ------------------------------------------------------------------------------

void TView3D::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    const QPoint P = Event->position().toPoint();
    FScene.MouseDown(ToViewButton(Event->button()), P.x(), P.y());
}

void TView3D::mouseMoveEvent(QMouseEvent* Event)
{
    QWidget::mouseMoveEvent(Event);
    const QPoint P = Event->position().toPoint();
    if (FScene.MouseMove(P.x(), P.y())) {
        FDragMoved = true;
        RepaintMoving(); // the camera is part of the key
    }
}

void TView3D::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    const QPoint P = Event->position().toPoint();
    FScene.MouseUp(ToViewButton(Event->button()), Event->modifiers().testFlag(Qt::ShiftModifier), P.x(),
                   P.y());
    // The drag is over: the full preview again.
    if (FDragMoved && FScene.DragMode() == TDragMode::dmNone) {
        FDragMoved = false;
        if (!FWheelRest->isActive()) Repaint();
    }
}

void TView3D::wheelEvent(QWheelEvent* Event)
{
    // A sideways wheel is not a zoom gesture.
    const int Delta = Event->angleDelta().y();
    if (Delta == 0) {
        QWidget::wheelEvent(Event);
        return;
    }
    const QPoint P = Event->position().toPoint();
    FScene.MouseWheel(Delta, P.x(), P.y());
    FWheelRest->start();
    RepaintMoving(); // the camera is part of the key
    Event->accept();
}

// --- rendering context ------------------------------------------------------------------

void TView3D::resizeEvent(QResizeEvent* Event)
{
    FScene.SetViewSize(width(), height());
    QWidget::resizeEvent(Event);
}

void TView3D::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    if (!FContextError.isEmpty() && !FErrorReported) {
        FErrorReported = true;
        emit ContextFailed(FContextError);
    }
}

void TView3D::FailContext(const QString& Problem)
{
    // The problems are the texts above, shown in the window's language.
    const QString Message = QCoreApplication::translate("TView3D", Problem.toUtf8().constData());
    if (FContextError == Message) return;
    FContextError = Message;
    qWarning("%s", qPrintable(Message));
    if (FCanvas) FCanvas->hide();
    if (!FErrorLabel) {
        FErrorLabel = new QLabel(this);
        FErrorLabel->setWordWrap(true);
        FErrorLabel->setAlignment(Qt::AlignCenter);
        FErrorLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        FErrorLabel->setStyleSheet("color: yellow; background: rgb(38, 38, 46);");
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
