/*
 * Tests the low-level kernels that work on raw arrays of sixteen, four or three floats, in two
 * families: MathUtil and MathUtil::Scalar. Element-wise operations must agree bit for bit between
 * the families, while products and vector transforms add their four terms in different orders and
 * are checked against a separate formula for each. The tests also cover the sign of zero after
 * negation, output that overlaps input, and the smoothing and interpolation helpers. Random inputs
 * come from fixed seeds, so a failure can be repeated.
 */
#include "foundation/math/MathUtil.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/foundation/math/MathTestUtil.h"
#include "foundation/math/Mat4.h"

namespace stage2d {
namespace {

// Fixed-seed matrices: either arbitrary floats or small integers (whose sums
// are exact in any order).
Mat4 randomMatrix(std::mt19937& rng, bool integers) {
    std::uniform_real_distribution<float> real(-100.0f, 100.0f);
    // A product of two such entries is at most 64 in size and a sum of four at most 256, far
    // inside the range where floats hold integers exactly.
    std::uniform_int_distribution<int> whole(-8, 8);
    Mat4 m;
    for (float& f : m.m) {
        f = integers ? static_cast<float>(whole(rng)) : real(rng);
    }
    return m;
}

void expectSameMatrix(const float* actual, const float* expected) {
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_BITS(actual[i], expected[i]);
    }
}

TEST(MathUtilTest, ElementWiseKernelsAgreeBitForBit) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 50; ++round) {
        const Mat4 a = randomMatrix(rng, false);
        const Mat4 b = randomMatrix(rng, false);
        // Takes another element of a as the source in each round, and the factor makes results
        // that need rounding likely.
        const float s = a.m[round % 16] * 0.37f;
        Mat4 vec, sca;

        MathUtil::addMatrix(a.m, s, vec.m);
        MathUtil::Scalar::addMatrix(a.m, s, sca.m);
        expectSameMatrix(vec.m, sca.m);

        MathUtil::addMatrix(a.m, b.m, vec.m);
        MathUtil::Scalar::addMatrix(a.m, b.m, sca.m);
        expectSameMatrix(vec.m, sca.m);

        MathUtil::subtractMatrix(a.m, b.m, vec.m);
        MathUtil::Scalar::subtractMatrix(a.m, b.m, sca.m);
        expectSameMatrix(vec.m, sca.m);

        MathUtil::multiplyMatrix(a.m, s, vec.m);
        MathUtil::Scalar::multiplyMatrix(a.m, s, sca.m);
        expectSameMatrix(vec.m, sca.m);

        MathUtil::transposeMatrix(a.m, vec.m);
        MathUtil::Scalar::transposeMatrix(a.m, sca.m);
        expectSameMatrix(vec.m, sca.m);
        // Agreement alone would not notice both families making the same mistake, so the result is
        // also checked against the definition of a transpose.
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_BITS(vec.m[4 * r + c], a.m[4 * c + r]);
            }
        }

        float v1[3] = {a.m[0], a.m[1], a.m[2]}, v2[3] = {b.m[0], b.m[1], b.m[2]};
        float c1[3], c2[3];
        MathUtil::crossVec3(v1, v2, c1);
        MathUtil::Scalar::crossVec3(v1, v2, c2);
        for (int i = 0; i < 3; ++i) EXPECT_BITS(c1[i], c2[i]);
    }
}

