// The 162 unit normals a packed vertex's fourth byte indexes, and the choice of an index for a
// direction. Shared by every writer of MD2 files here (md2build, md2fix, the sample maker).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMd2NormalCount = 162;

extern const float kMd2Normals[kMd2NormalCount][3];

// The index of the table normal closest in angle to (x, y, z) (the largest dot product; the
// direction need not be unit length). A zero or non-finite direction gives index 0; ties go to
// the lower index.
// Looks among the few normals near the direction (a grid over a cube's faces, made once), with
// the same result as the search over all 162.
int NearestNormalIndex(double x, double y, double z);

// The search over all 162, for the tests.
int NearestNormalIndexBySearch(double x, double y, double z);

// NearestNormalIndex with a guess (say the vertex's index in the frame before): the same
// result, reached without the grid when the direction lies well inside the guess's own cone
// (less than half the angle to its nearest neighbour in the table, less a margin of 0.01
// radians, so that the table's rounding and the arithmetic cannot change the answer).
int NearestNormalIndexFrom(int guess, double x, double y, double z);

// NearestNormalIndexFrom over count directions (x, y, z floats each): indices holds the guesses
// and receives the choices. One call a frame, the grid looked up once.
void NearestNormalIndicesFrom(const float* directions, size_t count, uint8_t* indices);
