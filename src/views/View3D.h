#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "views/ViewScene.h"

class QLabel;
class QTimer;
class TViewCanvas;

// The program's 3D view: an orthographic, orbitable view of the grid, stock, contours,
// toolpaths, tabs, G-code preview, tool marker and trail. Content, camera and picking live
// in TViewScene; this widget handles the mouse and hosts the OpenGL canvas that draws.
//
// The canvas (a QOpenGLWidget with a compatibility context) is only created when this
// process can get such a context: Qt takes down the whole window that holds a
// QOpenGLWidget when OpenGL is missing. Without one the view shows why and draws nothing.
class TView3D : public QWidget
{
    Q_OBJECT

  public:
    explicit TView3D(QWidget* AOwner = nullptr);
    ~TView3D() override;

    void SetContours(const TDXFContourList& AContours);
    void ClearContours();
    void SetToolpathWithDepths(const TToolpathSet& AContours, const std::vector<double>& APassDepths);
    void SetToolpathPasses(const TToolpathPassList& APasses, bool AKeepView);
    void ClearToolpath();
    void SetStock(double OriginX, double OriginY, double Width, double Height, double Thickness);
    void ClearStock();
    void SetGCodePreview(const TToolpathPassList& ASegments);
    void SetGCodePreview(TGCodePreview&& APreview);
    void ClearGCodePreview();
    void SetToolPosition(double X, double Y, double Z);
    void HideToolPosition();
    void AddTrailPoint(double X, double Y, double Z);
    void ClearTrail();
    void SetTopView();
    void SetFrontView();
    void SetIsoView();
    void ResetView();
    void FitView();
    void ZoomIn();
    void ZoomOut();
    void SetPitch(float Value);
    void SetShowGrid(bool Value);
    bool ShowGrid() const { return FScene.ShowGrid(); }
    void SetShowRapids(bool Value);
    void SetTabMarkers(std::vector<TPointF> Points);
    bool ShowRapids() const { return FScene.ShowRapids(); }

    // Draws one frame now into the canvas and waits for it (nothing without a context).
    void Render();
    // The last frame drawn, freshly rendered; a null image without a context.
    QImage grabFramebuffer();

    TPointF ScreenToWorld(int SX, int SY) const { return FScene.ScreenToWorld(SX, SY); }
    int FindContourAt(float WX, float WY) const { return FScene.FindContourAt(WX, WY); }
    void HandleClickSelection(int SX, int SY, bool ShiftKey);
    TDXFContourList GetSelectedContours() const { return FScene.GetSelectedContours(); }
    std::vector<uint32_t> GetSelectedGroupIDs() const { return FScene.GetSelectedGroupIDs(); }
    void ClearSelection();
    // Selects every contour; Ctrl+A in the view does the same.
    void SelectAllContours();
    void SetTabEditContour(const TContour& AContour);
    void SetTabFractions(const std::vector<double>& AFractions);
    std::vector<double> GetTabFractions() const { return FScene.GetTabFractions(); }
    void HandleTabEditClick(int SX, int SY);

    bool TabEditMode() const { return FScene.TabEditMode; }
    void SetTabEditMode(bool Value) { FScene.TabEditMode = Value; }
    float ZExaggeration() const { return FScene.ZExaggeration; }
    bool Initialized() const;
    // The reason the view has no rendering context, empty while it has one or has not tried yet.
    QString ContextError() const { return FContextError; }

    const TViewScene& Scene() const { return FScene; }

    // While the camera moves (a drag, or wheel steps less than WheelRestMilliseconds apart),
    // a preview of at least DetailMinPoints points is drawn as a lighter level of detail once
    // that is built; at rest it is drawn in full.
    static constexpr size_t DetailMinPoints = 50000;
    static constexpr int WheelRestMilliseconds = 250;
    bool CameraMoving() const;
    // When the camera comes to rest with a preview of more than RestStepPoints points and its
    // level of detail built, the frame shows the level at once and the full preview is drawn
    // into a frame of its own RestStepPoints points at a time, one step per turn of the event
    // loop, so no step holds the window up for long; when all are drawn, that frame is shown:
    // the same picture as drawing the preview in one go. Off, the full preview is drawn in one go.
    static constexpr size_t RestStepPoints = 150000;
    void SetDrawRestInSteps(bool Value);
    bool DrawRestInSteps() const { return FDrawRestInSteps; }
    // Whether the full picture at rest is still being drawn in steps.
    bool DrawingRestInSteps() const;
    // The preview points drawn in the last frame: all of them, or those of the level of detail.
    size_t DrawnPreviewPoints() const;
    const TViewCamera& Camera() const { return FScene.Camera(); }

  signals:
    void SelectionChanged();
    void TabsChanged();
    // The view could not get a rendering context; Message is one of the view's error texts.
    void ContextFailed(const QString& Message);

  protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

  private:
    friend class TViewCanvas;
    // Repaint after a change of what stands (content, selection, tabs, grid) or of the camera.
    void Repaint();
    // Repaint after the trail or the tool marker changed.
    void RepaintMoving();
    void FailContext(const QString& Problem);

    TViewScene FScene;
    TViewCanvas* FCanvas = nullptr;
    QString FContextError;
    bool FErrorReported = false;
    bool FDragMoved = false; // a drag in progress has moved the camera
    bool FDrawRestInSteps = true;
    QTimer* FWheelRest = nullptr;
    QLabel* FErrorLabel = nullptr;
};