// Each family follows its own documented order: pairwise for the vector
// kernels, left to right for the scalar ones.
TEST(MathUtilTest, ProductAndTransformFollowTheirSummationOrder) {
    std::mt19937 rng(99);
    for (int round = 0; round < 50; ++round) {
        const Mat4 a = randomMatrix(rng, false);
        const Mat4 b = randomMatrix(rng, false);
        Mat4 vec, sca;
        MathUtil::multiplyMatrix(a.m, b.m, vec.m);
        MathUtil::Scalar::multiplyMatrix(a.m, b.m, sca.m);
        for (int j = 0; j < 4; ++j) {
            for (int r = 0; r < 4; ++r) {
                // These are the four terms for row r of column j. Bit equality needs each product
                // rounded to float before it is added; a fused multiply-add on either side could
                // change the last bit.
                const float t0 = a.m[r] * b.m[4 * j], t1 = a.m[4 + r] * b.m[4 * j + 1];
                const float t2 = a.m[8 + r] * b.m[4 * j + 2], t3 = a.m[12 + r] * b.m[4 * j + 3];
                EXPECT_BITS(vec.m[4 * j + r], (t0 + t1) + (t2 + t3));
                EXPECT_BITS(sca.m[4 * j + r], ((t0 + t1) + t2) + t3);
            }
        }

        const Vec4 v(b.m[0], b.m[5], b.m[10], b.m[15]);
        Vec4 tv, ts;
        // The kernel receives the address of x and treats the vector as four consecutive floats,
        // so x, y, z and w must stay adjacent and in this order.
        MathUtil::transformVec4(a.m, &v.x, &tv.x);
        MathUtil::Scalar::transformVec4(a.m, &v.x, &ts.x);
        const float* out[2] = {&tv.x, &ts.x};
        for (int r = 0; r < 4; ++r) {
            const float t0 = a.m[r] * v.x, t1 = a.m[4 + r] * v.y;
            const float t2 = a.m[8 + r] * v.z, t3 = a.m[12 + r] * v.w;
            EXPECT_BITS(out[0][r], (t0 + t1) + (t2 + t3));
            EXPECT_BITS(out[1][r], ((t0 + t1) + t2) + t3);
        }
    }
}

TEST(MathUtilTest, FamiliesAgreeWhenSumsAreExact) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        const Mat4 a = randomMatrix(rng, true);
        const Mat4 b = randomMatrix(rng, true);
        Mat4 vec, sca;
        MathUtil::multiplyMatrix(a.m, b.m, vec.m);
        MathUtil::Scalar::multiplyMatrix(a.m, b.m, sca.m);
        for (int i = 0; i < 16; ++i) {
            // Equal values; only the sign of an exact zero may differ.
            EXPECT_EQ(vec.m[i], sca.m[i]);
        }
        const Vec4 v(b.m[1], b.m[2], b.m[3], b.m[4]);
        Vec4 tv, ts;
        MathUtil::transformVec4(a.m, &v.x, &tv.x);
        MathUtil::Scalar::transformVec4(a.m, &v.x, &ts.x);
        EXPECT_EQ(tv, ts);
    }
}

TEST(MathUtilTest, TheOrdersReallyDiffer) {
    // Terms 1e8, 1, -1e8, 1: pairwise gives (1e8 + 1) + (-1e8 + 1) = 0, left to
    // right ((1e8 + 1) - 1e8) + 1 = 1.
    Mat4 a;
    a.setZero();
    // These four entries form the first row, so with a vector of ones they are the terms
    // themselves. Floats near 1e8 are 8 apart, which is why adding 1 to either large term is lost.
    a.m[0] = 1e8f;
    a.m[4] = 1.0f;
    a.m[8] = -1e8f;
    a.m[12] = 1.0f;
    const Vec4 ones(1, 1, 1, 1);
    Vec4 tv, ts;
    MathUtil::transformVec4(a.m, &ones.x, &tv.x);
    MathUtil::Scalar::transformVec4(a.m, &ones.x, &ts.x);
    EXPECT_BITS(tv.x, 0.0f);
    EXPECT_BITS(ts.x, 1.0f);

    Mat4 b;
    b.setZero();
    // A first column of ones feeds the same four terms into m[0] of the product.
    b.m[0] = b.m[1] = b.m[2] = b.m[3] = 1.0f;
    Mat4 pv, ps;
    MathUtil::multiplyMatrix(a.m, b.m, pv.m);
    MathUtil::Scalar::multiplyMatrix(a.m, b.m, ps.m);
    EXPECT_BITS(pv.m[0], 0.0f);
    EXPECT_BITS(ps.m[0], 1.0f);
}

TEST(MathUtilTest, NegationSignOfZero) {
    Mat4 a;
    a.m[1] = 2.5f;
    Mat4 vec, sca;
    // The vector kernel subtracts from zero and the scalar one flips the sign bit, so they differ
    // only where an element is zero.
    MathUtil::negateMatrix(a.m, vec.m);
    MathUtil::Scalar::negateMatrix(a.m, sca.m);
    EXPECT_BITS(vec.m[0], -1.0f);
    EXPECT_BITS(vec.m[1], -2.5f);
    EXPECT_BITS(vec.m[2], 0.0f);   // 0 - 0 stays +0
    EXPECT_BITS(sca.m[2], -0.0f);  // sign flip
    EXPECT_BITS(sca.m[1], -2.5f);
}

