// The in-memory records mirror the file's records byte for byte, so the reader can read the
// header and the fixed-size records straight into them.
#include <cstddef>

#include <gtest/gtest.h>

#include "model/model.h"
#include "tools/md2write/md2_writer.h"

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

TEST(Md2Writer, OffsetsFollowTheSectionOrder) {
    Md2Description d;
    d.vertexCount = 3;
    d.skins.resize(1);
    d.texCoords.resize(2);
    d.triangles.resize(1);
    d.frames.resize(2);
    d.commands = {0};
    const ModelHeader h = Md2HeaderFor(d);
    EXPECT_EQ(h.skinOffset, 68);
    EXPECT_EQ(h.texCoordOffset, 68 + 64);
    EXPECT_EQ(h.triangleOffset, 68 + 64 + 8);
    EXPECT_EQ(h.frameOffset, 68 + 64 + 8 + 12);
    EXPECT_EQ(h.frameSize, 40 + 12);
    EXPECT_EQ(h.commandOffset, 68 + 64 + 8 + 12 + 2 * 52);
    EXPECT_EQ(h.endOffset, h.commandOffset + 4);
    EXPECT_EQ(WriteMd2(d).size(), size_t(h.endOffset));

    const ModelHeader reordered =
        Md2HeaderFor(d, {Md2Section::frames, Md2Section::triangles, Md2Section::skins,
                         Md2Section::texCoords, Md2Section::commands});
    EXPECT_EQ(reordered.frameOffset, 68);
    EXPECT_EQ(reordered.triangleOffset, 68 + 2 * 52);
    EXPECT_EQ(reordered.endOffset, h.endOffset);
}
