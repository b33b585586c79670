// Vertex normals and unit scaling of a read model. Every float is widened to double before it
// takes part in arithmetic and rounded back to float only when stored, so the results are the
// same bit for bit on every compiler and processor (floating-point contraction is off).
#include "model/prepare.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The cross products of a run of consecutive triangles are formed first and only then taken
// off the normals: consecutive triangles share corners, and a single loop would make each
// triangle's loads wait on the stores of the one before it (BENCHMARKS.md tells what this was
// measured against). Each normal still receives its triangles' products in triangle order, one
// rounding per store, so the result is that of the plain loop bit for bit. The run lives on the
// stack: nothing is allocated.
constexpr int32_t kTriangleRun = 64;

// Stores the quotients of a normal's components by its length, when the length is above 0;
// otherwise the normal stays as it is.
void StoreQuotients(Vec3& v, double length, double qx, double qy, double qz) {
    if (!(length > 0)) return;
    v.x = float(qx);
    v.y = float(qy);
    v.z = float(qz);
}

// Every normal of a frame made unit length. Where SSE2 is there (every x86-64), two vertices go
// through each instruction: the lanes take the same correctly rounded products, sums (in the
// same order), square root and quotients as NormalizeInPlace, so each lane's result is the
// scalar one bit for bit. A lane whose length is not above 0 divides by 1 instead, so that no
// division by zero is made where the scalar code makes none; its quotients are not stored.
void NormalizeFrame(ModelVertex* vertices, int32_t vertexCount) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    for (; k + 1 < vertexCount; k += 2) {
        Vec3& a = vertices[k].normal;
        Vec3& b = vertices[k + 1].normal;
        const __m128d x = _mm_set_pd(double(b.x), double(a.x));
        const __m128d y = _mm_set_pd(double(b.y), double(a.y));
        const __m128d z = _mm_set_pd(double(b.z), double(a.z));
        const __m128d squares =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
        const __m128d length = _mm_sqrt_pd(squares);
        const __m128d positive = _mm_cmpgt_pd(length, _mm_setzero_pd());
        const __m128d divisor =
            _mm_or_pd(_mm_and_pd(positive, length), _mm_andnot_pd(positive, one));
        double lengths[2], qx[2], qy[2], qz[2];
        _mm_storeu_pd(lengths, length);
        _mm_storeu_pd(qx, _mm_div_pd(x, divisor));
        _mm_storeu_pd(qy, _mm_div_pd(y, divisor));
        _mm_storeu_pd(qz, _mm_div_pd(z, divisor));
        StoreQuotients(a, lengths[0], qx[0], qy[0], qz[0]);
        StoreQuotients(b, lengths[1], qx[1], qy[1], qz[1]);
    }
#endif
    for (; k < vertexCount; ++k) NormalizeInPlace(vertices[k].normal);
}

}  // namespace

void ComputeFrameNormals(const Model& model, ModelVertex* vertices) {
    const int32_t vertexCount = model.header.vertexCount;
    const int32_t triangleCount = model.header.triangleCount;
    for (int32_t k = 0; k < vertexCount; ++k) vertices[k].normal = Vec3{0, 0, 0};
    Vec3d cross[kTriangleRun];
    for (int32_t first = 0; first < triangleCount; first += kTriangleRun) {
        const Triangle* run = model.triangles + first;
        const int32_t length =
            triangleCount - first < kTriangleRun ? triangleCount - first : kTriangleRun;
        for (int32_t t = 0; t < length; ++t) {
            const int16_t* index = run[t].vertexIndex;
            cross[t] = TriangleCross(vertices[index[0]].position, vertices[index[1]].position,
                                     vertices[index[2]].position);
        }
        for (int32_t t = 0; t < length; ++t) {
            const int16_t* index = run[t].vertexIndex;
            SubtractFrom(vertices[index[0]].normal, cross[t]);
            SubtractFrom(vertices[index[1]].normal, cross[t]);
            SubtractFrom(vertices[index[2]].normal, cross[t]);
        }
    }
    NormalizeFrame(vertices, vertexCount);
}

