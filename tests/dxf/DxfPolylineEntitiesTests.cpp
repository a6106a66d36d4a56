/*
 * Lists polyline snippets for the shared DxfSnippet test: LWPOLYLINE, the older POLYLINE with
 * VERTEX entries, bulged segments, and a polyline ending without SEQEND. A separate test reads a
 * drawing of a million vertices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DxfSnippetCases.h"
#include "DxfTestSupport.h"

namespace {

std::vector<TSnippetCase> PolylineCases()
{
    return {
        // 70 and eight coordinates are 9 pairs, so the first polyline's group is 9.
        {"ClosedLwPolylineRepeatsFirstPoint",
         Pairs("0 LWPOLYLINE|70 1|" + kSquare),
         {5},
         {9},
         4,
         0,
         0,
         [](const TDXFContourList& c, const TEntityStore& s) {
             EXPECT_EQ(c[0].Points.front(), c[0].Points.back());
             EXPECT_TRUE(c[0].Closed);
             EXPECT_TRUE(c[0].Layer.empty());
             // Each segment of the closed square is one line in the store, the fourth being the
             // closing one, tagged with the polyline's group.
             EXPECT_EQ(s.GetLineByIndex(3).GroupID, 9u);
             EXPECT_EQ(s.GetLineByIndex(3).Color, 0x00FFFFFF);
         }},
        {"OpenLwPolylineGivesLinesOnly", Pairs("0 LWPOLYLINE|70 0|" + kSquare), {}, {}, 3, 0, 0},
        {"BulgeOneIsHalfCircleBelow",
         Pairs("0 LWPOLYLINE|70 1|10 0|20 0|42 1|10 10|20 0"),
         {18},
         {6},
         1,
         0,
         1,
         [](const TDXFContourList& c, const TEntityStore& s) {
             // Bulge 1 from (0, 0) to (10, 0) flattens to points 0 to 16 of a half circle of
             // radius 5 about (5, 0), so point 8 is (5, -5). Point 17 ends the closing line,
             // giving 18 points. The six pairs 70, 10, 20, 42, 10, 20 make group 6.
             ExpectPoint(c[0].Points[8], 5, -5);
             ExpectPoint(c[0].Points[16], 10, 0);
             ExpectPoint(c[0].Points[17], 0, 0);
             EXPECT_EQ(s.GetArcByIndex(0).Color, 0x0000FFFF);
             EXPECT_EQ(s.GetArcByIndex(0).GroupID, 6u);
         }},
        {"BulgeMinusOneIsHalfCircleAbove",
         Pairs("0 LWPOLYLINE|70 1|10 0|20 0|42 -1|10 10|20 0"),
         {18},
         {6},
         1,
         0,
         1,
         [](const TDXFContourList& c, const TEntityStore&) { ExpectPoint(c[0].Points[8], 5, 5); }},
        {"BulgeTwoStillEndsAtNextVertex",
         Pairs("0 LWPOLYLINE|70 1|10 0|20 0|42 2|10 10|20 0"),
         {18},
         {6},
         1,
         0,
         1,
         [](const TDXFContourList& c, const TEntityStore& s) {
             ExpectPoint(c[0].Points[16], 10, 0);
             // Bulge 2 makes the sagitta twice the half chord: with half chord 5 and sagitta 10,
             // the radius is (5*5 + 10*10) / 20 = 6.25. The centre sits at y = -(10 - 6.25) =
             // -3.75.
             EXPECT_NEAR(s.GetArcByIndex(0).Radius, 6.25, 1e-4);
             // Every flattened point lies on the circle of radius 6.25 about (5, -3.75).
             for (int i = 0; i <= 16; ++i)
                 EXPECT_NEAR(std::hypot(c[0].Points[size_t(i)].X - 5.0, c[0].Points[size_t(i)].Y + 3.75),
                             6.25, 1e-4);
         }},
        {"BulgeOnClosingSegment",
         Pairs("0 LWPOLYLINE|70 1|10 0|20 0|10 10|20 0|42 1"),
         {18},
         {6},
         1,
         0,
         1,
         [](const TDXFContourList& c, const TEntityStore&) {
             // The bulge on the last vertex applies to the closing segment, so point 1 is reached
             // by a straight line first.
             ExpectPoint(c[0].Points[1], 10, 0);
             ExpectPoint(c[0].Points[9], 5, 5); // from (10, 0) back to (0, 0), counter-clockwise
         }},
        {"R12PolylineWithVertices",
         Pairs("0 POLYLINE|66 1|70 1|10 0|20 0|0 VERTEX|10 0|20 0|70 0|0 VERTEX|10 10|20 0|42 1|0 VERTEX|10 "
               "10|20 "
               "10|0 SEQEND|8 0|0 CIRCLE|10 0|20 0|40 1"),
         {19, 33},
         {12, 0},
         2,
         1,
         1,
         [](const TDXFContourList& c, const TEntityStore&) { ExpectPoint(c[0].Points[9], 15, 5); }},
        {"PolylineWithoutSeqEndEndsAtNextEntity",
         Pairs("0 POLYLINE|70 1|0 VERTEX|10 0|20 0|0 VERTEX|10 10|20 0|0 VERTEX|10 10|20 10|0 LINE|10 0|20 "
               "0|11 1|21 1"),
         {4},
         {7},
         4,
         0,
         0},
    };
}

INSTANTIATE_TEST_SUITE_P(Polylines, DxfSnippet, testing::ValuesIn(PolylineCases()), SnippetName);

TEST(DxfPolylineEntities, MillionVertexPolyline)
{
    constexpr int kVertices = 1000000;
    std::string dxf = Drawing("");
    // Drawing ends with ENDSEC and EOF; cutting them off lets the polyline be appended inside the
    // entities section before they are added back.
    dxf.resize(dxf.size() - Pairs("0 ENDSEC|0 EOF").size());
    // Code 90 states the vertex count, and 70 set to 1 closes the polyline.
    dxf += "  0\nLWPOLYLINE\n 90\n1000000\n 70\n1\n";
    for (int i = 0; i < kVertices; ++i) {
        // Vertex i sits at (i mod 1000, i / 1000), a grid of 1000 rows.
        dxf += " 10\n" + std::to_string(i % 1000) + "\n 20\n" + std::to_string(i / 1000) + "\n";
    }
    dxf += Pairs("0 ENDSEC|0 EOF");
    TTempFolder folder;
    const TDXFDrawing drawing = ReadDXFFile(folder.Write("big.dxf", dxf));
    const TEntityStore& store = drawing.Entities;
    const TDXFContourList& contours = drawing.Contours;
    ASSERT_EQ(contours.size(), 1u);
    // A closed polyline repeats its first vertex, giving one point more than vertices. Closing
    // also adds a segment, so there are a million lines, and the last vertex, 999999, is (999,
    // 999).
    EXPECT_EQ(contours[0].Points.size(), size_t(kVertices) + 1);
    EXPECT_EQ(store.LineCount(), kVertices);
    ExpectPoint(contours[0].Points[999999], 999, 999);
}

} // namespace
