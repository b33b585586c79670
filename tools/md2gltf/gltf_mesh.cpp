// Building md2gltf's vertices and triangles from a model's command list or triangle list.
#include "tools/md2gltf/gltf_mesh.h"

#include <cmath>
#include <cstring>

namespace {

// Finds or adds the glTF vertex for (model vertex, u, v). Each model vertex heads a short chain
// of the glTF vertices made from it, so the search is over the few coordinates it carries.
struct VertexTable {
    std::vector<int32_t> firstOf;  // per model vertex: its first glTF vertex, or -1
    std::vector<int32_t> next;     // per glTF vertex: the next one of the same model vertex
};

uint32_t VertexFor(VertexTable& table, GltfMesh& mesh, int32_t modelVertex, float u, float v) {
    int32_t* link = &table.firstOf[size_t(modelVertex)];
    while (*link >= 0) {
        const size_t k = size_t(*link);
        // Compared bit for bit: the viewer sends the values it holds, and so does the export.
        if (std::memcmp(&mesh.texCoords[2 * k], &u, sizeof u) == 0 &&
            std::memcmp(&mesh.texCoords[2 * k + 1], &v, sizeof v) == 0)
            return uint32_t(k);
        link = &table.next[k];
    }
    const int32_t added = int32_t(mesh.modelVertex.size());
    *link = added;
    table.next.push_back(-1);
    mesh.modelVertex.push_back(modelVertex);
    mesh.texCoords.push_back(u);
    mesh.texCoords.push_back(v);
    return uint32_t(added);
}

struct Corner {
    int32_t modelVertex;
    float u;
    float v;
};

// One triangle as the viewer draws it (a, b, c clockwise from outside), stored c-b-a's turn:
// a, c, b, which is counter-clockwise.
void AddTriangle(VertexTable& table, GltfMesh& mesh, const Corner& a, const Corner& b,
                 const Corner& c) {
    if (a.modelVertex == b.modelVertex || b.modelVertex == c.modelVertex ||
        a.modelVertex == c.modelVertex)
        return;
    mesh.indices.push_back(VertexFor(table, mesh, a.modelVertex, a.u, a.v));
    mesh.indices.push_back(VertexFor(table, mesh, c.modelVertex, c.u, c.v));
    mesh.indices.push_back(VertexFor(table, mesh, b.modelVertex, b.u, b.v));
}

// A command entry's coordinate; one that is not a finite number (glTF readers refuse NaN and
// infinities) is taken as 0, as the triangle list's coordinates are when they cannot be used.
inline float CoordinateOfWord(int32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return std::isfinite(value) ? value : 0.0f;
}

// The command list: a count word (n > 0 a strip of n entries, -n a fan, 0 the end), then n
// entries of s, t (float bits) and the vertex index. The viewer's t runs from the skin's top
// edge, as glTF's v does, so both coordinates are taken as stored.
void AddCommandList(const Model& model, VertexTable& table, GltfMesh& mesh) {
    const int32_t vertexCount = model.header.vertexCount;
    const int32_t commandCount = model.header.commandCount > 0 ? model.header.commandCount : 0;
    const int32_t* word = model.commands;
    const int32_t* const end = word + commandCount;
    std::vector<Corner> corners;
    while (word != end) {
        const int32_t count = *word++;
        if (count == 0) return;
        const int64_t total = count > 0 ? int64_t(count) : -int64_t(count);
        if (total > (end - word) / 3) return;
        corners.clear();
        bool inRange = true;
        for (int64_t i = 0; i < total; ++i, word += 3) {
            if (word[2] < 0 || word[2] >= vertexCount) inRange = false;
            corners.push_back(Corner{word[2], CoordinateOfWord(word[0]), CoordinateOfWord(word[1])});
        }
        if (!inRange) continue;
        for (size_t i = 2; i < corners.size(); ++i) {
            if (count < 0)
                AddTriangle(table, mesh, corners[0], corners[i - 1], corners[i]);
            else if (i % 2 == 0)
                AddTriangle(table, mesh, corners[i - 2], corners[i - 1], corners[i]);
            else  // every other triangle of a strip is turned to keep the strip's winding
                AddTriangle(table, mesh, corners[i - 1], corners[i - 2], corners[i]);
        }
    }
}

// A skin pixel taken to the centre of its texel, as the viewer does: (p + 0.5) / size.
inline float SkinCoordinate(int16_t pixel, int32_t skinSize) {
    return float((double(pixel) + 0.5) / double(skinSize));
}

// The triangle list, corners in stored order. A corner whose texture coordinate is out of
// range, or every corner when the skin has no positive size, gets (0, 0), as in the viewer.
void AddTriangleList(const Model& model, VertexTable& table, GltfMesh& mesh) {
    const ModelHeader& header = model.header;
    if (!model.triangles || header.triangleCount <= 0) return;
    const bool skinSized = header.skinWidth > 0 && header.skinHeight > 0;
    const int32_t usableTexCoords = skinSized && model.texCoords ? header.texCoordCount : 0;
    for (int32_t i = 0; i < header.triangleCount; ++i) {
        const Triangle& triangle = model.triangles[i];
        Corner corners[3];
        bool inRange = true;
        for (int k = 0; k < 3; ++k) {
            const int32_t vertex = triangle.vertexIndex[k];
            if (vertex < 0 || vertex >= header.vertexCount) inRange = false;
            const int32_t texCoordIndex = triangle.texCoordIndex[k];
            corners[k] = Corner{vertex, 0.0f, 0.0f};
            if (texCoordIndex >= 0 && texCoordIndex < usableTexCoords) {
                const TexCoord& texCoord = model.texCoords[texCoordIndex];
                corners[k].u = SkinCoordinate(texCoord.s, header.skinWidth);
                corners[k].v = SkinCoordinate(texCoord.t, header.skinHeight);
            }
        }
        if (inRange) AddTriangle(table, mesh, corners[0], corners[1], corners[2]);
    }
}

}  // namespace

GltfMesh BuildGltfMesh(const Model& model) {
    GltfMesh mesh;
    const int32_t vertexCount = model.header.vertexCount > 0 ? model.header.vertexCount : 0;
    VertexTable table;
    table.firstOf.assign(size_t(vertexCount), -1);
    if (model.commands)
        AddCommandList(model, table, mesh);
    else
        AddTriangleList(model, table, mesh);
    return mesh;
}
