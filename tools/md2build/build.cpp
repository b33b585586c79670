// The MD2 side of md2build: welding, texture coordinates, normals, quantising, names, commands,
// skins and limits. Every number the file stores comes from the shared writer's pieces.
#include "tools/md2build/build.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "model/animation.h"
#include "model/prepare.h"
#include "tools/md2write/md2_normals.h"
#include "tools/md2write/md2_quantise.h"
#include "tools/md2build/bake.h"
#include "tools/md2build/frame_blocks.h"

namespace {

// One MD2 vertex per set of glTF vertices that agree in every frame, bit for bit, found as the
// frames are baked: each vertex keeps the lowest vertex known to agree with it in every frame
// so far (its class's first), and a frame where it differs from that one moves it to the class
// of the lowest vertex that left the same class with the same position in that frame.
struct Weld {
    std::vector<int32_t> first;  // per glTF vertex
};

struct SplitKey {
    int32_t from;
    uint64_t bits[3];
    bool operator==(const SplitKey& o) const {
        return from == o.from && std::memcmp(bits, o.bits, sizeof bits) == 0;
    }
};

struct SplitKeyHash {
    size_t operator()(const SplitKey& k) const {
        uint64_t h = 1469598103934665603ull ^ uint64_t(uint32_t(k.from));
        for (uint64_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return size_t(h ^ (h >> 29));
    }
};

Weld StartWeld(size_t count) { return Weld{std::vector<int32_t>(count, 0)}; }

// Moves every vertex that differs from its class's first (differs(v, first)) to the class of
// the lowest vertex that left the same class with the same key (keyOf(v, key) fills its bits).
template <typename Differs, typename KeyOf>
void SplitWeld(Weld* weld, Differs differs, KeyOf keyOf) {
    std::unordered_map<SplitKey, int32_t, SplitKeyHash> moved;
    const size_t n = weld->first.size();
    for (size_t v = 0; v < n; ++v) {
        const int32_t first = weld->first[v];
        if (size_t(first) == v || !differs(v, size_t(first))) continue;
        SplitKey key{first, {}};
        keyOf(v, key.bits);
        weld->first[v] = moved.emplace(key, int32_t(v)).first->second;
    }
}

// By one frame's positions: vertices stay together where they agree bit for bit.
void RefineWeld(Weld* weld, const double* positions) {
    SplitWeld(
        weld,
        [positions](size_t v, size_t first) {
            return std::memcmp(&positions[3 * v], &positions[3 * first], 3 * sizeof(double)) != 0;
        },
        [positions](size_t v, uint64_t* bits) {
            std::memcpy(bits, &positions[3 * v], 3 * sizeof(double));
        });
}

// By another weld of the same vertices (over other frames): vertices stay together where both
// welds keep them together, so that welding blocks of frames apart and then one by the other
// gives the classes, and their firsts, of welding every frame in turn.
void RefineWeldByWeld(Weld* weld, const Weld& other) {
    SplitWeld(
        weld, [&other](size_t v, size_t first) { return other.first[v] != other.first[first]; },
        [&other](size_t v, uint64_t* bits) { bits[0] = uint64_t(uint32_t(other.first[v])); });
}

// Each glTF vertex's MD2 vertex, numbered in the order of their first glTF vertices.
std::vector<int32_t> FinishWeld(const Weld& weld, int32_t* count) {
    std::vector<int32_t> md2Of(weld.first.size(), -1);
    int32_t next = 0;
    for (size_t v = 0; v < weld.first.size(); ++v)
        md2Of[v] = size_t(weld.first[v]) == v ? next++ : md2Of[size_t(weld.first[v])];
    *count = next;
    return md2Of;
}

// Checks a frame's positions (finite, and within 1e30 once scaled), scales them and makes their
// box: false when one is not. The box is WidenQuantiseBox's, the first value kept on ties.
// For a finite scale one test covers both checks: a coordinate that is not finite scales to an
// infinity or NaN, which is not within 1e30; and c x 1 is c, so the scaling needs no test.
bool ScaleAndBox(double* positions, size_t count, double scale, QuantiseBox* box) {
    if (count == 0) return true;
    if (!std::isfinite(scale)) {
        for (size_t i = 0; i < 3 * count; ++i) {
            const double c = positions[i];
            if (!std::isfinite(c) || std::fabs(c * scale) > 1e30) return false;
            positions[i] = c * scale;
        }
        *box = EmptyQuantiseBox();
        WidenQuantiseBox(box, positions, count);
        return true;
    }
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) low[axis] = high[axis] = positions[axis] * scale;
    bool within = true;
    for (size_t k = 0; k < count; ++k) {
        double* p = &positions[3 * k];
        for (int axis = 0; axis < 3; ++axis) {
            const double c = p[axis] * scale;
            within &= std::fabs(c) <= 1e30;
            p[axis] = c;
            low[axis] = c < low[axis] ? c : low[axis];
            high[axis] = c > high[axis] ? c : high[axis];
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        box->min[axis] = low[axis];
        box->max[axis] = high[axis];
    }
    box->empty = false;
    return within;
}

// The inverse of the viewer's (pixel + 0.5) / size; false when the pixel is outside 16 bits
// (or the coordinate is not a number).
bool PixelOf(float coordinate, int size, int* pixel) {
    const double p = std::floor(double(coordinate) * double(size));
    if (!(p >= -32768.0 && p <= 32767.0)) return false;
    *pixel = int(p);
    return true;
}

bool HasImageExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower((unsigned char)c));
    return ext == "pcx" || ext == "tga" || ext == "png" || ext == "jpg" || ext == "jpeg" ||
           ext == "bmp";
}

