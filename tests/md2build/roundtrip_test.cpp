// MD2 -> md2gltf (file units) -> md2build -> MD2: frame count, names and grouping equal,
// triangles with their texture coordinates equal, every position within one quantisation step
// of the file it came from, and the result loads cleanly. On the sample and on generated models
// (with and without a command list, repeated animation names, a death animation, names that
// end in digits). And the same file whatever the number of threads the frames are built on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/animation.h"
#include "model/reader.h"
#include "tools/md2build/bake.h"
#include "tools/md2build/build.h"
#include "tools/md2build/frame_blocks.h"
#include "tools/md2build/gltf_source.h"
#include "tools/md2build/run.h"
#include "tools/md2build/skin_write.h"
#include "tools/md2gltf/convert.h"
#include "tools/md2write/md2_commands.h"
#include "tools/md2write/md2_quantise.h"
#include "tools/md2write/md2_writer.h"

namespace {

std::string Scratch(const std::string& name) {
    return ::testing::TempDir() + "md2build_rt_" + name;
}

// A ring of `sides` quads between two circles (open tube), animations given as (name, frames).
Md2Description TubeModel(const std::vector<std::pair<std::string, int>>& animations,
                         bool commands) {
    const int sides = 8;
    Md2Description d;
    d.skinWidth = 64;
    d.skinHeight = 32;
    d.vertexCount = 2 * sides;
    for (int i = 0; i <= sides; ++i)
        for (int r = 0; r < 2; ++r)
            d.texCoords.push_back(TexCoord{int16_t(i * 7), int16_t(r * 30)});
    for (int i = 0; i < sides; ++i) {
        const int16_t a = int16_t(2 * i), b = int16_t(2 * i + 1),
                      c = int16_t(2 * ((i + 1) % sides)), e = int16_t(2 * ((i + 1) % sides) + 1);
        const int16_t ta = int16_t(2 * i), tb = int16_t(2 * i + 1), tc = int16_t(2 * i + 2),
                      te = int16_t(2 * i + 3);
        d.triangles.push_back(Triangle{{a, c, b}, {ta, tc, tb}});
        d.triangles.push_back(Triangle{{b, c, e}, {tb, tc, te}});
    }
    int frame = 0;
    for (const auto& [name, count] : animations) {
        for (int k = 0; k < count; ++k, ++frame) {
            std::vector<double> xyz;
            for (int i = 0; i < sides; ++i) {
                const double angle = 6.283185307179586 * i / sides;
                for (int r = 0; r < 2; ++r) {
                    const double radius = 1.0 + 0.1 * frame * r + 0.05 * k;
                    xyz.push_back(radius * std::cos(angle) + 0.2 * k);
                    xyz.push_back(radius * std::sin(angle));
                    xyz.push_back(3.0 * r - 0.3 * frame);
                }
            }
            QuantiseBox box = EmptyQuantiseBox();
            WidenQuantiseBox(&box, xyz.data(), size_t(d.vertexCount));
            Md2FrameDescription f;
            QuantiseFrame(xyz.data(), nullptr, size_t(d.vertexCount), box, &f);
            const std::string frameName = name + std::to_string(k + 1);
            std::strncpy(f.name, frameName.c_str(), 15);
            d.frames.push_back(f);
        }
    }
    if (commands)
        d.commands =
            BuildCommandList(d.triangles, d.texCoords, d.skinWidth, d.skinHeight, nullptr);
    return d;
}

void WriteSkinFile(const std::string& path, int width, int height) {
    std::vector<unsigned char> pixels(size_t(4 * width * height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 4 == 3) ? 255 : uint8_t(i * 7);
    std::vector<uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(EncodeSkin(path, pixels.data(), width, height, &bytes, &reason)) << reason;
    ASSERT_TRUE(WriteFileBytes(path, bytes));
}

Vec3 Decoded(const Model& m, int frame, int vertex) {
    return m.frames[frame].vertices[vertex].position;
}

struct Corner {
    int16_t s, t;
    int vertex;
};

// Triangles keyed by their corners' texture coordinates, rotated so the smallest leads.
std::multimap<std::array<int, 6>, std::array<int, 3>> TrianglesByTexCoords(const Model& m) {
    std::multimap<std::array<int, 6>, std::array<int, 3>> out;
    for (int i = 0; i < m.header.triangleCount; ++i) {
        std::array<Corner, 3> c;
        for (int k = 0; k < 3; ++k) {
            const TexCoord& tc = m.texCoords[m.triangles[i].texCoordIndex[k]];
            c[size_t(k)] = Corner{tc.s, tc.t, m.triangles[i].vertexIndex[k]};
        }
        int lead = 0;
        for (int k = 1; k < 3; ++k)
            if (std::make_pair(c[size_t(k)].s, c[size_t(k)].t) <
                std::make_pair(c[size_t(lead)].s, c[size_t(lead)].t))
                lead = k;
        std::array<int, 6> key;
        std::array<int, 3> vertices;
        for (int k = 0; k < 3; ++k) {
            const Corner& x = c[size_t((lead + k) % 3)];
            key[size_t(2 * k)] = x.s;
            key[size_t(2 * k + 1)] = x.t;
            vertices[size_t(k)] = x.vertex;
        }
        out.emplace(key, vertices);
    }
    return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

// One quantisation step of the rebuilt frame, per axis.
double Step(const std::vector<uint8_t>& bytes, const ModelHeader& h, int frame, int axis) {
    float scale;
    std::memcpy(
        &scale,
        &bytes[size_t(h.frameOffset) + size_t(frame) * size_t(h.frameSize) + 4 * size_t(axis)], 4);
    return double(scale);
}

void ExpectRoundTrip(const std::string& name, const std::string& md2, const std::string& skin) {
    SCOPED_TRACE(name);
    const std::string glb = Scratch(name + ".glb");
    const std::string back = Scratch(name + ".back.md2");
    ConvertRequest convert;
    convert.modelPath = md2;
    convert.skinPath = skin;
    convert.outputPath = glb;
    std::string message, note;
    ASSERT_TRUE(ConvertModel(convert, &message, &note)) << message;
    BuildRequest build;
    build.inputPath = glb;
    build.outputPath = back;
    BuildReport report;
    ASSERT_EQ(RunBuild(build, &report, &message), 0) << message;

    Model original{}, rebuilt{};
    ModelReport loadReport{};
    ASSERT_TRUE(LoadModelFromFile(md2.c_str(), &kReadModelOnly, &original, nullptr));
    ASSERT_TRUE(LoadModelFromFile(back.c_str(), &kReadModelOnly, &rebuilt, &loadReport))
        << loadReport.reason;
    const std::vector<uint8_t> backBytes = ReadBytes(back);

    ASSERT_EQ(rebuilt.header.frameTotal, original.header.frameTotal);
    // Names come back as they were, unless the original repeats one: md2build makes them
    // distinct (the grouping below still gives the same animations).
    std::set<std::string> originalNames, rebuiltNames;
    for (int f = 0; f < original.header.frameTotal; ++f) {
        originalNames.insert(original.frames[f].name);
        rebuiltNames.insert(rebuilt.frames[f].name);
    }
    EXPECT_EQ(rebuiltNames.size(), size_t(rebuilt.header.frameTotal));
    if (originalNames.size() == size_t(original.header.frameTotal)) {
        for (int f = 0; f < original.header.frameTotal; ++f) {
            EXPECT_STREQ(rebuilt.frames[f].name, original.frames[f].name) << "frame " << f;
        }
    }
    const auto groupsA = GroupAnimations(&original), groupsB = GroupAnimations(&rebuilt);
    ASSERT_EQ(groupsA.size(), groupsB.size());
    for (size_t i = 0; i < groupsA.size(); ++i) {
        EXPECT_STREQ(groupsA[i].name, groupsB[i].name);
        EXPECT_EQ(groupsA[i].firstFrame, groupsB[i].firstFrame);
        EXPECT_EQ(groupsA[i].frameCount, groupsB[i].frameCount);
        EXPECT_EQ(groupsA[i].loops, groupsB[i].loops);
    }
    EXPECT_EQ(rebuilt.header.skinWidth, original.header.skinWidth);
    EXPECT_EQ(rebuilt.header.skinHeight, original.header.skinHeight);
    EXPECT_EQ(rebuilt.header.vertexCount, original.header.vertexCount);
    ASSERT_EQ(rebuilt.header.triangleCount, original.header.triangleCount);
    EXPECT_GT(rebuilt.header.commandCount, 0);

    // Every original triangle has a rebuilt one with the same texture coordinates in the same
    // order (so the same winding) whose corners lie within a step in every frame.
    auto rebuiltTriangles = TrianglesByTexCoords(rebuilt);
    int unmatched = 0;
    for (const auto& [key, corners] : TrianglesByTexCoords(original)) {
        auto range = rebuiltTriangles.equal_range(key);
        bool matched = false;
        for (auto it = range.first; it != range.second && !matched; ++it) {
            bool close = true;
            for (int f = 0; f < original.header.frameTotal && close; ++f) {
                for (int k = 0; k < 3 && close; ++k) {
                    const Vec3 a = Decoded(original, f, corners[size_t(k)]);
                    const Vec3 b = Decoded(rebuilt, f, it->second[size_t(k)]);
                    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
                    for (int axis = 0; axis < 3; ++axis)
                        close =
                            close && std::fabs(pa[axis] - pb[axis]) <=
                                         Step(backBytes, rebuilt.header, f, axis) * 1.0001 + 1e-6;
                }
            }
            if (close) {
                matched = true;
                rebuiltTriangles.erase(it);
            }
        }
        if (!matched) ++unmatched;
    }
    EXPECT_EQ(unmatched, 0);
    FreeModel(&original);
    FreeModel(&rebuilt);
}

}  // namespace

TEST(RoundTrip, Sample) { ExpectRoundTrip("sample", SAMPLE_MODEL_PATH, SAMPLE_SKIN_PATH); }

TEST(RoundTrip, GeneratedModels) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> animations;
        bool commands;
    };
    const Case cases[] = {
        {"commands", {{"stand", 4}, {"run", 6}, {"death", 3}}, true},
        {"no-commands", {{"stand", 3}, {"death", 4}}, false},
        {"digits", {{"pain1", 3}, {"pain2", 2}, {"run_2", 3}}, true},
        {"repeated", {{"run", 3}, {"jump", 2}, {"run", 3}}, false},
        {"one-frame", {{"pose", 1}}, true},
    };
    const std::string skin = Scratch("tube_skin.tga");
    WriteSkinFile(skin, 64, 32);
    for (const Case& c : cases) {
        const std::string path = Scratch(std::string(c.name) + ".md2");
        ASSERT_TRUE(WriteFileBytes(path, WriteMd2(TubeModel(c.animations, c.commands))));
        ExpectRoundTrip(c.name, path, skin);
    }
}

