// The font library. Font_Build compiles one display list per character code: the code's glyph
// cell drawn as a 16 x 16 textured quad with its lower left at the pen, then the pen moved on
// by the advance. Font_Print formats a line (font_text.cpp) and calls the lists of its bytes
// with the given glyph texture. The display lists belong to the context they were built in and
// live as long as it does; nothing else is kept. If Font_Build cannot get its lists it returns
// 0, and printing with 0 draws nothing.
#include "font/font.h"

#include <GL/gl.h>

#include "font/font_layout.h"
#include "font/font_text.h"

namespace {

constexpr int kGlyphCount = kGlyphGridSide * kGlyphGridSide;

// Texture coordinates of a cell's edges. The glyph image is uploaded bottom row first, so cell
// row 0, at the top of the image, lies at the top of the texture (t near 1).
struct CellEdges {
    float left, right, bottom, top;
};

CellEdges EdgesOfCell(int code) {
    const float cell = 1.0f / kGlyphGridSide;
    const int column = code % kGlyphGridSide;
    const int row = code / kGlyphGridSide;
    return CellEdges{column * cell, (column + 1) * cell, 1.0f - (row + 1) * cell,
                     1.0f - row * cell};
}

// Counter-clockwise as seen on the screen of a y-up projection, so culling back faces keeps it.
void DrawGlyphQuad(const CellEdges& e) {
    const int side = kGlyphCellSide;
    glBegin(GL_QUADS);
    glTexCoord2f(e.left, e.bottom);
    glVertex2i(0, 0);
    glTexCoord2f(e.right, e.bottom);
    glVertex2i(side, 0);
    glTexCoord2f(e.right, e.top);
    glVertex2i(side, side);
    glTexCoord2f(e.left, e.top);
    glVertex2i(0, side);
    glEnd();
}

}  // namespace

extern "C" FONT_API unsigned int Font_Build(void) {
    const GLuint base = glGenLists(kGlyphCount);
    if (base == 0) return 0;
    for (int code = 0; code < kGlyphCount; ++code) {
        glNewList(base + code, GL_COMPILE);
        DrawGlyphQuad(EdgesOfCell(code));
        glTranslatef(static_cast<float>(kGlyphAdvance), 0.0f, 0.0f);
        glEndList();
    }
    return base;
}

// The enables, the texture binding and environment, the list base and the current texture
// coordinate it changes are put back as they were. The line is drawn on the model-view matrix,
// pushed and popped around it: GL_MODELVIEW is left current and both stacks as they were.
extern "C" FONT_API void Font_Print(int x, int y, unsigned int base, unsigned int texture,
                                    const char* format, ...) {
    char line[kFontLineCapacity];
    va_list args;
    va_start(args, format);
    const int length = FormatFontLine(line, sizeof line, format, args);
    va_end(args);
    // Without a font, or without a glyph image (0: the image could not be read), nothing is
    // drawn: untextured glyph quads would show as white bars.
    if (length == 0 || base == 0 || texture == 0) return;

    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_LIST_BIT);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glListBase(base);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    glCallLists(length, GL_UNSIGNED_BYTE, line);
    glPopMatrix();
    glPopAttrib();
}
