#pragma once

#include <QOpenGLFunctions>

#include "views/ViewScene.h"

// Drawing of the view's scene with OpenGL 1.x into the current context: the camera, the
// standing part (grid, axes, stock, contours, toolpaths, tabs, preview) and the moving part
// (trail, tool marker), in this order.

// The preview to draw: the scene's own unless Preview names another (a lighter level of
// detail of it). Its vertices may live in a buffer object of the context; then Buffer names it.
struct TPreviewBuffer {
    QOpenGLFunctions* Functions = nullptr;
    GLuint Buffer = 0;
    const TGCodePreview* Preview = nullptr;
};

// Clears colour and depth to the background.
void ClearFrame();
// Projection and model-view of the camera; depth test on.
void SetUpCamera(const TViewCamera& Cam);
// PreviewSegments: how many of the preview's polylines to draw, from the first on (all by
// default); the rest can follow with DrawPreviewSegments, which gives the same picture.
void DrawStandingPart(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer,
                      size_t PreviewSegments = size_t(-1));
// The preview's polylines [First, Last) as DrawStandingPart draws them, after SetUpCamera.
void DrawPreviewSegments(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer, size_t First,
                         size_t Last);
void DrawMovingPart(const TViewScene& Scene);
// A whole frame: clear, camera, standing part, moving part.
void DrawScene(const TViewScene& Scene, const TPreviewBuffer& PreviewBuffer);
