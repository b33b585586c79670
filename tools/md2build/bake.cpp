// The baking: a pose (every node's translation, rotation, scale or matrix, and weights) is set
// from the animation's channels at a time, world matrices follow from the scene's roots, and
// each primitive's vertices are morphed, then skinned or transformed, then turned into MD2's
// axes. Arithmetic in double; positions are rounded only when the MD2 is quantised.
#include "tools/md2build/bake.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tools/md2build/frame_blocks.h"
#include "tools/md2build/gltf_source.h"

namespace {

using Matrix = std::array<double, 16>;  // column-major, as glTF stores matrices

constexpr double kKeyTolerance = 1e-5;  // seconds: a sample this near a key takes the key

Matrix Identity() { return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
            m[size_t(c * 4 + r)] = sum;
        }
    return m;
}

struct NodePose {
    bool useMatrix = false;
    Matrix matrix = Identity();
    double t[3] = {0, 0, 0};
    double r[4] = {0, 0, 0, 1};
    double s[3] = {1, 1, 1};
    std::vector<double> weights;
};

Matrix FromTrs(const NodePose& p) {
    const double x = p.r[0], y = p.r[1], z = p.r[2], w = p.r[3];
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    const double qx = n > 0 ? x / n : 0, qy = n > 0 ? y / n : 0, qz = n > 0 ? z / n : 0,
                 qw = n > 0 ? w / n : 1;
    Matrix m = Identity();
    m[0] = (1 - 2 * (qy * qy + qz * qz)) * p.s[0];
    m[1] = (2 * (qx * qy + qz * qw)) * p.s[0];
    m[2] = (2 * (qx * qz - qy * qw)) * p.s[0];
    m[4] = (2 * (qx * qy - qz * qw)) * p.s[1];
    m[5] = (1 - 2 * (qx * qx + qz * qz)) * p.s[1];
    m[6] = (2 * (qy * qz + qx * qw)) * p.s[1];
    m[8] = (2 * (qx * qz + qy * qw)) * p.s[2];
    m[9] = (2 * (qy * qz - qx * qw)) * p.s[2];
    m[10] = (1 - 2 * (qx * qx + qy * qy)) * p.s[2];
    m[12] = p.t[0];
    m[13] = p.t[1];
    m[14] = p.t[2];
    return m;
}

NodePose RestPose(const tinygltf::Model& model, const tinygltf::Node& node) {
    NodePose p;
    if (node.matrix.size() == 16) {
        p.useMatrix = true;
        for (int i = 0; i < 16; ++i) p.matrix[size_t(i)] = node.matrix[size_t(i)];
    }
    for (size_t i = 0; i < node.translation.size(); ++i) p.t[i] = node.translation[i];
    for (size_t i = 0; i < node.rotation.size(); ++i) p.r[i] = node.rotation[i];
    for (size_t i = 0; i < node.scale.size(); ++i) p.s[i] = node.scale[i];
    if (!node.weights.empty())
        p.weights = node.weights;
    else if (node.mesh >= 0)
        p.weights = model.meshes[size_t(node.mesh)].weights;
    if (node.mesh >= 0 && p.weights.empty() && !model.meshes[size_t(node.mesh)].primitives.empty())
        p.weights.assign(model.meshes[size_t(node.mesh)].primitives[0].targets.size(), 0.0);
    return p;
}

// One sampler's keys and values, read once.
struct Sampler {
    std::vector<float> times;
    std::vector<float> values;  // per key: width values (three blocks of width for cubic)
    size_t width = 0;
    int interpolation = 0;  // 0 linear, 1 step, 2 cubic spline
};

struct Channel {
    int sampler;
    int node;
    int path;  // 0 translation, 1 rotation, 2 scale, 3 weights
};

struct AnimationData {
    std::string name;
    std::vector<Sampler> samplers;
    std::vector<Channel> channels;
    double start = 0;     // the earliest key: exporters that count frames from 1 start late
    double duration = 0;  // the latest key
    bool loops = true;
};

