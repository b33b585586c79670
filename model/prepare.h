// Preparation of a freshly read model: smooth vertex normals from the triangles, then one scale
// factor for all frames so that the box holding the model and the origin is 2 units on its
// largest side. Works in place; allocates nothing and cannot fail. It relies on what the reader
// guarantees: every frame has vertexCount vertices and every triangle's vertex indices lie
// within them.
//
// Arithmetic is evaluated in double precision with every operand cast explicitly, and a value
// is rounded to float only where it is stored (a normal or position component, a bound, an
// extent); the scale factor stays a double. The steps are public and are the ones
// PrepareModelMeasured runs: the normals and the bounds frame by frame (each frame's bounds are
// widened while its vertices are still in the cache from its normals), then the factor, then
// the scaling. ComputeVertexNormals and MeasureBounds are the same frame steps over all frames.
#pragma once

#include <vector>

#include "model/model.h"

struct Vec3d {
    double x;
    double y;
    double z;
};

// Upper and lower bound of each axis over every vertex of every frame; all start at 0, so the
// box always holds the origin.
struct ModelBounds {
    float maxX;
    float minX;
    float maxY;
    float minY;
    float maxZ;
    float minZ;
};

// What the preparation measured: the bounds of the positions as read, each axis's extent, and
// the scale factor. scaled is 0 when the largest extent is 0 (no vertices, or all at the
// origin): then nothing is divided and the positions stay as they are.
struct ModelPreparation {
    ModelBounds bounds;
    Vec3 extent;
    double scaleFactor;
    int32_t scaled;
};

// The cross product (p1 - p0) x (p2 - p0) of a triangle's corners, in double precision.
Vec3d TriangleCross(const Vec3& p0, const Vec3& p1, const Vec3& p2);

// Step 1 for one frame: every normal of the frame's vertices, the sum over the model's triangles
// using the vertex of (p2 - p0) x (p1 - p0), made unit length; a vertex whose sum is 0 keeps
// (0, 0, 0).
void ComputeFrameNormals(const Model& model, ModelVertex* vertices);

// Step 2 for one frame: the bounds widened by every position of the frame.
void WidenBoundsByFrame(ModelBounds* bounds, const ModelVertex* vertices, int32_t vertexCount);

// Step 1 over every frame.
void ComputeVertexNormals(Model* model);

// Step 2 over every frame, from bounds of 0.
ModelBounds MeasureBounds(const Model* model);

// Step 3: each axis's extent |upper| + |lower| as a float, into *extent, and the scale factor
// 2 / largest extent into *factor. Returns 0, leaving *factor untouched, when the largest
// extent is not above 0, or is not finite (positions beyond the range of a float; the reader
// refuses such a model).
int32_t ScaleFactorFor(const ModelBounds& bounds, Vec3* extent, double* factor);

// Step 4: every position of every frame times factor.
void ScalePositions(Model* model, double factor);

// The four steps in order, reporting what was measured.
void PrepareModelMeasured(Model* model, ModelPreparation* preparation);

void PrepareModel(Model* model);

// Preparation frame by frame, for the viewer, which shows one animation before it needs the
// others. Starting measures what the one scale factor needs, the bounds of every frame's
// positions as read, and the factor (a pass over the positions alone, a small part of the
// whole: the normals are the cost). Each frame then gets its normals and its scaling when first
// asked for: the steps PrepareModelMeasured takes on it, from the same positions and the same
// factor, so every frame ends with exactly the bits PrepareModel gives it. A default record
// has nothing pending (a model prepared whole).
struct FramePreparation {
    ModelPreparation measured = {};      // what PrepareModelMeasured would report
    std::vector<unsigned char> pending;  // 1 per frame still as read; empty when none is
    int32_t pendingCount = 0;            // how many of them are 1
};

// Measures the bounds and the factor of a model read without preparation (kReadModelOnly) and
// marks every frame pending. Reads the positions only; allocates one byte per frame.
void StartFramePreparation(const Model* model, FramePreparation* preparation);

// Prepares frames first .. first + count - 1 that are still pending (the others, and indices
// outside the model, are passed over).
void PrepareFrames(Model* model, FramePreparation* preparation, int32_t first, int32_t count);

// Prepares every frame still pending; afterwards nothing is.
void PrepareRemainingFrames(Model* model, FramePreparation* preparation);

// 1 while some frame is still pending.
int32_t FramesPending(const FramePreparation& preparation);
