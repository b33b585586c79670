// The recording stand-in for the OpenGL entry points of the frame drawing; see gl_recorder.h.
// The drawing sends, for each vertex, glTexCoord2f, glNormal3f and glVertex3f in that order,
// only between a glBegin of a triangle mode and its glEnd, and never nests glBegin.
#include "fuzz/draw/gl_recorder.h"

#include <GL/gl.h>

#include <cstring>

namespace {

enum Due : int32_t { kTexCoord, kNormal, kVertex };

GLRecord g_record;

void Fault(const char* text) {
    if (!g_record.fault) g_record.fault = text;
}

void Mix(uint64_t value) {
    // FNV-1a over the eight bytes of value.
    for (int i = 0; i < 8; ++i) {
        g_record.texCoordHash ^= (value >> (8 * i)) & 0xff;
        g_record.texCoordHash *= 0x100000001b3ull;
    }
}

uint32_t Bits(GLfloat value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool IsTriangleMode(GLenum mode) {
    return mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
}

// Every vertex call must come inside a primitive and in its turn.
void Expect(Due due, const char* outside, const char* outOfTurn) {
    ++g_record.calls;
    if (!g_record.open) return Fault(outside);
    if (g_record.next != due) return Fault(outOfTurn);
    g_record.next = due == kVertex ? kTexCoord : due + 1;
}

}  // namespace

void ResetGLRecord() {
    g_record = GLRecord{};
    g_record.texCoordHash = 0xcbf29ce484222325ull;
}

const GLRecord& RecordedGL() { return g_record; }

extern "C" {

void GLAPIENTRY glBegin(GLenum mode) {
    ++g_record.calls;
    if (g_record.open) return Fault("glBegin inside glBegin/glEnd");
    if (!IsTriangleMode(mode)) return Fault("glBegin of a mode other than the triangle modes");
    g_record.open = 1;
    g_record.mode = int32_t(mode);
    g_record.next = kTexCoord;
    g_record.openVertices = 0;
}

void GLAPIENTRY glEnd() {
    ++g_record.calls;
    if (!g_record.open) return Fault("glEnd without glBegin");
    if (g_record.next != kTexCoord) return Fault("glEnd in the middle of a vertex");
    if (g_record.mode == GL_TRIANGLES && g_record.openVertices % 3 != 0)
        return Fault("GL_TRIANGLES with a vertex count that is not a multiple of 3");
    g_record.open = 0;
    ++g_record.primitives;
}

void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) {
    Expect(kTexCoord, "glTexCoord2f outside glBegin/glEnd", "glTexCoord2f out of turn");
    Mix(uint64_t(Bits(s)) << 32 | Bits(t));
}

void GLAPIENTRY glNormal3f(GLfloat, GLfloat, GLfloat) {
    Expect(kNormal, "glNormal3f outside glBegin/glEnd", "glNormal3f out of turn");
}

void GLAPIENTRY glVertex3f(GLfloat, GLfloat, GLfloat) {
    Expect(kVertex, "glVertex3f outside glBegin/glEnd", "glVertex3f out of turn");
    ++g_record.vertices;
    ++g_record.openVertices;
    if (g_record.mode == GL_TRIANGLES) ++g_record.triangleListVertices;
}

}  // extern "C"