AnimationData ReadAnimation(const tinygltf::Model& model, const tinygltf::Animation& animation) {
    AnimationData data;
    data.name = animation.name;
    bool keyed = false;
    for (const tinygltf::AnimationSampler& s : animation.samplers) {
        Sampler sampler;
        sampler.times = AccessorFloats(model, s.input);
        sampler.values = AccessorFloats(model, s.output);
        sampler.interpolation = s.interpolation == "STEP"          ? 1
                                : s.interpolation == "CUBICSPLINE" ? 2
                                                                   : 0;
        const size_t blocks = sampler.interpolation == 2 ? 3 : 1;
        sampler.width = sampler.values.size() / blocks / std::max<size_t>(sampler.times.size(), 1);
        for (float t : sampler.times) {
            if (!std::isfinite(t)) continue;
            data.start = keyed ? std::min(data.start, double(t)) : double(t);
            data.duration = std::max(data.duration, double(t));
            keyed = true;
        }
        data.samplers.push_back(sampler);
    }
    for (const tinygltf::AnimationChannel& c : animation.channels) {
        const int path = c.target_path == "translation" ? 0
                         : c.target_path == "rotation"  ? 1
                         : c.target_path == "scale"     ? 2
                                                        : 3;
        data.channels.push_back(Channel{c.sampler, c.target_node, path});
    }
    if (animation.extras.Has("loops") && animation.extras.Get("loops").IsBool())
        data.loops = animation.extras.Get("loops").Get<bool>();
    return data;
}

// The value of a sampler at time t into out (width values).
void Sample(const Sampler& s, double t, bool rotation, std::vector<double>* out) {
    const size_t keys = s.times.size();
    const size_t w = s.width;
    const size_t blocks = s.interpolation == 2 ? 3 : 1;
    out->assign(w, 0.0);
    auto value = [&](size_t key, size_t i) {
        return double(s.values[(key * blocks + (blocks == 3 ? 1 : 0)) * w + i]);
    };
    size_t next = 0;
    while (next < keys && double(s.times[next]) < t - kKeyTolerance) ++next;
    if (next < keys && std::fabs(double(s.times[next]) - t) <= kKeyTolerance) {
        for (size_t i = 0; i < w; ++i) (*out)[i] = value(next, i);
        return;
    }
    if (next == 0 || next == keys) {
        const size_t key = next == 0 ? 0 : keys - 1;
        for (size_t i = 0; i < w; ++i) (*out)[i] = value(key, i);
        return;
    }
    const size_t k = next - 1;
    const double t0 = s.times[k], t1 = s.times[next];
    const double dt = t1 - t0;
    const double u = dt > 0 ? (t - t0) / dt : 0;
    if (s.interpolation == 1) {
        for (size_t i = 0; i < w; ++i) (*out)[i] = value(k, i);
        return;
    }
    if (s.interpolation == 2) {
        const double u2 = u * u, u3 = u2 * u;
        for (size_t i = 0; i < w; ++i) {
            const double p0 = value(k, i);
            const double m0 = dt * double(s.values[(k * 3 + 2) * w + i]);
            const double p1 = value(next, i);
            const double m1 = dt * double(s.values[(next * 3 + 0) * w + i]);
            (*out)[i] = (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 +
                        (-2 * u3 + 3 * u2) * p1 + (u3 - u2) * m1;
        }
    } else if (rotation && w == 4) {
        double a[4], b[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = value(k, size_t(i));
            b[i] = value(next, size_t(i));
        }
        double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        if (dot < 0) {
            dot = -dot;
            for (double& c : b) c = -c;
        }
        double wa = 1 - u, wb = u;
        if (dot < 0.9995) {
            const double angle = std::acos(std::min(dot, 1.0));
            wa = std::sin((1 - u) * angle) / std::sin(angle);
            wb = std::sin(u * angle) / std::sin(angle);
        }
        for (int i = 0; i < 4; ++i) (*out)[size_t(i)] = wa * a[i] + wb * b[i];
        return;
    } else {
        for (size_t i = 0; i < w; ++i) (*out)[i] = (1 - u) * value(k, i) + u * value(next, i);
    }
    if (rotation && w == 4) {
        double n = 0;
        for (double c : *out) n += c * c;
        n = std::sqrt(n);
        if (n > 0)
            for (double& c : *out) c /= n;
    }
}

void ApplyChannels(const AnimationData& animation, double t, std::vector<NodePose>* poses) {
    std::vector<double> value;
    for (const Channel& c : animation.channels) {
        Sample(animation.samplers[size_t(c.sampler)], t, c.path == 1, &value);
        NodePose& p = (*poses)[size_t(c.node)];
        if (c.path == 3) {
            p.weights = value;
            continue;
        }
        p.useMatrix = false;
        double* into = c.path == 0 ? p.t : c.path == 1 ? p.r : p.s;
        for (size_t i = 0; i < value.size() && i < (c.path == 1 ? 4u : 3u); ++i)
            into[i] = value[i];
    }
}

// The channels' values at t, for telling whether two times show the same pose.
std::vector<double> ChannelValues(const AnimationData& animation, double t) {
    std::vector<double> all;
    std::vector<double> value;
    for (const Channel& c : animation.channels) {
        Sample(animation.samplers[size_t(c.sampler)], t, c.path == 1, &value);
        all.insert(all.end(), value.begin(), value.end());
    }
    return all;
}

// An accessor's floats: read in place from the buffer when they lie there packed (morph
// targets of long animations are most of a file), else a copy.
struct FloatArray {
    const float* data = nullptr;
    std::vector<float> copy;
    bool empty() const { return data == nullptr; }
    float operator[](size_t i) const { return data[i]; }
};

FloatArray FloatsOf(const tinygltf::Model& model, int accessor) {
    FloatArray array;
    const tinygltf::Accessor& a = model.accessors[size_t(accessor)];
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && a.bufferView >= 0 &&
        !a.sparse.isSparse && a.count > 0) {
        const tinygltf::BufferView& view = model.bufferViews[size_t(a.bufferView)];
        const size_t components = size_t(ComponentsOf(a.type));
        const size_t at = view.byteOffset + a.byteOffset;
        if ((view.byteStride == 0 || view.byteStride == 4 * components) &&
            at % alignof(float) == 0) {
            array.data = reinterpret_cast<const float*>(
                model.buffers[size_t(view.buffer)].data.data() + at);
            return array;
        }
    }
    array.copy = AccessorFloats(model, accessor);
    array.data = array.copy.empty() ? nullptr : array.copy.data();
    return array;
}

