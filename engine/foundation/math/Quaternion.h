#pragma once

#include "foundation/math/Vec3.h"

namespace stage2d {

class Mat4;

// Rotation in 3D: (x, y, z) the vector part, w the scalar part. Default is the
// identity (0, 0, 0, 1). Computed in float in the written order.
class Quaternion {
public:
    float x;
    float y;
    float z;
    float w;

    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    explicit constexpr Quaternion(const float* array) : x(array[0]), y(array[1]), z(array[2]), w(array[3]) {}
    // The rotation of m; the identity when m has a scale too small to divide out.
    explicit Quaternion(const Mat4& m);
    Quaternion(const Vec3& axis, float angle);
    constexpr Quaternion(const Quaternion&) = default;
    Quaternion& operator=(const Quaternion&) = default;

    // Two immutable values, each built once on first use (safe from any thread).
    static const Quaternion& identity();
    static const Quaternion& zero();

    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

    // The rotation part of m (Mat4::getRotation); dst is not written when a
    // scale of m is below 2e-37.
    static void createFromRotationMatrix(const Mat4& m, Quaternion* dst);
    static void createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst);

    void set(float xx, float yy, float zz, float ww) {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    void set(const float* array) {
        x = array[0];
        y = array[1];
        z = array[2];
        w = array[3];
    }
    void set(const Mat4& m);
    void set(const Vec3& axis, float angle);
    void set(const Quaternion& q) { *this = q; }
    void setIdentity() {
        x = 0.0f;
        y = 0.0f;
        z = 0.0f;
        w = 1.0f;
    }

    // Sign bits of x, y, z flipped.
    void conjugate() {
        x = -x;
        y = -y;
        z = -z;
    }
    Quaternion getConjugated() const {
        Quaternion q(*this);
        q.conjugate();
        return q;
    }

    // False, and nothing changed, when the squared norm is below 1e-6.
    bool inverse();
    Quaternion getInversed() const;

    // Hamilton product: this = this x q; dst = q1 x q2 (dst may alias either).
    void multiply(const Quaternion& q);
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);

    // Unchanged when the squared norm is exactly 1 or the norm is below 1e-6.
    void normalize();
    Quaternion getNormalized() const;

    // Returns the angle in radians; writes the unit axis.
    float toAxisAngle(Vec3* axis) const;

    // Linear, not normalised.
    static void lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
    // Spherical along the shorter arc, by a polynomial approximation with no
    // trigonometry; also corrects small deviations from unit length.
    static void slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
    // Spherical quadrangle interpolation with control points s1, s2.
    static void squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& s1, const Quaternion& s2, float t,
                      Quaternion* dst);

    Quaternion operator*(const Quaternion& q) const {
        Quaternion result;
        multiply(*this, q, &result);
        return result;
    }
    Quaternion& operator*=(const Quaternion& q) {
        multiply(q);
        return *this;
    }
    // Exact comparison.
    bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }
};

}  // namespace stage2d
