#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <string>
#include <vector>

#include "dxf/DxfReader.h"

namespace {

// Drawings written by ezdxf (fixtures/make_fixtures.py). The bounds of the curves are the
// lowest X and Y of the same samples as ezdxf evaluates them, printed by the script.
struct TFixtureCase {
    const char* File;
    std::vector<size_t> ContourPoints;
    double MinX, MinY;
    int Lines, Circles, Arcs;
    int ProbeContour = -1; // a contour point to compare with ezdxf's curve, when >= 0
    size_t ProbeIndex = 0;
    double ProbeX = 0, ProbeY = 0;
};

void PrintTo(const TFixtureCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.File;
}

const TFixtureCase kFixtures[] = {
    // Two closed R12 polylines and a circle; the open polyline and the line stay in the store.
    {"r12_polylines.dxf", {5, 4, 33}, 10, 5, 10, 1, 0},
    // A slot of two half circles (reaching x = -10) and a square with one bowed side.
    {"r2000_lwpolylines.dxf", {35, 20}, -10, 0, 6, 0, 5},
    // Closed uniform, closed rational and a closed spline of 153 controls; an open one gives
    // lines only and one given by fit points alone is dropped.
    // The probe on the rational spline depends on its weights, which the file lists before
    // the control points.
    {"splines.dxf", {65, 65, 401}, 1.25, -39.9878, 592, 0, 0, 1, 16, 80, 10},
    // Two full ellipses (one starting at parameter 1) and a half one.
    {"ellipses.dxf", {65, 65}, -44.4993, -4.9975, 192, 0, 0},
    // Block definitions and their references are not read: only the loose circle counts.
    {"blocks.dxf", {33}, -22, -32, 0, 1, 0},
};

class DxfFixture : public testing::TestWithParam<TFixtureCase>
{
};

TEST_P(DxfFixture, ContoursBoundsAndStore)
{
    const TFixtureCase& c = GetParam();
    const TDXFDrawing drawing = ReadDXFFile(std::string(MAVLEK_TEST_SOURCE_DIR) + "/dxf/fixtures/" + c.File);
    const TEntityStore& store = drawing.Entities;
    const TDXFContourList& contours = drawing.Contours;
    ASSERT_EQ(contours.size(), c.ContourPoints.size());
    std::set<uint32_t> polylineGroups;
    for (size_t i = 0; i < contours.size(); ++i) {
        EXPECT_EQ(contours[i].Points.size(), c.ContourPoints[i]) << i;
        if (contours[i].GroupID != 0) polylineGroups.insert(contours[i].GroupID);
    }
    double minX, minY;
    ASSERT_TRUE(GetDXFContoursBounds(contours, minX, minY));
    EXPECT_NEAR(minX, c.MinX, 1e-3);
    EXPECT_NEAR(minY, c.MinY, 1e-3);
    EXPECT_EQ(store.LineCount(), c.Lines);
    EXPECT_EQ(static_cast<int>(store.Circles().size()), c.Circles);
    EXPECT_EQ(store.ArcCount(), c.Arcs);
    if (c.ProbeContour >= 0) {
        const TPointF probe = contours[size_t(c.ProbeContour)].Points[c.ProbeIndex];
        EXPECT_NEAR(probe.X, c.ProbeX, 1e-3);
        EXPECT_NEAR(probe.Y, c.ProbeY, 1e-3);
    }

    // Each closed polyline has a group of its own; circles, splines and ellipses have none.
    const std::string file = c.File;
    const size_t polylines = file == "r12_polylines.dxf" ? 2 : file == "r2000_lwpolylines.dxf" ? 2 : 0;
    EXPECT_EQ(polylineGroups.size(), polylines);
}

INSTANTIATE_TEST_SUITE_P(Ezdxf, DxfFixture, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<TFixtureCase>& info) {
                             std::string name = info.param.File;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
