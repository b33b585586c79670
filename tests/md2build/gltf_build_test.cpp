// md2build on glTF scenes made here: the turn to +Z up with the winding, node transforms, node
// animations in each interpolation, morph weights, a skin, the shared box, the limits, the skin
// writers, and a table of refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "model/reader.h"
#include "tga/image_decode.h"
#include "tools/md2build/bake.h"
#include "tools/md2build/build.h"
#include "tools/md2build/gltf_source.h"
#include "tools/md2build/run.h"
#include "tools/md2build/skin_write.h"
#include "tools/md2info/wobble.h"
#include "tools/md2write/md2_writer.h"

namespace {

std::string Scratch(const std::string& name) { return ::testing::TempDir() + "md2build_" + name; }

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

// A glTF document put together from arrays: each Add* appends a view and an accessor.
struct Doc {
    std::vector<uint8_t> buffer;
    std::string views, accessors;
    int count = 0;  // accessors
    int viewCount = 0;

    // A buffer view of the bytes; its index.
    int View(const void* data, size_t bytes) {
        while (buffer.size() % 4) buffer.push_back(0);
        const size_t offset = buffer.size();
        buffer.insert(buffer.end(), static_cast<const uint8_t*>(data),
                      static_cast<const uint8_t*>(data) + bytes);
        if (viewCount) views += ",";
        views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                 ",\"byteLength\":" + std::to_string(bytes) + "}";
        return viewCount++;
    }
    // An accessor given as its JSON object; its index.
    int Accessor(const std::string& json) {
        if (count) accessors += ",";
        accessors += json;
        return count++;
    }
    int Add(const void* data, size_t bytes, int componentType, size_t elements, const char* type,
            const std::string& extra = "") {
        const int view = View(data, bytes);
        return Accessor("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" +
                        std::to_string(componentType) + ",\"count\":" + std::to_string(elements) +
                        ",\"type\":\"" + type + "\"" + extra + "}");
    }
    int Floats(const std::vector<float>& v, const char* type, int per) {
        return Add(v.data(), 4 * v.size(), 5126, v.size() / size_t(per), type);
    }
    int Indices(const std::vector<uint16_t>& v) {
        return Add(v.data(), 2 * v.size(), 5123, v.size(), "SCALAR");
    }

    // rest: the JSON members after the buffers, views and accessors (meshes, nodes, ...).
    std::string Json(const std::string& rest) const {
        return "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
               std::to_string(buffer.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
               Base64(buffer) + "\"}],\"bufferViews\":[" + views + "],\"accessors\":[" +
               accessors + "]," + rest + "}";
    }
};

void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
}

// The model read back is freed with the record; a moved-from record owns nothing.
struct Built {
    int status = -1;
    std::string message;
    BuildReport report;
    Model model{};
    std::vector<uint8_t> bytes;

