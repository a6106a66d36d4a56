/*
 * Runs the shared DxfSnippet test: each case's entities go into a drawing in a temporary folder,
 * ReadDXFFile reads it, and the contours and entity store are compared. Reader-level tests cover
 * bad and random bytes, a missing file, separate drawings from separate reads, the entity report
 * from DiagnoseDXFEntities and ReadAndDiagnoseDXFFile, text encodings, and StrToFloatDXF's number
 * parsing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>

#include "DxfSnippetCases.h"
#include "DxfTestSupport.h"
#include "dxf/DxfReader.h"

namespace {

TEST_P(DxfSnippet, ContoursAndStore)
{
    const TSnippetCase& c = GetParam();
    TTempFolder folder;
    // Drawing wraps the pairs into a complete file, and each case gets a folder of its own.
    const TDXFDrawing drawing = ReadDXFFile(folder.Write("snippet.dxf", Drawing(c.Entities)));
    const TEntityStore& store = drawing.Entities;
    const TDXFContourList& contours = drawing.Contours;
    ASSERT_EQ(contours.size(), c.ContourPoints.size());
    for (size_t i = 0; i < contours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(contours[i].Points.size(), c.ContourPoints[i]);
        EXPECT_EQ(contours[i].GroupID, c.ContourGroups[i]);
        // Every contour the reader makes from these snippets is closed; open shapes appear only in
        // the store counts.
        EXPECT_TRUE(contours[i].Closed);
    }
    EXPECT_EQ(store.LineCount(), c.Lines);
    EXPECT_EQ(CircleCount(store), c.Circles);
    EXPECT_EQ(store.ArcCount(), c.Arcs);
    // Check is optional; cases without one test only sizes, groups and counts.
    if (c.Check) c.Check(contours, store);
}

std::vector<TSnippetCase> ReaderCases()
{
    // Loose lines and arcs are stored but never form a contour.
    return {
        {"LinesAndArcsMakeNoContour",
         Pairs("0 LINE|10 0|20 0|11 5|21 5|0 ARC|10 0|20 0|40 5|50 0|51 90"),
         {},
         {},
         1,
         0,
         1},
        {"IncompleteEntitiesAreDropped",
         Pairs("0 LINE|10 0|20 0|11 5|0 CIRCLE|10 0|40 5|0 ARC|20 0|40 5|0 LWPOLYLINE|70 1|10 0|20 0"),
         {},
         {},
         0,
         0,
         0},
        // Only polyline pairs count: the circles' pairs leave the counter alone.
        {"GroupsCountPolylinePairs",
         Pairs("0 CIRCLE|10 0|20 0|40 1|0 LWPOLYLINE|70 1|" + kSquare +
               "|0 CIRCLE|10 5|20 5|40 1|0 LWPOLYLINE|70 1|" + kSquare),
         {33, 5, 33, 5},
         {0, 9, 0, 18},
         8,
         2,
         0},
        {"BlanksAroundCodesAndUnreadableNumbers",
         " 0 \nCIRCLE\n  10  \n  2.5  \n\t20\n1e1\n 40\nabc\n999999999999\nignored\n",
         {33},
         {0},
         0,
         1,
         0,
         [](const TDXFContourList& c, const TEntityStore& s) {
             // Codes and values may carry blanks and tabs, so the circle reads X 2.5 and Y 1e1 =
             // 10. The unreadable radius "abc" becomes 0, and the trailing code 999999999999 with
             // its value is ignored.
             EXPECT_FLOAT_EQ(s.Circles()[0].X, 2.5f);
             EXPECT_FLOAT_EQ(s.Circles()[0].Y, 10);
             EXPECT_FLOAT_EQ(s.Circles()[0].Radius, 0);
             // A zero radius still flattens to 33 points, all at the centre.
             ExpectPoint(c[0].Points[5], 2.5, 10);
         }},
        {"UnknownEntitiesAreSkipped",
         Pairs("0 TEXT|10 0|20 0|1 Hallo|0 INSERT|2 PART|10 5|20 5|0 CIRCLE|10 0|20 0|40 1"),
         {33},
         {0},
         0,
         1,
         0},
    };
}

INSTANTIATE_TEST_SUITE_P(Entities, DxfSnippet, testing::ValuesIn(ReaderCases()), SnippetName);

struct TBadInput {
    const char* Name;
    std::string Bytes;
    size_t Contours;
    int Lines, Circles;
};

std::string RandomBytes(size_t ACount)
{
    std::mt19937 rng(4711); // fixed start so every run sees the same bytes
    std::string bytes(ACount, '\0');
    for (char& b : bytes)
        b = static_cast<char>(rng() & 0xFF);
    return bytes;
}

// Bad input is read without a crash; what can be read is kept and the rest is dropped.
TEST(DxfReader, BadInputIsDroppedNotFatal)
{
    // Eight knots, all 0, leave every knot difference at 0.
    const std::string zeroKnots = "0 SPLINE|70 1|71 3|40 0|40 0|40 0|40 0|40 0|40 0|40 0|40 0|" + kSquare;
    // The cut keeps the third vertex's X, then the file stops at a bare code " 2" with no value,
    // so that vertex's Y never arrives. One contour and two lines are still expected.
    const std::string truncated = Drawing(Pairs("0 LWPOLYLINE|70 1|10 0|20 0|10 5|20 0|10 7|20 1"));
    // Of three circles, a line and a polyline, each carrying a huge or infinite value, only one
    // circle and its contour remain. Text such as nan and -inf reads as 0 (see StrToFloatDXF
    // below), so the next circle and line are kept. Splines whose degree exceeds their control
    // points, or is negative, make nothing, and a 100000-character type yields no entity.
    const TBadInput cases[] = {
        {"empty file", "", 0, 0, 0},
        {"one line", "0", 0, 0, 0},
        {"truncated in a polyline", truncated.substr(0, truncated.find(" 20\n1\n")) + " 2", 1, 2, 0},
        {"binary bytes", RandomBytes(20000), 0, 0, 0},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + RandomBytes(500), 0, 0, 0},
        {"huge and infinite values",
         Drawing(
             Pairs("0 CIRCLE|10 0|20 0|40 1e39|0 CIRCLE|10 1e400|20 0|40 1|0 LINE|10 1e300|20 0|11 0|21 0|"
                   "0 LWPOLYLINE|70 1|10 0|20 0|10 1e39|20 0|42 0.5|10 0|20 5|0 CIRCLE|10 1e30|20 0|40 1")),
         1, 0, 1},
        {"nan and inf text",
         Drawing(Pairs("0 CIRCLE|10 nan|20 inf|40 -infinity|0 LINE|10 NaN|20 0|11 1|21 1")), 1, 1, 1},
        {"zero knot differences", Drawing(Pairs(zeroKnots)), 0, 0, 0},
        {"degree beyond the control points",
         Drawing(Pairs("0 SPLINE|70 1|71 3|40 0|40 0|40 0|40 1|40 1|40 1|10 0|20 0|10 1|20 1")), 0, 0, 0},
        {"negative degree", Drawing(Pairs("0 SPLINE|70 1|71 -1|40 0|40 1|10 0|20 0|10 1|20 1")), 0, 0, 0},
        {"endless entity type", Drawing(Pairs("0 " + std::string(100000, 'X') + "|10 1|20 2")), 0, 0, 0},
    };
    for (const TBadInput& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        TDXFDrawing drawing;
        // ReadDXFFile must not throw on any of these; the drawing is built first so that it can be
        // assigned inside the assertion.
        ASSERT_NO_THROW(drawing = ReadDXFFile(folder.Write("bad.dxf", c.Bytes)));
        const TEntityStore& store = drawing.Entities;
        const TDXFContourList& contours = drawing.Contours;
        EXPECT_EQ(contours.size(), c.Contours);
        EXPECT_EQ(store.LineCount(), c.Lines);
        EXPECT_EQ(CircleCount(store), c.Circles);
        // No NaN or infinity may reach a contour point, whatever the input.
        for (const TDXFContour& contour : contours)
            for (const TPointF& p : contour.Points)
                ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        // DiagnoseDXFEntities scans the same file on its own and must not throw either.
        EXPECT_NO_THROW(DiagnoseDXFEntities(folder.Path("bad.dxf")));
    }
}

TEST(DxfReader, MissingFileChangesNothing)
{
    TTempFolder folder;
    TDXFDrawing drawing = ReadDXFFile(folder.Write("one.dxf", Drawing(Pairs("0 CIRCLE|10 0|20 0|40 1"))));
    const TDXFContourList before = drawing.Contours;
    const std::string missing = folder.Path("missing.dxf");
    try {
        // A missing file throws std::runtime_error naming the path before any assignment, so the
        // earlier drawing stays as it was.
        drawing = ReadDXFFile(missing);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "File not found: " + missing);
    }
    ASSERT_EQ(drawing.Contours.size(), before.size());
    EXPECT_EQ(before.size(), 1u);
    EXPECT_EQ(drawing.Contours[0].Points, before[0].Points);
    EXPECT_EQ(CircleCount(drawing.Entities), 1);
    // DiagnoseDXFEntities returns the same message as text instead of throwing.
    EXPECT_EQ(DiagnoseDXFEntities(missing), "File not found: " + missing);
    EXPECT_THROW(drawing = ReadDXFFile(folder.Path("")), std::runtime_error) << "a folder is no file";
}

TEST(DxfReader, EachReadGivesADrawingOfItsOwn)
{
    TTempFolder folder;
    // The line is this drawing's second entity and gets id 2, so numbering starts anew with each
    // read.
    const TDXFDrawing drawing = ReadDXFFile(
        folder.Write("a.dxf", Drawing(Pairs("0 CIRCLE|10 20|20 30|40 5|0 LINE|10 -100|20 -100|11 0|21 "
                                            "0"))));
    const TEntityStore& store = drawing.Entities;
    EXPECT_EQ(store.LineCount(), 1) << "the store holds this drawing only";
    EXPECT_EQ(store.GetLineByIndex(0).ID, 2u) << "ids start with the drawing";

    TDXFContourList held = drawing.Contours;
    double minX, minY;
    // Bounds come from contours only: the circle about (20, 30) with radius 5 gives (15, 25), and
    // the line at (-100, -100) is ignored.
    ASSERT_TRUE(GetDXFContoursBounds(held, minX, minY));
    EXPECT_NEAR(minX, 15, 1e-4) << "store entries do not count";
    EXPECT_NEAR(minY, 25, 1e-4);

    // Shifting by (-15, -25) moves the circle's first point (25, 30) to (10, 5).
    OffsetDXFContours(held, -15, -25);
    ExpectPoint(held[0].Points[0], 10, 5);
    ASSERT_TRUE(GetDXFContoursBounds(held, minX, minY));
    EXPECT_NEAR(minX, 0, 1e-4);

    // AddContour appends an open contour with group 77, and its points now set the bounds.
    AddContour(held, {TPointF{-1, -2}, TPointF{3, 4}}, false, 77);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].GroupID, 77u);
    EXPECT_FALSE(held[1].Closed);
    ASSERT_TRUE(GetDXFContoursBounds(held, minX, minY));
    EXPECT_EQ(minX, -1);
    EXPECT_EQ(minY, -2);

    const TDXFDrawing next = ReadDXFFile(folder.Write("b.dxf", Drawing(Pairs("0 LINE|10 0|20 0|11 1|21 1"))));
    EXPECT_EQ(held.size(), 2u) << "the holder keeps the old list";
    EXPECT_EQ(drawing.Contours.size(), 1u) << "the first read keeps its list";
    EXPECT_TRUE(next.Contours.empty());
    // With no contours, GetDXFContoursBounds returns false and overwrites the 9s with 0.
    minX = minY = 9;
    EXPECT_FALSE(GetDXFContoursBounds(next.Contours, minX, minY));
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
}

TEST(DxfReader, EntityReport)
{
    TTempFolder folder;
    // The circle inside the BLOCKS section is not in the report, which counts the ENTITIES section
    // only, with CR LF line ends. The second LWPOLYLINE has no code 70 and a single vertex.
    const std::string drawing =
        Pairs("0 SECTION|2 BLOCKS|0 BLOCK|2 PART|0 CIRCLE|10 0|20 0|40 1|0 ENDBLK|0 ENDSEC") +
        Drawing(Pairs("0 LWPOLYLINE|70 1|" + kSquare +
                      "|0 POLYLINE|70 1|0 VERTEX|10 0|20 0|0 VERTEX|10 1|20 1|0 SEQEND|0 LWPOLYLINE|10 0|20 "
                      "0|0 INSERT"));
    EXPECT_EQ(DiagnoseDXFEntities(folder.Write("report.dxf", drawing)),
              "Entity types found in ENTITIES section:\r\n  LWPOLYLINE=2\r\n  POLYLINE=1\r\n  VERTEX=2\r\n"
              "  SEQEND=1\r\n  INSERT=1\r\n");
    // A file without an ENTITIES section gives a fixed message instead of a count.
    EXPECT_EQ(DiagnoseDXFEntities(folder.Write("none.dxf", Pairs("0 SECTION|2 HEADER|0 ENDSEC|0 EOF"))),
              "No ENTITIES section found or it is completely empty!");

    EXPECT_TRUE(ReadDXFFile(folder.Path("none.dxf")).Contours.empty());

    // The report and the drawing from one reading of the file.
    std::string diagnosis;
    // One call returns the drawing and fills diagnosis with the same report text that
    // DiagnoseDXFEntities gives.
    const TDXFDrawing read = ReadAndDiagnoseDXFFile(folder.Path("report.dxf"), {}, diagnosis);
    EXPECT_EQ(diagnosis,
              "Entity types found in ENTITIES section:\r\n  LWPOLYLINE=2\r\n  POLYLINE=1\r\n  VERTEX=2\r\n"
              "  SEQEND=1\r\n  INSERT=1\r\n");
    ASSERT_EQ(read.Contours.size(), 2u) << "the closed polyline and the closed old-style polyline";
    EXPECT_EQ(read.Contours[0].Points.size(), 5u) << "the square, closed at its first point";
    // The options reach the reading: a placed block is drawn only when asked.
    const std::string placed = folder.Write(
        "placed.dxf", Pairs("0 SECTION|2 BLOCKS|0 BLOCK|2 PART|0 CIRCLE|10 0|20 0|40 1|0 ENDBLK|0 ENDSEC") +
                          Drawing(Pairs("0 INSERT|2 PART|10 5|20 5")));
    // With default options the INSERT draws nothing; with ExpandBlocks, block PART's circle placed
    // at (5, 5) becomes a contour and Report counts one block reference.
    EXPECT_TRUE(ReadAndDiagnoseDXFFile(placed, {}, diagnosis).Contours.empty());
    TDXFReadOptions blocks;
    blocks.ExpandBlocks = true;
    const TDXFDrawing expanded = ReadAndDiagnoseDXFFile(placed, blocks, diagnosis);
    EXPECT_EQ(diagnosis, "Entity types found in ENTITIES section:\r\n  INSERT=1\r\n");
    EXPECT_EQ(expanded.Report.BlockReferences, 1u);
    EXPECT_EQ(expanded.Contours.size(), 1u);
    const std::string missing = folder.Path("missing.dxf");
    // The inner handler checks the message and rethrows, so EXPECT_THROW still sees the exception.
    EXPECT_THROW(
        {
            try {
                ReadAndDiagnoseDXFFile(missing, {}, diagnosis);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "File not found: " + missing);
                throw;
            }
        },
        std::runtime_error);
}

TEST(DxfReader, TextEncodings)
{
    TTempFolder folder;
    // Without a byte-order mark, bytes that are not UTF-8 are Windows-1252.
    const std::string latin = Drawing(Pairs("0 KREIS\xC4|10 0|0 \xE2\x82\xAC"));
    // The file is not valid UTF-8 as a whole, so all of it is decoded as Windows-1252. The byte
    // after KREIS becomes one character, the second type's three bytes become three characters,
    // and each is reported in UTF-8.
    EXPECT_EQ(DiagnoseDXFEntities(folder.Write("latin.dxf", latin)),
              "Entity types found in ENTITIES section:\r\n  KREIS\xC3\x84=1\r\n  "
              "\xC3\xA2\xE2\x80\x9A\xC2\xAC=1\r\n");
    const std::string utf8 = Drawing(Pairs("0 KREIS\xC3\x84|10 0"));
    // Valid UTF-8 bytes pass through unchanged.
    EXPECT_EQ(DiagnoseDXFEntities(folder.Write("utf8.dxf", utf8)),
              "Entity types found in ENTITIES section:\r\n  KREIS\xC3\x84=1\r\n");

    // UTF-16 with its mark, CR LF line ends.
    std::string text = Drawing(Pairs("0 CIRCLE|10 1|20 2|40 3"));
    std::string utf16 = "\xFF\xFE";
    // Builds UTF-16 little-endian after the FF FE mark: each byte is followed by a zero byte, and
    // each LF gets a CR before it.
    for (char ch : text) {
        if (ch == '\n') utf16 += std::string("\r\0", 2);
        utf16 += ch;
        utf16 += '\0';
    }
    const TDXFDrawing drawing = ReadDXFFile(folder.Write("utf16.dxf", utf16));
    ASSERT_EQ(drawing.Contours.size(), 1u);
    EXPECT_FLOAT_EQ(drawing.Entities.Circles()[0].Radius, 3);

    // A lone CR ends a line as well.
    std::string mac = Drawing(Pairs("0 CIRCLE|10 1|20 2|40 3"));
    for (char& ch : mac)
        if (ch == '\n') ch = '\r';
    EXPECT_EQ(ReadDXFFile(folder.Write("cr.dxf", mac)).Contours.size(), 1u);
}

// StrToFloatDXF accepts only a whole decimal number with optional sign, exponent and surrounding
// blanks. A comma, hex, nan or inf text, trailing letters or a doubled sign give 0. 1e-400 also
// gives 0, while 1e400 and -1e400 become infinity of their sign.
TEST(DxfReader, StrToFloatDXF)
{
    const struct {
        const char* Text;
        double Value;
    } cases[] = {
        {" 12.5 ", 12.5}, {"-0.25", -0.25}, {"+3", 3},     {"1.5E+3", 1500}, {"2e-3", 0.002},
        {".5", 0.5},      {"1,5", 0},       {"abc", 0},    {"", 0},          {"nan", 0},
        {"-inf", 0},      {"12abc", 0},     {"1e-400", 0}, {"0x10", 0},      {"--1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToFloatDXF(c.Text), c.Value) << c.Text;
    EXPECT_EQ(StrToFloatDXF("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(StrToFloatDXF("-1e400"), -std::numeric_limits<double>::infinity());
}

} // namespace
