#include "foundation/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/math/MathTestUtil.h"
#include "foundation/math/Mat4.h"

namespace stage2d {
namespace {

void expectBits(const Quaternion& q, float x, float y, float z, float w) {
    EXPECT_BITS(q.x, x);
    EXPECT_BITS(q.y, y);
    EXPECT_BITS(q.z, z);
    EXPECT_BITS(q.w, w);
}

float norm(const Quaternion& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

TEST(QuaternionTest, SharedConstantsAreBuiltOnce) {
    std::vector<const Quaternion*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &Quaternion::identity(); });
    }
    for (std::thread& t : threads) t.join();
    for (const Quaternion* q : seen) EXPECT_EQ(q, &Quaternion::identity());
    expectBits(Quaternion::identity(), 0, 0, 0, 1);
    expectBits(Quaternion::zero(), 0, 0, 0, 0);
    EXPECT_TRUE(Quaternion().isIdentity());
    EXPECT_TRUE(Quaternion::zero().isZero());
    EXPECT_FALSE(Quaternion(0, 0, 0, -1).isIdentity());
}

TEST(QuaternionTest, FromAxisAngleNormalisesTheAxis) {
    const float pi = 3.14159274f;
    Quaternion q;
    Quaternion::createFromAxisAngle(Vec3(0, 0, 2), pi, &q);
    expectBits(q, 0.0f * test::libSin(pi * 0.5f), 0.0f * test::libSin(pi * 0.5f), test::libSin(pi * 0.5f),
               test::libCos(pi * 0.5f));
    const Quaternion ctor(Vec3(0, 0, 2), pi);
    EXPECT_EQ(ctor, q);
    // A zero axis is used as given.
    Quaternion::createFromAxisAngle(Vec3(0, 0, 0), 1.0f, &q);
    expectBits(q, 0, 0, 0, test::libCos(0.5f));
}

TEST(QuaternionTest, Inverse) {
    struct Case {
        std::string name;
        Quaternion in;
        bool ok;
        Quaternion out;
    };
    const std::vector<Case> cases = {
        {"unit: conjugate by the exact-1 shortcut", {0, 0, 0, 1}, true, {-0.0f, -0.0f, -0.0f, 1}},
        {"scaled", {0, 0, 0, 2}, true, {-0.0f, -0.0f, -0.0f, 0.5f}},
        {"general", {1, 1, 1, 1}, true, {-0.25f, -0.25f, -0.25f, 0.25f}},
        {"too short", {0, 0, 0, 0.0001f}, false, {0, 0, 0, 0.0001f}},
        {"zero", {0, 0, 0, 0}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q = c.in;
        EXPECT_EQ(q.inverse(), c.ok);
        expectBits(q, c.out.x, c.out.y, c.out.z, c.out.w);
        const Quaternion copy = c.in.getInversed();
        expectBits(copy, c.out.x, c.out.y, c.out.z, c.out.w);
    }
    expectBits(Quaternion(1, -2, 0, 4).getConjugated(), -1, 2, -0.0f, 4);
}

TEST(QuaternionTest, Normalize) {
    struct Case {
        Quaternion in, out;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0.0000005f}, {0, 0, 0, 0.0000005f}},  // norm below 1e-6: unchanged
        // The floor is on the norm: a squared norm of 2.5e-7 is still normalised.
        {{0, 0, 0, 0.0005f}, {0, 0, 0, 0.0005f * (1.0f / std::sqrt(0.0005f * 0.0005f))}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 1, 0, 0}, {0, 1, 0, 0}},
        {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        Quaternion q = c.in;
        q.normalize();
        expectBits(q, c.out.x, c.out.y, c.out.z, c.out.w);
        expectBits(c.in.getNormalized(), c.out.x, c.out.y, c.out.z, c.out.w);
    }
}

TEST(QuaternionTest, HamiltonProduct) {
    struct Case {
        Quaternion a, b, product;
    };
    const std::vector<Case> cases = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},   // i j = k
        {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}},  // j i = -k
        {{0, 0, 0, 1}, {1, 2, 3, 4}, {1, 2, 3, 4}},   // identity on the left
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
    };
    for (const Case& c : cases) {
        Quaternion out;
        Quaternion::multiply(c.a, c.b, &out);
        EXPECT_EQ(out, c.product);
        EXPECT_EQ(c.a * c.b, c.product);
        // dst may be either input.
        Quaternion left = c.a;
        Quaternion::multiply(left, c.b, &left);
        EXPECT_EQ(left, c.product);
        Quaternion right = c.b;
        Quaternion::multiply(c.a, right, &right);
        EXPECT_EQ(right, c.product);
    }
}