    Built() = default;
    Built(Built&& other) noexcept
        : status(other.status),
          message(std::move(other.message)),
          report(std::move(other.report)),
          model(other.model),
          bytes(std::move(other.bytes)) {
        other.model = Model{};
    }
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;
    ~Built() { FreeModel(&model); }
};

Built BuildText(const std::string& name, const std::string& json,
                BuildRequest request = BuildRequest()) {
    Built b;
    request.inputPath = Scratch(name + ".gltf");
    request.outputPath = Scratch(name + ".md2");
    std::remove(request.outputPath.c_str());
    WriteText(request.inputPath, json);
    b.status = RunBuild(request, &b.report, &b.message);
    if (b.status == 0) {
        ModelReport report{};
        EXPECT_TRUE(
            LoadModelFromFile(request.outputPath.c_str(), &kReadModelOnly, &b.model, &report))
            << report.reason;
        FILE* f = std::fopen(request.outputPath.c_str(), "rb");
        for (int c; f && (c = std::fgetc(f)) != EOF;) b.bytes.push_back(uint8_t(c));
        if (f) std::fclose(f);
    }
    return b;
}

float FrameScale(const Built& b, int frame, int axis) {
    float scale;
    std::memcpy(&scale,
                &b.bytes[size_t(b.model.header.frameOffset) +
                         size_t(frame) * size_t(b.model.header.frameSize) + 4 * size_t(axis)],
                4);
    return scale;
}

// The decoded position of the MD2 vertex nearest to `expected` in frame 0, compared within a
// quantisation step for every frame's expectation.
void ExpectVertexPath(const Built& b, const std::vector<std::array<double, 3>>& expected,
                      const char* what) {
    ASSERT_EQ(b.model.header.frameTotal, int(expected.size())) << what;
    for (int f = 0; f < b.model.header.frameTotal; ++f) {
        double best = 1e30;
        for (int v = 0; v < b.model.header.vertexCount; ++v) {
            const Vec3 p = b.model.frames[f].vertices[v].position;
            double worst = 0;
            const double c[3] = {p.x, p.y, p.z};
            for (int axis = 0; axis < 3; ++axis)
                worst = std::max(worst, std::fabs(c[axis] - expected[size_t(f)][size_t(axis)]) -
                                            double(FrameScale(b, f, axis)));
            best = std::min(best, worst);
        }
        EXPECT_LE(best, 1e-5) << what << " frame " << f;
    }
}

// A tetrahedron, counter-clockwise from outside in glTF's own convention.
std::string Tetrahedron(Doc& doc, const std::string& node, const std::string& extraNodes = "",
                        const std::string& animations = "") {
    const int position = doc.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, "VEC3", 3);
    const int indices = doc.Indices({0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    return doc.Json(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        "},\"indices\":" + std::to_string(indices) + "}]}],\"nodes\":[" + node + extraNodes +
        "],\"scenes\":[{\"nodes\":[0]}],\"scene\":0" + animations);
}

}  // namespace

// glTF's +Y up becomes +Z up, without a mirror: each face's viewer normal (p2 - p0) x (p1 - p0)
// of the clockwise MD2 triangle points out of the solid, and a point at +X (the left of a
// model that faces +Z in glTF) stays at +X.
TEST(Md2Build, TurnsUpWithoutMirroringAndKeepsFacesOutward) {
    Doc doc;
    const Built b = BuildText("turn", Tetrahedron(doc, "{\"mesh\":0,\"translation\":[0,0,0]}"));
    ASSERT_EQ(b.status, 0) << b.message;
    const Model& m = b.model;
    ASSERT_EQ(m.header.vertexCount, 4);
    ASSERT_EQ(m.header.triangleCount, 4);
    ExpectVertexPath(b, {{1, 0, 0}}, "glTF +X stays +X");
    ExpectVertexPath(b, {{0, 0, 1}}, "glTF +Y becomes +Z");
    ExpectVertexPath(b, {{0, -1, 0}}, "glTF +Z becomes -Y");
    Vec3 centre{0, 0, 0};
    for (int v = 0; v < 4; ++v) {
        centre.x += m.frames[0].vertices[v].position.x / 4;
        centre.y += m.frames[0].vertices[v].position.y / 4;
        centre.z += m.frames[0].vertices[v].position.z / 4;
    }
    for (int t = 0; t < 4; ++t) {
        const Vec3 p0 = m.frames[0].vertices[m.triangles[t].vertexIndex[0]].position;
        const Vec3 p1 = m.frames[0].vertices[m.triangles[t].vertexIndex[1]].position;
        const Vec3 p2 = m.frames[0].vertices[m.triangles[t].vertexIndex[2]].position;
        const Vec3d n = TriangleCross(p0, p2, p1);  // (p2 - p0) x (p1 - p0)
        const double out =
            n.x * (p0.x - centre.x) + n.y * (p0.y - centre.y) + n.z * (p0.z - centre.z);
        EXPECT_GT(out, 0) << "triangle " << t;
    }
}

// A node animation of the translation with each interpolation, sampled at 10 per second, keys
// at 0, 0.2 and 0.3 s: a sample on a key takes it; between keys LINEAR blends, STEP holds and
// CUBICSPLINE follows the Hermite curve of its tangents.
TEST(Md2Build, NodeAnimationEachInterpolation) {
    struct Case {
        const char* interpolation;
        std::vector<float> values;      // x of the translation per key (cubic: in, value, out)
        std::vector<double> expectedX;  // at 0, 0.1, 0.2, 0.3 s
    };
    const Case cases[] = {
        {"LINEAR", {0, 4, 6}, {0, 2, 4, 6}},
        {"STEP", {0, 4, 6}, {0, 0, 4, 6}},
        // From 0 (out-tangent 10) to 4 (in-tangent 0) over 0.2 s, at u = 0.5:
        // 0.5 * 0 + 0.125 * 0.2 * 10 + 0.5 * 4 - 0.125 * 0.2 * 0 = 2.25.
        {"CUBICSPLINE", {0, 0, 10, 0, 4, 0, 0, 6, 0}, {0, 2.25, 4, 6}},
    };
    for (const Case& c : cases) {
        Doc doc;
        const int times = doc.Floats({0.0f, 0.2f, 0.3f}, "SCALAR", 1);
        std::vector<float> values;
        for (float x : c.values) values.insert(values.end(), {x, 0.0f, 0.0f});
        const int output = doc.Floats(values, "VEC3", 3);
        const std::string animation =
            ",\"animations\":[{\"name\":\"slide\",\"samplers\":[{\"input\":" +
            std::to_string(times) + ",\"output\":" + std::to_string(output) +
            ",\"interpolation\":\"" + c.interpolation +
            "\"}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}]}"
            "]";
        const Built b = BuildText(std::string("interp_") + c.interpolation,
                                  Tetrahedron(doc, "{\"mesh\":0}", "", animation));
        ASSERT_EQ(b.status, 0) << b.message;
        std::vector<std::array<double, 3>> path;
        for (double x : c.expectedX) path.push_back({x, 0, 0});
        ExpectVertexPath(b, path, c.interpolation);
        EXPECT_STREQ(b.model.frames[0].name, "slide1");
        EXPECT_STREQ(b.model.frames[3].name, "slide4");
    }
}

// Keys that start after 0, as an exporter that counts frames from 1 writes them (frame 1 of 24 a
// second at 1/24 s): the samples run from the first key, so no frame holds the first pose twice
// and each sample lands on the frame the author keyed. Keys at frames 1, 5 and 13 with x at
// frame - 1, linear between.
TEST(Md2Build, SamplesFromTheFirstKey) {
    struct Case {
        double fps;
        std::vector<double> expectedX;
    };
    const Case cases[] = {
        {24, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {12, {0, 2, 4, 6, 8, 10, 12}},
        {10, {0, 2.4, 4.8, 7.2, 9.6, 12}},  // 1/24 + k/10 s: frame 1 + 2.4 k
    };
    for (const Case& c : cases) {
        Doc doc;
        const int times = doc.Floats({1 / 24.0f, 5 / 24.0f, 13 / 24.0f}, "SCALAR", 1);
        const int output = doc.Floats({0, 0, 0, 4, 0, 0, 12, 0, 0}, "VEC3", 3);
        const std::string animation =
            ",\"animations\":[{\"name\":\"walk\",\"samplers\":[{\"input\":" +
            std::to_string(times) + ",\"output\":" + std::to_string(output) +
            "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}]}"
            "]";
        BuildRequest request;
        request.framesPerSecond = c.fps;
        const Built b =
            BuildText("late_keys", Tetrahedron(doc, "{\"mesh\":0}", "", animation), request);
        ASSERT_EQ(b.status, 0) << b.message;
        std::vector<std::array<double, 3>> path;
        for (double x : c.expectedX) path.push_back({x, 0, 0});
        ExpectVertexPath(b, path, ("at " + std::to_string(c.fps) + " fps").c_str());
    }
}

// A child node under a rotated parent, and a morph target blended by animated weights.
TEST(Md2Build, NodeHierarchyAndMorphWeights) {
    Doc doc;
    const int position = doc.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    const int target = doc.Floats({0, 0, 0, 2, 0, 0, 0, 0, 0}, "VEC3", 3);
    const int times = doc.Floats({0.0f, 0.2f}, "SCALAR", 1);
    const int weights = doc.Floats({0.0f, 1.0f}, "SCALAR", 1);
    // The parent turns a quarter about +Y (x -> -z) and moves up by 5.
    const std::string json = doc.Json(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        "},\"targets\":[{\"POSITION\":" + std::to_string(target) +
        "}]}],\"weights\":[0]}],"
        "\"nodes\":[{\"children\":[1],\"translation\":[0,5,0],\"rotation\":[0,0.70710678,0,0."
        "70710678]},"
        "{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"animations\":[{\"name\":\"grow\","
        "\"samplers\":[{\"input\":" +
        std::to_string(times) + ",\"output\":" + std::to_string(weights) +
        "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"weights\"}}]}]");
    const Built b = BuildText("morph", json);
    ASSERT_EQ(b.status, 0) << b.message;
    // glTF (1 + 2w, 0, 0) turned: (0, 0, -(1 + 2w)), moved up: y = 5; in MD2 axes (x, -z, y).
    ExpectVertexPath(b, {{0, 1, 5}, {0, 2, 5}, {0, 3, 5}}, "morphed corner");
}

// Linear-blend skinning: a vertex half on each of two joints, the second turned by the
// animation a quarter about +Z.
TEST(Md2Build, SkinLinearBlend) {
    Doc doc;
    const int position = doc.Floats({2, 0, 0, 0, 0, 0, 0, 1, 0}, "VEC3", 3);
    const uint8_t joints[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int jointAccessor = doc.Add(joints, sizeof joints, 5121, 3, "VEC4");
    const int weightAccessor = doc.Floats({0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4", 4);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> inverseBind = identity;
    inverseBind.insert(inverseBind.end(), identity.begin(), identity.end());
    const int bind = doc.Floats(inverseBind, "MAT4", 16);
    const int times = doc.Floats({0.0f, 0.1f}, "SCALAR", 1);
    const int rotations = doc.Floats({0, 0, 0, 1, 0, 0, 0.70710678f, 0.70710678f}, "VEC4", 4);
    const std::string json = doc.Json(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        ",\"JOINTS_0\":" + std::to_string(jointAccessor) +
        ",\"WEIGHTS_0\":" + std::to_string(weightAccessor) +
        "}}]}],\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":" + std::to_string(bind) +
        "}],\"nodes\":[{\"mesh\":0,\"skin\":0},{\"children\":[2]},{}],\"scenes\":[{\"nodes\":[0,1]"
        "}],"
        "\"animations\":[{\"name\":\"bend\",\"samplers\":[{\"input\":" +
        std::to_string(times) + ",\"output\":" + std::to_string(rotations) +
        "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"rotation\"}}]}]");
    const Built b = BuildText("skin", json);
    ASSERT_EQ(b.status, 0) << b.message;
    // (2, 0, 0): at rest (2, 0, 0); then half of (2, 0, 0) and half of (0, 2, 0) = (1, 1, 0),
    // which is MD2 (1, 0, 1).
    ExpectVertexPath(b, {{2, 0, 0}, {1, 0, 1}}, "blended vertex");
}

// A flag on a pole: with --shared-bounds the still pole's bytes are the same in every frame.
TEST(Md2Build, SharedBoundsKeepAStillPoleBitForBit) {
    Doc doc;
    // Pole: vertices 0-2 (a thin triangle); flag: vertices 3-5, moved by a morph target.
    const int position =
        doc.Floats({0, 0, 0, 0.05f, 0, 0, 0, 3, 0, 0, 3, 0, 1, 2.5f, 0, 0, 2, 0}, "VEC3", 3);
    const int target =
        doc.Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.7f, 0.3f, 0.9f, 0, 0, 0}, "VEC3", 3);
    const int times = doc.Floats({0.0f, 0.1f, 0.2f}, "SCALAR", 1);
    const int weights = doc.Floats({0.0f, 1.0f, 0.4f}, "SCALAR", 1);
    const std::string json = doc.Json(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        "},\"targets\":[{\"POSITION\":" + std::to_string(target) +
        "}]}]}],\"nodes\":[{\"mesh\":0}],"
        "\"scenes\":[{\"nodes\":[0]}],\"animations\":[{\"name\":\"wave\",\"samplers\":[{"
        "\"input\":" +
        std::to_string(times) + ",\"output\":" + std::to_string(weights) +
        "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"weights\"}}]}]");
    for (bool shared : {false, true}) {
        BuildRequest request;
        request.sharedBounds = shared;
        const Built b = BuildText(shared ? "pole_shared" : "pole_own", json, request);
        ASSERT_EQ(b.status, 0) << b.message;
        ASSERT_EQ(b.model.header.frameTotal, 3);
        const size_t frameSize = size_t(b.model.header.frameSize);
        const uint8_t* first = &b.bytes[size_t(b.model.header.frameOffset)];
        bool same = true;
        for (int f = 1; f < 3; ++f) {
            const uint8_t* frame = first + size_t(f) * frameSize;
            for (int v = 0; v < 3; ++v)
                same = same && std::memcmp(first + 40 + 4 * v, frame + 40 + 4 * v, 3) == 0;
            same = same && std::memcmp(first, frame, 24) == 0;  // scale and translation
        }
        EXPECT_EQ(same, shared) << (shared ? "shared box"
                                           : "own boxes (the fixture must show the wobble)");
        // md2info's figure: none with the shared box, up to a step with a box per frame.
        const ModelWobble wobble = MeasureWobble(b.bytes.data(), b.bytes.size());
        ASSERT_TRUE(wobble.measured);
        if (shared) {
            EXPECT_EQ(wobble.wobble, 0.0);
        } else {
            EXPECT_GT(wobble.wobble, 0.0);
            EXPECT_LE(wobble.wobble, wobble.step);
            EXPECT_EQ(wobble.animation, "wave");
        }
    }
}

// Over the classic limits: refused with each figure and no file; --limits none writes it.
TEST(Md2Build, ClassicLimitsRefuseWithFiguresUnlessLifted) {
    Doc doc;
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    const int triangles = 911;  // 2,733 vertices, none shared
    for (int t = 0; t < triangles; ++t) {
        positions.insert(positions.end(), {float(t), 0, 0, float(t), 1, 0, float(t) + 0.5f, 0, 1});
        indices.insert(indices.end(), {uint16_t(3 * t), uint16_t(3 * t + 1), uint16_t(3 * t + 2)});
    }
    const int position = doc.Floats(positions, "VEC3", 3);
    const int index = doc.Indices(indices);
    const std::string json = doc.Json(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        "},\"indices\":" + std::to_string(index) +
        "}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]");
    const Built refused = BuildText("limits", json);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.message.find("2,733 vertices, limit 2,048"), std::string::npos)
        << refused.message;
    FILE* f = std::fopen(Scratch("limits.md2").c_str(), "rb");
    EXPECT_EQ(f, nullptr) << "no file is written for a refused model";
    if (f) std::fclose(f);
    BuildRequest lifted;
    lifted.classicLimits = false;
    const Built written = BuildText("limits_none", json, lifted);
    ASSERT_EQ(written.status, 0) << written.message;
    EXPECT_EQ(written.model.header.vertexCount, 2733);
}

TEST(Md2Build, StoredSkinNames) {
    Doc doc;
    const std::string json = Tetrahedron(doc, "{\"mesh\":0}");
    BuildRequest request;
    request.skins = {"models\\monsters\\ogre\\skin.pcx", "skin2.png"};
    const Built b = BuildText("skins", json, request);
    ASSERT_EQ(b.status, 0) << b.message;
    ASSERT_EQ(b.model.header.skinCount, 2);
    EXPECT_STREQ(b.model.skins[0].name, "models/monsters/ogre/skin.pcx");
    const std::string tooLong = std::string(61, 'a') + ".pcx";
    for (const char* bad : {"skin", "noextension.", tooLong.c_str()}) {
        request.skins = {bad};
        Doc again;
        EXPECT_EQ(BuildText("skins_bad", Tetrahedron(again, "{\"mesh\":0}"), request).status, 1)
            << bad;
    }
}

// The skin writers, read back by the image library: TGA and PNG exactly, PCX exactly for an
// image of few colours and within a small error for many.
TEST(SkinWriters, ReadBackByTheImageLibrary) {
    const int w = 37, h = 20;
    std::vector<unsigned char> few(size_t(4 * w * h)), many(size_t(4 * w * h));
    for (int i = 0; i < w * h; ++i) {
        const unsigned char few4[4] = {uint8_t((i % 5) * 60), uint8_t((i / 7 % 3) * 100), 200,
                                       255};
        std::memcpy(&few[size_t(4 * i)], few4, 4);
        const unsigned char many4[4] = {uint8_t(i % w * 6), uint8_t(i / w * 12),
                                        uint8_t((i * 13) % 256), 255};
        std::memcpy(&many[size_t(4 * i)], many4, 4);
    }
    struct Case {
        const char* name;
        const std::vector<unsigned char>* pixels;
        int tolerance;
    };
    const Case cases[] = {{"few.tga", &many, 0},
                          {"few.png", &many, 0},
                          {"few.pcx", &few, 0},
                          {"many.pcx", &many, 24}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string reason;
        ASSERT_TRUE(EncodeSkin(c.name, c.pixels->data(), w, h, &bytes, &reason)) << reason;
        TgaImage image{0, 0, nullptr};
        const char* why = nullptr;
        ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image, &why))
            << c.name << ": " << why;
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        int worst = 0;
        for (int i = 0; i < 4 * w * h; ++i)
            worst = std::max(worst, std::abs(int(image.pixels[i]) - int((*c.pixels)[size_t(i)])));
        EXPECT_LE(worst, c.tolerance) << c.name;
        FreeTgaImage(&image);
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    EXPECT_FALSE(EncodeSkin("skin.bmp", few.data(), w, h, &bytes, &reason));
}

// Files md2build refuses, each with its reason, and no output.
TEST(Md2Build, RefusedFiles) {
    Doc doc;
    const int position = doc.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    const std::string good =
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"nodes\":[{\"mesh\":0}"
        "],\"scenes\":[{\"nodes\":[0]}]";
    (void)position;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string json = doc.Json(good);
        const size_t at = json.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) json.replace(at, from.size(), to);
        return json;
    };
    struct Case {
        const char* name;
        std::string json;
        const char* reason;
    };
    const Case cases[] = {
        {"not-json", "this is not json", "not a glTF file"},
        {"lines",
         with("\"attributes\":{\"POSITION\":0}", "\"attributes\":{\"POSITION\":0},\"mode\":1"),
         "not made of triangles"},
        {"accessor-past-view", with("\"count\":3", "\"count\":4"), "runs past its buffer view"},
        {"view-past-buffer", with("\"byteLength\":36}", "\"byteLength\":360}"),
         "runs past its buffer"},
        {"missing-accessor", with("\"POSITION\":0}", "\"POSITION\":7}"), "does not exist"},
        {"outside-uri", with("data:application/octet-stream;base64,", "../elsewhere.bin#"),
         "outside its folder"},
        {"absolute-uri", with("data:application/octet-stream;base64,", "/etc/passwd#"),
         "outside its folder"},
        {"cycle",
         with("\"nodes\":[{\"mesh\":0}]",
              "\"nodes\":[{\"mesh\":0,\"children\":[1]},{\"children\":[0]}]"),
         "cycle"},
        {"deep", std::string(200, '[') + std::string(200, ']'), "deeper than"},
        {"no-triangles", with("\"nodes\":[{\"mesh\":0}]", "\"nodes\":[{}]"), "no triangles"},
    };
    for (const Case& c : cases) {
        const Built b = BuildText(std::string("bad_") + c.name, c.json);
        EXPECT_EQ(b.status, 1) << c.name;
        EXPECT_NE(b.message.find(c.reason), std::string::npos) << c.name << ": " << b.message;
    }
    BuildRequest request;
    request.animations = {"walk"};
    const Built unknown = BuildText("bad_animation", doc.Json(good), request);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.message.find("no animation called \"walk\""), std::string::npos)
        << unknown.message;
}

