#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "views/GCodePreview.h"

// Lighter copies of a G-code preview for drawing while the camera moves: every polyline keeps
// its end points and the points needed to stay within a tolerance of the original, so at the
// current zoom the picture is the same to within a fraction of a pixel, and the number of
// lines follows what the screen can show rather than the size of the program.

// Appends to Out the points of Points that a polyline within Tolerance of it needs: the
// first and last point always, and each point that lies farther than Tolerance from the
// simplified line between its kept neighbours (distances in 3D, so the bound holds for every
// orientation of an orthographic camera). A tolerance that is not above 0 keeps every point.
// A long polyline also keeps one point in every 256, which bounds the time.
void SimplifyPolyline(std::span<const TPreviewVertex> Points, double Tolerance,
                      std::vector<TPreviewVertex>& Out);

// The whole preview simplified polyline by polyline. Returns an empty preview when Cancel is
// set before the end.
TGCodePreview SimplifyPreview(const TGCodePreview& Source, double Tolerance,
                              const std::atomic<bool>* Cancel = nullptr);

// Levels of detail of one preview, one per zoom band (a factor of two in millimetres per
// pixel), built on a thread of their own and kept for when the zoom comes back.
class TPreviewDetailCache
{
  public:
    // The tolerance of a level as a fraction of a pixel at the finest zoom of its band; at
    // the coarsest it is half that.
    static constexpr double PixelFraction = 0.9;

    // OnBuilt runs on the building thread each time a level is ready.
    explicit TPreviewDetailCache(std::function<void()> OnBuilt = {});
    ~TPreviewDetailCache();
    TPreviewDetailCache(const TPreviewDetailCache&) = delete;
    TPreviewDetailCache& operator=(const TPreviewDetailCache&) = delete;

    // A new preview: the levels of the old one are dropped and an unfinished build is
    // cancelled (it is not waited for).
    void SetSource(std::shared_ptr<const TGCodePreview> Source);

    // The level to draw at WorldPerPixel millimetres per pixel. Starts building it when it is
    // missing; until it is ready, a finer level already built serves, else nothing (draw the
    // full preview). A level that would keep more than MaxKeptShare of the points is built
    // but not kept, and nothing is returned for it either.
    std::shared_ptr<const TGCodePreview> Level(double WorldPerPixel);
    // Whether the level of WorldPerPixel's band itself is built.
    bool HasLevel(double WorldPerPixel) const;

    static int BandOf(double WorldPerPixel);
    static double ToleranceOfBand(int Band);

  private:
    struct TJob {
        int Band = 0;
        std::shared_ptr<std::atomic<bool>> Cancel;
        std::future<void> Done;
    };
    struct TShared {
        mutable std::mutex Lock;
        uint64_t Generation = 0;
        std::map<int, std::shared_ptr<const TGCodePreview>> Levels; // null: draw the full preview
    };
    static constexpr size_t MaxLevels = 6;
    static constexpr double MaxKeptShare = 0.7;

    void Reap();
    void Evict(int KeepBand);

    std::function<void()> FOnBuilt;
    std::shared_ptr<const TGCodePreview> FSource;
    std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
    std::vector<TJob> FJobs; // the running one last; earlier ones are cancelled
};