namespace {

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

void ScaleFrame(ModelVertex* vertices, int32_t vertexCount, double factor) {
    for (int32_t k = 0; k < vertexCount; ++k) {
        Vec3& p = vertices[k].position;
        p.x = float(double(p.x) * factor);
        p.y = float(double(p.y) * factor);
        p.z = float(double(p.z) * factor);
    }
}

}  // namespace

void WidenBoundsByFrame(ModelBounds* bounds, const ModelVertex* vertices, int32_t vertexCount) {
    for (int32_t k = 0; k < vertexCount; ++k) Widen(*bounds, vertices[k].position);
}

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
    for (int32_t f = 0; f < model->header.frameTotal; ++f)
        WidenBoundsByFrame(&b, model->frames[f].vertices, model->header.vertexCount);
    return b;
}

int32_t ScaleFactorFor(const ModelBounds& b, Vec3* extent, double* factor) {
    *extent = Vec3{Extent(b.maxX, b.minX), Extent(b.maxY, b.minY), Extent(b.maxZ, b.minZ)};
    const float largest = Larger(Larger(extent->x, extent->y), extent->z);
    if (!(largest > 0) || !std::isfinite(largest)) return 0;
    *factor = 2.0 / double(largest);
    return 1;
}

void ScalePositions(Model* model, double factor) {
    if (!model->frames) return;
    for (int32_t f = 0; f < model->header.frameTotal; ++f)
        ScaleFrame(model->frames[f].vertices, model->header.vertexCount, factor);
}

// Steps 1 and 2 are taken frame by frame. The normals change no position, and the bounds are
// widened in the same frame and vertex order as MeasureBounds takes them, so the bounds are the
// ones a separate pass would find.
void PrepareModelMeasured(Model* model, ModelPreparation* preparation) {
    ModelBounds bounds{0, 0, 0, 0, 0, 0};
    if (model->frames) {
        for (int32_t f = 0; f < model->header.frameTotal; ++f) {
            ComputeFrameNormals(*model, model->frames[f].vertices);
            WidenBoundsByFrame(&bounds, model->frames[f].vertices, model->header.vertexCount);
        }
    }
    preparation->bounds = bounds;
    preparation->scaleFactor = 1.0;
    preparation->scaled =
        ScaleFactorFor(preparation->bounds, &preparation->extent, &preparation->scaleFactor);
    if (preparation->scaled) ScalePositions(model, preparation->scaleFactor);
}

void PrepareModel(Model* model) {
    ModelPreparation preparation;
    PrepareModelMeasured(model, &preparation);
}

void StartFramePreparation(const Model* model, FramePreparation* preparation) {
    ModelPreparation& measured = preparation->measured;
    measured.bounds = MeasureBounds(model);
    measured.scaleFactor = 1.0;
    measured.scaled = ScaleFactorFor(measured.bounds, &measured.extent, &measured.scaleFactor);
    const int32_t frameTotal =
        model->frames && model->header.frameTotal > 0 ? model->header.frameTotal : 0;
    preparation->pending.assign(size_t(frameTotal), 1);
    preparation->pendingCount = frameTotal;
}

// The normals from the positions as read, then the scaling: the order PrepareModelMeasured
// keeps for every frame (all normals before any scaling).
void PrepareFrames(Model* model, FramePreparation* preparation, int32_t first, int32_t count) {
    std::vector<unsigned char>& pending = preparation->pending;
    const int32_t frameTotal = int32_t(pending.size());
    const int64_t last = int64_t(first) + int64_t(count);
    const int32_t begin = first < 0 ? 0 : first;
    const int32_t end = last > frameTotal ? frameTotal : int32_t(last);
    const ModelPreparation& measured = preparation->measured;
    for (int32_t f = begin; f < end; ++f) {
        if (!pending[size_t(f)]) continue;
        ModelVertex* vertices = model->frames[f].vertices;
        ComputeFrameNormals(*model, vertices);
        if (measured.scaled) ScaleFrame(vertices, model->header.vertexCount, measured.scaleFactor);
        pending[size_t(f)] = 0;
        --preparation->pendingCount;
    }
    if (preparation->pendingCount == 0) pending.clear();
}

void PrepareRemainingFrames(Model* model, FramePreparation* preparation) {
    PrepareFrames(model, preparation, 0, int32_t(preparation->pending.size()));
}

int32_t FramesPending(const FramePreparation& preparation) { return preparation.pendingCount > 0; }