TEST(QuaternionTest, AxisAngleRoundTrip) {
    Vec3 axis(9, 9, 9);
    EXPECT_BITS(Quaternion().toAxisAngle(&axis), 0.0f);
    EXPECT_EQ(axis, Vec3(0, 0, 0));

    const Quaternion q(Vec3(0, 3, 4), 1.2f);
    const float angle = q.toAxisAngle(&axis);
    EXPECT_NEAR(angle, 1.2f, 1e-6f);
    EXPECT_NEAR(axis.y, 0.6f, 1e-6f);
    EXPECT_NEAR(axis.z, 0.8f, 1e-6f);

    // From a rotation matrix and back.
    Mat4 m;
    Mat4::createRotation(q, &m);
    const Quaternion back(m);
    EXPECT_NEAR(back.x, q.x, 1e-6f);
    EXPECT_NEAR(back.y, q.y, 1e-6f);
    EXPECT_NEAR(back.z, q.z, 1e-6f);
    EXPECT_NEAR(back.w, q.w, 1e-6f);

    // A matrix with no extractable rotation gives the identity here.
    Mat4 flat;
    Mat4::createScale(0, 1, 1, &flat);
    EXPECT_TRUE(Quaternion(flat).isIdentity());
    Quaternion untouched(1, 2, 3, 4);
    Quaternion::createFromRotationMatrix(flat, &untouched);
    EXPECT_EQ(untouched, Quaternion(1, 2, 3, 4));
}

TEST(QuaternionTest, Lerp) {
    const Quaternion a(0, 0, 0, 1), b(0, 0, 1, 0);
    Quaternion out;
    Quaternion::lerp(a, b, 0.5f, &out);
    expectBits(out, 0, 0, 0.5f, 0.5f);  // not normalised
    const Quaternion odd(0.1f, 0.2f, 0.3f, 0.4f), other(0.3f, 0.1f, 0.7f, 0.2f);
    Quaternion::lerp(odd, other, 0.0f, &out);
    EXPECT_EQ(out, odd);
    Quaternion::lerp(odd, other, 1.0f, &out);
    EXPECT_EQ(out, other);
}

TEST(QuaternionTest, FastSlerp) {
    const Quaternion a(Vec3(0, 0, 1), 0.2f);
    const Quaternion b(Vec3(1, 1, 0), 2.3f);
    Quaternion out;
    // The ends come back bit for bit, as do equal inputs at any t.
    Quaternion::slerp(a, b, 0.0f, &out);
    expectBits(out, a.x, a.y, a.z, a.w);
    Quaternion::slerp(a, b, 1.0f, &out);
    expectBits(out, b.x, b.y, b.z, b.w);
    Quaternion::slerp(a, a, 0.37f, &out);
    expectBits(out, a.x, a.y, a.z, a.w);

    // Between the ends it follows the exact great arc closely and stays unit length.
    const float cosTheta = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const double theta = std::acos(static_cast<double>(cosTheta));
    for (float t : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f}) {
        SCOPED_TRACE(t);
        Quaternion::slerp(a, b, t, &out);
        const double r1 = std::sin((1 - t) * theta) / std::sin(theta);
        const double r2 = std::sin(t * theta) / std::sin(theta);
        EXPECT_NEAR(out.x, a.x * r1 + b.x * r2, 2e-4);
        EXPECT_NEAR(out.y, a.y * r1 + b.y * r2, 2e-4);
        EXPECT_NEAR(out.z, a.z * r1 + b.z * r2, 2e-4);
        EXPECT_NEAR(out.w, a.w * r1 + b.w * r2, 2e-4);
        EXPECT_NEAR(norm(out), 1.0f, 1e-4f);
    }

    // The shorter arc: halfway between q and -q' lies near q' side, not through zero.
    const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
    Quaternion viaNeg, viaPos;
    Quaternion::slerp(a, negB, 0.5f, &viaNeg);
    Quaternion::slerp(a, b, 0.5f, &viaPos);
    EXPECT_NEAR(norm(viaNeg), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(viaNeg.x * viaPos.x + viaNeg.y * viaPos.y + viaNeg.z * viaPos.z + viaNeg.w * viaPos.w), 1.0f,
                1e-4f);
}

TEST(QuaternionTest, Squad) {
    const Quaternion q1(Vec3(0, 0, 1), 0.1f);
    const Quaternion q2(Vec3(0, 0, 1), 1.1f);
    const Quaternion s1(Vec3(0, 0, 1), 0.3f);
    const Quaternion s2(Vec3(0, 0, 1), 0.8f);
    Quaternion out;
    // At t = 0 and t = 1 the blend weight (t + t)(1 - t) is 0: the ends come back.
    Quaternion::squad(q1, q2, s1, s2, 0.0f, &out);
    EXPECT_NEAR(out.z, q1.z, 1e-6f);
    EXPECT_NEAR(out.w, q1.w, 1e-6f);
    Quaternion::squad(q1, q2, s1, s2, 1.0f, &out);
    EXPECT_NEAR(out.z, q2.z, 1e-6f);
    EXPECT_NEAR(out.w, q2.w, 1e-6f);
    // All four about one axis: the result is a rotation about it, of unit length
    // (to the precision that acosf near 1 allows).
    Quaternion::squad(q1, q2, s1, s2, 0.5f, &out);
    EXPECT_NEAR(norm(out), 1.0f, 1e-4f);
    EXPECT_BITS(out.x, 0.0f);
    EXPECT_BITS(out.y, 0.0f);
    // Equal inputs: the exact interpolation returns its first input untouched.
    Quaternion::squad(q1, q1, q1, q1, 0.4f, &out);
    EXPECT_EQ(out, q1);
    // No sign fold: between q and -q the exact interpolation gives q back
    // (abs(cos) is 1), where a folding one would stay at q or -q by the arc.
    const Quaternion q(0, 0, 1, 0), neg(0, 0, -1, 0);
    Quaternion::squad(q, neg, q, neg, 0.3f, &out);
    EXPECT_EQ(out, q);
}

}  // namespace
}  // namespace stage2d