void CopyName(const std::string& from, char* to, size_t size) {
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

std::vector<ModelAnimation> Group(const std::vector<std::string>& names) {
    std::vector<char> fields(16 * names.size());
    for (size_t i = 0; i < names.size(); ++i) CopyName(names[i], &fields[16 * i], 16);
    return GroupFrameNames(reinterpret_cast<const char(*)[16]>(fields.data()),
                           int32_t(names.size()));
}

// True when the last animation of the grouping is exactly [first, first + count) and, unless
// name is null, named name.
bool EndsWith(const std::vector<std::string>& names, int32_t first, int32_t count,
              const char* name) {
    const std::vector<ModelAnimation> groups = Group(names);
    if (groups.empty()) return false;
    const ModelAnimation& last = groups.back();
    return last.firstFrame == first && last.frameCount == count &&
           (!name || std::strcmp(name, last.name) == 0);
}

std::string Numbered(const std::string& base, const std::string& separator, int number,
                     int width) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%0*d", width, number);
    const size_t room = 15 - std::min<size_t>(15, std::strlen(digits) + separator.size());
    return base.substr(0, room) + separator + digits;
}

// A target name made unique by its frame's number ("run1#5", for a model that repeats
// "run1") is the repeated name: the names are then made distinct here instead.
std::string WithoutFrameMark(const std::string& name) {
    const size_t mark = name.find_last_of('#');
    if (mark == std::string::npos || mark == 0 || mark + 1 == name.size()) return name;
    for (size_t i = mark + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, mark);
}

}  // namespace

