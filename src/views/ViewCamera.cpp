/*
 * Converts between pixels and the plane Z = 0 for the orthographic orbit camera, and fits the
 * camera to content. The presets and zoom steps only set the yaw, pitch, zoom and pan fields.
 * ScreenToWorld and WorldToScreen apply the pan, then the yaw, then the pitch tilt, the same order
 * SetUpCamera gives OpenGL, so a picked point matches the drawn one. TFitExtent collects finite XY
 * bounds through Add, and ApplyTo turns them into a zoom centred on the origin.
 */
#include "views/ViewCamera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {
constexpr double DegToRad = std::numbers::pi / 180.0;
}

void TViewCamera::SetPitch(float Value)
{
    // Holds pitch in [0, 89] degrees, so cos(Pitch), which ScreenToWorld divides by, stays above
    // zero: 120 becomes 89 and -5 becomes 0.
    Pitch = std::clamp(Value, 0.0f, MaxPitch);
}

void TViewCamera::SetTopView()
{
    Pitch = 0.0f;
    Yaw = 0.0f;
}

void TViewCamera::SetFrontView()
{
    Pitch = 85.0f;
    Yaw = 0.0f;
}

void TViewCamera::SetIsoView()
{
    Pitch = 35.0f;
    Yaw = 45.0f;
}

void TViewCamera::ResetView()
{
    Yaw = 0.0f;
    Pitch = 0.0f;
    Zoom = 5.0f;
    PanX = 0.0f;
    PanY = 0.0f;
}

void TViewCamera::ZoomIn()
{
    // The factors 0.8 and 1.25 undo each other, so 5 goes to 4 and back to 5 unless a clamp at
    // MinZoom or MaxZoom stepped in.
    Zoom = std::max(Zoom * 0.8f, MinZoom);
}

void TViewCamera::ZoomOut()
{
    Zoom = std::min(Zoom * 1.25f, MaxZoom);
}

double TViewCamera::Aspect() const
{
    return Height > 0 ? double(Width) / double(Height) : 1.0;
}

float TViewCamera::WorldPerPixel(float Fallback) const
{
    // Zoom 5 on a 200 px high view shows 10 mm over 200 px, which is 0.05 mm per pixel.
    return Height >= 1 ? 2.0f * Zoom / float(Height) : Fallback;
}

TPointF TViewCamera::ScreenToWorld(int SX, int SY) const
{
    // A view without width or height has no pixels to click; treat it as one pixel wide
    // and high so nothing divides by zero.
    const double W = std::max(Width, 1);
    const double H = std::max(Height, 1);
    // With Width 300, Height 200 and Zoom 5, HalfW is 7.5 and HalfH is 5. Pixel (150, 100) maps to
    // NDC (0, 0) and pixel (300, 0) maps to (1, 1).
    const double HalfW = Zoom * Aspect();
    const double HalfH = Zoom;
    const double NdcX = 2.0 * SX / W - 1.0;
    const double NdcY = 1.0 - 2.0 * SY / H;
    const double ViewX = NdcX * HalfW;
    const double ViewY = NdcY * HalfH;
    // Undoes the pitch tilt, which shortens the plane's view Y by cos(Pitch): at 60 degrees a view
    // Y of 2 mm comes from 4 mm on the plane.
    const double Py = ViewY / std::cos(Pitch * DegToRad);
    const double Y = Yaw * DegToRad;
    // Inverse of the yaw rotation in WorldToScreen; the pan, applied first on the way out, is
    // taken off last here.
    const double Qx = std::cos(Y) * ViewX + std::sin(Y) * Py;
    const double Qy = -std::sin(Y) * ViewX + std::cos(Y) * Py;
    return TPointF{float(Qx - PanX), float(Qy - PanY)};
}

void TViewCamera::WorldToScreen(double WX, double WY, double& SX, double& SY) const
{
    const double W = std::max(Width, 1);
    const double H = std::max(Height, 1);
    const double Qx = WX + PanX;
    const double Qy = WY + PanY;
    const double Y = Yaw * DegToRad;
    const double ViewX = std::cos(Y) * Qx - std::sin(Y) * Qy;
    const double ViewY = (std::sin(Y) * Qx + std::cos(Y) * Qy) * std::cos(Pitch * DegToRad);
    SX = (ViewX / (Zoom * Aspect()) + 1.0) * W / 2.0;
    SY = (1.0 - ViewY / Zoom) * H / 2.0;
}

float GridStepForZoom(float Zoom)
{
    // Zoom 50 gives a 5 mm step; zoom 600 gives a 100 mm step.
    if (Zoom <= 20.0f) return 1.0f;
    if (Zoom <= 100.0f) return 5.0f;
    if (Zoom <= 500.0f) return 20.0f;
    return 100.0f;
}

void TFitExtent::Add(double X, double Y)
{
    const float FX = float(X);
    const float FY = float(Y);
    // The conversion to float comes before the finite test, so a double beyond float range becomes
    // infinite and is dropped as well.
    if (!std::isfinite(FX) || !std::isfinite(FY)) return;
    if (!FAny) {
        FMinX = FMaxX = FX;
        FMinY = FMaxY = FY;
        FAny = true;
        return;
    }
    FMinX = std::min(FMinX, FX);
    FMaxX = std::max(FMaxX, FX);
    FMinY = std::min(FMinY, FY);
    FMaxY = std::max(FMaxY, FY);
}

void TFitExtent::ApplyTo(TViewCamera& Camera) const
{
    if (!FAny) return;
    // The pan is reset to 0, which centres the view on the origin, so the zoom must reach the
    // farthest coordinate on either side: extent X [-10, 40] and Y [0, 20] gives 40 and a zoom of
    // 52.
    float MaxAbsX = std::max(std::fabs(FMinX), std::fabs(FMaxX));
    float MaxAbsY = std::max(std::fabs(FMinY), std::fabs(FMaxY));
    // Content lying only at the origin gets a zoom of 1.3 instead of 0.
    if (MaxAbsX < 0.000001f) MaxAbsX = 1.0f;
    if (MaxAbsY < 0.000001f) MaxAbsY = 1.0f;
    // Content near the limit of single precision must not turn the zoom infinite.
    Camera.Zoom = float(std::min(1.3 * double(std::max(MaxAbsX, MaxAbsY)), double(FLT_MAX)));
    Camera.PanX = 0.0f;
    Camera.PanY = 0.0f;
}
