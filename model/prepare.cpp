// Vertex normals and unit scaling of a read model. Every float is widened to double before it
// takes part in arithmetic and rounded back to float only when stored, so the results are the
// same bit for bit on every compiler and processor (floating-point contraction is off).
#include "model/prepare.h"

#include <cmath>

namespace {

// The absolute value as the preparation defines it: v when v >= 0, else -v.
double Magnitude(double v) { return v >= 0 ? v : -v; }

// b when b > a, else a: a tie keeps the first.
float Larger(float a, float b) { return b > a ? b : a; }

void SubtractFrom(Vec3& normal, const Vec3d& n) {
    normal.x = float(double(normal.x) - n.x);
    normal.y = float(double(normal.y) - n.y);
    normal.z = float(double(normal.z) - n.z);
}

void NormalizeInPlace(Vec3& v) {
    const double x = v.x;
    const double y = v.y;
    const double z = v.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0)) return;
    v.x = float(x / length);
    v.y = float(y / length);
    v.z = float(z / length);
}

void ComputeFrameNormals(const Model& model, ModelVertex* vertices) {
    const int32_t vertexCount = model.header.vertexCount;
    for (int32_t k = 0; k < vertexCount; ++k) vertices[k].normal = Vec3{0, 0, 0};
    for (int32_t t = 0; t < model.header.triangleCount; ++t) {
        const int16_t* index = model.triangles[t].vertexIndex;
        const Vec3d n = TriangleCross(vertices[index[0]].position, vertices[index[1]].position,
                                      vertices[index[2]].position);
        SubtractFrom(vertices[index[0]].normal, n);
        SubtractFrom(vertices[index[1]].normal, n);
        SubtractFrom(vertices[index[2]].normal, n);
    }
    for (int32_t k = 0; k < vertexCount; ++k) NormalizeInPlace(vertices[k].normal);
}

void Widen(ModelBounds& b, const Vec3& p) {
    if (b.maxX < p.x) b.maxX = p.x;
    if (b.minX > p.x) b.minX = p.x;
    if (b.maxY < p.y) b.maxY = p.y;
    if (b.minY > p.y) b.minY = p.y;
    if (b.maxZ < p.z) b.maxZ = p.z;
    if (b.minZ > p.z) b.minZ = p.z;
}

float Extent(float upper, float lower) {
    return float(Magnitude(double(upper)) + Magnitude(double(lower)));
}

}  // namespace

Vec3d TriangleCross(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    const Vec3d e1{double(p1.x) - double(p0.x), double(p1.y) - double(p0.y),
                   double(p1.z) - double(p0.z)};
    const Vec3d e2{double(p2.x) - double(p0.x), double(p2.y) - double(p0.y),
                   double(p2.z) - double(p0.z)};
    return Vec3d{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
}

void ComputeVertexNormals(Model* model) {
    if (!model->frames) return;
    for (int32_t f = 0; f < model->header.frameTotal; ++f) {
        ComputeFrameNormals(*model, model->frames[f].vertices);
    }
}

ModelBounds MeasureBounds(const Model* model) {
    ModelBounds b{0, 0, 0, 0, 0, 0};
    if (!model->frames) return b;
    for (int32_t f = 0; f < model->header.frameTotal; ++f) {
        const ModelVertex* vertices = model->frames[f].vertices;
        for (int32_t k = 0; k < model->header.vertexCount; ++k) Widen(b, vertices[k].position);
    }
    return b;
}

int32_t ScaleFactorFor(const ModelBounds& b, Vec3* extent, double* factor) {
    *extent = Vec3{Extent(b.maxX, b.minX), Extent(b.maxY, b.minY), Extent(b.maxZ, b.minZ)};
    const float largest = Larger(Larger(extent->x, extent->y), extent->z);
    if (!(largest > 0)) return 0;
    *factor = 2.0 / double(largest);
    return 1;
}

void ScalePositions(Model* model, double factor) {
    if (!model->frames) return;
    for (int32_t f = 0; f < model->header.frameTotal; ++f) {
        ModelVertex* vertices = model->frames[f].vertices;
        for (int32_t k = 0; k < model->header.vertexCount; ++k) {
            Vec3& p = vertices[k].position;
            p.x = float(double(p.x) * factor);
            p.y = float(double(p.y) * factor);
            p.z = float(double(p.z) * factor);
        }
    }
}

void PrepareModelMeasured(Model* model, ModelPreparation* preparation) {
    ComputeVertexNormals(model);
    preparation->bounds = MeasureBounds(model);
    preparation->scaleFactor = 1.0;
    preparation->scaled =
        ScaleFactorFor(preparation->bounds, &preparation->extent, &preparation->scaleFactor);
    if (preparation->scaled) ScalePositions(model, preparation->scaleFactor);
}

void PrepareModel(Model* model) {
    ModelPreparation preparation;
    PrepareModelMeasured(model, &preparation);
}
