/*
 * Pins down the 4x4 matrix class: storage order, the static builders, multiplication, inversion,
 * decomposition and the view helpers. Builders are mostly checked bit for bit against hand-written
 * entries, which fixes the sign of zero and the rounding of the formula; results that pass through
 * longer arithmetic get a tolerance instead. Matrices are column-major and multiply column
 * vectors, so the translation sits in m[12] to m[14] and the right-hand factor of a product acts
 * first. Several tests prefill the destination with a recognisable value to tell what a call wrote
 * and what it left alone.
 */
#include "foundation/math/Mat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/math/MathTestUtil.h"
#include "foundation/math/Quaternion.h"

namespace stage2d {
namespace {

// Compares bits, so a matrix holding -0 where +0 is expected fails; the trace names the index,
// since the failing expression reads the same on every pass.
void expectSameMatrix(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("m[" + std::to_string(i) + "]");
        EXPECT_BITS(actual.m[i], expected.m[i]);
    }
}

// Supplies a destination in which an element that a builder skips, or a matrix it must not touch,
// can be recognised afterwards.
Mat4 filledWith(float value) {
    Mat4 m;
    for (float& f : m.m) f = value;
    return m;
}

TEST(Mat4Test, LayoutIsColumnMajor) {
    // The sixteen-argument constructor reads row by row while m stores columns, so the second
    // argument, 2, lands in m[4]. The array constructor below takes storage order and copies it
    // straight through.
    const Mat4 rows(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const float columns[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    EXPECT_EQ(std::memcmp(rows.m, columns, sizeof(columns)), 0);
    EXPECT_EQ(std::memcmp(Mat4(columns).m, columns, sizeof(columns)), 0);

    Mat4 t;
    Mat4::createTranslation(1, 2, 3, &t);
    EXPECT_BITS(t.m[12], 1.0f);
    EXPECT_BITS(t.m[13], 2.0f);
    EXPECT_BITS(t.m[14], 3.0f);
    EXPECT_TRUE(Mat4().isIdentity());
    Mat4 z;
    z.setZero();
    z.setIdentity();
    EXPECT_TRUE(z.isIdentity());
}

TEST(Mat4Test, IsIdentityComparesBits) {
    Mat4 m;
    // -0.0f == 0.0f holds for floats, so this element is rejected only because the bits are
    // compared.
    m.m[1] = -0.0f;
    EXPECT_FALSE(m.isIdentity());
    m.m[1] = 0.0f;
    EXPECT_TRUE(m.isIdentity());
}

TEST(Mat4Test, Perspective) {
    Mat4 p = filledWith(9.0f);
    Mat4::createPerspective(60.0f, 4.0f / 3.0f, 1.0f, 1000.0f, &p);
    // Half the field of view in radians. The expressions below keep a fixed grouping of
    // operations, because regrouping them could change the last bit that EXPECT_BITS compares.
    const float theta = 60.0f * 0.0174532924f * 0.5f;
    const float factor = 1.0f / test::libTan(theta);
    const float fn = 1.0f / (1000.0f - 1.0f);
    EXPECT_BITS(p.m[5], factor);
    EXPECT_NEAR(p.m[5], 1.7320508f, 1e-6f);
    EXPECT_BITS(p.m[0], (1.0f / (4.0f / 3.0f)) * factor);
    EXPECT_BITS(p.m[10], -((1.0f + 1000.0f) * fn));
    EXPECT_BITS(p.m[11], -1.0f);
    EXPECT_BITS(p.m[14], 1000.0f * -2.0f * 1.0f * fn);
    // The remaining elements must have been overwritten with +0, since the matrix started out full
    // of 9.
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
        EXPECT_BITS(p.m[i], 0.0f);
    }
}

TEST(Mat4Test, DegenerateFieldOfViewLeavesDestinationUntouched) {
    struct Case {
        float fov;
        bool written;
    };
    // The tangent of the half-angle is zero or unbounded at multiples of 180 degrees, so those
    // inputs are refused. 0.0001 degrees gives a half-angle of about 8.7e-7 radians, which is also
    // too small.
    const std::vector<Case> cases =
        {
            {0.0f, false},    {180.0f, false},  {360.0f, false},
            {-180.0f, false}, {0.0001f, false},  // half-angle below 1e-6
            {1.0f, true},     {90.0f, true},    {179.0f, true},
            {540.0f, true},  // its rounded half-angle is no exact multiple of pi/2
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fov);
        Mat4 p = filledWith(9.0f);
        Mat4::createPerspective(c.fov, 1.5f, 1.0f, 100.0f, &p);
        // m[11] starts as 9 and a perspective matrix stores -1 there, so this element alone tells
        // whether the destination was written.
        EXPECT_EQ(p.m[11] == -1.0f, c.written);
        if (!c.written) {
            expectSameMatrix(p, filledWith(9.0f));
        }
    }
}

TEST(Mat4Test, Orthographic) {
    Mat4 o = filledWith(9.0f);
    Mat4::createOrthographicOffCenter(0, 100, 0, 50, -1, 1, &o);
    // The scales are 2/100, 2/50 and 2/(-1 - 1). The x and y offsets are 100/-100 and 50/-50. The
    // depth offset is (-1 + 1)/(-1 - 1), which is 0 divided by -2 and hence -0.
    const std::vector<std::pair<int, float>> expected = {{0, 0.02f},  {5, 0.04f},  {10, -1.0f}, {12, -1.0f},
                                                         {13, -1.0f}, {14, -0.0f}, {15, 1.0f}};
    Mat4 want;
    want.setZero();
    for (const auto& [i, v] : expected) want.m[i] = v;
    expectSameMatrix(o, want);

    Mat4 centred, offCentre;
    Mat4::createOrthographic(640, 480, -1024, 1024, &centred);
    Mat4::createOrthographicOffCenter(-320, 320, -240, 240, -1024, 1024, &offCentre);
    expectSameMatrix(centred, offCentre);
}

TEST(Mat4Test, RotationBuilders) {
    const float angle = 0.3f;
    const float c = test::libCos(angle), s = test::libSin(angle);
    struct Case {
        std::string name;
        void (*build)(float, Mat4*);
        std::vector<std::pair<int, float>> entries;
    };
    const std::vector<Case> cases = {
        {"x", &Mat4::createRotationX, {{5, c}, {6, s}, {9, -s}, {10, c}}},
        {"y", &Mat4::createRotationY, {{0, c}, {2, -s}, {8, s}, {10, c}}},
        {"z", &Mat4::createRotationZ, {{0, c}, {1, s}, {4, -s}, {5, c}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mat4 r;
        k.build(angle, &r);
        Mat4 want;
        // want starts as the identity, so the table lists only the four entries that the rotation
        // changes.
        for (const auto& [i, v] : k.entries) want.m[i] = v;
        expectSameMatrix(r, want);
    }

    // An axis of length 2 is normalised first; m[10] is (1 - c) + c in float,
    // whereas createRotationZ stores an exact 1.
    const float big = 2.5f;
    const float cb = test::libCos(big), sb = test::libSin(big);
    Mat4 axis2, axis1, axisQuarter, z;
    Mat4::createRotation(Vec3(0, 0, 2), big, &axis2);
    Mat4::createRotation(Vec3(0, 0, 1), big, &axis1);
    Mat4::createRotation(Vec3(0, 0, 0.25f), big, &axisQuarter);  // short axes too
    Mat4::createRotationZ(big, &z);
    expectSameMatrix(axis2, axis1);
    expectSameMatrix(axisQuarter, axis1);
    EXPECT_BITS(axis2.m[10], (1.0f - cb) * 1.0f * 1.0f + cb);
    EXPECT_BITS(axis2.m[1], sb);
    EXPECT_BITS(z.m[10], 1.0f);

    // A zero axis is not rejected: only the cosine survives on the diagonal.
    Mat4 zero;
    Mat4::createRotation(Vec3(0, 0, 0), big, &zero);
    // With a zero axis the (1 - c) and sine terms vanish, leaving 0 + c on the diagonal and 0
    // beside it, so the result is not a rotation.
    EXPECT_BITS(zero.m[0], cb);
    EXPECT_BITS(zero.m[1], 0.0f);
}

TEST(Mat4Test, QuaternionRotationMatchesAxisAngle) {
    const Vec3 axis = Vec3(1, 2, 3).getNormalized();
    const float angle = 1.1f;
    Mat4 fromAxis, fromQuat;
    Mat4::createRotation(axis, angle, &fromAxis);
    Mat4::createRotation(Quaternion(axis, angle), &fromQuat);
    for (int i = 0; i < 16; ++i) {
        // The two builders reach the same rotation through different arithmetic, so only closeness
        // can be asked for.
        EXPECT_NEAR(fromQuat.m[i], fromAxis.m[i], 2e-6f) << i;
    }
}

TEST(Mat4Test, MultiplyInPlaceEqualsStatic) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-10, 10);
    Mat4 a, b;
    for (int i = 0; i < 16; ++i) {
        a.m[i] = d(rng);
        b.m[i] = d(rng);
    }
    Mat4 product;
    Mat4::multiply(a, b, &product);
    Mat4 inPlace = a;
    inPlace.multiply(b);
    expectSameMatrix(inPlace, product);
    expectSameMatrix(a * b, product);

    // Post-multiplication: translating then scaling moves the point by the scaled offset.
    Mat4 m;
    m.translate(1, 2, 3);
    m.scale(2);
    Vec3 p(1, 1, 1);
    // m is translation times scale, so the point is scaled to (2, 2, 2) first and the unscaled
    // offset (1, 2, 3) is then added.
    m.transformPoint(&p);
    EXPECT_EQ(p, Vec3(3, 4, 5));
}

TEST(Mat4Test, TransformVectorAndPoint) {
    Mat4 t;
    Mat4::createTranslation(10, 20, 30, &t);
    Vec3 dir;
    t.transformVector(Vec3(1, 2, 3), &dir);
    EXPECT_EQ(dir, Vec3(1, 2, 3));  // w = 0: translation ignored
    Vec3 point;
    t.transformPoint(Vec3(1, 2, 3), &point);
    EXPECT_EQ(point, Vec3(11, 22, 33));
    Vec3 explicitW;
    // The fourth component multiplies the translation: 1 + 2 * 10 = 21, 2 + 2 * 20 = 42, 3 + 2 *
    // 30 = 63.
    t.transformVector(1, 2, 3, 2, &explicitW);
    EXPECT_EQ(explicitW, Vec3(21, 42, 63));

    Vec4 v(1, 2, 3, 1);
    t.transformVector(&v);
    EXPECT_EQ(v, Vec4(11, 22, 33, 1));
    EXPECT_EQ(t * Vec4(1, 0, 0, 0), Vec4(1, 0, 0, 0));
}

TEST(Mat4Test, Inverse) {
    Mat4 zero;
    zero.setZero();
    Mat4 z = zero;
    EXPECT_FALSE(z.inverse());
    expectSameMatrix(z, zero);
    // There is no failure flag here: for a singular matrix getInversed hands back the original
    // values, so a caller who must know has to use inverse.
    expectSameMatrix(zero.getInversed(), zero);

    Mat4 t;
    Mat4::createTranslation(1, 2, 3, &t);
    ASSERT_TRUE(t.inverse());
    Mat4 back;
    Mat4::createTranslation(-1, -2, -3, &back);
    // Plain equality rather than bits, so a zero of either sign is accepted in the inverse.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.m[i], back.m[i]) << i;

    // The determinant threshold: 2e-37 and below counts as singular.
    struct Case {
        float diagonal;
        bool invertible;
    };
    // With the same value in all four diagonal places the determinant is its fourth power: 1e-10
    // gives 1e-40, below the threshold, while 1e-9 gives 1e-36, just above it.
    const std::vector<Case> cases = {{1e-10f, false}, {1e-9f, true}, {0.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagonal);
        Mat4 d;
        Mat4::createScale(c.diagonal, c.diagonal, c.diagonal, &d);
        d.m[15] = c.diagonal;
        const Mat4 before = d;
        EXPECT_EQ(d.inverse(), c.invertible);
        if (!c.invertible) expectSameMatrix(d, before);
    }

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-4, 4);
    for (int round = 0; round < 20; ++round) {
        Mat4 m;
        for (float& f : m.m) f = dist(rng);
        // A small determinant magnifies rounding errors in the inverse, which could push the
        // product past the 1e-4 tolerance below.
        if (std::fabs(m.determinant()) < 1.0f) continue;  // keep to well-conditioned ones
        Mat4 inv = m;
        ASSERT_TRUE(inv.inverse());
        expectSameMatrix(m.getInversed(), inv);
        const Mat4 id = m * inv;
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(id.m[i], Mat4::IDENTITY.m[i], 1e-4f) << i;
        }
    }
}

