/*
 * Pins down the three- and four-component vectors: colour unpacking, cross products, angles,
 * normalising, smoothing, clamping and plain arithmetic. The two expectBits overloads compare a
 * whole vector with its expected components, and many tables feed them or a single EXPECT_BITS.
 * Quaternion serves as an independent reference for the four-component angle. Small integers are
 * used where a result should be exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/foundation/math/MathTestUtil.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"

namespace stage2d {
namespace {

static_assert(Vec3::UNIT_Z.z == 1.0f && Vec4::UNIT_W.w == 1.0f);
// Vec3 is three packed floats with no stricter alignment than a float, so it can lie anywhere in a
// float array.
static_assert(sizeof(Vec3) == 3 * sizeof(float) && alignof(Vec3) == alignof(float));
// Vec4 has to start on a 16-byte boundary, so an address that suits a Vec3 may not suit a Vec4.
static_assert(alignof(Vec4) == 16);

void expectBits(const Vec3& v, float x, float y, float z) {
    EXPECT_BITS(v.x, x);
    EXPECT_BITS(v.y, y);
    EXPECT_BITS(v.z, z);
}

void expectBits(const Vec4& v, float x, float y, float z, float w) {
    EXPECT_BITS(v.x, x);
    EXPECT_BITS(v.y, y);
    EXPECT_BITS(v.z, z);
    EXPECT_BITS(v.w, w);
}

TEST(Vec3Test, FromColorReadsTheLowThreeBytes) {
    struct Case {
        unsigned int color;
        float x, y, z;
    };
    // The bytes are read as 0xRRGGBB and divided by 255: 0xFF8000 gives 255, 128 and 0, so x = 1,
    // y = 128/255 and z = 0.
    const std::vector<Case> cases = {
        {0xFF8000u, 1.0f, 128.0f / 255.0f, 0.0f},
        {0xABFF8000u, 1.0f, 128.0f / 255.0f, 0.0f},  // top byte ignored
        {0x000000u, 0.0f, 0.0f, 0.0f},
        {0x0102FFu, 1.0f / 255.0f, 2.0f / 255.0f, 1.0f},
    };
    for (const Case& c : cases) {
        expectBits(Vec3::fromColor(c.color), c.x, c.y, c.z);
    }
    // The four-component form starts at the top byte and ends with the lowest in w. The same
    // integer therefore fills x from a different byte than it does in Vec3::fromColor.
    expectBits(Vec4::fromColor(0xFF000080u), 1.0f, 0.0f, 0.0f, 128.0f / 255.0f);
    expectBits(Vec4::fromColor(0x01020304u), 1.0f / 255.0f, 2.0f / 255.0f, 3.0f / 255.0f, 4.0f / 255.0f);
}

TEST(Vec3Test, CrossMayWriteIntoAnInput) {
    Vec3 out;
    Vec3::cross(Vec3(1, 0, 0), Vec3(0, 1, 0), &out);
    expectBits(out, 0, 0, 1);

    // All three components are formed before dst is written.
    Vec3 v(2, 3, 4);
    Vec3::cross(v, v, &v);
    expectBits(v, 0, 0, 0);

    Vec3 p(1, 2, 3);
    const Vec3 q(4, 5, 6);
    // The result is (-3, 6, -3). If p.x were stored early, y would become 3 * 4 - (-3) * 6 = 30,
    // so this case catches a cross product that writes as it goes.
    Vec3::cross(p, q, &p);
    expectBits(p, 2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4);

    Vec3 m(1, 2, 3);
    m.cross(q);
    EXPECT_EQ(m, p);
}

TEST(Vec3Test, AngleIsUnsigned) {
    struct Case {
        Vec3 p, q;
        float expected;
    };
    // The first atan2 argument is the length of the cross product, which drops its direction. For
    // (0, 2, 0) and (0, 0, -3) the cross product is (-6, 0, 0), so 6 is used with a dot product of
    // 0.
    const std::vector<Case> cases = {
        {{1, 0, 0}, {-1, 0, 0}, test::libAtan2(1e-37f, -1.0f)},
        {{1, 0, 0}, {0, 1, 0}, test::libAtan2(1.0f + 1e-37f, 0.0f)},
        {{1, 0, 0}, {1, 0, 0}, test::libAtan2(1e-37f, 1.0f)},
        {{0, 2, 0}, {0, 0, -3}, test::libAtan2(6.0f + 1e-37f, 0.0f)},
    };
    for (const Case& c : cases) {
        EXPECT_BITS(Vec3::angle(c.p, c.q), c.expected);
    }
    EXPECT_BITS(Vec3::angle({1, 0, 0}, {-1, 0, 0}), 3.14159274f);
}

TEST(Vec4Test, AngleTreatsVectorsAsQuaternions) {
    const Vec4 p(0, 0, 0, 1);
    const Vec4 q(0, 0, 1, 0);
    // dz = p.w*q.z - p.z*q.w - p.x*q.y + p.y*q.x = 1.
    EXPECT_BITS(Vec4::angle(p, q), test::libAtan2(1.0f + 1e-37f, 0.0f));
    EXPECT_BITS(Vec4::angle(p, p), test::libAtan2(1e-37f, 1.0f));
    // As rotations p and -p are the same, but the dot product keeps its sign, so the angle between
    // them is pi and not 0.
    EXPECT_BITS(Vec4::angle(p, Vec4(0, 0, 0, -1)), test::libAtan2(1e-37f, -1.0f));

    // In general the first argument is the length of the vector part of
    // conj(p) x q (the Hamilton product); the integer inputs keep every term exact.
    const Vec4 a(1, 2, 3, 4), b(5, -6, 7, 8);
    // Negating the vector part conjugates a. The product is (-20, -48, 20) with w = 46, and that w
    // equals dot(a, b), so the expected angle is atan2(sqrt(3104), 46).
    const Quaternion d = Quaternion(-a.x, -a.y, -a.z, a.w) * Quaternion(b.x, b.y, b.z, b.w);
    EXPECT_BITS(Vec4::angle(a, b),
                test::libAtan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1e-37f, Vec4::dot(a, b)));
}

TEST(Vec3Vec4Test, NormalizeLeavesShortAndUnitVectorsAlone) {
    // The reciprocal is formed first, as in the rule under test, since 1 * third and 2 * third
    // must match to the bit. The length of (1, 2, 2) is 3.
    const float third = 1.0f / std::sqrt(9.0f);
    struct Case3 {
        Vec3 in, out;
    };
    const std::vector<Case3> cases3 = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1e-38f, 0, 0}, {1e-38f, 0, 0}},
        {{0, 0, 1}, {0, 0, 1}},
        {{0, -1, 0}, {0, -1, 0}},
        {{1, 2, 2}, {1 * third, 2 * third, 2 * third}},
        // The floor is on the length, not on the squared length (1e-38 here).
        {{1e-19f, 0, 0}, {1e-19f * (1.0f / std::sqrt(1e-19f * 1e-19f)), 0, 0}},
    };
    for (const Case3& c : cases3) {
        Vec3 v = c.in;
        v.normalize();
        expectBits(v, c.out.x, c.out.y, c.out.z);
        const Vec3 copy = c.in.getNormalized();
        expectBits(copy, c.out.x, c.out.y, c.out.z);
    }

    struct Case4 {
        Vec4 in, out;
    };
    const float half = 1.0f / std::sqrt(4.0f);
    const std::vector<Case4> cases4 = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 1e-38f, 0, 0}, {0, 1e-38f, 0, 0}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{1, 1, 1, 1}, {half, half, half, half}},
        {{0, 0, 0, -1e-19f}, {0, 0, 0, -1e-19f * (1.0f / std::sqrt(1e-19f * 1e-19f))}},
    };
    for (const Case4& c : cases4) {
        Vec4 v = c.in;
        v.normalize();
        expectBits(v, c.out.x, c.out.y, c.out.z, c.out.w);
        const Vec4 copy = c.in.getNormalized();
        expectBits(copy, c.out.x, c.out.y, c.out.z, c.out.w);
    }
}

TEST(Vec3Test, SmoothMovesTowardTheTarget) {
    struct Case {
        float elapsed, response;
        Vec3 expected;
    };
    // The share of the way covered is elapsed / (elapsed + response): 1 / 2 of 10 is 5 and 3 / 4
    // of 10 is 7.5. Zero or negative elapsed time leaves the vector where it is; for -1 and 1 that
    // divisor would be zero.
    const std::vector<Case> cases = {
        {1, 1, {5, 0, 0}},
        {0, 1, {0, 0, 0}},
        {-1, 1, {0, 0, 0}},
        {3, 1, {7.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        Vec3 v(0, 0, 0);
        v.smooth(Vec3(10, 0, 0), c.elapsed, c.response);
        EXPECT_EQ(v, c.expected);
    }
}

TEST(Vec4Test, NegateFlipsTheSignBit) {
    Vec4 v(0, 1, 0, 0);
    v.negate();
    // Zeros have to turn into -0.0f. Computing 0 - v would give +0.0f for them.
    expectBits(v, -0.0f, -1.0f, -0.0f, -0.0f);
}

TEST(Vec3Vec4Test, ClampAndArithmetic) {
    Vec3 v3(5, -5, 0.5f);
    v3.clamp(Vec3(0, 0, 0), Vec3(1, 1, 1));
    EXPECT_EQ(v3, Vec3(1, 0, 0.5f));
    Vec4 v4;
    // In w the lower limit 3 lies above the upper limit 2, and the result is 2.
    Vec4::clamp(Vec4(5, -5, 0.5f, 2), Vec4(0, 0, 0, 3), Vec4(1, 1, 1, 2), &v4);
    EXPECT_EQ(v4, Vec4(1, 0, 0.5f, 2));  // min above max: max wins

    // The constructor that takes two points yields second minus first, the vector from one to the
    // other.
    EXPECT_EQ(Vec3(Vec3(1, 2, 3), Vec3(4, 6, 8)), Vec3(3, 4, 5));
    EXPECT_EQ(Vec4(Vec4(1, 2, 3, 4), Vec4(4, 6, 8, 10)), Vec4(3, 4, 5, 6));
    EXPECT_BITS(Vec3(1, 2, 2).length(), 3.0f);
    EXPECT_BITS(Vec3(0, 0, 0).distanceSquared(Vec3(1, 2, 2)), 9.0f);
    EXPECT_BITS(Vec4(1, 1, 1, 1).length(), 2.0f);
    EXPECT_BITS(Vec4(0, 0, 0, 0).distance(Vec4(2, 2, 2, 2)), 4.0f);
    EXPECT_BITS(Vec4::dot(Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8)), 70.0f);
    EXPECT_TRUE(Vec4::ONE.isOne());
    EXPECT_TRUE(Vec4::ZERO.isZero());
    // One negative component is enough to make a vector non-zero.
    EXPECT_FALSE(Vec4(0, 0, -0.5f, 0).isZero());
    Vec4 s(1, 2, 3, 4);
    s.scale(2);
    EXPECT_EQ(s, Vec4(2, 4, 6, 8));
    Vec4 sum;
    Vec4::add(Vec4(1, 2, 3, 4), Vec4(1, 1, 1, 1), &sum);
    EXPECT_EQ(sum, Vec4(2, 3, 4, 5));
    sum.subtract(Vec4(2, 3, 4, 5));
    EXPECT_TRUE(sum.isZero());
}

}  // namespace
}  // namespace stage2d