struct PrimitiveData {
    int node;
    int mesh;
    size_t firstVertex;
    size_t count;
    std::vector<float> positions, normals;
    std::vector<FloatArray> targetPositions, targetNormals;
    std::vector<uint32_t> joints;
    std::vector<float> weights;
};

struct SceneData {
    std::vector<int> parent;
    std::vector<int> order;  // nodes of the scene, parents before children
    std::vector<PrimitiveData> primitives;
    std::vector<std::vector<Matrix>> inverseBind;
};

void CollectNodes(const tinygltf::Model& model, int node, std::vector<int>* order) {
    order->push_back(node);
    for (int child : model.nodes[size_t(node)].children) CollectNodes(model, child, order);
}

std::vector<Matrix> WorldMatrices(const SceneData& scene, const std::vector<NodePose>& poses) {
    std::vector<Matrix> world(poses.size(), Identity());
    for (int n : scene.order) {
        const NodePose& p = poses[size_t(n)];
        const Matrix local = p.useMatrix ? p.matrix : FromTrs(p);
        const int parent = scene.parent[size_t(n)];
        world[size_t(n)] = parent >= 0 ? Multiply(world[size_t(parent)], local) : local;
    }
    return world;
}

void TransformPoint(const Matrix& m, const double in[3], double weight, double out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] += weight * (m[size_t(r)] * in[0] + m[size_t(4 + r)] * in[1] +
                            m[size_t(8 + r)] * in[2] + m[size_t(12 + r)]);
}