// A .glb whose header promises more than the file holds is refused before the JSON library
// sees it.
TEST(Md2Build, BinaryGltfHeaderChecked) {
    const std::vector<uint8_t> glb = {'g', 'l', 'T', 'F', 2,   0,   0,   0,   0xFF, 0xFF, 0,  0, 8,
                                      0,   0,   0,   'J', 'S', 'O', 'N', '{', '}',  ' ',  ' '};
    tinygltf::Model model;
    std::string reason;
    EXPECT_FALSE(ReadGltfMemory(glb.data(), glb.size(), "", GltfBudget(), &model, &reason));
    EXPECT_NE(reason.find("does not fit"), std::string::npos) << reason;
}

// Morph weights keyed through a sparse accessor without a buffer view (as md2gltf writes long
// animations' weights): only the non-zero weights are stored.
TEST(Md2Build, SparseWeightsAccessor) {
    Doc doc;
    const int position = doc.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    const int target0 = doc.Floats({0, 0, 0, 1, 0, 0, 0, 0, 0}, "VEC3", 3);
    const int target1 = doc.Floats({0, 0, 0, 0, 0, 2, 0, 0, 0}, "VEC3", 3);
    const int times = doc.Floats({0.0f, 0.1f, 0.2f}, "SCALAR", 1);
    // Keys (1, 0), (0, 1) and (0.5, 0.5): six weights, four of them stored.
    const uint16_t indices[] = {0, 3, 4, 5};
    const float values[] = {1.0f, 1.0f, 0.5f, 0.5f};
    const int indexView = doc.View(indices, sizeof indices);
    const int valueView = doc.View(values, sizeof values);
    const int weights = doc.Accessor(
        "{\"componentType\":5126,\"count\":6,\"type\":\"SCALAR\",\"sparse\":{\"count\":4,"
        "\"indices\":{\"bufferView\":" +
        std::to_string(indexView) + ",\"componentType\":5123},\"values\":{\"bufferView\":" +
        std::to_string(valueView) + "}}}");
    const std::string json = doc.Json(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        "},\"targets\":[{\"POSITION\":" + std::to_string(target0) +
        "},{\"POSITION\":" + std::to_string(target1) +
        "}]}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"animations\":[{\"name\":"
        "\"blend\","
        "\"samplers\":[{\"input\":" +
        std::to_string(times) + ",\"output\":" + std::to_string(weights) +
        "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"weights\"}}]}]");
    const Built b = BuildText("sparse", json);
    ASSERT_EQ(b.status, 0) << b.message;
    // Vertex 1 at (1, 0, 0) glTF: + w0 (1, 0, 0) + w1 (0, 0, 2); in MD2 axes (x, -z, y).
    ExpectVertexPath(b, {{2, 0, 0}, {1, -2, 0}, {1.5, -1, 0}}, "sparse-weighted vertex");
}

