#include "views/PreviewDetail.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// Squared distance from P to the segment A-B; to A when the segment has no length.
double SquaredDistanceToSegment(const TPreviewVertex& P, const TPreviewVertex& A, const TPreviewVertex& B)
{
    const double Dx = double(B.X) - A.X, Dy = double(B.Y) - A.Y, Dz = double(B.Z) - A.Z;
    double Px = double(P.X) - A.X, Py = double(P.Y) - A.Y, Pz = double(P.Z) - A.Z;
    const double LengthSquared = Dx * Dx + Dy * Dy + Dz * Dz;
    if (LengthSquared > 0.0) {
        const double T = std::clamp((Px * Dx + Py * Dy + Pz * Dz) / LengthSquared, 0.0, 1.0);
        Px -= T * Dx;
        Py -= T * Dy;
        Pz -= T * Dz;
    }
    return Px * Px + Py * Py + Pz * Pz;
}

// Douglas-Peucker with an explicit stack, so a polyline of any length cannot overflow the
// call stack. The distance is to the segment, not the infinite line, so a reversal (a
// zig-zag folding back on itself) keeps its turning point. Long polylines are taken in pieces
// of PieceLength points whose ends are kept: a split that peels off one point at a time
// costs the square of the piece, not of the polyline, and a cancel is seen within a piece.
constexpr size_t PieceLength = 256;

bool Simplify(std::span<const TPreviewVertex> Points, double Tolerance, std::vector<TPreviewVertex>& Out,
              std::vector<char>& Keep, std::vector<std::pair<size_t, size_t>>& Stack,
              const std::atomic<bool>* Cancel)
{
    const size_t N = Points.size();
    if (N <= 2 || !(Tolerance > 0.0)) {
        Out.insert(Out.end(), Points.begin(), Points.end());
        return true;
    }
    const double Limit = Tolerance * Tolerance;
    Keep.assign(N, 0);
    Stack.clear();
    for (size_t Start = 0; Start + 1 < N; Start += PieceLength) {
        if (Cancel && Cancel->load(std::memory_order_relaxed)) return false;
        const size_t End = std::min(Start + PieceLength, N - 1);
        Keep[Start] = Keep[End] = 1;
        Stack.emplace_back(Start, End);
        while (!Stack.empty()) {
            const auto [First, Last] = Stack.back();
            Stack.pop_back();
            if (Last - First < 2) continue;
            double Farthest = -1.0;
            size_t At = First;
            for (size_t I = First + 1; I < Last; ++I) {
                const double D = SquaredDistanceToSegment(Points[I], Points[First], Points[Last]);
                if (D > Farthest) {
                    Farthest = D;
                    At = I;
                }
            }
            if (Farthest > Limit) {
                Keep[At] = 1;
                Stack.emplace_back(First, At);
                Stack.emplace_back(At, Last);
            }
        }
    }
    for (size_t I = 0; I < N; ++I)
        if (Keep[I]) Out.push_back(Points[I]);
    return true;
}

} // namespace

void SimplifyPolyline(std::span<const TPreviewVertex> Points, double Tolerance,
                      std::vector<TPreviewVertex>& Out)
{
    std::vector<char> Keep;
    std::vector<std::pair<size_t, size_t>> Stack;
    Simplify(Points, Tolerance, Out, Keep, Stack, nullptr);
}

TGCodePreview SimplifyPreview(const TGCodePreview& Source, double Tolerance, const std::atomic<bool>* Cancel)
{
    TGCodePreview Result;
    Result.SegmentStarts.reserve(Source.SegmentStarts.size());
    std::vector<char> Keep;
    std::vector<std::pair<size_t, size_t>> Stack;
    for (size_t I = 0; I < Source.SegmentCount(); ++I) {
        if (!Simplify(Source.Segment(I), Tolerance, Result.Vertices, Keep, Stack, Cancel)) return {};
        Result.SegmentStarts.push_back(Result.Vertices.size());
    }
    Result.Vertices.shrink_to_fit();
    return Result;
}

// --- cache ------------------------------------------------------------------------------

