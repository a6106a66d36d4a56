#pragma once

// What a load with options reads before the entities (the drawing unit of the header and the
// block definitions), and the plane maps that place entities.

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dxf/DxfReader.h"

// A plane affine map: X' = A X + B Y + C, Y' = D X + E Y + F.
struct TAffine {
    double A = 1, B = 0, C = 0, D = 0, E = 1, F = 0;

    static TAffine Translation(double X, double Y) { return {1, 0, X, 0, 1, Y}; }
    static TAffine Scaling(double SX, double SY) { return {SX, 0, 0, 0, SY, 0}; }
    static TAffine Rotation(double ADegrees)
    {
        const double r = ADegrees * 3.141592653589793 / 180.0;
        return {std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0};
    }
    // this after AInner: first AInner, then this.
    TAffine operator*(const TAffine& AInner) const
    {
        return {A * AInner.A + B * AInner.D, A * AInner.B + B * AInner.E, A * AInner.C + B * AInner.F + C,
                D * AInner.A + E * AInner.D, D * AInner.B + E * AInner.E, D * AInner.C + E * AInner.F + F};
    }
    void Apply(double X, double Y, double& AX, double& AY) const
    {
        AX = A * X + B * Y + C;
        AY = D * X + E * Y + F;
    }
    // Only the linear part, for directions.
    void Turn(double X, double Y, double& AX, double& AY) const
    {
        AX = A * X + B * Y;
        AY = D * X + E * Y;
    }
    double Determinant() const { return A * E - B * D; }
    // Keeps circles circles: a rotation with one scale, possibly mirrored.
    bool Conformal() const
    {
        const double size = std::fabs(A) + std::fabs(B) + std::fabs(D) + std::fabs(E);
        const double tolerance = 1e-9 * size;
        return (std::fabs(A - E) <= tolerance && std::fabs(B + D) <= tolerance) ||
               (std::fabs(A + E) <= tolerance && std::fabs(B - D) <= tolerance);
    }
    double LinearScale() const { return std::sqrt(std::fabs(Determinant())); }
};

// A block definition: its base point and the pairs of its entities (views into the text).
struct TBlockDefinition {
    double BaseX = 0.0;
    double BaseY = 0.0;
    std::vector<std::pair<int, std::string_view>> Pairs;
};

// Block names compare without regard to case, as in CAD programs.
std::string UpperCase(std::string_view AText);

using TBlockTable = std::unordered_map<std::string, TBlockDefinition>; // by upper-case name

// Reads $INSUNITS of the header into AReport and the block definitions into ABlocks.
void ReadHeaderAndBlocks(std::string_view AText, TDXFReadReport& AReport, TBlockTable& ABlocks);