// The matrix that turns normals: the inverse transpose's direction is the cofactor matrix's,
// up to a factor whose sign is the determinant's; normals are made unit length later.
using NormalMatrix = std::array<double, 9>;

NormalMatrix NormalMatrixOf(const Matrix& m) {
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
                 i = m[10];
    NormalMatrix cof = {e * i - f * h,    -(d * i - f * g), d * h - e * g,
                        -(b * i - c * h), a * i - c * g,    -(a * h - b * g),
                        b * f - c * e,    -(a * f - c * d), a * e - b * d};
    const double det = a * cof[0] + b * cof[1] + c * cof[2];
    if (det < 0)
        for (double& x : cof) x = -x;
    return cof;
}

void TransformDirection(const NormalMatrix& cof, const double in[3], double weight,
                        double out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] += weight * (cof[size_t(r * 3)] * in[0] + cof[size_t(r * 3 + 1)] * in[1] +
                            cof[size_t(r * 3 + 2)] * in[2]);
}

double Determinant3(const Matrix& m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

}  // namespace

RigidTransform RigidTransformOf(const double matrix[16]) {
    RigidTransform t;
    Matrix m;
    for (size_t i = 0; i < 16; ++i) t.matrix[i] = m[i] = matrix[i];
    const NormalMatrix cof = NormalMatrixOf(m);
    for (size_t i = 0; i < 9; ++i) t.normalMatrix[i] = cof[i];
    const Matrix identity = Identity();
    t.identity = true;
    for (size_t i = 0; i < 16; ++i) t.identity = t.identity && m[i] == identity[i];
    return t;
}

namespace {

// True when all six are finite (a difference of a value with itself is 0 only then, and a sum
// with a NaN is a NaN).
bool AllFinite(double a, double b, double c, double d, double e, double f) {
    return ((a - a) + (b - b)) + ((c - c) + (d - d)) + ((e - e) + (f - f)) == 0.0;
}

// glTF (x, y, z) with +y up is MD2 (x, -z, y) with +z up.
void TurnToMd2Axes(double x, double y, double z, double* out) {
    out[0] = x;
    out[1] = -z;
    out[2] = y;
}

void TurnToMd2Axes(double x, double y, double z, float* out) {
    out[0] = float(x);
    out[1] = float(-z);
    out[2] = float(y);
}

// Inlined into the rigid bake's loop, where the call itself would cost a third of the work.
[[gnu::always_inline]] inline void PlaceVertex(const RigidTransform& t, double x, double y,
                                               double z, double nx, double ny, double nz,
                                               double* position, float* normal) {
    // An identity matrix (a node without a transform, the common case) leaves finite values as
    // they are: the products with its zeros are zeros, whose sums change nothing but a -0
    // (which the 0.0 + makes +0 either way). A value that is not finite would turn those
    // products into NaN, so it takes the whole product.
    if (t.identity && AllFinite(x, y, z, nx, ny, nz)) {
        TurnToMd2Axes(0.0 + x, 0.0 + y, 0.0 + z, position);
        if (normal) TurnToMd2Axes(0.0 + nx, 0.0 + ny, 0.0 + nz, normal);
        return;
    }
    const double* m = t.matrix;
    TurnToMd2Axes(0.0 + (m[0] * x + m[4] * y + m[8] * z + m[12]),
                  0.0 + (m[1] * x + m[5] * y + m[9] * z + m[13]),
                  0.0 + (m[2] * x + m[6] * y + m[10] * z + m[14]), position);
    const double* c = t.normalMatrix;
    if (normal)
        TurnToMd2Axes(0.0 + (c[0] * nx + c[1] * ny + c[2] * nz),
                      0.0 + (c[3] * nx + c[4] * ny + c[5] * nz),
                      0.0 + (c[6] * nx + c[7] * ny + c[8] * nz), normal);
}

}  // namespace

void PlaceRigidVertex(const RigidTransform& t, double x, double y, double z, double nx, double ny,
                      double nz, double* position, float* normal) {
    PlaceVertex(t, x, y, z, nx, ny, nz, position, normal);
}

