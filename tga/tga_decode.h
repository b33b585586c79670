// Decoding of TGA image files into RGBA pixels, apart from OpenGL, so that it can be tested
// without a context. The caller owns the decoded pixels and frees them with FreeTgaImage. On any
// failure the image is left empty and *reason names the fault (a static string).
#pragma once

#include <cstddef>

// A decoded image: width * height texels of four bytes (red, green, blue, alpha), rows from the
// bottom row up, each row from left to right, as OpenGL takes them. The pixels come from malloc.
struct TgaImage {
    int width;
    int height;
    unsigned char* pixels;
};

// Images wider or taller than this are refused before any pixel memory is taken.
constexpr int kTgaMaxSide = 8192;

// Checks the file's header, colour map and pixel data against its length, then decodes it.
// Returns 1, or 0 with *reason set.
int DecodeTga(const unsigned char* bytes, size_t size, TgaImage* image, const char** reason);

// Reads the named file whole and decodes it as DecodeTga does. Returns 1, or 0 with *reason set.
int ReadTgaFile(const char* name, TgaImage* image, const char** reason);

// Releases the pixels of a decoded image and empties it; an empty image is left as it is.
void FreeTgaImage(TgaImage* image);