// A .gltf whose buffer is a file beside it is read; the same name reached through a folder is
// refused.
TEST(Md2Build, ExternalBufferBesideTheFile) {
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(positions),
                               reinterpret_cast<const uint8_t*>(positions) + sizeof positions);
    ASSERT_TRUE(WriteFileBytes(Scratch("beside.bin"), bytes));
    auto json = [](const std::string& uri) {
        return "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":36,\"uri\":\"" +
               uri +
               "\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"accessors\":[{"
               "\"bufferView\":0,"
               "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}],\"meshes\":[{"
               "\"primitives\":[{\"attributes\":"
               "{\"POSITION\":0}}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]}";
    };
    const Built beside = BuildText("external", json("md2build_beside.bin"));
    ASSERT_EQ(beside.status, 0) << beside.message;
    EXPECT_EQ(beside.model.header.vertexCount, 3);
    const std::string folder = Scratch("sub");
    std::filesystem::create_directories(folder);
    const Built through =
        BuildText("external_folder", json("md2build_sub/../md2build_beside.bin"));
    EXPECT_EQ(through.status, 1);
    EXPECT_NE(through.message.find("outside its folder"), std::string::npos) << through.message;
}

// Frame names from the morph targets' names: used as they are when distinct; a name made
// unique with its frame's number ("run1#3") counts as the repeated name, so the frames get
// distinct numbered names that still group into the animations.
TEST(Md2Build, FrameNamesFromTargetNames) {
    struct Case {
        const char* name;
        std::vector<std::string> targets;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"distinct", {"idle01", "idle02", "idle03"}, {"idle01", "idle02", "idle03"}},
        {"marked", {"run1", "run2", "run1#3"}, {"anim1", "anim2", "anim3"}},
        {"repeated", {"pose", "pose", "pose"}, {"anim1", "anim2", "anim3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BakedModel baked;
        baked.animations = {BakedAnimation{"anim", 0, 3}};
        baked.targetNames = c.targets;
        EXPECT_EQ(ChooseFrameNames(baked.animations, baked.targetNames), c.expected);
    }
}

// A node without a transform skips the matrix product; the values must be the product's bit
// for bit, over random values and the edge ones (signed zeros, tiny, huge, not finite).
TEST(Md2Build, IdentityShortcutGivesTheProductsValues) {
    const double identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double withNegativeZeros[16] = {1,    -0.0, 0, 0, 0,    1, -0.0, 0,
                                          -0.0, 0,    1, 0, -0.0, 0, -0.0, 1};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double edges[] = {0.0, -0.0,  1e-310,   -1e-310,   1e300, -1e300,
                            1.5, -2.25, INFINITY, -INFINITY, NAN,   3.4e38};
    for (const double* matrix : {identityMatrix, withNegativeZeros}) {
        const RigidTransform shortcut = RigidTransformOf(matrix);
        ASSERT_TRUE(shortcut.identity);
        RigidTransform product = shortcut;
        product.identity = false;
        auto expectSame = [&](const double v[6]) {
            double a[3], b[3];
            float na[3], nb[3];
            PlaceRigidVertex(shortcut, v[0], v[1], v[2], v[3], v[4], v[5], a, na);
            PlaceRigidVertex(product, v[0], v[1], v[2], v[3], v[4], v[5], b, nb);
            ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << v[0] << " " << v[1] << " " << v[2];
            ASSERT_EQ(std::memcmp(na, nb, sizeof na), 0) << v[3] << " " << v[4] << " " << v[5];
        };
        for (int i = 0; i < 100000; ++i) {
            double v[6];
            for (double& c : v) c = std::ldexp(unit(random), int(unit(random) * 60));
            // Now and then an edge value in one place.
            if (i % 3 == 0)
                v[size_t(i / 3) % 6] = edges[size_t(i / 18) % (sizeof edges / sizeof *edges)];
            expectSame(v);
        }
    }
    const double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1};
    EXPECT_FALSE(RigidTransformOf(moved).identity);
}