namespace {

// A primitive's vertices morphed by the active targets, then through one matrix (a node that is
// not skinned). The sums are the skinned path's with a weight of 1, which changes nothing: the
// 0.0 + turns a -0 into +0 as that path's sum from zero does.
void BakeRigidPrimitive(const PrimitiveData& p,
                        const std::vector<std::pair<size_t, double>>& active, const Matrix& m,
                        bool withNormals, double* positions, float* normals) {
    const RigidTransform transform = RigidTransformOf(m.data());
    const bool fileNormals = withNormals && !p.normals.empty();
    // The active targets' arrays, read once (null: the target does not move that attribute).
    struct Target {
        const float* positions;
        const float* normals;
        double weight;
    };
    std::vector<Target> targets;
    for (const auto& [t, weight] : active)
        targets.push_back(Target{p.targetPositions[t].data,
                                 fileNormals ? p.targetNormals[t].data : nullptr, weight});
    const float* base = p.positions.data();
    const float* baseNormals = fileNormals ? p.normals.data() : nullptr;
    for (size_t v = 0; v < p.count; ++v) {
        const size_t in = 3 * v;
        double x = base[in], y = base[in + 1], z = base[in + 2];
        double nx = 0, ny = 0, nz = 0;
        if (baseNormals) {
            nx = baseNormals[in];
            ny = baseNormals[in + 1];
            nz = baseNormals[in + 2];
        }
        for (const Target& t : targets) {
            if (t.positions) {
                x += t.weight * t.positions[in];
                y += t.weight * t.positions[in + 1];
                z += t.weight * t.positions[in + 2];
            }
            if (t.normals) {
                nx += t.weight * t.normals[in];
                ny += t.weight * t.normals[in + 1];
                nz += t.weight * t.normals[in + 2];
            }
        }
        PlaceVertex(transform, x, y, z, nx, ny, nz, positions + 3 * (p.firstVertex + v),
                    withNormals ? normals + 3 * (p.firstVertex + v) : nullptr);
    }
}

// One frame: every primitive's vertices at the pose, into 3 x vertexCount values each.
void BakeFrame(const tinygltf::Model& model, const SceneData& scene,
               const std::vector<NodePose>& poses, bool withNormals, double* positions,
               float* normals) {
    const std::vector<Matrix> world = WorldMatrices(scene, poses);
    std::vector<std::pair<size_t, double>> active;  // the morph targets of weight other than 0
    for (const PrimitiveData& p : scene.primitives) {
        const tinygltf::Node& node = model.nodes[size_t(p.node)];
        const std::vector<double>& weights = poses[size_t(p.node)].weights;
        active.clear();
        for (size_t t = 0; t < p.targetPositions.size() && t < weights.size(); ++t)
            if (weights[t] != 0) active.push_back({t, weights[t]});
        if (node.skin < 0 || p.joints.empty()) {
            BakeRigidPrimitive(p, active, world[size_t(p.node)], withNormals, positions, normals);
            continue;
        }
        std::vector<Matrix> joints;
        std::vector<NormalMatrix> jointNormals;
        const tinygltf::Skin& skin = model.skins[size_t(node.skin)];
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            joints.push_back(
                Multiply(world[size_t(skin.joints[j])], scene.inverseBind[size_t(node.skin)][j]));
            jointNormals.push_back(NormalMatrixOf(joints.back()));
        }
        for (size_t v = 0; v < p.count; ++v) {
            double pos[3], nor[3] = {0, 0, 0};
            for (int c = 0; c < 3; ++c) {
                pos[c] = p.positions[3 * v + size_t(c)];
                if (!p.normals.empty()) nor[c] = p.normals[3 * v + size_t(c)];
            }
            for (const auto& [t, weight] : active) {
                for (int c = 0; c < 3; ++c) {
                    if (!p.targetPositions[t].empty())
                        pos[c] += weight * p.targetPositions[t][3 * v + size_t(c)];
                    if (!p.targetNormals[t].empty() && !p.normals.empty())
                        nor[c] += weight * p.targetNormals[t][3 * v + size_t(c)];
                }
            }
            double outPos[3] = {0, 0, 0}, outNor[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const double w = p.weights[4 * v + size_t(k)];
                const uint32_t j = p.joints[4 * v + size_t(k)];
                if (w == 0 || j >= joints.size()) continue;
                TransformPoint(joints[j], pos, w, outPos);
                TransformDirection(jointNormals[j], nor, w, outNor);
            }
            const size_t at = 3 * (p.firstVertex + v);
            positions[at] = outPos[0];
            positions[at + 1] = -outPos[2];
            positions[at + 2] = outPos[1];
            if (withNormals) {
                normals[at] = float(outNor[0]);
                normals[at + 1] = float(-outNor[2]);
                normals[at + 2] = float(outNor[1]);
            }
        }
    }
}

