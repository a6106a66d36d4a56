// Drawings as CAD programs export them: outlines of separate pieces, drawing units,
// downward extrusions and block placements, read with and without the reading options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DxfTestSupport.h"
#include "dxf/DxfReader.h"

namespace {

std::string Fixture(const std::string& AName)
{
    return std::string(MAVLEK_TEST_SOURCE_DIR) + "/dxf/fixtures/" + AName;
}

struct TBox {
    double MinX, MinY, MaxX, MaxY;
};

TBox BoxOf(const TDXFContour& AContour)
{
    TBox box{AContour.Points[0].X, AContour.Points[0].Y, AContour.Points[0].X, AContour.Points[0].Y};
    for (const TPointF& p : AContour.Points) {
        box.MinX = std::min<double>(box.MinX, p.X);
        box.MinY = std::min<double>(box.MinY, p.Y);
        box.MaxX = std::max<double>(box.MaxX, p.X);
        box.MaxY = std::max<double>(box.MaxY, p.Y);
    }
    return box;
}

void ExpectBox(const TDXFContour& AContour, const TBox& AExpected, size_t AIndex)
{
    const TBox box = BoxOf(AContour);
    EXPECT_NEAR(box.MinX, AExpected.MinX, 1e-3) << "contour " << AIndex;
    EXPECT_NEAR(box.MinY, AExpected.MinY, 1e-3) << "contour " << AIndex;
    EXPECT_NEAR(box.MaxX, AExpected.MaxX, 1e-3) << "contour " << AIndex;
    EXPECT_NEAR(box.MaxY, AExpected.MaxY, 1e-3) << "contour " << AIndex;
}

// Fixtures written by ezdxf (fixtures/make_fixtures.py); the positions of mirrored and
// placed entities are the ones ezdxf itself computes, printed by the script.
struct TRealCase {
    const char* File;
    std::vector<std::string> Report;            // what the user is told, all options on
    size_t Contours;                            // with all options on
    std::vector<std::pair<size_t, TBox>> Boxes; // bounds of chosen contours
    size_t PlainContours;                       // without options
};

void PrintTo(const TRealCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.File;
}

const TRealCase kRealCases[] = {
    {"pieces.dxf",
     {"0 block references expanded", "drawing unit: millimetre, not scaled",
      "5 contours joined from 15 pieces",
      "3 pieces close no loop, 0 branch points, 1 duplicate piece ignored"},
     5,
     {{0, {0, 0, 40, 20}},          // four lines
      {1, {60, 0, 110, 20}},        // slot of lines and arcs in mixed directions
      {2, {150, 0, 170, 15}},       // gap of 0.005 mm; the one of 0.05 mm stays open
      {3, {0, 50, 20, 70}},         // open polyline and a line
      {4, {60, 47.116, 90, 57.5}}}, // open spline and half an ellipse
     0},
    {"branches.dxf",
     {"0 block references expanded", "drawing unit: millimetre, not scaled",
      "4 contours joined from 12 pieces",
      "0 pieces close no loop, 2 branch points, 0 duplicate pieces ignored"},
     4,
     {{0, {-10, 0, 10, 20}}, {1, {-10, -20, 10, 0}}, {2, {100, 0, 110, 10}}, {3, {110, 10, 120, 20}}},
     0},
    {"inch.dxf",
     {"0 block references expanded", "drawing unit: inch, scaled by 25.4", "1 contours joined from 4 pieces"},
     2,
     {{0, {12.7, 12.7, 38.1, 38.1}}, {1, {0, 0, 76.2, 50.8}}},
     1},
    {"mirrored.dxf",
     {"0 block references expanded", "drawing unit: millimetre, not scaled",
      "3 entities with a downward extrusion mirrored", "1 contours joined from 3 pieces"},
     3,
     {{0, {-32, 3, -28, 7}}, {1, {-65, 0, -50, 10}}, {2, {-15, 0, -10, 5}}},
     2},
    {"blocks_placed.dxf",
     {"12 block references expanded",
      "block references skipped: 1 inside their own block, 0 nested too deep or too many, 0 of undefined "
      "blocks",
      "drawing unit: unitless, not scaled", "10 contours joined from 40 pieces"},
     22,
     {{0, {99, 1.5, 101, 3.5}},     // plain placement, base point (5, 0)
      {1, {193, -2, 197, 2}},       // turned by 90 degrees, twice the size
      {2, {298, 1.5, 302, 3.5}},    // twice as wide: the circle becomes an ellipse
      {3, {-1, 121.5, 1, 123.5}},   // placed inside a placed block
      {5, {-4, -104, 4, -96}},      // the block that places itself, drawn once
      {11, {439, 11.5, 441, 13.5}}, // last cell of a 2 x 3 array
      {13, {190, -10, 200, 10}},
      {14, {290, 0, 310, 5}},
      {15, {-5, 120, 5, 125}}},
     0},
};

class DxfRealDrawing : public testing::TestWithParam<TRealCase>
{
};

TEST_P(DxfRealDrawing, AllOptionsGiveTheOutlinesAndSayWhatTheyDid)
{
    const TRealCase& c = GetParam();
    const TDXFReadOptions options = TDXFReadOptions::Real();
    const TDXFDrawing drawing = ReadDXFFile(Fixture(c.File), options);
    const TDXFReadReport& report = drawing.Report;
    EXPECT_EQ(DescribeDXFReadReport(options, report), c.Report);

    const TDXFContourList& contours = drawing.Contours;
    ASSERT_EQ(contours.size(), c.Contours);
    for (const auto& [index, box] : c.Boxes)
        ExpectBox(contours[index], box, index);

    // Joined contours come last, closed, each with a group id no other contour has.
    std::set<uint32_t> groups;
    for (size_t i = 0; i < contours.size(); ++i) {
        const TDXFContour& contour = contours[i];
        EXPECT_TRUE(contour.Closed);
        if (i >= contours.size() - report.JoinedContours) {
            EXPECT_EQ(contour.Points.front(), contour.Points.back()) << i;
            EXPECT_NE(contour.GroupID, 0u) << i;
        }
        if (contour.GroupID != 0) {
            EXPECT_TRUE(groups.insert(contour.GroupID).second) << i;
        }
    }

    EXPECT_EQ(ReadDXFFile(Fixture(c.File)).Contours.size(), c.PlainContours);
}

INSTANTIATE_TEST_SUITE_P(Ezdxf, DxfRealDrawing, testing::ValuesIn(kRealCases),
                         [](const testing::TestParamInfo<TRealCase>& info) {
                             std::string name = info.param.File;
                             return name.substr(0, name.find('.'));
                         });

// Options off must give exactly what the plain reader gives, on every fixture.
TEST(DxfReadOptions, OffChangesNothing)
{
    for (const char* file : {"r12_polylines.dxf", "r2000_lwpolylines.dxf", "splines.dxf", "ellipses.dxf",
                             "blocks.dxf", "pieces.dxf", "inch.dxf", "mirrored.dxf", "blocks_placed.dxf"}) {
        const TDXFDrawing plainDrawing = ReadDXFFile(Fixture(file));
        const TEntityStore& plain = plainDrawing.Entities;
        const TDXFContourList& plainContours = plainDrawing.Contours;
        const TDXFReadOptions off;
        const TDXFDrawing optionedDrawing = ReadDXFFile(Fixture(file), off);
        const TEntityStore& optioned = optionedDrawing.Entities;
        const TDXFReadReport& report = optionedDrawing.Report;
        const TDXFContourList& contours = optionedDrawing.Contours;
        EXPECT_TRUE(DescribeDXFReadReport(off, report).empty()) << file;
        ASSERT_EQ(contours.size(), plainContours.size()) << file;
        for (size_t i = 0; i < contours.size(); ++i) {
            EXPECT_EQ(contours[i].GroupID, plainContours[i].GroupID) << file << " " << i;
            EXPECT_EQ(contours[i].Points, plainContours[i].Points) << file << " " << i;
        }
        EXPECT_EQ(optioned.LineCount(), plain.LineCount()) << file;
        EXPECT_EQ(optioned.ArcCount(), plain.ArcCount()) << file;
    }
}

TEST(DxfReadOptions, MirroredArcRunsTheOtherWayInTheStore)
{
    TDXFReadOptions options;
    options.ApplyExtrusion = true;
    const TDXFDrawing drawing = ReadDXFFile(Fixture("mirrored.dxf"), options);
    const TEntityStore& store = drawing.Entities;
    ASSERT_EQ(store.ArcCount(), 2); // the arc and the bulge of the polyline
    const TGArc arc = store.GetArcByIndex(0);
    EXPECT_NEAR(arc.X, -10, 1e-4);
    EXPECT_NEAR(arc.Y, 0, 1e-4);
    EXPECT_NEAR(arc.StartAngle, 90, 1e-4); // the file's 0 to 90, seen from below
    EXPECT_NEAR(arc.EndAngle, 180, 1e-4);
    ASSERT_EQ(store.Circles().size(), 1u);
    EXPECT_NEAR(store.Circles()[0].X, -30, 1e-4);
}

TEST(DxfReadOptions, ToleranceDecidesWhichGapsClose)
{
    struct TCase {
        double Tolerance;
        size_t Joined;
    };
    for (const TCase& c : {TCase{0.001, 4}, TCase{0.01, 5}, TCase{0.1, 6}}) {
        TDXFReadOptions options;
        options.JoinPieces = true;
        options.JoinTolerance = c.Tolerance;
        const TDXFReadReport report = ReadDXFFile(Fixture("pieces.dxf"), options).Report;
        EXPECT_EQ(report.JoinedContours, c.Joined) << c.Tolerance;
    }
}

// Blocks placing each other twenty deep: sixteen levels are drawn, the rest is reported.
TEST(DxfReadOptions, BlockNestingIsLimited)
{
    std::string blocks = "0 SECTION|2 BLOCKS";
    for (int i = 0; i < 20; ++i)
        blocks += "|0 BLOCK|2 B" + std::to_string(i) + "|10 0|20 0|0 CIRCLE|10 0|20 0|40 1|0 INSERT|2 B" +
                  std::to_string(i + 1) + "|10 10|20 0|0 ENDBLK";
    blocks += "|0 ENDSEC";
    TTempFolder folder;
    const std::string file = folder.Write(
        "nested.dxf", Pairs(blocks) + Pairs("0 SECTION|2 ENTITIES|0 INSERT|2 b0|10 0|20 0|0 ENDSEC|0 EOF"));
    TDXFReadOptions options;
    options.ExpandBlocks = true;
    const TDXFDrawing drawing = ReadDXFFile(file, options);
    const TDXFReadReport& report = drawing.Report;
    EXPECT_EQ(report.BlockReferences, 16u);
    EXPECT_EQ(report.BlocksTooDeep, 1u);
    ASSERT_EQ(drawing.Contours.size(), 16u);
    EXPECT_NEAR(BoxOf(drawing.Contours.back()).MinX, 149, 1e-3); // fifteen steps of 10 to the right
}

// A tiny file asking for a million placements ends with a bounded drawing: a block of one line
// runs into the limit on replayed pairs, a block of one circle (a few pairs, 33 points) into the
// limit on what placements may add.
TEST(DxfReadOptions, HugeArrayIsCut)
{
    struct TCase {
        const char* Entity;
        int PointsEach;
    };
    for (const TCase& c : {TCase{"0 LINE|10 0|20 0|11 1|21 0", 2}, TCase{"0 CIRCLE|10 0|20 0|40 0.5", 33}}) {
        TTempFolder folder;
        const std::string file = folder.Write(
            "array.dxf", Pairs(std::string("0 SECTION|2 BLOCKS|0 BLOCK|2 P|10 0|20 0|") + c.Entity +
                               "|0 ENDBLK|0 ENDSEC|"
                               "0 SECTION|2 ENTITIES|0 INSERT|2 P|10 0|20 0|70 1000|71 1000|44 2|45 2|"
                               "0 INSERT|2 NONE|0 ENDSEC|0 EOF"));
        TDXFReadOptions options;
        options.ExpandBlocks = true;
        const TDXFDrawing drawing = ReadDXFFile(file, options);
        const TEntityStore& store = drawing.Entities;
        const TDXFReadReport& report = drawing.Report;
        EXPECT_GT(report.BlockReferences, 10'000u) << c.Entity;
        EXPECT_LT(report.BlockReferences, 1'000'000u) << c.Entity;
        EXPECT_EQ(report.BlockReferences + report.BlocksTooDeep, 1'000'000u) << c.Entity;
        EXPECT_EQ(report.BlocksMissing, 1u) << c.Entity;
        size_t points = 0;
        for (const TDXFContour& contour : drawing.Contours)
            points += contour.Points.size();
        if (c.PointsEach == 2) {
            EXPECT_EQ(size_t(store.LineCount()), report.BlockReferences);
        } else {
            EXPECT_EQ(drawing.Contours.size(), report.BlockReferences);
            EXPECT_EQ(points, report.BlockReferences * size_t(c.PointsEach));
            EXPECT_LE(points, 1'000'000u + size_t(c.PointsEach));
        }
    }
}

// Damaged copies of the drawings (values swapped for extreme numbers, lines dropped or
// repeated) load with every option on without a crash and give only finite contours.
TEST(DxfReadOptions, DamagedDrawingsStaySafe)
{
    const char* const extremes[] = {"1e38",        "-1e308",      "0", "1e-300", "360",
                                    "-2147483648", "99999999999", "x", ""};
    std::mt19937 random(2026);
    TTempFolder folder;
    for (const char* name : {"pieces.dxf", "blocks_placed.dxf", "mirrored.dxf", "inch.dxf"}) {
        std::ifstream in(Fixture(name), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        for (int round = 0; round < 40; ++round) {
            std::vector<std::string> damaged = lines;
            for (int change = 0; change < 8; ++change) {
                const size_t at = random() % damaged.size();
                switch (random() % 3) {
                case 0:
                    damaged[at] = extremes[random() % std::size(extremes)];
                    break;
                case 1:
                    damaged.erase(damaged.begin() + long(at));
                    break;
                default:
                    damaged.insert(damaged.begin() + long(at), damaged[at]);
                    break;
                }
            }
            std::string text;
            for (const std::string& line : damaged)
                text += line + "\n";
            const TDXFDrawing drawing =
                ReadDXFFile(folder.Write("damaged.dxf", text), TDXFReadOptions::Real());
            for (const TDXFContour& contour : drawing.Contours)
                for (const TPointF& p : contour.Points)
                    ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << name << " round " << round;
        }
    }
}

} // namespace
