/*
 * Checks that DXFUnitOfCode maps a units code to a name and a factor to millimetres. Codes outside
 * its table, such as 99 and -3, fall back to unitless with factor 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "dxf/DxfReader.h"

namespace {

TEST(DxfUnits, CodesAndFactors)
{
    struct TCase {
        int Code;
        const char* Name;
        double Scale;
    };
    for (const TCase& c :
         {TCase{0, "unitless", 1}, TCase{1, "inch", 25.4}, TCase{2, "foot", 304.8}, TCase{4, "millimetre", 1},
          TCase{5, "centimetre", 10}, TCase{6, "metre", 1000}, TCase{13, "micrometre", 0.001},
          TCase{99, "unitless", 1}, TCase{-3, "unitless", 1}}) {
        std::string name;
        double scale = 0;
        DXFUnitOfCode(c.Code, name, scale);
        EXPECT_EQ(name, c.Name) << c.Code;
        EXPECT_DOUBLE_EQ(scale, c.Scale) << c.Code;
    }
}

} // namespace