int ReadScene(const tinygltf::Model& model, SceneData* scene, BakedModel* baked, bool* withNormals,
              std::string* reason) {
    scene->parent.assign(model.nodes.size(), -1);
    for (size_t n = 0; n < model.nodes.size(); ++n)
        for (int child : model.nodes[n].children) scene->parent[size_t(child)] = int(n);
    std::vector<int> roots;
    if (!model.scenes.empty()) {
        roots = model.scenes[size_t(model.defaultScene >= 0 ? model.defaultScene : 0)].nodes;
    } else {
        for (size_t n = 0; n < model.nodes.size(); ++n)
            if (scene->parent[n] < 0) roots.push_back(int(n));
    }
    for (int root : roots) CollectNodes(model, root, &scene->order);
    for (const tinygltf::Skin& skin : model.skins) {
        std::vector<Matrix> matrices(skin.joints.size(), Identity());
        if (skin.inverseBindMatrices >= 0) {
            const std::vector<float> values = AccessorFloats(model, skin.inverseBindMatrices);
            for (size_t j = 0; j < skin.joints.size(); ++j)
                for (int i = 0; i < 16; ++i) matrices[j][size_t(i)] = values[16 * j + size_t(i)];
        }
        scene->inverseBind.push_back(matrices);
    }
    *withNormals = true;
    for (int n : scene->order) {
        const tinygltf::Node& node = model.nodes[size_t(n)];
        if (node.mesh < 0) continue;
        const tinygltf::Mesh& mesh = model.meshes[size_t(node.mesh)];
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            PrimitiveData p;
            p.node = n;
            p.mesh = node.mesh;
            p.firstVertex = baked->vertexCount;
            p.positions = AccessorFloats(model, primitive.attributes.at("POSITION"));
            p.count = p.positions.size() / 3;
            const auto normal = primitive.attributes.find("NORMAL");
            if (normal != primitive.attributes.end())
                p.normals = AccessorFloats(model, normal->second);
            else
                *withNormals = false;
            for (const auto& target : primitive.targets) {
                const auto tp = target.find("POSITION");
                const auto tn = target.find("NORMAL");
                p.targetPositions.push_back(tp != target.end() ? FloatsOf(model, tp->second)
                                                               : FloatArray());
                p.targetNormals.push_back(tn != target.end() ? FloatsOf(model, tn->second)
                                                             : FloatArray());
            }
            const auto joints = primitive.attributes.find("JOINTS_0");
            const auto weights = primitive.attributes.find("WEIGHTS_0");
            if (node.skin >= 0 && joints != primitive.attributes.end() &&
                weights != primitive.attributes.end()) {
                p.joints = AccessorIntegers(model, joints->second);
                p.weights = AccessorFloats(model, weights->second);
            }
            const auto uv = primitive.attributes.find("TEXCOORD_0");
            std::vector<float> texCoords = uv != primitive.attributes.end()
                                               ? AccessorFloats(model, uv->second)
                                               : std::vector<float>(2 * p.count, 0.0f);
            baked->texCoords.insert(baked->texCoords.end(), texCoords.begin(), texCoords.end());
            std::vector<uint32_t> indices;
            if (primitive.indices >= 0)
                indices = AccessorIntegers(model, primitive.indices);
            else
                for (uint32_t i = 0; i < p.count; ++i) indices.push_back(i);
            // A counter-clockwise glTF triangle (a, b, c) is the clockwise MD2 triangle (a, c, b);
            // a node that mirrors turns its faces over once more.
            const bool mirrored =
                node.skin < 0 && Determinant3(WorldMatrices(*scene, [&] {
                                     std::vector<NodePose> rest;
                                     for (const tinygltf::Node& each : model.nodes)
                                         rest.push_back(RestPose(model, each));
                                     return rest;
                                 }())[size_t(n)]) < 0;
            const uint32_t base = uint32_t(p.firstVertex);
            for (size_t i = 0; i + 2 < indices.size(); i += 3) {
                if (mirrored)
                    baked->triangles.push_back(
                        {base + indices[i], base + indices[i + 1], base + indices[i + 2]});
                else
                    baked->triangles.push_back(
                        {base + indices[i], base + indices[i + 2], base + indices[i + 1]});
            }
            if (baked->baseColorImage < 0 && primitive.material >= 0 &&
                size_t(primitive.material) < model.materials.size()) {
                const int texture = model.materials[size_t(primitive.material)]
                                        .pbrMetallicRoughness.baseColorTexture.index;
                if (texture >= 0 && size_t(texture) < model.textures.size()) {
                    const int source = model.textures[size_t(texture)].source;
                    if (source >= 0 && size_t(source) < model.images.size())
                        baked->baseColorImage = source;
                }
            }
            baked->vertexCount += p.count;
            scene->primitives.push_back(std::move(p));
        }
    }
    if (baked->vertexCount == 0 || baked->triangles.empty()) {
        *reason = "has no triangles in its scene";
        return 0;
    }
    return 1;
}

