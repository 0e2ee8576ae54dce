/*
 * Compares the deprecated free-function math wrappers with the Mat4 and vector calls they stand
 * for. The function rows() builds a table in which each entry pairs two closures, one going
 * through the wrappers and one doing the same work without them; both flatten their results to
 * floats, and the first test requires the two lists to be equal. The later tests cover what such a
 * pairing does not: interpolation against its formula, outputs that are also inputs, a singular
 * matrix, and a perspective divide with known coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/deprecated/MathWrappers.h"

namespace stage2d {
namespace {

namespace d = deprecated;

using Floats = std::vector<float>;

// Flattens the 16 elements in storage order, so comparing two results compares whole matrices.
Floats of(const Mat4& m) { return Floats(m.m, m.m + 16); }
Floats of(const Vec3& v) { return {v.x, v.y, v.z}; }

// Inputs shared by the rows: a matrix with a translation, a rotation and a
// projective last row, so that every element of a product matters.
Mat4 sampleMatrix() {
    // The values are given row by row: 3, 4, -2 form the translation column, and 0.1, 0, 0.2, 1.5
    // the last row. The matrix must stay invertible, because the mat4Inverse row dereferences the
    // returned pointer without a check.
    Mat4 m(2, 0.5f, 0, 3, 0.25f, 1.5f, -1, 4, 0, 1, 1, -2, 0.1f, 0, 0.2f, 1.5f);
    return m;
}
// These live at namespace scope, so the closures can use them without a capture. Their values also
// give easy results by hand: a2 has length 5, and a2 dot b2 is -3 - 8 = -11.
const Vec2 a2(3, -4), b2(-1, 2);
const Vec3 a3(1, 2, 3), b3(-2, 0.5f, 4);
const Vec4 a4(1, -2, 3, 0.5f), b4(4, 0, -1, 2);

// One row per forwarder family: the wrapper's result and the result of the
// math call it stands for, computed without the wrapper.
struct Row {
    std::string name;
    // Both closures of a row must return the same number of floats in the same order, since the
    // lists are compared as wholes.
    std::function<Floats()> wrapper;
    std::function<Floats()> math;
};

std::vector<Row> rows() {
    // Static because the closures run after rows() has returned; an ordinary local captured by
    // reference would be gone by then.
    static const Mat4 m = sampleMatrix();
    return {
        {"mat4Fill",
         [&] {
             Mat4 out;
             // The wrapper returns a pointer to its output, so checking through that pointer
             // covers the return value as well.
             return of(*d::mat4Fill(&out, m.m));
         },
         [&] { return of(m); }},
        {"mat4Assign",
         [&] {
             Mat4 out;
             return of(*d::mat4Assign(&out, &m));
         },
         [&] { return of(m); }},
        {"mat4Identity",
         [] {
             // Starts from a matrix that is not the identity, so a wrapper that wrote nothing
             // would be noticed.
             Mat4 out = sampleMatrix();
             return of(*d::mat4Identity(&out));
         },
         [] { return of(Mat4::IDENTITY); }},
        {"mat4Inverse",
         [&] {
             Mat4 out;
             return of(*d::mat4Inverse(&out, &m));
         },
         [&] { return of(m.getInversed()); }},
        {"mat4Transpose",
         [&] {
             Mat4 out;
             return of(*d::mat4Transpose(&out, &m));
         },
         [&] { return of(m.getTransposed()); }},
        {"mat4Multiply",
         [&] {
             Mat4 out, r;
             Mat4::createRotationZ(0.3f, &r);
             // The two matrices do not commute, so swapped operands would change the result: the
             // last row of m * r depends on the angle, while that of r * m is simply m's.
             return of(*d::mat4Multiply(&out, &m, &r));
         },
         [&] {
             Mat4 r;
             Mat4::createRotationZ(0.3f, &r);
             return of(m * r);
         }},
        {"mat4Translation",
         [] {
             Mat4 out;
             return of(*d::mat4Translation(&out, 1, -2, 3));
         },
         [] {
             Mat4 t;
             Mat4::createTranslation(1, -2, 3, &t);
             return of(t);
         }},
        {"mat4RotationX/Y/Z",
         [] {
             Mat4 x, y, z;
             d::mat4RotationX(&x, 0.4f);
             d::mat4RotationY(&y, -1.1f);
             d::mat4RotationZ(&z, 2.0f);
             // One product checks all three wrappers. The angles differ, so exchanging two axes
             // does not go unnoticed.
             return of(x * y * z);
         },
         [] {
             Mat4 x, y, z;
             Mat4::createRotationX(0.4f, &x);
             Mat4::createRotationY(-1.1f, &y);
             Mat4::createRotationZ(2.0f, &z);
             return of(x * y * z);
         }},
        {"mat4RotationAxisAngle",
         [] {
             Mat4 out;
             // The axis has length of about 1.41, so the row also shows that wrapper and math call
             // treat an axis that is not normalized alike. It is a named object because the
             // wrapper takes a pointer.
             const Vec3 axis(1, 1, 0);
             return of(*d::mat4RotationAxisAngle(&out, &axis, 0.7f));
         },
         [] {
             Mat4 r;
             Mat4::createRotation(Vec3(1, 1, 0), 0.7f, &r);
             return of(r);
         }},
        {"mat4Scaling",
         [] {
             Mat4 out;
             return of(*d::mat4Scaling(&out, 2, 3, -1));
         },
         [] {
             Mat4 s;
             Mat4::createScale(2, 3, -1, &s);
             return of(s);
         }},
        {"mat4PerspectiveProjection",
         [] {
             Mat4 out;
             return of(*d::mat4PerspectiveProjection(&out, 60, 1.5f, 0.1f, 100));
         },
         [] {
             Mat4 p;
             Mat4::createPerspective(60, 1.5f, 0.1f, 100, &p);
             return of(p);
         }},
        {"mat4OrthographicProjection",
         [] {
             Mat4 out;
             return of(*d::mat4OrthographicProjection(&out, 0, 480, 0, 320, -1, 1));
         },
         [] {
             Mat4 o;
             Mat4::createOrthographicOffCenter(0, 480, 0, 320, -1, 1, &o);
             return of(o);
         }},
        {"mat4LookAt",
         [] {
             Mat4 out;
             const Vec3 eye(0, 0, 10), center(1, 2, 0), up(0, 1, 0);
             return of(*d::mat4LookAt(&out, &eye, &center, &up));
         },
         [] {
             Mat4 l;
             Mat4::createLookAt(Vec3(0, 0, 10), Vec3(1, 2, 0), Vec3(0, 1, 0), &l);
             return of(l);
         }},
        {"vec3 fill, assign, zero, scale",
         [] {
             Vec3 f, c, z(5, 5, 5), s;
             // z starts at 5, 5, 5 so that vec3Zero has something to overwrite.
             d::vec3Fill(&f, 1, 2, 3);
             d::vec3Assign(&c, &b3);
             d::vec3Zero(&z);
             d::vec3Scale(&s, &a3, -1.5f);
             return Floats{f.x, f.y, f.z, c.x, c.y, c.z, z.x, z.y, z.z, s.x, s.y, s.z};
         },
         [] {
             const Vec3 s = a3 * -1.5f;
             return Floats{1, 2, 3, b3.x, b3.y, b3.z, 0, 0, 0, s.x, s.y, s.z};
         }},
        {"vec3 length, lengthSq, dot",
         [] {
             // By hand, a3 has squared length 1 + 4 + 9 = 14, and a3 dot b3 is -2 + 1 + 12 = 11.
             return Floats{d::vec3Length(&a3), d::vec3LengthSq(&a3), d::vec3Dot(&a3, &b3)};
         },
         [] {
             return Floats{a3.length(), a3.lengthSquared(), a3.dot(b3)};
         }},
        {"vec3 add, subtract, cross, normalize",
         [] {
             Vec3 s, t, c, n;
             d::vec3Add(&s, &a3, &b3);
             d::vec3Subtract(&t, &a3, &b3);
             d::vec3Cross(&c, &a3, &b3);
             d::vec3Normalize(&n, &b3);
             // The sum comes first and the loop appends difference, cross product and normalized
             // vector; the math side has to keep this order.
             Floats r = of(s);
             for (const Vec3& v : {t, c, n}) r.insert(r.end(), {v.x, v.y, v.z});
             return r;
         },
         [] {
             Vec3 c;
             Vec3::cross(a3, b3, &c);
             Floats r = of(a3 + b3);
             for (const Vec3& v : {a3 - b3, c, b3.getNormalized()}) r.insert(r.end(), {v.x, v.y, v.z});
             return r;
         }},
        {"vec3 transforms",
         [&] {
             Vec3 p, v, c;
             d::vec3TransformPoint(&p, &a3, &m);
             d::vec3TransformDirection(&v, &a3, &m);
             // Unlike the two calls above, this one divides by the resulting w, which is why m
             // needs a projective last row.
             d::vec3TransformCoordinate(&c, &a3, &m);
             return Floats{p.x, p.y, p.z, v.x, v.y, v.z, c.x, c.y, c.z};
         },
         [&] {
             Vec3 p, v;
             m.transformPoint(a3, &p);
             m.transformVector(a3, &v);
             // For a3 = (1, 2, 3) w is 0.1 + 0 + 0.6 + 1.5 = 2.2 and x is 2 + 1 + 0 + 3 = 6,
             // giving about 2.727 after the divide. The comparison is exact, so the components are
             // divided one by one; multiplying by 1 / w could differ in the last bit.
             const Vec4 h = m * Vec4(a3.x, a3.y, a3.z, 1);
             return Floats{p.x, p.y, p.z, v.x, v.y, v.z, h.x / h.w, h.y / h.w, h.z / h.w};
         }},
        {"vec2 fill, assign, scale, add, subtract, normalize",
         [] {
             Vec2 f, c, s, p, q, n;
             d::vec2Fill(&f, 7, 8);
             d::vec2Assign(&c, &b2);
             d::vec2Scale(&s, &a2, 0.5f);
             d::vec2Add(&p, &a2, &b2);
             d::vec2Subtract(&q, &a2, &b2);
             d::vec2Normalize(&n, &a2);
             return Floats{f.x, f.y, c.x, c.y, s.x, s.y, p.x, p.y, q.x, q.y, n.x, n.y};
         },
         [] {
             // With a2 = (3, -4) and b2 = (-1, 2) these are (1.5, -2), (2, -2), (4, -6) and about
             // (0.6, -0.8).
             const Vec2 s = a2 * 0.5f, p = a2 + b2, q = a2 - b2, n = a2.getNormalized();
             return Floats{7, 8, b2.x, b2.y, s.x, s.y, p.x, p.y, q.x, q.y, n.x, n.y};
         }},
        {"vec2 length, lengthSq, dot",
         [] {
             return Floats{d::vec2Length(&a2), d::vec2LengthSq(&a2), d::vec2Dot(&a2, &b2)};
         },
         [] {
             return Floats{a2.length(), a2.lengthSquared(), a2.dot(b2)};
         }},
        {"vec4 fill, assign, scale, add, subtract, normalize",
         [] {
             Vec4 f, c, s, p, q, n;
             d::vec4Fill(&f, 1, 2, 3, 4);
             d::vec4Assign(&c, &b4);
             d::vec4Scale(&s, &a4, 3);
             d::vec4Add(&p, &a4, &b4);
             d::vec4Subtract(&q, &a4, &b4);
             d::vec4Normalize(&n, &a4);
             Floats r;
             // Four floats per vector in the order of the braced list, which the math side
             // repeats.
             for (const Vec4& v : {f, c, s, p, q, n}) r.insert(r.end(), {v.x, v.y, v.z, v.w});
             return r;
         },
         [] {
             Floats r;
             for (const Vec4& v : {Vec4(1, 2, 3, 4), b4, a4 * 3, a4 + b4, a4 - b4, a4.getNormalized()})
                 r.insert(r.end(), {v.x, v.y, v.z, v.w});
             return r;
         }},
        {"vec4 length, lengthSq, dot",
         [] {
             return Floats{d::vec4Length(&a4), d::vec4LengthSq(&a4), d::vec4Dot(&a4, &b4)};
         },
         [] {
             return Floats{a4.length(), a4.lengthSquared(), a4.dot(b4)};
         }},
        {"vec4 transform, both spellings",
         [&] {
             Vec4 t, u;
             d::vec4Transform(&t, &a4, &m);
             d::vec4MultiplyMat4(&u, &a4, &m);
             return Floats{t.x, t.y, t.z, t.w, u.x, u.y, u.z, u.w};
         },
         [&] {
             const Vec4 t = m * a4;
             // The one expected vector is listed twice because both wrappers must give m * a4. Its
             // x, for example, is 2 - 1 + 0 + 1.5 = 2.5.
             return Floats{t.x, t.y, t.z, t.w, t.x, t.y, t.z, t.w};
         }},
    };
}

TEST(MathWrappersTest, EachFamilyGivesWhatTheMathCallGives) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // Exact equality is meant: a wrapper that forwards does the same float operations as the
        // direct call, so no tolerance is needed.
        EXPECT_EQ(row.wrapper(), row.math());
    }
}

// Interpolation has no math call to forward to: check it against the formula
// at both ends and in between, outside [0, 1] too.
TEST(MathWrappersTest, InterpolationIsAPlusTheDifferenceTimesT) {
    Vec2 v2;
    Vec3 v3;
    Vec4 v4;
    // The t values and all coefficients are exact binary fractions, so rounding cannot separate
    // the wrapper from the formula and == is enough. Adding a value such as 0.1 would break that.
    for (float t : {0.0f, 1.0f, 0.25f, -0.5f, 2.0f}) {
        SCOPED_TRACE(t);
        // The factors of t are b2 - a2 = (-4, 6), so t = 0.25 gives (2, -2.5) and t = 2 runs on
        // past b2 to (-5, 8).
        EXPECT_EQ(*d::vec2Lerp(&v2, &a2, &b2, t), Vec2(3 - 4 * t, -4 + 6 * t));
        EXPECT_EQ(*d::vec3Lerp(&v3, &a3, &b3, t), Vec3(1 - 3 * t, 2 - 1.5f * t, 3 + 1 * t));
        EXPECT_EQ(*d::vec4Lerp(&v4, &a4, &b4, t), Vec4(1 + 3 * t, -2 + 2 * t, 3 - 4 * t, 0.5f + 1.5f * t));
    }
}

// Old code passes the same object as input and output; results must not be
// read half-written.
TEST(MathWrappersTest, TheOutputMayBeAnInput) {
    // m stays untouched as the source of the expected values, and x is reset from it before each
    // further call because the previous one overwrote it.
    const Mat4 m = sampleMatrix();
    Mat4 x = m;
    EXPECT_EQ(d::mat4Multiply(&x, &x, &x), &x);
    EXPECT_EQ(of(x), of(m * m));
    x = m;
    d::mat4Transpose(&x, &x);
    EXPECT_EQ(of(x), of(m.getTransposed()));
    x = m;
    d::mat4Inverse(&x, &x);
    EXPECT_EQ(of(x), of(m.getInversed()));

    Vec3 c = a3;
    // a3 x b3 is (6.5, -10, 4.5). If x were stored before y was computed, y would use 6.5 in place
    // of 1 and become -6 - 26 = -32.
    d::vec3Cross(&c, &c, &b3);
    Vec3 expected;
    Vec3::cross(a3, b3, &expected);
    EXPECT_EQ(c, expected);
    Vec3 p = a3;
    d::vec3TransformCoordinate(&p, &p, &m);
    // Computed from a3 and not from p, which now holds the result.
    const Vec4 h = m * Vec4(a3.x, a3.y, a3.z, 1);
    EXPECT_EQ(p, Vec3(h.x / h.w, h.y / h.w, h.z / h.w));
    Vec4 v = a4;
    d::vec4Transform(&v, &v, &m);
    EXPECT_EQ(v, m * a4);
}

TEST(MathWrappersTest, ASingularMatrixHasNoInverseAndLeavesTheOutput) {
    Mat4 singular;
    // An all-zero matrix has determinant 0, so there is nothing to invert.
    singular.setZero();
    // Filled with known values so that even a partial write by the failed call would show. Callers
    // have to test for null, as the output alone does not tell them of the failure.
    Mat4 out = sampleMatrix();
    EXPECT_EQ(d::mat4Inverse(&out, &singular), nullptr);
    EXPECT_EQ(of(out), of(sampleMatrix()));
}

// A point through a perspective lands where the divide by w puts it: a point
// on the near plane's centre line maps to depth -1.
TEST(MathWrappersTest, TheCoordinateTransformDividesByW) {
    Mat4 projection;
    // A 90 degree field with aspect 1 scales x and y by 1, since the tangent of 45 degrees is 1.
    // At z = -1, with near 1 and far 10, w is 1 and depth is 11/9 - 20/9 = -1.
    d::mat4PerspectiveProjection(&projection, 90, 1, 1, 10);
    const Vec3 nearPoint(0.5f, -0.5f, -1);
    Vec3 out;
    d::vec3TransformCoordinate(&out, &nearPoint, &projection);
    // The projection goes through a tangent in float arithmetic, so these checks allow a small
    // tolerance.
    EXPECT_NEAR(out.x, 0.5f, 1e-5f);
    EXPECT_NEAR(out.y, -0.5f, 1e-5f);
    EXPECT_NEAR(out.z, -1.0f, 1e-5f);
}

}  // namespace
}  // namespace stage2d