TPreviewDetailCache::TPreviewDetailCache(std::function<void()> OnBuilt) : FOnBuilt(std::move(OnBuilt)) {}

TPreviewDetailCache::~TPreviewDetailCache()
{
    // The builds read FOnBuilt; they stop at their next polyline.
    for (TJob& Job : FJobs)
        Job.Cancel->store(true);
    for (TJob& Job : FJobs)
        Job.Done.wait();
}

int TPreviewDetailCache::BandOf(double WorldPerPixel)
{
    return std::clamp(std::ilogb(WorldPerPixel), -60, 60);
}

double TPreviewDetailCache::ToleranceOfBand(int Band)
{
    return PixelFraction * std::ldexp(1.0, Band);
}

void TPreviewDetailCache::SetSource(std::shared_ptr<const TGCodePreview> Source)
{
    for (TJob& Job : FJobs)
        Job.Cancel->store(true);
    {
        std::lock_guard Guard(FShared->Lock);
        ++FShared->Generation;
        FShared->Levels.clear();
    }
    FSource = std::move(Source);
    Reap();
}

bool TPreviewDetailCache::HasLevel(double WorldPerPixel) const
{
    if (!(WorldPerPixel > 0.0) || !std::isfinite(WorldPerPixel)) return false;
    std::lock_guard Guard(FShared->Lock);
    return FShared->Levels.count(BandOf(WorldPerPixel)) > 0;
}

void TPreviewDetailCache::Reap()
{
    std::erase_if(FJobs, [](TJob& Job) {
        return Job.Done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

void TPreviewDetailCache::Evict(int KeepBand)
{
    auto& Levels = FShared->Levels;
    while (Levels.size() > MaxLevels) {
        auto Farthest =
            std::max_element(Levels.begin(), Levels.end(), [KeepBand](const auto& A, const auto& B) {
                return std::abs(A.first - KeepBand) < std::abs(B.first - KeepBand);
            });
        Levels.erase(Farthest);
    }
}

std::shared_ptr<const TGCodePreview> TPreviewDetailCache::Level(double WorldPerPixel)
{
    Reap();
    if (!FSource || FSource->Empty() || !(WorldPerPixel > 0.0) || !std::isfinite(WorldPerPixel))
        return nullptr;
    const int Band = BandOf(WorldPerPixel);
    uint64_t Generation = 0;
    {
        std::lock_guard Guard(FShared->Lock);
        Evict(Band);
        auto& Levels = FShared->Levels;
        if (auto Found = Levels.find(Band); Found != Levels.end()) return Found->second;
        Generation = FShared->Generation;
    }
    // One build at a time: a build for another band finishes first (it is likely wanted again
    // when the zoom comes back) and its OnBuilt brings the caller back here.
    const bool Building = !FJobs.empty() && !FJobs.back().Cancel->load();
    if (!Building) {
        TJob Job;
        Job.Band = Band;
        Job.Cancel = std::make_shared<std::atomic<bool>>(false);
        Job.Done = std::async(std::launch::async, [this, Source = FSource, Shared = FShared, Band, Generation,
                                                   Cancel = Job.Cancel] {
            TGCodePreview Built = SimplifyPreview(*Source, ToleranceOfBand(Band), Cancel.get());
            if (Cancel->load()) return;
            // A level that saves little is not worth its memory: the full preview serves.
            std::shared_ptr<const TGCodePreview> Level;
            if (double(Built.PointCount()) <= MaxKeptShare * double(Source->PointCount()))
                Level = std::make_shared<const TGCodePreview>(std::move(Built));
            {
                std::lock_guard Guard(Shared->Lock);
                if (Shared->Generation != Generation) return;
                Shared->Levels[Band] = std::move(Level);
            }
            if (FOnBuilt) FOnBuilt();
        });
        FJobs.push_back(std::move(Job));
    }
    std::lock_guard Guard(FShared->Lock);
    auto& Levels = FShared->Levels;
    auto Finer = Levels.lower_bound(Band);
    if (Finer == Levels.begin()) return nullptr;
    return std::prev(Finer)->second;
}
