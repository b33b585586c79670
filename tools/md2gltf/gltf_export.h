// md2gltf's conversion: a loaded model (every frame, its normals, its animations, a skin) into
// one glTF 2.0 document held in memory, its JSON text and its binary buffer, and the writing of
// that document as .glb or .gltf. Frame 0 is the base pose and frame k is morph target k (target
// 0 is all zero), each a difference of positions and normals; each animation is a weights channel
// with linear keys. Positions and normals are turned from the model's +z up to glTF's +y up.
//
// The caller owns the model and the skin pixels; the document owns its bytes and refers to the
// model, whose morph target differences it computes again while it is written (so the largest
// part of the output is never held in memory). Building fails,
// with a reason, only for a model glTF cannot hold (no frames, no triangles, a buffer past
// 4 GiB). Writing goes to a temporary file beside the output that is renamed when complete, so
// a failed write leaves no partial output; it fails with a reason naming the step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
#include "tools/md2gltf/gltf_mesh.h"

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

// What the writing needs to compute the morph targets' blocks again, frame by frame: the
// document does not hold them (for the largest models they are nine tenths of the file).
struct GltfMorphSource {
    const Model* model = nullptr;      // the caller's, which must outlive the document
    GltfMesh mesh;
    std::vector<float> basePositions;  // frame 0 at the glTF vertices, turned up
    std::vector<float> baseNormals;
    std::vector<int32_t> movingFrames;  // the frames whose blocks end the buffer, in order
};

struct GltfDocument {
    std::string json;
    std::vector<uint8_t> buffer;  // the binary buffer up to the moving frames' blocks
    size_t byteLength = 0;        // of the whole binary buffer, a multiple of 4
    size_t bufferEntryAt = 0;     // in json: just inside the buffer's "{", where a .gltf puts its uri
    GltfMorphSource morph;
};

// Builds the document; 1, or 0 with *reason set (a static string). The document refers to the
// model until it is written.
int BuildGltfDocument(const Model& model, const GltfExportOptions& options, GltfDocument* document,
                      const char** reason);

// Hands the whole binary buffer to piece, in order, a piece at a time; stops with 0 as soon as
// piece returns 0. 1 when every piece was taken.
typedef int (*GltfPieceFunction)(const uint8_t* bytes, size_t size, void* context);
int StreamGltfBuffer(const GltfDocument& document, GltfPieceFunction piece, void* context);

// Writes the document as a binary .glb (JSON and buffer in one file) or as a .gltf whose buffer
// is embedded as a base64 data URI, through a temporary file beside path that replaces it only
// when complete (tools/output). 1, or 0 with *reason set and path as it was.
int WriteGlb(const GltfDocument& document, const std::string& path, std::string* reason);
int WriteGltf(const GltfDocument& document, const std::string& path, std::string* reason);
