// The small mesh that the drawing tests share: six vertices in two frames, with positions in
// pixels under the feedback scene's projection and normals whose components lie in 0 to 1 (so
// that they come back as lit colours). Every vertex differs from every other, in both frames.
#pragma once

#include <vector>

#include "model/model.h"

inline std::vector<ModelVertex> MeshFrame(int frame) {
    std::vector<ModelVertex> vertices;
    for (int k = 0; k < 6; ++k) {
        const float column = float(k / 2), row = float(k % 2);
        ModelVertex v{};
        v.position = {100.0f + 200.0f * column + 20.0f * float(frame),
                      100.0f + 200.0f * row + 10.0f * float(frame),
                      0.5f - 0.25f * float(k) + 0.125f * float(frame)};
        v.normal = frame == 0 ? Vec3{float(k) / 8.0f, float(7 - k) / 8.0f, 0.5f}
                              : Vec3{1.0f - float(k) / 16.0f, float(k) / 16.0f, 0.25f};
        vertices.push_back(v);
    }
    return vertices;
}