// True when a primitive's mesh names its morph targets (only then can a frame have a name).
bool NamesTargets(const tinygltf::Model& model, const SceneData& scene) {
    for (const PrimitiveData& p : scene.primitives)
        if (model.meshes[size_t(p.mesh)].extras.Has("targetNames")) return true;
    return false;
}

// The frame's name from morph-target names: the one target at weight 1 with all others 0,
// when the file names its targets; "" otherwise.
std::string TargetName(const tinygltf::Model& model, const SceneData& scene,
                       const std::vector<NodePose>& poses) {
    for (const PrimitiveData& p : scene.primitives) {
        const tinygltf::Mesh& mesh = model.meshes[size_t(p.mesh)];
        if (!mesh.extras.Has("targetNames")) continue;
        const tinygltf::Value& names = mesh.extras.Get("targetNames");
        const std::vector<double>& weights = poses[size_t(p.node)].weights;
        int one = -1;
        for (size_t t = 0; t < weights.size(); ++t) {
            if (weights[t] == 1.0 && one < 0)
                one = int(t);
            else if (weights[t] != 0.0)
                return "";
        }
        if (one < 0 || !names.IsArray() || size_t(one) >= names.ArrayLen()) return "";
        const tinygltf::Value& name = names.Get(one);
        return name.IsString() ? name.Get<std::string>() : "";
    }
    return "";
}

}  // namespace

struct BakedScene {
    const tinygltf::Model* model = nullptr;
    SceneData scene;
    std::vector<AnimationData> animations;
    std::vector<NodePose> rest;
    std::vector<std::pair<int, double>> frames;  // per frame: its animation (-1: rest) and time
    bool withNormals = false;
};

namespace {

void PoseOfFrame(const BakedScene& scene, size_t frame, std::vector<NodePose>* poses) {
    *poses = scene.rest;
    const auto& [animation, time] = scene.frames[frame];
    if (animation >= 0) ApplyChannels(scene.animations[size_t(animation)], time, poses);
}

}  // namespace

