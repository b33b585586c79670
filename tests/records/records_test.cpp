// The in-memory records mirror the file's records byte for byte, so the reader can read the
// header and the fixed-size records straight into them.
#include <cstddef>

#include <gtest/gtest.h>

#include "model/model.h"

TEST(Records, HeaderFieldsStandAtTheirFileOffsets) {
    struct Case { size_t offset; size_t expected; };
    const Case cases[] = {
        {offsetof(ModelHeader, magic), 0},           {offsetof(ModelHeader, version), 4},
        {offsetof(ModelHeader, skinWidth), 8},       {offsetof(ModelHeader, skinHeight), 12},
        {offsetof(ModelHeader, frameSize), 16},      {offsetof(ModelHeader, skinCount), 20},
        {offsetof(ModelHeader, vertexCount), 24},    {offsetof(ModelHeader, texCoordCount), 28},
        {offsetof(ModelHeader, triangleCount), 32},  {offsetof(ModelHeader, commandCount), 36},
        {offsetof(ModelHeader, frameTotal), 40},     {offsetof(ModelHeader, skinOffset), 44},
        {offsetof(ModelHeader, texCoordOffset), 48}, {offsetof(ModelHeader, triangleOffset), 52},
        {offsetof(ModelHeader, frameOffset), 56},    {offsetof(ModelHeader, commandOffset), 60},
        {offsetof(ModelHeader, endOffset), 64},
    };
    for (const Case& c : cases) EXPECT_EQ(c.offset, c.expected);
}

TEST(Records, TriangleHoldsVertexThenTexCoordIndices) {
    EXPECT_EQ(offsetof(Triangle, vertexIndex), 0u);
    EXPECT_EQ(offsetof(Triangle, texCoordIndex), 6u);
    EXPECT_EQ(offsetof(TexCoord, t), 2u);
}