namespace {

// Vertices that agree in some frames and part in others, so that blocks of frames weld them
// differently: vertex 0 stays at the origin and vertex 1 moves outwards frame by frame (each
// frame's box its own), 2 to 13 take coordinates 0 to 3 at random in each frame (pairs meeting
// now and then), 14 to 19 follow 2 to 7 in every frame, 20 to 23 follow 8 to 11 except in one
// frame each (the first, a middle one, the last, the second), and 24 to 27 are together in the
// first half and three apart after (24 alone, 25 with 27, 26 alone; every triangle keeps some
// area).
Md2Description PartingModel(int frames) {
    const int vertices = 28;
    Md2Description d;
    d.skinWidth = 64;
    d.skinHeight = 64;
    d.vertexCount = vertices;
    for (int v = 0; v + 2 < vertices; ++v) {
        Triangle t{};
        for (int k = 0; k < 3; ++k) {
            t.vertexIndex[k] = int16_t(v + k);
            t.texCoordIndex[k] = int16_t(d.texCoords.size());
            d.texCoords.push_back(TexCoord{int16_t(2 * v + k), int16_t(3 * k + v % 5)});
        }
        d.triangles.push_back(t);
    }
    std::mt19937 random(7);
    const int partsIn[4] = {0, frames / 2, frames - 1, 1};
    const double family[2][4][3] = {{{1, 2, 1}, {1, 2, 1}, {1, 2, 1}, {1, 2, 1}},
                                    {{1, 2, 1}, {2, 1, 2}, {0, 1, 0}, {2, 1, 2}}};
    for (int f = 0; f < frames; ++f) {
        std::vector<double> xyz(3 * size_t(vertices));
        for (int c = 0; c < 3; ++c) xyz[size_t(3 + c)] = 3 + 0.25 * f * (c + 1);
        for (size_t i = 6; i < 3 * 14; ++i) xyz[i] = double(random() % 4);
        for (int v = 14; v < 20; ++v)
            for (int c = 0; c < 3; ++c) xyz[size_t(3 * v + c)] = xyz[size_t(3 * (v - 12) + c)];
        for (int v = 20; v < 24; ++v)
            for (int c = 0; c < 3; ++c)
                xyz[size_t(3 * v + c)] =
                    f == partsIn[v - 20] ? 0.5 * (c + 1) : xyz[size_t(3 * (v - 12) + c)];
        for (int v = 24; v < 28; ++v)
            for (int c = 0; c < 3; ++c)
                xyz[size_t(3 * v + c)] = family[2 * f < frames ? 0 : 1][v - 24][c];
        QuantiseBox box = EmptyQuantiseBox();
        WidenQuantiseBox(&box, xyz.data(), size_t(vertices));
        Md2FrameDescription frame;
        QuantiseFrame(xyz.data(), nullptr, size_t(vertices), box, &frame);
        std::snprintf(frame.name, sizeof frame.name, "move%d", f + 1);
        d.frames.push_back(frame);
    }
    return d;
}

// The MD2 vertices whose bytes differ from each other's in some frame: what the weld keeps.
int DistinctPaths(const Md2Description& d) {
    std::set<std::vector<uint8_t>> paths;
    for (int v = 0; v < d.vertexCount; ++v) {
        std::vector<uint8_t> path;
        for (const Md2FrameDescription& f : d.frames)
            path.insert(path.end(), &f.packed[4 * size_t(v)], &f.packed[4 * size_t(v) + 3]);
        paths.insert(path);
    }
    return int(paths.size());
}

}  // namespace

