// Packing positions into a frame's bytes: per axis a translation (the box's lowest coordinate)
// and a scale that spreads the box over the bytes 0 to 255, each coordinate rounded to the
// nearest byte. The box is the frame's own by default; a box shared by all frames makes a vertex
// that does not move the same bytes in every frame. Shared by every writer of MD2 files here.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/md2write/md2_writer.h"

struct QuantiseBox {
    double min[3];
    double max[3];
    bool empty;  // true until a position widens it
};

QuantiseBox EmptyQuantiseBox();

// Widens the box by count positions, three doubles each.
void WidenQuantiseBox(QuantiseBox* box, const double* xyz, size_t count);

// Widens the box by another, as if by the positions that made it, given after the box's own.
void WidenQuantiseBoxByBox(QuantiseBox* box, const QuantiseBox& other);

// Fills the frame's scale, translation and packed bytes (x, y, z, normal index per vertex) for
// count positions inside box. normalIndices may be null (index 0). An axis of no extent gets
// scale 1 and every byte 0. Positions outside the box are clamped to 0 or 255.
void QuantiseFrame(const double* xyz, const uint8_t* normalIndices, size_t count,
                   const QuantiseBox& box, Md2FrameDescription* frame);

// One coordinate's byte: offset (coordinate less translation) over scale plus a half, its floor,
// clamped to 0..255 (a NaN gives 0).
uint8_t QuantisedByteByDivision(double offset, double scale);

// The same byte, reached by multiplying by reciprocal (1 / scale); near a rounding boundary it
// falls back to the division, so the result always equals QuantisedByteByDivision's.
uint8_t QuantisedByte(double offset, double scale, double reciprocal);

// The position a packed coordinate decodes to, as the reader computes it: byte x scale +
// translation, in double from the stored floats.
double DecodedCoordinate(uint8_t byte, float scale, float translation);