TEST(Mat4Test, Determinant) {
    // Upper triangular, so the determinant is the diagonal product 2 * 3 * 4 * 1; the entries 5, 6
    // and 7 contribute nothing.
    const Mat4 m(2, 0, 0, 5, 0, 3, 0, 6, 0, 0, 4, 7, 0, 0, 0, 1);
    EXPECT_BITS(m.determinant(), 24.0f);
    const Mat4 swapRows(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_BITS(swapRows.determinant(), -1.0f);
}

TEST(Mat4Test, Decompose) {
    struct Case {
        std::string name;
        Mat4 m;
        bool ok;
        Vec3 scale;
        Quaternion rotation;
    };
    Mat4 scale234;
    Mat4::createScale(2, 3, -4, &scale234);
    Mat4 flat;
    Mat4::createScale(0, 1, 1, &flat);
    // The mirrored case expects the negative sign to come back on z, with an identity rotation.
    // Each half turn has a 3x3 trace of 1 - 1 - 1 = -1, where w is 0 and cannot be divided by, so
    // the quaternion has to be found from the diagonal.
    const std::vector<Case> cases = {
        {"mirrored scale", scale234, true, {2, 3, -4}, {0, 0, 0, 1}},
        {"half turn about x", Mat4(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), true, {1, 1, 1}, {1, 0, 0, 0}},
        {"half turn about y", Mat4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), true, {1, 1, 1}, {0, 1, 0, 0}},
        {"half turn about z", Mat4(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), true, {1, 1, 1}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 scale;
        Quaternion rotation(9, 9, 9, 9);
        Vec3 translation(9, 9, 9);
        EXPECT_EQ(c.m.decompose(&scale, &rotation, &translation), c.ok);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(rotation, c.rotation);
        EXPECT_EQ(translation, Vec3(0, 0, 0));
    }

    // A zero scale: the scale is still written, the rotation is not.
    Vec3 scale;
    Quaternion rotation(9, 9, 9, 9);
    EXPECT_FALSE(flat.decompose(&scale, &rotation, nullptr));
    EXPECT_EQ(scale, Vec3(0, 1, 1));
    EXPECT_EQ(rotation, Quaternion(9, 9, 9, 9));
    // Scale alone can still be read from this matrix; only the rotation is undefined, because the
    // x axis has no length.
    EXPECT_TRUE(flat.getScale(&scale));
    EXPECT_FALSE(flat.getRotation(&rotation));

    // Translation alone never fails; null outputs are allowed.
    Mat4 t;
    Mat4::createTranslation(4, 5, 6, &t);
    Vec3 tr;
    EXPECT_TRUE(flat.decompose(nullptr, nullptr, &tr));
    EXPECT_TRUE(t.decompose(nullptr, nullptr, &tr));
    EXPECT_EQ(tr, Vec3(4, 5, 6));
    t.getTranslation(&tr);
    EXPECT_EQ(tr, Vec3(4, 5, 6));
    t.getTranslation(nullptr);

    // A general rotation, scaled and moved, comes back.
    const Quaternion q(Vec3(1, -2, 0.5f), 2.0f);
    Mat4 trs;
    Mat4::createTranslation(7, 8, 9, &trs);
    trs.rotate(q);
    // Scaling last makes the matrix translation * rotation * scale, so each axis column is a
    // rotated unit vector times its own factor, which is what decompose takes apart.
    trs.scale(1.5f, 2.0f, 0.5f);
    Quaternion got;
    ASSERT_TRUE(trs.decompose(&scale, &got, &tr));
    EXPECT_NEAR(scale.x, 1.5f, 1e-5f);
    EXPECT_NEAR(scale.y, 2.0f, 1e-5f);
    EXPECT_NEAR(scale.z, 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(got.x * q.x + got.y * q.y + got.z * q.z + got.w * q.w), 1.0f, 1e-5f);
    EXPECT_EQ(tr, Vec3(7, 8, 9));
}

// Near half turns the trace is about -1, so the rotation is read from the
// largest diagonal term; a general axis puts weight in every off-diagonal term.
TEST(Mat4Test, DecomposeHalfTurnsFromTheLargestDiagonal) {
    struct Case {
        std::string name;
        Vec3 axis;
    };
    const std::vector<Case> cases = {
        {"x largest", {3, 1, -2}},
        {"y largest", {1, 3, 2}},
        {"z largest, x above y", {2, -1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion q(c.axis, 3.1412f);  // w about 2e-4
        Mat4 m;
        Mat4::createRotation(q, &m);
        // The sum equals 4 * w * w, about 1.5e-7 here. If the angle were moved further from a half
        // turn this would stop the test rather than let it pass through the other branch.
        ASSERT_LE(m.m[0] + m.m[5] + m.m[10] + 1.0f, 1e-6f);  // not the trace branch
        Quaternion got;
        ASSERT_TRUE(m.decompose(nullptr, &got, nullptr));
        // q and -q are the same rotation.
        const float sign = got.x * q.x + got.y * q.y + got.z * q.z + got.w * q.w < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(got.x, sign * q.x, 2e-6f);
        EXPECT_NEAR(got.y, sign * q.y, 2e-6f);
        EXPECT_NEAR(got.z, sign * q.z, 2e-6f);
        EXPECT_NEAR(got.w, sign * q.w, 2e-6f);
    }
}

TEST(Mat4Test, DirectionVectorsAndNegation) {
    const Mat4 m(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1);  // rows
    Vec3 v;
    m.getRightVector(&v);
    // The right vector is the first column, which runs down the rows as 1, 4, 7. Up and back are
    // the second and third columns, and the opposite directions are their negations.
    EXPECT_EQ(v, Vec3(1, 4, 7));
    m.getLeftVector(&v);
    EXPECT_EQ(v, Vec3(-1, -4, -7));
    m.getUpVector(&v);
    EXPECT_EQ(v, Vec3(2, 5, 8));
    m.getDownVector(&v);
    EXPECT_EQ(v, Vec3(-2, -5, -8));
    m.getBackVector(&v);
    EXPECT_EQ(v, Vec3(3, 6, 9));
    m.getForwardVector(&v);
    EXPECT_EQ(v, Vec3(-3, -6, -9));
    Mat4 zeros;
    zeros.setZero();
    zeros.getDownVector(&v);
    EXPECT_BITS(v.x, -0.0f);  // sign flip

    // Matrix negation is 0 - element: zeros stay +0.
    const Mat4 n = Mat4().getNegated();
    EXPECT_BITS(n.m[0], -1.0f);
    EXPECT_BITS(n.m[1], 0.0f);
    expectSameMatrix(m.getTransposed().getTransposed(), m);
    EXPECT_BITS(m.getTransposed().m[1], 2.0f);
}

TEST(Mat4Test, LookAtAndBillboard) {
    Mat4 view;
    // The up vector has length 2 on purpose: the expected axes are still unit vectors, so its
    // length must drop out.
    Mat4::createLookAt(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 2, 0), &view);
    Mat4 expected;
    expected.m[12] = -0.0f;  // each translation term is a negated dot product
    expected.m[13] = -0.0f;
    expected.m[14] = -5.0f;
    expectSameMatrix(view, expected);

    Mat4 nine;
    Mat4::createLookAt(0, 0, 5, 0, 0, 0, 0, 2, 0, &nine);
    expectSameMatrix(nine, view);

    // Camera on the object and no forward vector: a pure translation.
    const Vec3 obj(1, 2, 3);
    Mat4 bb = filledWith(9.0f);
    Mat4::createBillboard(obj, obj, Vec3(0, 1, 0), &bb);
    Mat4 translation;
    Mat4::createTranslation(obj, &translation);
    expectSameMatrix(bb, translation);

    // With a forward vector the object faces against it.
    Mat4 facing;
    Mat4::createBillboard(obj, obj, Vec3(0, 1, 0), Vec3(0, 0, -1), &facing);
    Mat4 look;
    Mat4::createLookAt(obj, obj - Vec3(0, 0, -1), Vec3(0, 1, 0), &look);
    EXPECT_BITS(facing.m[0], look.m[0]);
    // A view matrix holds the inverse of the camera's rotation, which for a rotation is its
    // transpose. The object's own axes therefore appear with row and column exchanged: m[1]
    // against m[4], m[6] against m[9].
    EXPECT_BITS(facing.m[1], look.m[4]);
    EXPECT_BITS(facing.m[6], look.m[9]);
    EXPECT_BITS(facing.m[12], 1.0f);

    // A distant camera: the object's forward vector points at it.
    Mat4 toward;
    Mat4::createBillboard(Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 1, 0), &toward);
    Vec3 forward;
    // The forward vector is the negated third column, so that column has to point away from the
    // camera, along -x.
    toward.getForwardVector(&forward);
    EXPECT_EQ(forward, Vec3(1, 0, 0));
}

}  // namespace
}  // namespace stage2d
