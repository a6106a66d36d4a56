/*
 * Tests the level-of-detail code for the preview. SimplifyPolyline appends a thinned copy of a
 * polyline that stays within a distance tolerance of the original. SimplifyPreview applies it to
 * each segment of a preview and stops on a cancel flag. TPreviewDetailCache maps the world size of
 * a pixel to a power-of-two band, builds the simplified preview for a band off the caller's
 * thread, and signals each finished build through its callback. The helpers check deviation by
 * brute force, measuring every original point against every kept segment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "views/GCodePreview.h"
#include "views/PreviewDetail.h"

namespace {

using TPoints = std::vector<TPreviewVertex>;

double DistanceToSegment(const TPreviewVertex& P, const TPreviewVertex& A, const TPreviewVertex& B)
{
    // Works in double so that float rounding of the vertices does not blur the check.
    const double Dx = double(B.X) - A.X, Dy = double(B.Y) - A.Y, Dz = double(B.Z) - A.Z;
    const double L = Dx * Dx + Dy * Dy + Dz * Dz;
    // Projects P onto the segment AB and clamps the parameter to [0,1], so the nearest point stays
    // between A and B. A zero-length segment (L = 0) uses T = 0, which is the distance to A.
    double T =
        L > 0 ? ((double(P.X) - A.X) * Dx + (double(P.Y) - A.Y) * Dy + (double(P.Z) - A.Z) * Dz) / L : 0;
    T = std::clamp(T, 0.0, 1.0);
    return std::hypot(double(P.X) - (A.X + T * Dx), double(P.Y) - (A.Y + T * Dy),
                      double(P.Z) - (A.Z + T * Dz));
}

// The farthest any point of Original lies from the polyline Simplified.
double Deviation(const TPoints& Original, const TPoints& Simplified)
{
    double Worst = 0;
    for (const TPreviewVertex& P : Original) {
        double Best = INFINITY;
        for (size_t I = 0; I + 1 < Simplified.size(); ++I)
            Best = std::min(Best, DistanceToSegment(P, Simplified[I], Simplified[I + 1]));
        // A single kept point has no segments, so each original point is measured against that
        // point itself.
        if (Simplified.size() == 1) Best = DistanceToSegment(P, Simplified[0], Simplified[0]);
        Worst = std::max(Worst, Best);
    }
    return Worst;
}

TPoints Arc(double Radius, double Degrees, int Count)
{
    TPoints Points;
    for (int I = 0; I < Count; ++I) {
        // Spreads Count points evenly from 0 to Degrees. For example, Arc(10, 180, 31) puts a
        // point every 6 degrees on a half circle of radius 10.
        const double A = Degrees * M_PI / 180.0 * I / (Count - 1);
        Points.push_back({float(Radius * std::cos(A)), float(Radius * std::sin(A)), -1.5f});
    }
    return Points;
}

TPoints ZigZag(float Amplitude, int Count)
{
    TPoints Points;
    for (int I = 0; I < Count; ++I)
        Points.push_back({float(I), I % 2 ? Amplitude : 0.0f, 0.0f});
    return Points;
}

struct TCase {
    std::string Name;
    TPoints Points;
    double Tolerance;
    std::vector<size_t> Kept; // indices into Points
};

TEST(SimplifyPolyline, KeepsExactlyThePointsNeededAtTheTolerance)
{
    const float Big = 1.0e7f; // float spacing is 1 here
    // Half circle of radius 10: the top (0,10) lies 10 from the chord between the ends, so a
    // tolerance of 10.5 keeps only the ends, while 9.0 must also keep point 15. The quarter arcs
    // then stray 10 - 7.07 = 2.93 at most. Fold back: (5,0,0) lies 3 beyond the segment from
    // (0,0,0) to (2,0,0), so it is kept. At 1e7 the huge points are exact floats.
    const std::vector<TCase> Cases = {
        {"straight run", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {7, 7, 0}}, 0.01, {0, 4}},
        {"straight run with noise below the tolerance",
         {{0, 0, 0}, {1, 0.04f, 0}, {2, -0.04f, 0}, {3, 0.03f, 0}, {4, 0, 0}},
         0.05,
         {0, 4}},
        {"corner", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}}, 0.1, {0, 2, 4}},
        {"plunge and climb in Z",
         {{0, 0, 0}, {1, 0, 0}, {1, 0, -1.5f}, {3, 0, -1.5f}, {3, 0, 0}},
         0.1,
         {0, 1, 2, 3, 4}},
        {"sloped line in 3D", {{0, 0, 0}, {1, 1, -1}, {2, 2, -2}, {3, 3, -3}}, 0.001, {0, 3}},
        {"zig-zag above the tolerance", ZigZag(1.0f, 6), 0.4, {0, 1, 2, 3, 4, 5}},
        {"zig-zag below the tolerance", ZigZag(0.1f, 6), 0.4, {0, 5}},
        {"fold back along a line", {{0, 0, 0}, {5, 0, 0}, {2, 0, 0}}, 0.1, {0, 1, 2}},
        {"closed square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 0.1, {0, 1, 2, 3, 4}},
        {"repeated points", {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, 0.1, {0, 2}},
        {"half circle, tolerance above the radius", Arc(10, 180, 31), 10.5, {0, 30}},
        {"half circle, coarse tolerance", Arc(10, 180, 31), 9.0, {0, 15, 30}},
        {"half circle, fine tolerance", Arc(10, 180, 31), 0.001,
         [] {
             std::vector<size_t> All(31);
             for (size_t I = 0; I < All.size(); ++I)
                 All[I] = I;
             return All;
         }()},
        {"huge coordinates",
         {{Big, Big, 0}, {Big + 16, Big, 0}, {Big + 32, Big, 0}, {Big + 32, Big + 64, 0}},
         0.5,
         {0, 2, 3}},
        {"tolerance zero keeps all", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.0, {0, 1, 2}},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, 5.0, {0, 1}},
        {"single point", {{3, 4, 5}}, 1.0, {0}},
        {"nothing", {}, 1.0, {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The sentinel point shows that SimplifyPolyline appends after existing content instead of
        // replacing it.
        TPoints Out = {{9, 9, 9}}; // appended to, not replaced
        SimplifyPolyline(C.Points, C.Tolerance, Out);
        TPoints Expected = {{9, 9, 9}};
        for (const size_t I : C.Kept)
            Expected.push_back(C.Points[I]);
        ASSERT_EQ(Out.size(), Expected.size());
        for (size_t I = 0; I < Out.size(); ++I) {
            EXPECT_EQ(Out[I].X, Expected[I].X) << I;
            EXPECT_EQ(Out[I].Y, Expected[I].Y) << I;
            EXPECT_EQ(Out[I].Z, Expected[I].Z) << I;
        }
        // The sentinel is removed before the deviation is measured. Cases with no points or a zero
        // tolerance are not measured.
        if (!C.Points.empty() && C.Tolerance > 0) {
            Out.erase(Out.begin());
            EXPECT_LE(Deviation(C.Points, Out), C.Tolerance);
        }
    }
}

// A long random walk like a real program's: what is dropped stays within the tolerance, and
// a finer tolerance never keeps fewer points.
TEST(SimplifyPolyline, ARandomWalkStaysWithinTheTolerance)
{
    TPoints Walk;
    float X = 0, Y = 0;
    unsigned Random = 7;
    for (int I = 0; I < 1000; ++I) {
        // A fixed-seed linear congruential generator gives the same walk on every run, with steps
        // between -1.5 and 1.5 in each axis.
        Random = Random * 1103515245u + 12345u;
        X += float(int(Random >> 16) % 301 - 150) / 100.0f;
        Random = Random * 1103515245u + 12345u;
        Y += float(int(Random >> 16) % 301 - 150) / 100.0f;
        Walk.push_back({X, Y, -1.5f});
    }
    size_t Previous = 0;
    for (const double Tolerance : {4.0, 1.0, 0.25, 0.01}) {
        SCOPED_TRACE(Tolerance);
        TPoints Out;
        SimplifyPolyline(Walk, Tolerance, Out);
        EXPECT_LE(Deviation(Walk, Out), Tolerance);
        EXPECT_GE(Out.size(), Previous);
        // Each tolerance must drop at least one of the 1000 points.
        EXPECT_LT(Out.size(), Walk.size());
        Previous = Out.size();
    }
}

TGCodePreview TwoSegmentPreview()
{
    // At tolerance 0.1, (1,0,0) lies on a straight run and goes, while the corner (2,0,0) stays,
    // giving 3 points. (0.5,0.01,0) lies only 0.01 off its chord and goes, giving 2.
    return TGCodePreview::FromPasses(
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 5, 0}}, {{0, 0, 0}, {0.5, 0.01, 0}, {1, 0, 0}}});
}

// Two runs of 21 points 1 mm apart: a straight one, and one turning a right angle in its
// middle, 7.07 mm from the line between its ends.
TGCodePreview StraightRunsPreview()
{
    TToolpathPass Plain, Bent;
    for (int I = 0; I <= 20; ++I) {
        Plain.push_back({double(I), -1, 0});
        Bent.push_back({double(std::min(I, 10)), double(std::max(I - 10, 0)), 0});
    }
    return TGCodePreview::FromPasses({Plain, Bent});
}

TEST(SimplifyPreview, KeepsEveryPolylineAndStopsWhenCancelled)
{
    const TGCodePreview Detail = SimplifyPreview(TwoSegmentPreview(), 0.1);
    ASSERT_EQ(Detail.SegmentCount(), 2u);
    EXPECT_EQ(Detail.Segment(0).size(), 3u);
    EXPECT_EQ(Detail.Segment(1).size(), 2u);
    EXPECT_EQ(Detail.Segment(1)[1].X, 1.0f);

    // The flag is set before the call, so nothing is produced.
    std::atomic<bool> Cancel{true};
    EXPECT_EQ(SimplifyPreview(TwoSegmentPreview(), 0.1, &Cancel).SegmentCount(), 0u);
}

TEST(PreviewDetailCache, BandsHalveThePixelAndAreBuiltOffTheCaller)
{
    // The band is the floor of log2 of the world size of a pixel: 1.99 gives 0, 2.0 gives 1, and
    // 0.3 gives -2 because 0.25 <= 0.3 < 0.5. The bounds below keep the band's tolerance within a
    // factor of two of PixelFraction times that size.
    EXPECT_EQ(TPreviewDetailCache::BandOf(1.0), 0);
    EXPECT_EQ(TPreviewDetailCache::BandOf(1.99), 0);
    EXPECT_EQ(TPreviewDetailCache::BandOf(2.0), 1);
    EXPECT_EQ(TPreviewDetailCache::BandOf(0.3), -2);
    for (const double WorldPerPixel : {0.01, 0.3, 1.0, 1.99, 585.0}) {
        const double Tolerance =
            TPreviewDetailCache::ToleranceOfBand(TPreviewDetailCache::BandOf(WorldPerPixel));
        EXPECT_LE(Tolerance, TPreviewDetailCache::PixelFraction * WorldPerPixel);
        EXPECT_GT(Tolerance, TPreviewDetailCache::PixelFraction * WorldPerPixel / 2);
    }

    std::atomic<int> Built{0};
    // The callback counts finished builds.
    TPreviewDetailCache Cache([&Built] { ++Built; });
    EXPECT_EQ(Cache.Level(1.0), nullptr); // nothing before a source
    Cache.SetSource(std::make_shared<const TGCodePreview>(StraightRunsPreview()));

    // Each Level call may start the build for its band, so the loop keeps calling it until
    // HasLevel reports the level or 20 seconds pass.
    const auto WaitFor = [&Cache](double WorldPerPixel) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Cache.HasLevel(WorldPerPixel) && std::chrono::steady_clock::now() < Deadline) {
            Cache.Level(WorldPerPixel);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Cache.Level(WorldPerPixel);
    };
    // 0.001 mm per pixel keeps the corner, 16 mm per pixel drops it.
    const auto Fine = WaitFor(0.001);
    ASSERT_NE(Fine, nullptr);
    EXPECT_EQ(Fine->Segment(1).size(), 3u);
    // While the coarse level is missing the finer one serves.
    EXPECT_EQ(Cache.Level(16.0), Fine);
    const auto Coarse = WaitFor(16.0);
    ASSERT_NE(Coarse, nullptr);
    EXPECT_EQ(Coarse->Segment(1).size(), 2u);
    // One build for each of the two bands asked for.
    EXPECT_EQ(Built.load(), 2);

    // A new preview drops the levels of the old one. Where a level saves little (5 of 7
    // points here) the full preview is drawn: no level is handed out.
    Cache.SetSource(std::make_shared<const TGCodePreview>(TwoSegmentPreview()));
    EXPECT_FALSE(Cache.HasLevel(1.0));
    // TwoSegmentPreview thins from 7 points to 5, so the level is built (HasLevel, and a third
    // build counted) but Level returns null.
    EXPECT_EQ(WaitFor(1.0), nullptr);
    EXPECT_TRUE(Cache.HasLevel(1.0));
    EXPECT_EQ(Built.load(), 3);
}

// A build still running when a new preview arrives is dropped, and destroying the cache
// waits for its thread.
TEST(PreviewDetailCache, ANewSourceDropsAnUnfinishedBuild)
{
    TToolpathPass Long;
    // Four passes of 200000 points each, zig-zagging by 0.5 in Y, give a build large enough to
    // still be running at the next SetSource.
    for (int I = 0; I < 200000; ++I)
        Long.push_back({double(I % 1000), double(I / 1000) + (I % 2) * 0.5, 0});
    TToolpathPassList Passes(4, Long);
    std::atomic<int> Built{0};
    {
        TPreviewDetailCache Cache([&Built] { ++Built; });
        Cache.SetSource(std::make_shared<const TGCodePreview>(TGCodePreview::FromPasses(Passes)));
        // The first request starts the build and returns null while it runs.
        EXPECT_EQ(Cache.Level(0.1), nullptr);
        Cache.SetSource(std::make_shared<const TGCodePreview>(TwoSegmentPreview()));
        EXPECT_FALSE(Cache.HasLevel(0.1));
    }
    // Neither the dropped build nor the new source, for which no level was asked, ran the
    // callback.
    EXPECT_EQ(Built.load(), 0);
}

} // namespace
