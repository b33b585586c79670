// The quantiser: scale and translation in float as the file stores them, bytes rounded halves
// upwards from the stored floats, so that decoding the bytes lands within half a step. Each
// coordinate is multiplied by the scale's reciprocal; only near a rounding boundary does the
// division decide, so the bytes are those of dividing every coordinate.
#include "tools/md2write/md2_quantise.h"

#include <cmath>

QuantiseBox EmptyQuantiseBox() { return QuantiseBox{{0, 0, 0}, {0, 0, 0}, true}; }

void WidenQuantiseBox(QuantiseBox* box, const double* xyz, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            const double v = xyz[3 * k + axis];
            if (box->empty || v < box->min[axis]) box->min[axis] = v;
            if (box->empty || v > box->max[axis]) box->max[axis] = v;
        }
        box->empty = false;
    }
}

void WidenQuantiseBoxByBox(QuantiseBox* box, const QuantiseBox& other) {
    if (other.empty) return;
    WidenQuantiseBox(box, other.min, 1);
    WidenQuantiseBox(box, other.max, 1);
}

uint8_t QuantisedByteByDivision(double offset, double scale) {
    // Rounded to nearest, halves up; below 0 (or a NaN) gives 0. Within [0, 255) truncation is
    // the floor.
    const double value = offset / scale + 0.5;
    return value >= 255.0 ? uint8_t(255) : value >= 0.0 ? uint8_t(int(value)) : uint8_t(0);
}

namespace {

// The multiply by the reciprocal differs from the division by a few units in the last place
// (under 1e-13 for quotients up to 256); a value farther than this from every byte boundary
// (the integers from 0 to 255) rounds the same both ways.
constexpr double kBoundaryMargin = 1e-9;

}  // namespace

uint8_t QuantisedByte(double offset, double scale, double reciprocal) {
    const double value = offset * reciprocal + 0.5;
    // Within (margin, 255 - margin) and its fraction within (margin, 1 - margin): the floor.
    if (std::fabs(value - 127.5) < 127.5 - kBoundaryMargin) {
        const int whole = int(value);
        if (std::fabs(value - double(whole) - 0.5) < 0.5 - kBoundaryMargin) return uint8_t(whole);
    } else if (value >= 255.0 + kBoundaryMargin) {
        return 255;
    } else if (value <= -kBoundaryMargin) {
        return 0;
    }
    // Near a boundary, or not a number: the division decides.
    return QuantisedByteByDivision(offset, scale);
}

void QuantiseFrame(const double* xyz, const uint8_t* normalIndices, size_t count,
                   const QuantiseBox& box, Md2FrameDescription* frame) {
    double scale[3], translation[3], reciprocal[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double low = box.empty ? 0.0 : box.min[axis];
        const double high = box.empty ? 0.0 : box.max[axis];
        frame->scale[axis] = (float)(high > low ? (high - low) / 255.0 : 1.0);
        frame->translation[axis] = (float)low;
        scale[axis] = frame->scale[axis];
        translation[axis] = frame->translation[axis];
        reciprocal[axis] = 1.0 / scale[axis];
    }
    frame->packed.resize(4 * count);
    uint8_t* out = frame->packed.data();
    for (size_t k = 0; k < count; ++k, out += 4) {
        for (int axis = 0; axis < 3; ++axis)
            out[axis] = QuantisedByte(xyz[3 * k + size_t(axis)] - translation[axis], scale[axis],
                                      reciprocal[axis]);
        out[3] = normalIndices ? normalIndices[k] : uint8_t(0);
    }
}

double DecodedCoordinate(uint8_t byte, float scale, float translation) {
    return double(byte) * double(scale) + double(translation);
}