TEST(MathUtilTest, KernelsMayWriteOverTheirInputs) {
    std::mt19937 rng(5);
    const Mat4 a = randomMatrix(rng, false);
    const Mat4 b = randomMatrix(rng, false);
    Mat4 expected;
    // Computed into a separate destination first, as the reference for the overlapping calls that
    // follow.
    MathUtil::multiplyMatrix(a.m, b.m, expected.m);

    Mat4 left = a;
    MathUtil::multiplyMatrix(left.m, b.m, left.m);
    expectSameMatrix(left.m, expected.m);
    Mat4 right = b;
    MathUtil::multiplyMatrix(a.m, right.m, right.m);
    expectSameMatrix(right.m, expected.m);
    Mat4 sleft = a;
    Mat4 sexpected;
    MathUtil::Scalar::multiplyMatrix(a.m, b.m, sexpected.m);
    MathUtil::Scalar::multiplyMatrix(sleft.m, b.m, sleft.m);
    expectSameMatrix(sleft.m, sexpected.m);

    Mat4 square = a;
    Mat4 squareExpected;
    MathUtil::multiplyMatrix(a.m, a.m, squareExpected.m);
    // Both inputs and the output are one array, so a kernel that stored a column before reading
    // everything it still needs would spoil its own operands.
    MathUtil::multiplyMatrix(square.m, square.m, square.m);
    expectSameMatrix(square.m, squareExpected.m);

    Mat4 t = a;
    MathUtil::transposeMatrix(t.m, t.m);
    MathUtil::transposeMatrix(t.m, t.m);
    expectSameMatrix(t.m, a.m);

    Vec4 v(1, 2, 3, 4);
    Vec4 vExpected;
    MathUtil::transformVec4(a.m, &v.x, &vExpected.x);
    MathUtil::transformVec4(a.m, &v.x, &v.x);
    EXPECT_EQ(v, vExpected);

    float p[3] = {1, 2, 3};
    // p holds just three floats, so this overload must not store a fourth component.
    MathUtil::transformVec4(a.m, p[0], p[1], p[2], 1.0f, p);
    // Summed left to right, unlike the pairwise order expected from the overload that takes a
    // whole vector.
    EXPECT_BITS(p[0], 1 * a.m[0] + 2 * a.m[4] + 3 * a.m[8] + 1 * a.m[12]);
    EXPECT_BITS(p[2], 1 * a.m[2] + 2 * a.m[6] + 3 * a.m[10] + 1 * a.m[14]);
}

TEST(MathUtilTest, ScalarHelpers) {
    float x = 0.0f;
    // The step is the remaining distance times elapsed / (elapsed + response): 10 * 1 / (1 + 1) =
    // 5. With zero elapsed time the fraction is 0 and x keeps its value.
    MathUtil::smooth(&x, 10.0f, 1.0f, 1.0f);
    EXPECT_BITS(x, 5.0f);
    MathUtil::smooth(&x, 0.0f, 0.0f, 1.0f);  // no time passed
    EXPECT_BITS(x, 5.0f);
    // Rising uses riseTime, falling fallTime.
    float up = 0.0f, down = 10.0f;
    MathUtil::smooth(&up, 10.0f, 1.0f, 1.0f, 3.0f);
    // Falling uses the last argument: -10 * 1 / (1 + 3) = -2.5, so the value ends at 7.5, while
    // the rising call above moves half the way.
    MathUtil::smooth(&down, 0.0f, 1.0f, 1.0f, 3.0f);
    EXPECT_BITS(up, 5.0f);
    EXPECT_BITS(down, -10.0f * 1.0f / 4.0f + 10.0f);
    EXPECT_BITS(MathUtil::lerp(2.0f, 4.0f, 0.25f), 0.75f * 2.0f + 4.0f * 0.25f);
}

}  // namespace
}  // namespace stage2d
