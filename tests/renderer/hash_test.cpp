/*
 * Tests the lattice hashing helpers: cellHash folds integer cell coordinates into a 32-bit value,
 * and hashToUnit maps that value with a salt and seed to a float on a grid of 1/16777215 steps.
 * animatedUnit and randomSine then reshape such a number by a phase. Exact bit patterns are
 * pinned, so any change to the mixing fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "renderer/shade/hash.h"

TEST(CellHash, ProductsWrapModulo2To32) {
    EXPECT_EQ(cellHash(0, 0, 0), 0u);
    EXPECT_EQ(cellHash(-1, -1, -1), 0xF991AC85u);
}

// Scaling by 16777215 in double and rounding recovers the 24-bit integer behind r exactly, since r
// is a multiple of 1/16777215.
static uint32_t kept24(float r) { return (uint32_t)std::lround(r * 16777215.0); }

struct UnitCase {
    int x, y, z, salt, seed;
    uint32_t bits;
    float unit;
};

class HashToUnitTable : public ::testing::TestWithParam<UnitCase> {};

TEST_P(HashToUnitTable, KeepsTheListedBitsExactly) {
    const UnitCase c = GetParam();
    const float r = hashToUnit(cellHash(c.x, c.y, c.z), c.salt, c.seed);
    EXPECT_EQ(kept24(r), c.bits);
    EXPECT_EQ(r, (float)c.bits / 16777215.0f);
    EXPECT_NEAR(r, c.unit, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, HashToUnitTable,
    ::testing::Values(UnitCase{0, 0, 0, 0, 0, 0x000000u, 0.0f},
                      UnitCase{1, 0, 0, 0, 0, 0xBFCA93u, 0.7491848f},
                      UnitCase{1, 2, 3, 0, 0, 0x884209u, 0.5322577f},
                      UnitCase{1, 2, 3, 555, 42, 0x45F08Cu, 0.2732017f},
                      UnitCase{0, 0, 0, 0, 1, 0xD1CE17u, 0.8195510f},
                      // seed and salt enter only through their sum
                      UnitCase{0, 0, 0, 7919, 0, 0x9F30A2u, 0.6218359f},
                      UnitCase{0, 0, 0, 0, 7919, 0x9F30A2u, 0.6218359f}));

TEST(HashToUnit, SeedPlusSaltWrapsAround) {
    const uint32_t h = cellHash(3, 4, 5);
    // 2147483647 + 102947 exceeds int32, so the sum is formed unsigned and cast; equality shows
    // seed and salt are added with wraparound.
    EXPECT_EQ(hashToUnit(h, 102947, 2147483647), hashToUnit(h, 0, (int32_t)(2147483647u + 102947u)));
}

TEST(PhaseForms, AnimatedUnitIsPlainAtPhaseZeroOnly) {
    const float r = hashToUnit(cellHash(1, 0, 0), 0, 0);
    // Exact equality: at phase 0 the plain number comes back untouched, with no sine applied.
    EXPECT_EQ(animatedUnit(r, 0.0f), r);
    EXPECT_FLOAT_EQ(animatedUnit(r, 0.25f), 0.5f + 0.5f * std::sin(6.2832f * r + 0.25f));
    // randomSine is animated also at phase 0
    EXPECT_FLOAT_EQ(randomSine(r, 0.0f), std::sin(6.2832f * r));
    EXPECT_NE(randomSine(r, 0.0f), 0.0f);
}

TEST(PhaseForms, FrequencyIsTheSinglePrecision6Point2832) {
    const float f = ZL_PHASE_FREQUENCY;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, 0x40C90FF9u);
}
