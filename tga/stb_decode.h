// Decoding of PNG, JPEG and BMP files through stb_image, built for those three formats alone
// (its readers of other formats have known faults, and skins never come in them). The image's
// sides are asked first and refused above kTgaMaxSide, or beyond the pixel budget, before
// anything is decoded. The caller owns the pixels (free them with FreeTgaImage); on failure the
// image is left empty and *reason is set (a static string).
#pragma once

#include <cstddef>

#include "tga/tga_decode.h"

// Returns 1, or 0 with *reason set.
int DecodeStbImage(const unsigned char* bytes, size_t size, TgaImage* image, const char** reason);

// The sides that the bytes' header declares, without decoding: 1, or 0 when stb_image cannot
// tell them from these bytes (too few of them, or not one of its formats).
int StbImageSides(const unsigned char* bytes, size_t size, int* width, int* height);
