#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dxf/DxfPieceJoiner.h"

namespace {

std::vector<TJoinPoint> Segment(double X1, double Y1, double X2, double Y2)
{
    return {{X1, Y1}, {X2, Y2}};
}

// A thousand squares given as shuffled lines in random directions all close.
TEST(DxfPieceJoiner, ShuffledSquaresAllClose)
{
    std::vector<std::vector<TJoinPoint>> pieces;
    for (int i = 0; i < 1000; ++i) {
        const double x = (i % 40) * 20.0, y = (i / 40) * 20.0;
        const TJoinPoint corners[] = {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}};
        for (int k = 0; k < 4; ++k)
            pieces.push_back({corners[k], corners[(k + 1) % 4]});
    }
    std::mt19937 random(7);
    std::shuffle(pieces.begin(), pieces.end(), random);
    TDXFPieceJoiner joiner;
    for (auto& piece : pieces) {
        if (random() % 2) std::reverse(piece.begin(), piece.end());
        joiner.AddPiece(piece);
    }
    const TJoinResult result = joiner.Join(0.01);
    ASSERT_EQ(result.Loops.size(), 1000u);
    for (const TJoinedLoop& loop : result.Loops) {
        EXPECT_EQ(loop.PieceCount, 4u);
        EXPECT_EQ(loop.Points.size(), 5u);
    }
    EXPECT_EQ(result.PiecesLeftOpen, 0u);
    EXPECT_EQ(result.BranchPoints, 0u);
}

// A square with a line sticking out of one corner, a lone line and a zero-length piece.
TEST(DxfPieceJoiner, DeadEndsAndDegeneratePiecesStayOpen)
{
    TDXFPieceJoiner joiner;
    joiner.AddPiece(Segment(0, 0, 5, -5)); // the stem, met first
    joiner.AddPiece(Segment(0, 0, 10, 0));
    joiner.AddPiece(Segment(10, 0, 10, 10));
    joiner.AddPiece(Segment(10, 10, 0, 10));
    joiner.AddPiece(Segment(0, 10, 0, 0));
    joiner.AddPiece(Segment(50, 50, 60, 50));
    joiner.AddPiece(Segment(70, 70, 70.001, 70));
    const TJoinResult result = joiner.Join(0.01);
    ASSERT_EQ(result.Loops.size(), 1u);
    EXPECT_EQ(result.Loops[0].PieceCount, 4u);
    EXPECT_EQ(result.PiecesLeftOpen, 2u);
    EXPECT_EQ(result.BranchPoints, 1u);
    EXPECT_EQ(result.DegeneratePieces, 1u);
}

// A rectangle split by a line has two branch points. Each piece is used once: the walk from
// the first piece turns left at the split and closes the left half; the right half, which
// would need the split again, stays open.
TEST(DxfPieceJoiner, SplitRectangleClosesTheFirstFace)
{
    TDXFPieceJoiner joiner;
    joiner.AddPiece(Segment(0, 0, 10, 0));
    joiner.AddPiece(Segment(10, 0, 20, 0));
    joiner.AddPiece(Segment(20, 0, 20, 10));
    joiner.AddPiece(Segment(20, 10, 10, 10));
    joiner.AddPiece(Segment(10, 10, 0, 10));
    joiner.AddPiece(Segment(0, 10, 0, 0));
    joiner.AddPiece(Segment(10, 0, 10, 10));
    const TJoinResult result = joiner.Join(0.01);
    EXPECT_EQ(result.BranchPoints, 2u);
    ASSERT_EQ(result.Loops.size(), 1u);
    EXPECT_EQ(result.Loops[0].PieceCount, 4u);
    for (const TJoinPoint& p : result.Loops[0].Points)
        EXPECT_LE(p.X, 10.0);
    EXPECT_EQ(result.PiecesLeftOpen, 3u);
}

} // namespace
