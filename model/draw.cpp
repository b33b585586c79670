// The drawing of one model frame or pose: the walk of the command list, or the triangle list for
// models without one. It runs once per frame in immediate mode, so it only reads the model and
// the given vertices in place: no copy, no cache, no allocation. Out-of-range input draws less,
// never reads past an array.
#include "model/draw.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>

namespace {

// One vertex, in the order the fixed-function pipeline latches it: the texture coordinate and
// the normal first, then the position that emits the vertex. t is sent negated: the file counts
// it from the skin's top edge and OpenGL from the bottom, and under a repeating wrap -t is 1 - t.
inline void SendVertex(const ModelVertex& vertex, float s, float t) {
    glTexCoord2f(s, -t);
    glNormal3f(vertex.normal.x, vertex.normal.y, vertex.normal.z);
    glVertex3f(vertex.position.x, vertex.position.y, vertex.position.z);
}

// The s and t words of a command entry hold the bits of 32-bit floats.
inline float WordAsFloat(const int32_t* word) {
    float value;
    std::memcpy(&value, word, sizeof value);
    return value;
}

// The command list: a count word (n > 0 a strip of n vertices, -n a fan, 0 the end), then n
// entries of three words: s, t and the index of the frame vertex. The reader keeps a list only
// when it reaches its 0 within commandCount words with every index in range, so the indices are
// used as they stand. The walk still stops at commandCount words, at one comparison per
// primitive, so a list built elsewhere cannot lead it past its end; a primitive that would run
// past the end is not drawn.
void DrawCommandList(const Model& model, const ModelVertex* vertices) {
    const int32_t commandCount = model.header.commandCount > 0 ? model.header.commandCount : 0;
    const int32_t* word = model.commands;
    const int32_t* const end = word + commandCount;
    while (word != end) {
        const int32_t count = *word++;
        if (count == 0) return;
        const int64_t vertexTotal = count > 0 ? int64_t(count) : -int64_t(count);
        if (vertexTotal > (end - word) / 3) return;
        glBegin(count > 0 ? GL_TRIANGLE_STRIP : GL_TRIANGLE_FAN);
        for (const int32_t* const last = word + 3 * vertexTotal; word != last; word += 3)
            SendVertex(vertices[word[2]], WordAsFloat(word), WordAsFloat(word + 1));
        glEnd();
    }
}

// A texture coordinate in skin pixels taken to the centre of its texel, in the 0-to-1 range of
// the skin: the value that files carrying both lists store in their command list.
inline float SkinCoordinate(int16_t pixel, int32_t skinSize) {
    return float((double(pixel) + 0.5) / double(skinSize));
}

// The triangle list, for models without a command list: one GL_TRIANGLES primitive, corners in
// their stored order (the winding of the command list in files that carry both). The reader has
// checked the vertex indices; texture-coordinate indices are not checked there, so a corner
// whose record is out of range, or any corner when the skin has no positive size, is sent with
// (0, 0).
void DrawTriangleList(const Model& model, const ModelVertex* vertices) {
    const ModelHeader& header = model.header;
    if (!model.triangles || header.triangleCount <= 0) return;
    const bool skinSized = header.skinWidth > 0 && header.skinHeight > 0;
    const int32_t usableTexCoords = skinSized && model.texCoords ? header.texCoordCount : 0;

    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < header.triangleCount; ++i) {
        const Triangle& triangle = model.triangles[i];
        for (int corner = 0; corner < 3; ++corner) {
            const int32_t texCoordIndex = triangle.texCoordIndex[corner];
            float s = 0.0f;
            float t = 0.0f;
            if (texCoordIndex >= 0 && texCoordIndex < usableTexCoords) {
                const TexCoord& texCoord = model.texCoords[texCoordIndex];
                s = SkinCoordinate(texCoord.s, header.skinWidth);
                t = SkinCoordinate(texCoord.t, header.skinHeight);
            }
            SendVertex(vertices[triangle.vertexIndex[corner]], s, t);
        }
    }
    glEnd();
}

}  // namespace

void DrawModelVertices(const Model* model, const ModelVertex* vertices) {
    if (!model || !model->frames || !vertices) return;
    if (model->commands)
        DrawCommandList(*model, vertices);
    else
        DrawTriangleList(*model, vertices);
}

void DrawModelFrame(const Model* model, int frameIndex) {
    if (!model || !model->frames) return;
    if (frameIndex < 0 || frameIndex >= model->header.frameTotal) return;
    DrawModelVertices(model, model->frames[frameIndex].vertices);
}
