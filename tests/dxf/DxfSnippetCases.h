#pragma once

// The reader on small hand-written drawings: a case gives the pairs of the ENTITIES section and
// what the contour list and the store hold afterwards. The cases of each entity kind sit beside
// the tests of that kind.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DxfTestSupport.h"
#include "dxf/DxfReader.h"

// The four corners of a 10 x 10 square as polyline vertices.
inline const std::string kSquare = "10 0|20 0|10 10|20 0|10 10|20 10|10 0|20 10";

struct TSnippetCase {
    const char* Name;
    std::string Entities;                // the pairs of the ENTITIES section
    std::vector<size_t> ContourPoints;   // point count of each contour, in order
    std::vector<uint32_t> ContourGroups; // group id of each contour
    int Lines, Circles, Arcs;            // what the store holds afterwards
    std::function<void(const TDXFContourList&, const TEntityStore&)> Check = nullptr;
};

inline void PrintTo(const TSnippetCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.Name;
}

inline std::string SnippetName(const testing::TestParamInfo<TSnippetCase>& AInfo)
{
    return AInfo.param.Name;
}

inline int CircleCount(const TEntityStore& AStore)
{
    return static_cast<int>(AStore.Circles().size());
}

inline void ExpectPoint(const TPointF& APoint, double AX, double AY)
{
    EXPECT_NEAR(APoint.X, AX, 1e-4);
    EXPECT_NEAR(APoint.Y, AY, 1e-4);
}

// Reads the case's drawing and compares contours and store. The test is defined once, with
// the reader's tests; each entity kind instantiates it with its own cases.
class DxfSnippet : public testing::TestWithParam<TSnippetCase>
{
};
