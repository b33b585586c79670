// GoogleTest helpers for the model tests: fixture files under the test's temporary folder, with
// names of the running test so that tests run in parallel never share a file, and comparisons of
// loaded records bit for bit.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/model.h"
#include "tests/model/fixtures.h"

// A path under testing::TempDir() unique to the running test and the given suffix.
inline std::string TestFilePath(const std::string& suffix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + "_" + suffix;
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    return ::testing::TempDir() + name;
}

inline std::string WriteTestFile(const std::string& suffix, const std::vector<uint8_t>& bytes) {
    const std::string path = TestFilePath(suffix);
    EXPECT_EQ(WriteFileBytes(path, bytes), 1) << path;
    return path;
}

inline bool SameBytes(const void* a, const void* b, size_t size) {
    if (size == 0) return true;
    if (!a || !b) return a == b;
    return std::memcmp(a, b, size) == 0;
}

// The frames (names, positions and normals bit for bit) and the command list are the same:
// what the drawing takes from a model.
inline void ExpectSameDrawing(const Model& a, const Model& b) {
    ASSERT_EQ(a.header.frameTotal, b.header.frameTotal);
    ASSERT_EQ(a.header.vertexCount, b.header.vertexCount);
    for (int32_t f = 0; f < a.header.frameTotal; ++f) {
        EXPECT_STREQ(a.frames[f].name, b.frames[f].name) << "frame " << f;
        EXPECT_TRUE(SameBytes(a.frames[f].vertices, b.frames[f].vertices,
                              sizeof(ModelVertex) * size_t(a.header.vertexCount)))
            << "frame " << f;
    }
    ASSERT_EQ(a.commands == nullptr, b.commands == nullptr);
    ASSERT_EQ(a.header.commandCount, b.header.commandCount);
    EXPECT_TRUE(SameBytes(a.commands, b.commands, 4 * size_t(a.header.commandCount)));
    ASSERT_EQ(a.header.triangleCount, b.header.triangleCount);
    for (int32_t t = 0; t < a.header.triangleCount; ++t) {
        EXPECT_TRUE(SameBytes(a.triangles[t].vertexIndex, b.triangles[t].vertexIndex, 6))
            << "triangle " << t;
    }
}

// Every array is the same, skins and texture coordinates included.
inline void ExpectSameArrays(const Model& a, const Model& b) {
    ExpectSameDrawing(a, b);
    ASSERT_EQ(a.header.skinCount, b.header.skinCount);
    EXPECT_TRUE(SameBytes(a.skins, b.skins, sizeof(SkinName) * size_t(a.header.skinCount)));
    ASSERT_EQ(a.header.texCoordCount, b.header.texCoordCount);
    EXPECT_TRUE(
        SameBytes(a.texCoords, b.texCoords, sizeof(TexCoord) * size_t(a.header.texCoordCount)));
    EXPECT_TRUE(
        SameBytes(a.triangles, b.triangles, sizeof(Triangle) * size_t(a.header.triangleCount)));
}
