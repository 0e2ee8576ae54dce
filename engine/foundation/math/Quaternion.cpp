/*
 * Rotation arithmetic in which products, lerp and squad take their inputs as given, while inverse,
 * normalize and toAxisAngle allow for other lengths than 1. The matrix and axis-angle constructors
 * go through set, which goes on to the static create functions, so each conversion has one
 * implementation. Two spherical interpolations stand side by side: slerpExact uses trigonometry
 * and serves squad, and the public slerp uses the polynomials of slerpRatio.
 */
#include "foundation/math/Quaternion.h"

#include <cmath>

#include "foundation/math/Mat4.h"

namespace stage2d {

namespace {

// Exact spherical interpolation with no sign fold: between q and -q it takes the long way.
Quaternion slerpExact(const Quaternion& p, const Quaternion& q, float t) {
    const float c = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    // Rounding can push the dot product of unit quaternions just past 1, outside the domain of
    // acos. A dot product of exactly 1 or -1 also ends here, giving p for every t.
    if (std::fabs(c) >= 1.0f) {
        return p;
    }
    const float omega = std::acos(c);
    const float s = std::sqrt(1.0f - c * c);
    // s is the sine of omega and the divisor of both weights below.
    if (std::fabs(s) <= 0.00001f) {
        return p;
    }
    const float r1 = std::sin((1.0f - t) * omega) / s;
    const float r2 = std::sin(t * omega) / s;
    return Quaternion(p.x * r1 + q.x * r2, p.y * r1 + q.y * r2, p.z * r1 + q.z * r2, p.w * r1 + q.w * r2);
}

// One of the two correction polynomials of the fast slerp.
float slerpRatio(float sq, float vers) {
    // Nested (Horner) evaluation, one factor per line. With vers 0 or sq 1 the last line yields
    // exactly 1, so the weight stays linear.
    const float k = 0.0000440917108f * vers;
    float ratio = (sq - 16.0f) * k - 0.00158730159f;
    ratio = ratio * (sq - 9.0f) * vers + 0.0333333333f;
    ratio = ratio * (sq - 4.0f) * vers - 0.333333333f;
    ratio = ratio * (sq - 1.0f) * vers + 1.0f;
    return ratio;
}

}  // namespace

// The identity is set first because set(m) may leave the members unwritten.
Quaternion::Quaternion(const Mat4& m) : Quaternion() { set(m); }

Quaternion::Quaternion(const Vec3& axis, float angle) { set(axis, angle); }

const Quaternion& Quaternion::identity() {
    static const Quaternion value(0.0f, 0.0f, 0.0f, 1.0f);
    return value;
}

const Quaternion& Quaternion::zero() {
    static const Quaternion value(0.0f, 0.0f, 0.0f, 0.0f);
    return value;
}

void Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst) { m.getRotation(dst); }

// The half angle goes in because a rotation applies its quaternion twice: pi about z gives (0, 0,
// 1, 0) up to rounding.
void Quaternion::createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst) {
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    const Vec3 n = axis.getNormalized();
    dst->x = n.x * s;
    dst->y = n.y * s;
    dst->z = s * n.z;
    dst->w = std::cos(half);
}

// When m has too small a scale, the previous value stays.
void Quaternion::set(const Mat4& m) { createFromRotationMatrix(m, this); }

void Quaternion::set(const Vec3& axis, float angle) { createFromAxisAngle(axis, angle, this); }

bool Quaternion::inverse() {
    const float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f) {
        conjugate();
        return true;
    }
    // This tests the squared norm, so lengths below about 0.001 are refused, whereas normalize()
    // still scales them.
    if (n < 1e-6f) {
        return false;
    }
    const float r = 1.0f / n;
    x = -(x * r);
    y = -(y * r);
    z = -(z * r);
    w = r * w;
    return true;
}

// The result of inverse() is dropped: a quaternion too short to invert comes back as an unchanged
// copy.
Quaternion Quaternion::getInversed() const {
    Quaternion q(*this);
    q.inverse();
    return q;
}

void Quaternion::multiply(const Quaternion& q) { multiply(*this, q, this); }

