#pragma once

#include "common/MavlekTypes.h"

// The orthographic orbit camera of the 3D view. A vertex is shifted by the pan in the
// scene's XY plane, turned by the yaw about Z, then tilted by the pitch about X; the view
// shows 2 x Zoom millimetres over its height.
struct TViewCamera {
    static constexpr float MinZoom = 0.1f;
    static constexpr float MaxZoom = 10000.0f;
    static constexpr float MaxPitch = 89.0f;

    float Yaw = 0.0f;   // degrees about Z
    float Pitch = 0.0f; // degrees, 0 looks straight down
    float Zoom = 5.0f;  // half the visible height, mm
    float PanX = 0.0f;
    float PanY = 0.0f;
    int Width = 300; // client size in pixels
    int Height = 200;

    void SetPitch(float Value);
    void SetTopView();
    void SetFrontView();
    void SetIsoView();
    void ResetView();
    void ZoomIn();
    void ZoomOut();

    // Width / height, 1 when the height is 0 or less.
    double Aspect() const;
    // Millimetres per pixel; Fallback when the view has no height.
    float WorldPerPixel(float Fallback) const;
    // The point of the plane Z = 0 under a pixel (client coordinates, Y downwards).
    TPointF ScreenToWorld(int SX, int SY) const;
    // Where a point of the plane Z = 0 lands on the screen; the inverse of ScreenToWorld.
    void WorldToScreen(double WX, double WY, double& SX, double& SY) const;
};

// The grid spacing for a zoom: 1, 5, 20 or 100 mm.
float GridStepForZoom(float Zoom);

// Accumulates the XY extent of the content for fitting the view; points are rounded to
// single precision and those that are not finite are ignored.
class TFitExtent
{
  public:
    void Add(double X, double Y);
    bool Empty() const { return !FAny; }
    // Zoom = 1.3 x the largest |coordinate| along X or Y; pan 0. Nothing changes when empty.
    void ApplyTo(TViewCamera& Camera) const;

  private:
    bool FAny = false;
    float FMinX = 0, FMaxX = 0, FMinY = 0, FMaxY = 0;
};
