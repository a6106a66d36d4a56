#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "controller/GCodeProgram.h"
#include "controller/HeightMap.h"

// Bending a program to a probed surface, so that a depth below Z 0 is kept below the real top of
// a work piece that is not flat.
struct THeightMapBendOptions {
    // Points of a move whose programmed Z lies below this (mm, also in an inch program) get the
    // map's height added.
    double BelowZ = 0.5;
    // The longest piece (in X/Y) a bent move is split into, mm.
    double PieceLength = 2.0;
};

struct THeightMapBendResult {
    TGCodeProgram Program;
    std::size_t BentMoves = 0;    // moves (lines) that were split and raised or lowered
    std::size_t OutsideMoves = 0; // bent moves that reach outside the map: the nearest edge's height
};

// A line the bending cannot handle; the message names the program line (counted from 1).
class THeightMapBendError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Bends every straight move (G0, G1) and every arc (G2, G3 in the X/Y plane, I/J or R form) with a
// point below options.BelowZ: it is split into pieces of at most options.PieceLength in X/Y (an
// arc into straight pieces along it), and each piece's end whose programmed Z is below the limit
// gets the map's bilinear height there added. Moves that stay above the limit and lines without
// motion are kept as they are. Inch programs (G20) are bent in inches. The bent lines keep the
// program line they came from.
//
// Refused with THeightMapBendError, since the map would land in the wrong place: relative
// distances (G91), coordinate offsets (G92), and arcs below the limit in the X/Z or Y/Z plane.
// Options out of range throw std::invalid_argument.
THeightMapBendResult BendToHeightMap(const TGCodeProgram& program, const THeightMap& map,
                                     const THeightMapBendOptions& options = {});