// Positions that are not finite or lie beyond 1e30 once scaled (by --scale or a node's matrix)
// are refused; just within the bound, and without the scale that carries them past it, they
// build.
TEST(Md2Build, PositionsBeyondTheBoundAreRefused) {
    struct Case {
        const char* name;
        float far;         // one coordinate of the triangle
        double scale;      // --scale
        const char* node;  // the node's members besides its mesh
        bool refused;
    };
    const Case cases[] = {
        {"far-within", 9e23f, 1e6, "", false},
        {"far-scaled-past", 2e25f, 1e6, "", true},
        {"far-unscaled", 2e25f, 1.0, "", false},
        {"node-scale-past", 1e20f, 1.0, ",\"scale\":[1e20,1,1]", true},
        {"node-scale-to-infinity", 3e38f, 1.0, ",\"scale\":[3e38,1,1]", true},
        {"node-scale-within", 1e10f, 1.0, ",\"scale\":[1e10,1,1]", false},
    };
    for (const Case& c : cases) {
        Doc doc;
        doc.Floats({0, 0, 0, c.far, 0, 0, 0, 1, 0}, "VEC3", 3);
        const std::string json = doc.Json(
            "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
            "\"nodes\":[{\"mesh\":0" +
            std::string(c.node) + "}],\"scenes\":[{\"nodes\":[0]}]");
        BuildRequest request;
        request.scale = c.scale;
        const Built b = BuildText(std::string("bound_") + c.name, json, request);
        if (c.refused) {
            EXPECT_EQ(b.status, 1) << c.name;
            EXPECT_NE(b.message.find("not finite numbers (or beyond 1e30)"), std::string::npos)
                << c.name << ": " << b.message;
        } else {
            EXPECT_EQ(b.status, 0) << c.name << ": " << b.message;
        }
    }
}
