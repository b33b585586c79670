// Baking a validated glTF scene into MD2's frames: every triangle primitive of the default scene
// in world space, through node transforms, morph-target weights and skins (linear blend),
// evaluated at each sample time of each animation, all primitives in one vertex list. glTF's
// +Y up becomes MD2's +Z up ((x, y, z) -> (x, -z, y)) and its counter-clockwise faces become
// clockwise ones. Sample times are k / fps from each animation's first key (an exporter that
// counts frames from 1 starts its keys one frame late, which makes no frame of its own); a key
// that falls on a sample time gives its value exactly, and a looping animation's closing key
// (the pose of its first sample again) is no frame of its own.
// Frames are baked one at a time on demand, so that a long animation is never held whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tiny_gltf.h>

struct BakeOptions {
    double framesPerSecond = 10;
    std::vector<std::string> animations;         // only these, in the file's order; empty: all
    size_t maxFrameVertices = size_t(16) << 20;  // frames x vertices baked at most
    int threads = 0;  // for the frames' names: 0, one a processor for a large model
};

struct BakedAnimation {
    std::string name;
    int32_t firstFrame;
    int32_t frameCount;
};

struct BakedScene;  // the scene and animations, ready to bake frame by frame

struct BakedModel {
    size_t vertexCount = 0;                          // glTF vertices of all primitives
    std::vector<std::array<uint32_t, 3>> triangles;  // clockwise seen from outside, MD2 axes
    std::vector<float> texCoords;                    // u, v per vertex (v from the image's top)
    size_t frameCount = 0;
    bool hasNormals = false;               // every primitive has normals
    std::vector<std::string> targetNames;  // per frame: its morph target's name or ""
    std::vector<BakedAnimation> animations;
    int baseColorImage = -1;  // the first textured material's image
    // What BakeModelFrame needs: the scene, the animations and each frame's time. It refers to
    // the glTF model given to BakeGltf, which must outlive it.
    std::shared_ptr<const BakedScene> scene;
};

// 1, or 0 with *reason (a primitive that is not triangles, an unknown --animation name, too
// many frames).
int BakeGltf(const tinygltf::Model& model, const BakeOptions& options, BakedModel* baked,
             std::string* reason);

// Frame `frame` (below frameCount) of a model BakeGltf made: x, y, z per vertex in MD2 axes
// into positions (3 x vertexCount), and, when the model has normals and normals is not null,
// the normals likewise (not unit length). Every value is written.
void BakeModelFrame(const BakedModel& baked, size_t frame, double* positions, float* normals);

// One vertex of a node that is not skinned, already morphed: through the node's world matrix
// (column-major) and the matrix that turns its normals, into MD2 axes. An identity matrix takes
// a shortcut that gives the same values bit for bit (identity false forces the whole product,
// for the tests).
struct RigidTransform {
    double matrix[16];
    double normalMatrix[9];
    bool identity;
};

RigidTransform RigidTransformOf(const double matrix[16]);

// normal may be null (no normals wanted).
void PlaceRigidVertex(const RigidTransform& t, double x, double y, double z, double nx, double ny,
                      double nz, double* position, float* normal);
