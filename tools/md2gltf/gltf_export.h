// md2gltf's conversion: a loaded model (every frame, its normals, its animations, a skin) into
// one glTF 2.0 document held in memory, its JSON text and its binary buffer, and the writing of
// that document as .glb or .gltf. Frame 0 is the base pose and frame k is morph target k (target
// 0 is all zero), each a difference of positions and normals; each animation is a weights channel
// with linear keys. Positions and normals are turned from the model's +z up to glTF's +y up.
//
// The caller owns the model and the skin pixels; the document owns its bytes. Building fails,
// with a reason, only for a model glTF cannot hold (no frames, no triangles, a buffer past
// 4 GiB). Writing goes to a temporary file beside the output that is renamed when complete, so
// a failed write leaves no partial output; it fails with a reason naming the step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

// A run of frames played as one animation.
struct GltfAnimation {
    std::string name;
    int32_t firstFrame;
    int32_t frameCount;
    bool loops;  // the last key blends back to the first
};

// A skin as RGBA pixels, rows from the bottom row up (as the image decoding gives them).
struct GltfSkin {
    int32_t width;
    int32_t height;
    const unsigned char* pixels;  // null: no skin, a plain grey material
};

struct GltfExportOptions {
    double framesPerSecond = 10;
    std::vector<GltfAnimation> animations;  // empty: one looping animation over all frames
    GltfSkin skin = {0, 0, nullptr};
    const char* generator = "md2gltf";
};

struct GltfDocument {
    std::string json;
    std::vector<uint8_t> buffer;  // the one binary buffer, a multiple of 4 bytes
    size_t bufferEntryAt;         // in json: just inside the buffer's "{", where a .gltf puts its uri
};

// Builds the document; 1, or 0 with *reason set (a static string).
int BuildGltfDocument(const Model& model, const GltfExportOptions& options, GltfDocument* document,
                      const char** reason);

// Writes the document as a binary .glb (JSON and buffer in one file) or as a .gltf whose buffer
// is embedded as a base64 data URI. 1, or 0 with *reason set.
int WriteGlb(const GltfDocument& document, const std::string& path, const char** reason);
int WriteGltf(const GltfDocument& document, const std::string& path, const char** reason);
