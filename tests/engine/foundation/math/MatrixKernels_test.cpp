/*
 * Checks that two builds of the same 4x4 float matrix routines agree bit for bit, and that the
 * portable one can write over its inputs. Each round draws two matrices and a vector from a
 * fixed-seed generator, runs a MathUtil call and its PortableLanes counterpart on them, and
 * compares the raw bytes. The output arrays are reused from step to step, so each comparison has
 * to follow its own pair of calls.
 */
#include "foundation/math/MatrixKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "foundation/math/MathUtil.h"

namespace stage2d {
namespace {

using Portable = MatrixKernels<PortableLanes>;

// Values that stress rounding and signs: wide magnitudes, zeros of both signs,
// infinities.
void fill(std::mt19937& rng, float* out, int n) {
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    // Three of the 41 equally likely values select a special case, so about one element in 14 is a
    // zero or an infinity.
    std::uniform_int_distribution<int> special(0, 40);
    for (int i = 0; i < n; ++i) {
        switch (special(rng)) {
            case 0:
                out[i] = 0.0f;
                break;
            case 1:
                out[i] = -0.0f;
                break;
            case 2:
                out[i] = std::numeric_limits<float>::infinity();
                break;
            default:
                // Scales a value in [-1, 1) by a power of two from 2^-30 to 2^30, so sums often
                // mix terms of very different size and have to round.
                out[i] = std::ldexp(mantissa(rng), exponent(rng));
                break;
        }
    }
}

// Comparing bytes tells 0.0f from -0.0f and accepts a NaN that has the same bits on both sides.
// With == the two zeros would pass as equal and a NaN, such as one from infinity times zero, would
// fail.
bool sameBits(const float* a, const float* b, int n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// The vector unit and the plain-float build of the default family give the
// same bits, so results do not depend on where the engine was compiled.
TEST(MatrixKernelsTest, PortableLanesMatchTheNativeOnes) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 2000; ++round) {
        alignas(16) float a[16], b[16], v[4], native[16], portable[16];
        fill(rng, a, 16);
        fill(rng, b, 16);
        fill(rng, v, 4);
        // Taking the scalar from b lets it be a signed zero or an infinity in some rounds too.
        const float s = b[round % 16];

        MathUtil::multiplyMatrix(a, b, native);
        Portable::multiply(a, b, portable);
        ASSERT_TRUE(sameBits(native, portable, 16)) << "product, round " << round;

        // A transformed vector has four floats, so only the first four are compared.
        MathUtil::transformVec4(a, v, native);
        Portable::transform(a, v, portable);
        ASSERT_TRUE(sameBits(native, portable, 4)) << "transform, round " << round;

        MathUtil::addMatrix(a, b, native);
        Portable::add(a, b, portable);
        ASSERT_TRUE(sameBits(native, portable, 16));

        MathUtil::addMatrix(a, s, native);
        Portable::addScalar(a, s, portable);
        ASSERT_TRUE(sameBits(native, portable, 16));

        MathUtil::subtractMatrix(a, b, native);
        Portable::subtract(a, b, portable);
        ASSERT_TRUE(sameBits(native, portable, 16));

        MathUtil::multiplyMatrix(a, s, native);
        Portable::multiplyScalar(a, s, portable);
        ASSERT_TRUE(sameBits(native, portable, 16));

        MathUtil::negateMatrix(a, native);
        Portable::negate(a, portable);
        ASSERT_TRUE(sameBits(native, portable, 16));

        MathUtil::transposeMatrix(a, native);
        Portable::transpose(a, portable);
        ASSERT_TRUE(sameBits(native, portable, 16));
    }
}

TEST(MatrixKernelsTest, PortableKernelsMayWriteOverTheirInputs) {
    std::mt19937 rng(8);
    alignas(16) float a[16], b[16], expected[16];
    fill(rng, a, 16);
    fill(rng, b, 16);
    // The reference product has to be formed first, because the next call replaces b.
    Portable::multiply(a, b, expected);
    Portable::multiply(a, b, b);
    EXPECT_TRUE(sameBits(b, expected, 16));

    alignas(16) float t[16];
    // The copy is transposed in place while a stays as the reference: element 4 * r + c must now
    // hold what was at 4 * c + r, for example t[1] equals a[4].
    std::memcpy(t, a, sizeof(t));
    Portable::transpose(t, t);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(std::memcmp(&t[4 * r + c], &a[4 * c + r], 4), 0);
    }
}

}  // namespace
}  // namespace stage2d
