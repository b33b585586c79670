// TGA_UploadImage: reads and decodes the named file (tga_decode.cpp), brings its sides to powers
// of two (tga_scale.cpp) and uploads it as a mipmapped 2D texture of the current OpenGL context.
// The texture belongs to the caller, who binds it; the library keeps nothing. On failure it
// returns 0 and leaves no texture behind.
#include "tga/tga.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "tga/tga_decode.h"
#include "tga/tga_scale.h"

namespace {

// The largest side the context takes; OpenGL promises at least 64.
int MaxTextureSide() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side < 64 ? 64 : side;
}

// The image arrives with power-of-two sides that the context takes, so gluBuild2DMipmaps only
// halves it, level by level down to 1 x 1: the mipmapped minifying filter always finds a
// complete texture. The wrap mode stays OpenGL's initial GL_REPEAT.
unsigned int UploadPixels(const TgaImage& image) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint failed = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.width, image.height,
                                           GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    if (failed != 0) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

}  // namespace

extern "C" TGA_API unsigned int TGA_UploadImage(const char* name) {
    TgaImage image{};
    const char* reason = nullptr;
    if (!ReadTgaFile(name, &image, &reason)) return 0;
    if (!FitToPowerOfTwo(&image, MaxTextureSide(), &reason)) {
        FreeTgaImage(&image);
        return 0;
    }
    const unsigned int texture = UploadPixels(image);
    FreeTgaImage(&image);
    return texture;
}
