// The quantiser: decoded positions within half a step of the given ones, the box's corners
// exact to the float, a flat axis, a shared box that keeps still vertices' bytes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "tools/md2write/md2_quantise.h"

namespace {

void ExpectWithinHalfStep(const std::vector<double>& xyz, const Md2FrameDescription& frame) {
    for (size_t k = 0; k < xyz.size() / 3; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            const double decoded = DecodedCoordinate(frame.packed[4 * k + axis], frame.scale[axis],
                                                     frame.translation[axis]);
            // Half a step, and the float rounding of scale and translation.
            const double bound =
                0.5 * double(frame.scale[axis]) * (1 + 1e-5) + 1e-6 * std::fabs(xyz[3 * k + axis]);
            EXPECT_LE(std::fabs(decoded - xyz[3 * k + axis]), bound) << k << " axis " << axis;
        }
    }
}

}  // namespace

TEST(Quantise, OwnBoxDecodesWithinHalfAStep) {
    const std::vector<double> xyz = {-1.5, 2.0, 10.0, 3.25, -7.0, 10.0,
                                     0.1,  0.2, 10.0, -0.7, 1.9,  10.0};
    QuantiseBox box = EmptyQuantiseBox();
    WidenQuantiseBox(&box, xyz.data(), 4);
    Md2FrameDescription frame;
    const uint8_t normals[] = {5, 6, 7, 161};
    QuantiseFrame(xyz.data(), normals, 4, box, &frame);
    ASSERT_EQ(frame.packed.size(), 16u);
    ExpectWithinHalfStep(xyz, frame);
    // The lowest coordinate is byte 0, the highest 255; z has no extent: scale 1, bytes 0.
    EXPECT_EQ(frame.packed[0], 0);
    EXPECT_EQ(frame.packed[4], 255);
    EXPECT_EQ(frame.packed[5], 0);
    EXPECT_EQ(frame.packed[1], 255);
    EXPECT_FLOAT_EQ(frame.scale[2], 1.0f);
    EXPECT_FLOAT_EQ(frame.translation[2], 10.0f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(frame.packed[4 * k + 2], 0);
    EXPECT_EQ(frame.packed[3], 5);
    EXPECT_EQ(frame.packed[15], 161);
}

// Two frames of a flag on a pole: the pole (vertices 0 and 1) stays, the flag moves. With each
// frame's own box the pole's bytes change; with the shared box they are the same.
TEST(Quantise, SharedBoxKeepsStillVerticesBitForBit) {
    const std::vector<double> first = {0, 0, 0, 0, 0, 3.3, 0.2, 0.1, 3.0, 1.1, 0.0, 2.7};
    const std::vector<double> second = {0, 0, 0, 0, 0, 3.3, 0.3, -0.1, 3.1, 0.9, 0.05, 2.9};
    QuantiseBox shared = EmptyQuantiseBox();
    WidenQuantiseBox(&shared, first.data(), 4);
    WidenQuantiseBox(&shared, second.data(), 4);
    Md2FrameDescription a, b;
    QuantiseFrame(first.data(), nullptr, 4, shared, &a);
    QuantiseFrame(second.data(), nullptr, 4, shared, &b);
    ExpectWithinHalfStep(first, a);
    ExpectWithinHalfStep(second, b);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.packed[i], b.packed[i]) << i;

    QuantiseBox own = EmptyQuantiseBox();
    WidenQuantiseBox(&own, second.data(), 4);
    Md2FrameDescription c;
    QuantiseFrame(second.data(), nullptr, 4, own, &c);
    bool poleMoved = false;
    for (int i = 0; i < 8; ++i) poleMoved = poleMoved || a.packed[i] != c.packed[i];
    EXPECT_TRUE(poleMoved) << "the fixture must show the wobble that the shared box removes";
}

TEST(Quantise, OutsideTheBoxAndNotANumberAreClamped) {
    const std::vector<double> xyz = {-100, 100, NAN};
    QuantiseBox box{{0, 0, 0}, {1, 1, 1}, false};
    Md2FrameDescription frame;
    QuantiseFrame(xyz.data(), nullptr, 1, box, &frame);
    EXPECT_EQ(frame.packed[0], 0);
    EXPECT_EQ(frame.packed[1], 255);
    EXPECT_EQ(frame.packed[2], 0);
}

// A box of 0 to 255 has a step of exactly 1: each byte is the coordinate rounded to nearest,
// halves up, and what lies below the box by less than half a step is byte 0.
TEST(Quantise, RoundsToNearestHalvesUp) {
    const double given[] = {-0.6, -0.5, 0.49, 0.5, 1.5, 127.49, 127.5, 254.49, 254.5, 255.0, 300};
    const uint8_t expected[] = {0, 0, 0, 1, 2, 127, 128, 254, 255, 255, 255};
    std::vector<double> xyz;
    for (double v : given) xyz.insert(xyz.end(), {v, 0.0, 255.0});
    QuantiseBox box{{0, 0, 0}, {255, 255, 255}, false};
    Md2FrameDescription frame;
    QuantiseFrame(xyz.data(), nullptr, sizeof given / sizeof given[0], box, &frame);
    ASSERT_FLOAT_EQ(frame.scale[0], 1.0f);
    for (size_t k = 0; k < sizeof given / sizeof given[0]; ++k) {
        EXPECT_EQ(frame.packed[4 * k], expected[k]) << given[k];
        EXPECT_EQ(frame.packed[4 * k + 1], 0);
        EXPECT_EQ(frame.packed[4 * k + 2], 255);
    }
}

// The multiply by the reciprocal against the division, over random coordinates and scales of
// many sizes and over the values that sit on a rounding boundary or a few units in the last
// place from it, where the two may round apart.
TEST(Quantise, ReciprocalGivesTheDivisionsBytes) {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<float> scales = {1.0f,  1.0f / 255, 0.1f,   3.0f,         1e-30f,
                                 1e30f, 1e-45f,     1e-40f, FLT_MIN,      FLT_MAX,
                                 0.0f,  7.0f / 3,   1e-7f,  0.003921569f, 123456.7f};
    for (int i = 0; i < 200; ++i)
        scales.push_back(float(std::ldexp(unit(random), int(unit(random) * 80) - 40)));
    long long compared = 0;
    for (float s : scales) {
        const double scale = s;
        const double reciprocal = 1.0 / scale;
        auto check = [&](double offset) {
            ASSERT_EQ(QuantisedByte(offset, scale, reciprocal),
                      QuantisedByteByDivision(offset, scale))
                << "offset " << offset << " scale " << scale;
            ++compared;
        };
        for (int i = 0; i < 2000; ++i) check((unit(random) * 300.0 - 20.0) * scale);
        for (int byte = -2; byte <= 258; ++byte) {
            const double boundary = (byte - 0.5) * scale;
            double up = boundary, down = boundary;
            for (int step = 0; step < 6; ++step) {
                check(up);
                check(down);
                up = std::nextafter(up, INFINITY);
                down = std::nextafter(down, -INFINITY);
            }
        }
        for (double offset : {0.0, -0.0, 1e300, -1e300, double(INFINITY), double(-INFINITY),
                              double(NAN), 1e-320, -1e-320})
            check(offset);
    }
    EXPECT_GT(compared, 1000000);
}
