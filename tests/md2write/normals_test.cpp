// The 162-normal table and the nearest-normal choice.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "tools/md2write/md2_normals.h"

namespace {

using Key = std::tuple<long, long, long>;

Key KeyOf(double x, double y, double z) {
    return Key(std::lround(x * 1e5), std::lround(y * 1e5), std::lround(z * 1e5));
}

std::set<Key> TableKeys() {
    std::set<Key> keys;
    for (const auto& n : kMd2Normals) keys.insert(KeyOf(n[0], n[1], n[2]));
    return keys;
}

}  // namespace

// A mistyped entry breaks the table's symmetry: the set of directions is the same after
// negating any axis or turning the axes round, and every entry is a distinct unit vector.
TEST(NormalTable, DistinctUnitVectorsClosedUnderTheCubesSymmetries) {
    const std::set<Key> keys = TableKeys();
    EXPECT_EQ(keys.size(), size_t(kMd2NormalCount));
    for (const auto& n : kMd2Normals) {
        const double length =
            std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        EXPECT_NEAR(length, 1.0, 1e-5);
        EXPECT_TRUE(keys.count(KeyOf(-n[0], n[1], n[2]))) << n[0] << " " << n[1] << " " << n[2];
        EXPECT_TRUE(keys.count(KeyOf(n[0], -n[1], n[2])));
        EXPECT_TRUE(keys.count(KeyOf(n[0], n[1], -n[2])));
        EXPECT_TRUE(keys.count(KeyOf(n[1], n[2], n[0])));
    }
}

TEST(NormalTable, KnownEntriesStandWhereEnginesLookThemUp) {
    struct Case {
        int index;
        float x, y, z;
    };
    const Case cases[] = {
        {0, -0.525731f, 0.0f, 0.850651f}, {5, 0.0f, 0.0f, 1.0f},
        {32, 0.0f, 1.0f, 0.0f},           {52, 1.0f, 0.0f, 0.0f},
        {84, 0.0f, 0.0f, -1.0f},          {104, 0.0f, -1.0f, 0.0f},
        {143, -1.0f, 0.0f, 0.0f},         {161, -0.688191f, -0.587785f, -0.425325f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(kMd2Normals[c.index][0], c.x) << c.index;
        EXPECT_FLOAT_EQ(kMd2Normals[c.index][1], c.y) << c.index;
        EXPECT_FLOAT_EQ(kMd2Normals[c.index][2], c.z) << c.index;
    }
}

TEST(NearestNormal, EveryTableEntryChoosesItselfEvenScaled) {
    for (int i = 0; i < kMd2NormalCount; ++i) {
        const auto& n = kMd2Normals[i];
        EXPECT_EQ(NearestNormalIndex(n[0], n[1], n[2]), i);
        EXPECT_EQ(NearestNormalIndex(7.0 * n[0], 7.0 * n[1], 7.0 * n[2]), i);
    }
}

// A direction between entries goes to the one of the smallest angle, which a brute-force
// search over the angles confirms; zero and NaN directions give index 0.
TEST(NearestNormal, ChoosesTheSmallestAngle) {
    const double directions[][3] = {{1, 1, 1}, {0.3, -0.2, 0.9}, {-5, 0.1, 0.2}, {0.01, 0.02, -1}};
    for (const auto& d : directions) {
        const int chosen = NearestNormalIndex(d[0], d[1], d[2]);
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        double bestAngle = 10;
        for (const auto& n : kMd2Normals) {
            const double angle = std::acos((d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / length);
            bestAngle = std::min(bestAngle, angle);
        }
        const auto& c = kMd2Normals[chosen];
        const double chosenAngle = std::acos((d[0] * c[0] + d[1] * c[1] + d[2] * c[2]) / length);
        EXPECT_NEAR(chosenAngle, bestAngle, 1e-6);
    }
    EXPECT_EQ(NearestNormalIndex(0, 0, 0), 0);
    EXPECT_EQ(NearestNormalIndex(NAN, 1, 0), 0);
}

// The grid gives the same index as the search over all 162 normals, ties included (directions
// on the table's own entries and on the cube's cell edges, where a grid is most likely wrong).
TEST(NearestNormal, GridAgreesWithTheFullSearch) {
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53) * 2.0 - 1.0;
    };
    for (int i = 0; i < 200000; ++i) {
        const double x = next(), y = next(), z = next();
        ASSERT_EQ(NearestNormalIndex(x, y, z), NearestNormalIndexBySearch(x, y, z))
            << x << " " << y << " " << z;
    }
    for (int i = 0; i < 17; ++i) {
        for (int j = 0; j < 17; ++j) {
            const double u = -1.0 + 2.0 * i / 16, v = -1.0 + 2.0 * j / 16;
            const double faces[6][3] = {{1, u, v},  {-1, u, v}, {u, 1, v},
                                        {u, -1, v}, {u, v, 1},  {u, v, -1}};
            for (const auto& d : faces)
                EXPECT_EQ(NearestNormalIndex(d[0], d[1], d[2]),
                          NearestNormalIndexBySearch(d[0], d[1], d[2]));
        }
    }
    // Halfway between two neighbouring normals, and a hair to either side: where two normals
    // (nearly) tie, the cases a cell's pruned list of candidates must still get right.
    for (int a = 0; a < kMd2NormalCount; ++a) {
        for (int b = a + 1; b < kMd2NormalCount; ++b) {
            const float* n = kMd2Normals[a];
            const float* m = kMd2Normals[b];
            if (n[0] * m[0] + n[1] * m[1] + n[2] * m[2] < 0.8f) continue;
            for (double w : {0.5, 0.5 - 1e-7, 0.5 + 1e-7}) {
                const double x = w * n[0] + (1 - w) * m[0], y = w * n[1] + (1 - w) * m[1],
                             z = w * n[2] + (1 - w) * m[2];
                EXPECT_EQ(NearestNormalIndex(x, y, z), NearestNormalIndexBySearch(x, y, z))
                    << a << " " << b << " " << w;
            }
        }
    }
}