std::string Thousands(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::vector<std::string> ChooseFrameNames(const std::vector<BakedAnimation>& animations,
                                          const std::vector<std::string>& targetNames) {
    std::vector<std::string> names;
    std::set<std::string> used;
    for (const BakedAnimation& a : animations) {
        std::vector<std::vector<std::string>> candidates;
        std::vector<std::string> fromTargets;
        for (int32_t k = 0; k < a.frameCount; ++k) {
            const size_t f = size_t(a.firstFrame + k);
            const std::string name =
                f < targetNames.size() ? WithoutFrameMark(targetNames[f]) : std::string();
            if (!name.empty() && name.size() <= 15) fromTargets.push_back(name);
        }
        if (int32_t(fromTargets.size()) == a.frameCount) candidates.push_back(fromTargets);
        const std::string base = a.name.empty() ? std::string("frame") : a.name;
        const int width = int(std::to_string(a.frameCount).size());
        const std::pair<std::string, int> schemes[] = {
            {"", 1}, {"", std::max(2, width)}, {"_", 1}};
        for (const auto& [separator, digits] : schemes) {
            std::vector<std::string> list;
            for (int32_t k = 0; k < a.frameCount; ++k)
                list.push_back(Numbered(base, separator, k + 1, digits));
            candidates.push_back(list);
        }
        const std::string expected = base.substr(0, 15);
        const std::vector<std::string>* chosen = nullptr;
        for (const std::vector<std::string>& list : candidates) {
            // Distinct from every name before and from each other.
            std::set<std::string> own(list.begin(), list.end());
            bool fresh = own.size() == list.size();
            for (const std::string& n : list) fresh = fresh && !used.count(n);
            if (!fresh) continue;
            std::vector<std::string> trial = names;
            trial.insert(trial.end(), list.begin(), list.end());
            // The targets' own names stand even when they group under another name than the
            // animation's; numbered names must give the animation's own name back.
            const bool targetNamed = !fromTargets.empty() && &list == &candidates.front() &&
                                     int32_t(fromTargets.size()) == a.frameCount;
            if (!EndsWith(trial, a.firstFrame, a.frameCount,
                          targetNamed ? nullptr : expected.c_str()))
                continue;
            chosen = &list;
            break;
        }
        // No scheme gives the animation back under its own name (a name the grouping reads
        // otherwise): the first distinct numbered list, which still groups as one animation.
        std::vector<std::string> fallback;
        if (!chosen) {
            for (int attempt = 2; !chosen; ++attempt) {
                fallback.clear();
                const std::string unique = Numbered(base, "_", attempt, 1);
                for (int32_t k = 0; k < a.frameCount; ++k)
                    fallback.push_back(Numbered(unique, "_", k + 1, 1));
                bool fresh = true;
                for (const std::string& n : fallback) fresh = fresh && !used.count(n);
                if (fresh) chosen = &fallback;
            }
        }
        for (const std::string& n : *chosen) {
            used.insert(n);
            names.push_back(n);
        }
    }
    return names;
}

namespace {

// The first pass over the frames: each baked, checked, welded and boxed, in blocks of frames on
// several threads (each frame stands alone but for the weld, which each block makes of its own
// frames and which are merged in block order after, giving the classes of welding frame by
// frame). When the file has normals and each frame has its own box, the frame is quantised in
// the same pass, every glTF vertex of it (the MD2 vertices are known only after the last frame).
struct FirstPass {
    Weld weld;
    bool finite = true;
    QuantiseBox shared = EmptyQuantiseBox();
    std::vector<QuantiseBox> boxes;          // per frame, its own
    std::vector<Md2FrameDescription> whole;  // per frame, every glTF vertex, when quantised
};

// What one block of the first pass finds beside the frames' own boxes and bytes.
struct FirstPassBlock {
    Weld weld;
    bool finite = true;
    QuantiseBox shared = EmptyQuantiseBox();
};

void RunFirstPassBlock(const BakedModel& baked, const BuildOptions& options, bool quantise,
                       size_t begin, size_t end, FirstPass* pass, FirstPassBlock* block) {
    const size_t n = baked.vertexCount;
    block->weld = StartWeld(n);
    std::vector<double> positions(3 * n);
    std::vector<float> normals(quantise ? 3 * n : 0);
    std::vector<uint8_t> normalIndex(n);
    for (size_t f = begin; f < end; ++f) {
        BakeModelFrame(baked, f, positions.data(), quantise ? normals.data() : nullptr);
        RefineWeld(&block->weld, positions.data());
        QuantiseBox& box = pass->boxes[f];
        block->finite = block->finite && ScaleAndBox(positions.data(), n, options.scale, &box);
        if (!block->finite) continue;
        if (options.sharedBounds) WidenQuantiseBox(&block->shared, positions.data(), n);
        if (!quantise) continue;
        // (A normal the same as in the frame before gives its index again.)
        NearestNormalIndicesFrom(normals.data(), n, normalIndex.data());
        QuantiseFrame(positions.data(), normalIndex.data(), n, box, &pass->whole[f]);
    }
}

// A frame that is not finite refuses the model: after it only the weld goes on (the count of
// distinct vertices is still reported), the boxes and bytes are never used.
void RunFirstPass(const BakedModel& baked, const BuildOptions& options, bool quantise,
                  size_t workers, FirstPass* pass) {
    const size_t frames = baked.frameCount;
    pass->boxes.assign(frames, EmptyQuantiseBox());
    if (quantise) pass->whole.assign(frames, Md2FrameDescription());
    std::vector<FirstPassBlock> blocks(workers);
    ForEachFrameBlock(frames, workers, [&](size_t b, size_t begin, size_t end) {
        RunFirstPassBlock(baked, options, quantise, begin, end, pass, &blocks[b]);
    });
    pass->weld = std::move(blocks[0].weld);
    for (size_t b = 0; b < workers; ++b) {
        if (b > 0) RefineWeldByWeld(&pass->weld, blocks[b].weld);
        pass->finite = pass->finite && blocks[b].finite;
        WidenQuantiseBoxByBox(&pass->shared, blocks[b].shared);
    }
}

// Each MD2 vertex's normal in one frame, the viewer's smooth normals from its positions.
void MadeNormals(const Model& normalModel, const double* framePositions, size_t count,
                 ModelVertex* vertices, float* md2Normals) {
    for (size_t v = 0; v < count; ++v) {
        const double* p = &framePositions[3 * v];
        vertices[v].position = Vec3{float(p[0]), float(p[1]), float(p[2])};
    }
    ComputeFrameNormals(normalModel, vertices);
    for (size_t v = 0; v < count; ++v) {
        const Vec3& normal = vertices[v].normal;
        md2Normals[3 * v] = normal.x;
        md2Normals[3 * v + 1] = normal.y;
        md2Normals[3 * v + 2] = normal.z;
    }
}

// The second pass, for a shared box or normals made here: each frame of [begin, end) baked
// again and quantised, its MD2 vertices only.
void RunSecondPassBlock(const BakedModel& baked, const BuildOptions& options,
                        const FirstPass& pass, const std::vector<size_t>& firstGltf, size_t begin,
                        size_t end, Md2Description* d) {
    const size_t n = baked.vertexCount;
    const size_t count = firstGltf.size();
    std::vector<double> positions(3 * n);
    std::vector<float> normals(baked.hasNormals ? 3 * n : 0);
    std::vector<double> framePositions(3 * count);
    Model normalModel{};
    normalModel.header.vertexCount = int32_t(count);
    normalModel.header.triangleCount = int32_t(d->triangles.size());
    normalModel.triangles = d->triangles.data();
    std::vector<ModelVertex> vertices(baked.hasNormals ? 0 : count);
    std::vector<uint8_t> normalIndex(count);
    std::vector<float> md2Normals(3 * count);
    for (size_t f = begin; f < end; ++f) {
        BakeModelFrame(baked, f, positions.data(), baked.hasNormals ? normals.data() : nullptr);
        for (size_t v = 0; v < count; ++v)
            for (int c = 0; c < 3; ++c)
                framePositions[3 * v + size_t(c)] =
                    positions[3 * firstGltf[v] + size_t(c)] * options.scale;
        if (baked.hasNormals) {
            for (size_t v = 0; v < count; ++v)
                std::memcpy(&md2Normals[3 * v], &normals[3 * firstGltf[v]], 3 * sizeof(float));
        } else {
            MadeNormals(normalModel, framePositions.data(), count, vertices.data(),
                        md2Normals.data());
        }
        NearestNormalIndicesFrom(md2Normals.data(), count, normalIndex.data());
        const QuantiseBox& box = options.sharedBounds ? pass.shared : pass.boxes[f];
        QuantiseFrame(framePositions.data(), normalIndex.data(), count, box, &d->frames[f]);
    }
}

void RunSecondPass(const BakedModel& baked, const BuildOptions& options, const FirstPass& pass,
                   const std::vector<size_t>& firstGltf, size_t workers, Md2Description* d) {
    const size_t frames = baked.frameCount;
    d->frames.assign(frames, Md2FrameDescription());
    ForEachFrameBlock(frames, workers, [&](size_t, size_t begin, size_t end) {
        RunSecondPassBlock(baked, options, pass, firstGltf, begin, end, d);
    });
}

// A first-pass frame cut down to its MD2 vertices (each at or before its first glTF vertex).
void KeepMd2Vertices(const std::vector<size_t>& firstGltf, Md2FrameDescription* frame) {
    for (size_t v = 0; v < firstGltf.size(); ++v)
        std::memcpy(&frame->packed[4 * v], &frame->packed[4 * firstGltf[v]], 4);
    frame->packed.resize(4 * firstGltf.size());
}

}  // namespace

int BuildMd2(const BakedModel& baked, const BuildOptions& options, Md2Description* d,
             BuildReport* report, std::string* reason) {
    *d = Md2Description();
    *report = BuildReport();
    const bool onePass = baked.hasNormals && !options.sharedBounds;
    // Every pass over the frames splits them into the same blocks.
    const size_t workers = FrameBlockCount(options.threads, baked.frameCount, baked.vertexCount);
    FirstPass pass;
    RunFirstPass(baked, options, onePass, workers, &pass);
    int32_t vertexCount = 0;
    const std::vector<int32_t> md2Of = FinishWeld(pass.weld, &vertexCount);
    if (vertexCount > 65536) {
        *reason =
            "has " + Thousands(vertexCount) + " distinct vertices; MD2 indexes at most 65,536";
        return 0;
    }
    const int width = options.skinWidth > 0 ? options.skinWidth : 256;
    const int height = options.skinHeight > 0 ? options.skinHeight : 256;
    if (options.skinWidth <= 0)
        report->notes.push_back("no skin image: texture coordinates are for a 256x256 skin");
    d->skinWidth = width;
    d->skinHeight = height;
    d->vertexCount = vertexCount;

    std::map<std::pair<int, int>, int16_t> texCoordIndex;
    for (const auto& corners : baked.triangles) {
        Triangle t{};
        int16_t v[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t g = corners[size_t(k)];
            v[k] = int16_t(uint16_t(md2Of[g]));
            int s = 0, tt = 0;
            if (!PixelOf(baked.texCoords[2 * g], width, &s) ||
                !PixelOf(baked.texCoords[2 * g + 1], height, &tt)) {
                *reason = "has texture coordinates beyond what MD2 stores (16-bit skin pixels)";
                return 0;
            }
            const auto found =
                texCoordIndex.emplace(std::make_pair(s, tt), int16_t(d->texCoords.size()));
            if (found.second) d->texCoords.push_back(TexCoord{int16_t(s), int16_t(tt)});
            t.vertexIndex[k] = v[k];
            t.texCoordIndex[k] = found.first->second;
        }
        // Two corners on one vertex: no area in any frame, nothing drawn.
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
        d->triangles.push_back(t);
    }
    if (!pass.finite) {
        *reason = "has positions that are not finite numbers (or beyond 1e30) in some frame";
        return 0;
    }

    // Each MD2 vertex's first glTF vertex: its positions and normals.
    std::vector<size_t> firstGltf(size_t(vertexCount), 0);
    for (size_t v = baked.vertexCount; v-- > 0;) firstGltf[size_t(md2Of[v])] = v;
    const size_t frames = baked.frameCount;
    const std::vector<std::string> names = ChooseFrameNames(baked.animations, baked.targetNames);
    if (onePass) {
        d->frames = std::move(pass.whole);
        ForEachFrameBlock(frames, workers, [&](size_t, size_t begin, size_t end) {
            for (size_t f = begin; f < end; ++f) KeepMd2Vertices(firstGltf, &d->frames[f]);
        });
    } else {
        RunSecondPass(baked, options, pass, firstGltf, workers, d);
    }
    for (size_t f = 0; f < frames; ++f)
        CopyName(f < names.size() ? names[f] : std::string("frame"), d->frames[f].name,
                 sizeof d->frames[f].name);

    for (std::string name : options.skins) {
        for (char& c : name)
            if (c == '\\') c = '/';
        if (name.empty() || name.size() > size_t(kClassicSkinName) || !HasImageExtension(name)) {
            *reason = "skin name \"" + name +
                      "\" is not one the engine can look up (at most 63 bytes, "
                      "ending in .pcx, .tga, .png, .jpg or .bmp)";
            return 0;
        }
        SkinName skin{};
        CopyName(name, skin.name, sizeof skin.name);
        d->skins.push_back(skin);
    }
    d->commands = BuildCommandList(d->triangles, d->texCoords, width, height, &report->commands);

    report->vertices = vertexCount;
    report->triangles = int(d->triangles.size());
    report->frames = int(frames);
    std::vector<std::string> frameNames;
    for (const Md2FrameDescription& frame : d->frames)
        frameNames.push_back(std::string(frame.name, strnlen(frame.name, 16)));
    for (const ModelAnimation& a : Group(frameNames))
        report->animations.push_back(std::string(a.name) + ": " + std::to_string(a.frameCount) +
                                     (a.frameCount == 1 ? " frame" : " frames") +
                                     (a.loops ? "" : ", plays once"));

    struct Limit {
        long long value;
        long long limit;
        const char* what;
    };
    const Limit limits[] = {
        {vertexCount, kClassicVertices, "vertices"},
        {report->triangles, kClassicTriangles, "triangles"},
        {(long long)frames, kClassicFrames, "frames"},
        {(long long)d->skins.size(), kClassicSkins, "skins"},
        {(long long)d->texCoords.size(), kClassicTexCoords, "texture coordinates"}};
    for (const Limit& l : limits)
        if (l.value > l.limit)
            report->overLimits.push_back(Thousands(l.value) + " " + l.what + ", limit " +
                                         Thousands(l.limit));
    if (!report->overLimits.empty() && options.classicLimits) {
        *reason = "is over the classic engine's limits";
        return 0;
    }
    return 1;
}
