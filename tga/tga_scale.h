// Scaling of a decoded image to power-of-two sides, apart from OpenGL. OpenGL 1.1 takes only
// power-of-two textures; the mipmap builder of GLU would scale other sizes itself, but it gives
// a black texture for images one row high, so images reach it already scaled.
#pragma once

#include "tga/tga_decode.h"

// The power of two nearest to `side` (the larger one on a tie), but at most `maxSide`, itself
// rounded down to a power of two. `side` and `maxSide` are at least 1.
int PowerOfTwoSide(int side, int maxSide);

// Resamples the image in place to PowerOfTwoSide of each side, averaging the area of the
// source that each new texel covers; an image whose sides already fit is left as it is.
// Returns 1, or 0 with *reason set and the image unchanged when memory runs out.
int FitToPowerOfTwo(TgaImage* image, int maxSide, const char** reason);