int BakeGltf(const tinygltf::Model& model, const BakeOptions& options, BakedModel* baked,
             std::string* reason) {
    *baked = BakedModel();
    SceneData sceneData;
    bool withNormals = false;
    if (!ReadScene(model, &sceneData, baked, &withNormals, reason)) return 0;

    std::vector<AnimationData> animations;
    for (const tinygltf::Animation& a : model.animations)
        animations.push_back(ReadAnimation(model, a));
    for (size_t i = 0; i < animations.size(); ++i)
        if (animations[i].name.empty()) animations[i].name = "anim" + std::to_string(i + 1);
    if (!options.animations.empty()) {
        std::vector<AnimationData> kept;
        for (const std::string& wanted : options.animations) {
            bool found = false;
            for (const AnimationData& a : animations) {
                if (a.name != wanted) continue;
                kept.push_back(a);
                found = true;
                break;
            }
            if (!found) {
                *reason = "has no animation called \"" + wanted + "\"";
                return 0;
            }
        }
        animations = kept;
    }

    // The sample times of every animation, and the budget before any frame is held.
    const double fps = options.framesPerSecond;
    std::vector<std::vector<double>> times;
    size_t frames = 0;
    for (const AnimationData& a : animations) {
        const double last = std::floor((a.duration - a.start) * fps + 1e-6);
        // The budget is checked before the times are listed: a small file may name many long
        // animations.
        if (!(last < double(options.maxFrameVertices / baked->vertexCount)) ||
            frames + size_t(last) + 1 > options.maxFrameVertices / baked->vertexCount) {
            *reason = "would bake more frames than md2build holds (animation \"" + a.name +
                      "\" is " + std::to_string(a.duration) + " s long)";
            return 0;
        }
        std::vector<double> t;
        for (double k = 0; k <= last; ++k) t.push_back(double(float(a.start + k / fps)));
        if (t.size() > 1 && a.loops && ChannelValues(a, t.front()) == ChannelValues(a, t.back()))
            t.pop_back();
        frames += t.size();
        times.push_back(t);
    }
    if (animations.empty()) frames = 1;
    if (frames > options.maxFrameVertices / baked->vertexCount) {
        *reason = "would bake " + std::to_string(frames) + " frames of " +
                  std::to_string(baked->vertexCount) + " vertices, more than md2build holds";
        return 0;
    }

    auto scene = std::make_shared<BakedScene>();
    scene->model = &model;
    for (const tinygltf::Node& node : model.nodes) scene->rest.push_back(RestPose(model, node));
    if (animations.empty()) {
        scene->frames.push_back({-1, 0.0});
        baked->animations.push_back(BakedAnimation{"frame", 0, 1});
    }
    for (size_t a = 0; a < animations.size(); ++a) {
        const int32_t first = int32_t(scene->frames.size());
        for (double t : times[a]) scene->frames.push_back({int(a), t});
        baked->animations.push_back(
            BakedAnimation{animations[a].name, first, int32_t(times[a].size())});
    }
    scene->scene = std::move(sceneData);
    scene->animations = std::move(animations);
    scene->withNormals = withNormals;
    const size_t frameCount = scene->frames.size();
    baked->targetNames.assign(frameCount, std::string());
    if (NamesTargets(model, scene->scene)) {
        ForEachFrameBlock(frameCount,
                          FrameBlockCount(options.threads, frameCount, baked->vertexCount),
                          [&](size_t, size_t begin, size_t end) {
                              std::vector<NodePose> poses;
                              for (size_t f = begin; f < end; ++f) {
                                  PoseOfFrame(*scene, f, &poses);
                                  baked->targetNames[f] = TargetName(model, scene->scene, poses);
                              }
                          });
    }
    baked->frameCount = frameCount;
    baked->hasNormals = withNormals;
    baked->scene = std::move(scene);
    return 1;
}

void BakeModelFrame(const BakedModel& baked, size_t frame, double* positions, float* normals) {
    const BakedScene& scene = *baked.scene;
    std::vector<NodePose> poses;
    PoseOfFrame(scene, frame, &poses);
    BakeFrame(*scene.model, scene.scene, poses, scene.withNormals && normals != nullptr, positions,
              normals);
}
