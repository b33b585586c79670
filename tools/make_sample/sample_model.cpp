// Packing of the sample model's frames and its command list. Everything is computed in double
// and rounded to float where the file stores a float.
#include "tools/make_sample/sample_model.h"

#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "tools/make_sample/sample_math.h"
#include "tools/make_sample/stripify.h"

namespace {

double Coordinate(const SamplePoint& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

int32_t FloatWord(float value) {
    int32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

}  // namespace

float CommandTexCoord(int pixel, int skinSize) {
    return (float)(((double)pixel + 0.5) / (double)skinSize);
}

Md2FrameDescription PackFrame(const SampleFrameShape& frame) {
    Md2FrameDescription packed;
    std::strncpy(packed.name, frame.name.c_str(), sizeof packed.name - 1);
    packed.packed.assign(frame.positions.size() * 4, 0);
    for (int axis = 0; axis < 3; ++axis) {
        double low = Coordinate(frame.positions.front(), axis);
        double high = low;
        for (const SamplePoint& p : frame.positions) {
            const double v = Coordinate(p, axis);
            if (v < low) low = v;
            if (v > high) high = v;
        }
        const float scale = (float)(high > low ? (high - low) / 255.0 : 1.0);
        const float translation = (float)low;
        packed.scale[axis] = scale;
        packed.translation[axis] = translation;
        for (size_t k = 0; k < frame.positions.size(); ++k) {
            double byte = RoundHalfUp((Coordinate(frame.positions[k], axis) - translation) / scale);
            if (byte < 0.0) byte = 0.0;
            if (byte > 255.0) byte = 255.0;
            packed.packed[4 * k + axis] = uint8_t(byte);
        }
    }
    return packed;
}

std::vector<int32_t> BuildCommandList(const SampleMesh& mesh, CommandListStats* stats) {
    // One corner id per (vertex, texture coordinate) pair: a strip may only pass from one
    // triangle to the next where both agree on the texture coordinates of the shared edge.
    std::map<std::pair<int, int>, int> cornerIds;
    std::vector<std::pair<int, int>> cornerOf;
    std::vector<std::array<int, 3>> triangles;
    for (const Triangle& triangle : mesh.triangles) {
        std::array<int, 3> ids;
        for (int k = 0; k < 3; ++k) {
            const auto key =
                std::make_pair(int(triangle.vertexIndex[k]), int(triangle.texCoordIndex[k]));
            const auto found = cornerIds.emplace(key, int(cornerOf.size()));
            if (found.second) cornerOf.push_back(key);
            ids[k] = found.first->second;
        }
        triangles.push_back(ids);
    }

    *stats = CommandListStats{};
    std::vector<int32_t> commands;
    for (const StripPrimitive& primitive : Stripify(triangles)) {
        const int32_t count = int32_t(primitive.corners.size());
        commands.push_back(primitive.fan ? -count : count);
        for (int id : primitive.corners) {
            const TexCoord& tc = mesh.texCoords[cornerOf[id].second];
            commands.push_back(FloatWord(CommandTexCoord(tc.s, mesh.skinWidth)));
            commands.push_back(FloatWord(CommandTexCoord(tc.t, mesh.skinHeight)));
            commands.push_back(cornerOf[id].first);
        }
        if (primitive.fan) {
            ++stats->fanCount;
            stats->fanTriangles += PrimitiveTriangleCount(primitive);
        } else {
            ++stats->stripCount;
            stats->stripTriangles += PrimitiveTriangleCount(primitive);
        }
    }
    commands.push_back(0);
    return commands;
}

Md2Description DescribeSampleModel(const SampleMesh& mesh, CommandListStats* stats) {
    Md2Description d;
    d.skinWidth = mesh.skinWidth;
    d.skinHeight = mesh.skinHeight;
    d.vertexCount = int32_t(mesh.frames.front().positions.size());
    SkinName skin{};
    std::strncpy(skin.name, "base.tga", sizeof skin.name - 1);
    d.skins.push_back(skin);
    d.texCoords = mesh.texCoords;
    d.triangles = mesh.triangles;
    for (const SampleFrameShape& frame : mesh.frames) d.frames.push_back(PackFrame(frame));
    d.commands = BuildCommandList(mesh, stats);
    return d;
}