// Order matters: (1, 0, 0, 0) x (0, 1, 0, 0) gives z = 1, the reverse gives z = -1. All four terms
// are finished before dst is written, which is what permits aliasing.
void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst) {
    const float nx = q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y;
    const float ny = q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x;
    const float nz = q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w;
    const float nw = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    dst->set(nx, ny, nz, nw);
}

void Quaternion::normalize() {
    const float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f) {
        return;
    }
    const float r = std::sqrt(n);
    if (r < 1e-6f) {
        return;
    }
    const float f = 1.0f / r;
    x *= f;
    y *= f;
    z *= f;
    w *= f;
}

Quaternion Quaternion::getNormalized() const {
    Quaternion q(*this);
    q.normalize();
    return q;
}

float Quaternion::toAxisAngle(Vec3* axis) const {
    const Quaternion q = getNormalized();
    axis->set(q.x, q.y, q.z);
    axis->normalize();
    // acos yields 0 to pi, so the returned angle spans 0 to 2 pi; a negative w gives more than pi.
    const float half = std::acos(q.w);
    return half + half;
}

void Quaternion::lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst) {
    if (t == 0.0f) {
        *dst = q1;
        return;
    }
    if (t == 1.0f) {
        *dst = q2;
        return;
    }
    // t is not clamped. Halfway between (0, 0, 0, 1) and (1, 0, 0, 0) the length is only about
    // 0.707.
    const float t1 = 1.0f - t;
    dst->set(t1 * q1.x + t * q2.x, t1 * q1.y + t * q2.y, t1 * q1.z + t * q2.z, t1 * q1.w + t * q2.w);
}

void Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst) {
    if (t == 0.0f) {
        *dst = q1;
        return;
    }
    if (t == 1.0f) {
        *dst = q2;
        return;
    }
    if (q1 == q2) {
        *dst = q1;
        return;
    }

    const float cosTheta = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
    // Fold onto the shorter arc.
    const float alpha = cosTheta >= 0.0f ? 1.0f : -1.0f;
    // Despite the name this is 1 + cos of the folded angle, between 1 and 2 for unit inputs.
    const float halfY = cosTheta * alpha + 1.0f;

    // Splits t around the midpoint without branching: f1 weighs the midpoint, f2a q1 and f2b q2.
    // For t = 0.25 they are 0.5, 0.5 and 0; for t = 0.75 they are 0.5, 0 and 0.5.
    float f2b = t - 0.5f;
    float u = std::fabs(f2b);
    float f2a = u - f2b;
    f2b = f2b + u;
    u = u + u;
    float f1 = 1.0f - u;

    // A quadratic first guess and one Newton step approximate 1 / sqrt(2 * halfY), the factor that
    // brings the sum of both ends to unit length. vers then becomes 1 - cos of half the arc.
    float h = 1.09f - (0.476537f - 0.0903321f * halfY) * halfY;
    h = (1.5f - halfY * h * h) * h;
    const float vers = 1.0f - halfY * h;

    const float ratio1 = slerpRatio(f1 * f1, vers);
    const float ratio2 = slerpRatio(u * u, vers);

    f1 = f1 * (ratio1 * h);
    f2a = f2a * ratio2;
    f2b = f2b * ratio2;
    // alpha negates q1, not q2, so on a folded arc the values near t = 0 lie close to -q1, which
    // is the same rotation.
    const float a = alpha * (f1 + f2a);
    const float b = f1 + f2b;

    const float w = a * q1.w + b * q2.w;
    const float x = a * q1.x + b * q2.x;
    const float y = a * q1.y + b * q2.y;
    const float z = a * q1.z + b * q2.z;

    // One Newton step toward unit length.
    const float f = 1.5f - 0.5f * (w * w + x * x + y * y + z * z);
    dst->set(x * f, y * f, z * f, w * f);
}

void Quaternion::squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& s1, const Quaternion& s2, float t,
                       Quaternion* dst) {
    // No sign folding happens here, so the caller's signs decide which arc is taken. The last
    // blend factor is 0 at both ends and peaks at 0.5 for t = 0.5, so the curve starts at q1, ends
    // at q2 and is drawn toward s1 and s2 between.
    const Quaternion a = slerpExact(q1, q2, t);
    const Quaternion b = slerpExact(s1, s2, t);
    *dst = slerpExact(a, b, (t + t) * (1.0f - t));
}

}  // namespace stage2d