// A guess gives what the grid gives, whether it is kept (directions close around each table
// normal, at several lengths, the guess its own index) or passed over (a neighbour's index or a
// random one as the guess; zero, tiny, huge and non-finite directions).
TEST(NearestNormal, GuessGivesTheSameIndex) {
    uint64_t state = 99;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53) * 2.0 - 1.0;
    };
    for (int i = 0; i < kMd2NormalCount; ++i) {
        const float* n = kMd2Normals[i];
        for (int k = 0; k < 400; ++k) {
            const double spread = k < 200 ? 0.05 : 0.2;  // inside the cone, and across its edge
            const double length = k % 4 == 0 ? 1e-3 : k % 4 == 1 ? 1.0 : k % 4 == 2 ? 7.0 : 1e6;
            const double x = (n[0] + spread * next()) * length,
                         y = (n[1] + spread * next()) * length,
                         z = (n[2] + spread * next()) * length;
            const int expected = NearestNormalIndex(x, y, z);
            ASSERT_EQ(NearestNormalIndexFrom(i, x, y, z), expected) << i << " " << k;
            ASSERT_EQ(NearestNormalIndexFrom((i + 1) % kMd2NormalCount, x, y, z), expected);
        }
    }
    for (int k = 0; k < 100000; ++k) {
        const double x = next(), y = next(), z = next();
        const int guess = int((next() + 1.0) * 0.5 * kMd2NormalCount) % kMd2NormalCount;
        ASSERT_EQ(NearestNormalIndexFrom(guess, x, y, z), NearestNormalIndexBySearch(x, y, z))
            << x << " " << y << " " << z << " guess " << guess;
    }
    // The frame-at-a-time form: each index as the single call gives it from its own guess.
    std::vector<float> directions;
    std::vector<uint8_t> indices;
    for (int k = 0; k < 3000; ++k) {
        const float* n = kMd2Normals[k % kMd2NormalCount];
        for (int c = 0; c < 3; ++c) directions.push_back(float(n[c] + 0.15 * next()));
        indices.push_back(uint8_t((k * 7) % kMd2NormalCount));
    }
    const std::vector<uint8_t> guesses = indices;
    NearestNormalIndicesFrom(directions.data(), indices.size(), indices.data());
    for (size_t k = 0; k < indices.size(); ++k)
        ASSERT_EQ(int(indices[k]), NearestNormalIndex(directions[3 * k], directions[3 * k + 1],
                                                      directions[3 * k + 2]))
            << k << " guess " << int(guesses[k]);
    const double odd[][3] = {{0, 0, 0},     {1e-170, 0, 0}, {0, 1e170, 0},
                             {NAN, 1, 0},   {INFINITY, 0, 0}, {-INFINITY, 1, 1}};
    for (const auto& d : odd)
        for (int guess : {0, 5, 161, -1, 162})
            EXPECT_EQ(NearestNormalIndexFrom(guess, d[0], d[1], d[2]),
                      NearestNormalIndex(d[0], d[1], d[2]));
}