// The frames are worked on in blocks on several threads; any number of them gives the file of
// one thread byte for byte, and the weld of the blocks merged is the weld of every frame: with
// the file's normals or normals made here, each frame's own box or one shared box.
TEST(RoundTrip, ThreadsGiveTheFileOfOneThread) {
    const int frames = 13;
    const Md2Description original = PartingModel(frames);
    const std::string md2 = Scratch("parting.md2"), glb = Scratch("parting.glb");
    ASSERT_TRUE(WriteFileBytes(md2, WriteMd2(original)));
    ConvertRequest convert;
    convert.modelPath = md2;
    convert.outputPath = glb;
    std::string message, note;
    ASSERT_TRUE(ConvertModel(convert, &message, &note)) << message;
    tinygltf::Model gltf;
    ASSERT_TRUE(ReadGltfFile(glb, GltfBudget(), &gltf, &message)) << message;
    BakedModel baked;
    ASSERT_TRUE(BakeGltf(gltf, BakeOptions(), &baked, &message)) << message;
    ASSERT_EQ(baked.frameCount, size_t(frames));
    ASSERT_TRUE(baked.hasNormals);
    // The frames' names from their morph targets, found on several threads too.
    BakeOptions threadedBake;
    threadedBake.threads = 5;
    BakedModel threadedBaked;
    ASSERT_TRUE(BakeGltf(gltf, threadedBake, &threadedBaked, &message)) << message;
    ASSERT_EQ(baked.targetNames.size(), size_t(frames));
    for (int f = 0; f < frames; ++f)
        EXPECT_EQ(baked.targetNames[size_t(f)], "move" + std::to_string(f + 1));
    EXPECT_EQ(threadedBaked.targetNames, baked.targetNames);
    const int distinct = DistinctPaths(original);
    ASSERT_GT(distinct, 16);  // the random vertices do part
    ASSERT_LT(distinct, 26);  // and the followers are welded
    for (const bool fileNormals : {true, false}) {
        baked.hasNormals = fileNormals;
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(std::string(fileNormals ? "the file's normals" : "made normals") +
                         (shared ? ", shared box" : ", own boxes"));
            BuildOptions options;
            options.sharedBounds = shared;
            options.threads = 1;
            Md2Description one;
            BuildReport report;
            ASSERT_TRUE(BuildMd2(baked, options, &one, &report, &message)) << message;
            EXPECT_EQ(one.vertexCount, distinct);
            const std::vector<uint8_t> expected = WriteMd2(one);
            for (const int threads : {2, 3, 4, 7, frames, 40}) {
                options.threads = threads;
                Md2Description several;
                ASSERT_TRUE(BuildMd2(baked, options, &several, &report, &message)) << message;
                EXPECT_EQ(WriteMd2(several), expected) << threads << " threads";
            }
        }
    }
}

// How many blocks of frames: as asked (never more than the frames), or by the model's size.
TEST(FrameBlocks, Count) {
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const struct {
        int threads;
        size_t frames, vertices, expected;
    } cases[] = {
        {3, 2, 10, 2},                                      // no more blocks than frames
        {7, 100, 10, 7},                                    // as asked, however small
        {0, 1, 1 << 20, 1},                                 // one frame
        {0, 8, 1000, 1},                                    // a small model stays on one thread
        {0, 1000, 1500, std::min<size_t>(processors, 22)},  // the largest benchmark model
        {0, 64, 1 << 21, std::min<size_t>(processors, 2)},  // very many vertices: fewer threads
        {0, 64, 1 << 23, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameBlockCount(c.threads, c.frames, c.vertices), c.expected)
            << c.threads << " threads, " << c.frames << " frames of " << c.vertices;
}
