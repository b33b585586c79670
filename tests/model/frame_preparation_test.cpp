// Preparation frame by frame against the whole preparation: the same file read twice, once
// prepared by the reader as the tools read it, once read alone and prepared a frame at a time in
// an order unlike the file's (an animation first, then single frames from the end, then the
// rest), must end with every float of every frame the same, bit for bit, and measure the same
// bounds, extents and factor. The models are generated: the 1007-frame figure standing on its
// origin, tori of several sizes, the pyramid fixture, and a model whose positions all lie at the
// origin (nothing is scaled).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/gltf/figure_model.h"
#include "bench/support/generated_model.h"
#include "model/prepare.h"
#include "model/reader.h"
#include "tests/model/fixtures.h"
#include "tools/md2write/md2_writer.h"

namespace {

struct Loaded {
    Model model{};
    ModelReport report{};
    ~Loaded() { FreeModel(&model); }
};

bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// Every vertex of every frame, position and normal, compared as bits; the first difference is
// named.
void ExpectSameFrames(const Model& lazy, const Model& whole) {
    ASSERT_EQ(lazy.header.frameTotal, whole.header.frameTotal);
    const int32_t vertexCount = whole.header.vertexCount;
    for (int32_t f = 0; f < whole.header.frameTotal; ++f) {
        const ModelVertex* a = lazy.frames[f].vertices;
        const ModelVertex* b = whole.frames[f].vertices;
        for (int32_t k = 0; k < vertexCount; ++k) {
            ASSERT_TRUE(SameBits(&a[k], &b[k], sizeof a[k]))
                << "frame " << f << " vertex " << k << ": position (" << a[k].position.x << ", "
                << a[k].position.y << ", " << a[k].position.z << ") normal (" << a[k].normal.x
                << ", " << a[k].normal.y << ", " << a[k].normal.z << ") against ("
                << b[k].position.x << ", " << b[k].position.y << ", " << b[k].position.z
                << ") normal (" << b[k].normal.x << ", " << b[k].normal.y << ", " << b[k].normal.z
                << ")";
        }
    }
}

Md2Description AllAtTheOrigin() {
    Md2Description d = PyramidModel();
    const float scale[3] = {1, 1, 1};
    const float translation[3] = {0, 0, 0};
    for (Md2FrameDescription& frame : d.frames)
        frame = FrameOf(frame.name, scale, translation, std::vector<uint8_t>(15, 0));
    return d;
}

struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"figure of 1007 frames", WriteMd2(FigureModel())});
    for (const ModelSize& size :
         {ModelSize{"one frame", 1, 100, 180}, ModelSize{"sample size", 8, 692, 1360},
          ModelSize{"odd vertices, 37 frames", 37, 333, 590}})
        cases.push_back({size.name, WriteMd2(GenerateModel(size))});
    cases.push_back({"pyramid", WriteMd2(PyramidModel())});
    cases.push_back({"all at the origin", WriteMd2(AllAtTheOrigin())});
    return cases;
}

TEST(FramePreparation, EveryFrameEndsAsTheWholePreparationLeavesIt) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        Loaded whole;
        ASSERT_EQ(LoadModelFromMemory(c.bytes.data(), c.bytes.size(), nullptr, &whole.model,
                                      &whole.report),
                  1)
            << whole.report.reason;
        Loaded lazy;
        ASSERT_EQ(LoadModelFromMemory(c.bytes.data(), c.bytes.size(), &kReadModelOnly, &lazy.model,
                                      &lazy.report),
                  1);
        FramePreparation preparation;
        StartFramePreparation(&lazy.model, &preparation);
        const ModelPreparation& expected = whole.report.preparation;
        EXPECT_TRUE(
            SameBits(&preparation.measured.bounds, &expected.bounds, sizeof expected.bounds));
        EXPECT_TRUE(
            SameBits(&preparation.measured.extent, &expected.extent, sizeof expected.extent));
        EXPECT_EQ(preparation.measured.scaled, expected.scaled);
        if (expected.scaled)
            EXPECT_TRUE(SameBits(&preparation.measured.scaleFactor, &expected.scaleFactor,
                                 sizeof expected.scaleFactor));

        const int32_t frames = lazy.model.header.frameTotal;
        EXPECT_EQ(FramesPending(preparation), frames > 0 ? 1 : 0);
        // A run in the middle, then single frames from the end (one twice), then the rest.
        PrepareFrames(&lazy.model, &preparation, frames / 3, frames / 4 + 1);
        for (int32_t f = frames - 1; f >= frames - 3 && f >= 0; --f)
            PrepareFrames(&lazy.model, &preparation, f, 1);
        PrepareFrames(&lazy.model, &preparation, frames - 1, 1);
        EXPECT_EQ(FramesPending(preparation), frames > 4 ? 1 : 0);
        PrepareRemainingFrames(&lazy.model, &preparation);
        EXPECT_EQ(FramesPending(preparation), 0);
        ExpectSameFrames(lazy.model, whole.model);
    }
}

// A frame is prepared once: asking again, or for ranges that reach outside the model, leaves
// prepared frames alone and touches no frame that is not there.
TEST(FramePreparation, FramesArePreparedOnceAndRangesAreClipped) {
    const std::vector<uint8_t> bytes = WriteMd2(GenerateModel({"small", 6, 40, 60}));
    Loaded whole;
    ASSERT_EQ(LoadModelFromMemory(bytes.data(), bytes.size(), nullptr, &whole.model, nullptr), 1);
    Loaded lazy;
    ASSERT_EQ(
        LoadModelFromMemory(bytes.data(), bytes.size(), &kReadModelOnly, &lazy.model, nullptr), 1);
    FramePreparation preparation;
    StartFramePreparation(&lazy.model, &preparation);
    const struct {
        int32_t first;
        int32_t count;
        int32_t pendingAfter;
    } steps[] = {
        {-3, 4, 5},          // frame 0 only
        {0, 1, 5},           // again: nothing more
        {5, 100, 4},         // frame 5, the range clipped at the end
        {7, 3, 4},           // wholly beyond the end
        {2, -1, 4},          // no frames
        {2147483647, 2, 4},  // a count that would overflow
        {1, 2, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "first " << step.first << " count " << step.count);
        PrepareFrames(&lazy.model, &preparation, step.first, step.count);
        EXPECT_EQ(preparation.pendingCount, step.pendingAfter);
    }
    PrepareFrames(&lazy.model, &preparation, 3, 2);
    EXPECT_EQ(FramesPending(preparation), 0);
    ExpectSameFrames(lazy.model, whole.model);
    // A record with nothing pending (a model prepared whole) changes nothing.
    FramePreparation none;
    PrepareFrames(&whole.model, &none, 0, 6);
    PrepareRemainingFrames(&whole.model, &none);
    ExpectSameFrames(lazy.model, whole.model);
}

}  // namespace
