#pragma once

#include <cstddef>
#include <vector>

// A point of an open drawing piece, in millimetres.
struct TJoinPoint {
    double X = 0.0;
    double Y = 0.0;
};

// One closed loop chained from pieces: its points repeat the first point at the end.
struct TJoinedLoop {
    std::vector<TJoinPoint> Points;
    size_t PieceCount = 0;
};

struct TJoinResult {
    std::vector<TJoinedLoop> Loops; // in the order of their first piece in the drawing
    size_t PiecesInLoops = 0;       // pieces used by the loops
    size_t PiecesLeftOpen = 0;      // usable pieces that close no loop
    size_t BranchPoints = 0;        // end points shared by three or more piece ends
    size_t DuplicatePieces = 0;     // pieces lying on an earlier piece between the same ends
    size_t DegeneratePieces = 0;    // pieces whose ends meet and that enclose nothing
};

// Chains open pieces (lines, arcs, open polylines ...) whose ends meet within a tolerance into
// closed loops. End points are merged through a grid of cells twice the tolerance wide, so
// the work grows with the number of pieces, not with its square.
//
// The outcome depends only on the pieces and their order: an end point joins the first
// earlier end point within the tolerance; a piece between the same two ends as an earlier
// one and through the same middle is a duplicate and ignored; pieces that lead to a dead end
// can never close and are set aside first; at a branch the walk takes the piece that turns
// furthest to the left (the lower piece index on a tie), which traces the smallest face.
class TDXFPieceJoiner
{
  public:
    // Points of one piece in drawing order; fewer than two points are ignored.
    void AddPiece(std::vector<TJoinPoint> APoints);
    size_t PieceCount() const { return FPieces.size(); }

    TJoinResult Join(double ATolerance) const;

  private:
    std::vector<std::vector<TJoinPoint>> FPieces;
};
