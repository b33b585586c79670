// The quantiser: scale and translation in float as the file stores them, bytes rounded halves
// upwards from the stored floats, so that decoding the bytes lands within half a step.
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

void QuantiseFrame(const double* xyz, const uint8_t* normalIndices, size_t count,
                   const QuantiseBox& box, Md2FrameDescription* frame) {
    double scale[3], translation[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double low = box.empty ? 0.0 : box.min[axis];
        const double high = box.empty ? 0.0 : box.max[axis];
        frame->scale[axis] = (float)(high > low ? (high - low) / 255.0 : 1.0);
        frame->translation[axis] = (float)low;
        scale[axis] = frame->scale[axis];
        translation[axis] = frame->translation[axis];
    }
    frame->packed.resize(4 * count);
    uint8_t* out = frame->packed.data();
    for (size_t k = 0; k < count; ++k, out += 4) {
        for (int axis = 0; axis < 3; ++axis) {
            // Rounded to nearest, halves up; below 0 (or a NaN) gives 0. Within [0, 255)
            // truncation is the floor.
            const double value = (xyz[3 * k + size_t(axis)] - translation[axis]) / scale[axis] + 0.5;
            out[axis] = value >= 255.0 ? uint8_t(255) : value >= 0.0 ? uint8_t(int(value)) : uint8_t(0);
        }
        out[3] = normalIndices ? normalIndices[k] : uint8_t(0);
    }
}

double DecodedCoordinate(uint8_t byte, float scale, float translation) {
    return double(byte) * double(scale) + double(translation);
}
