#pragma once

#include <cstdint>

namespace stage2d {

// Three-component single-precision vector: positions, directions, axes, scales,
// normals. Three floats, no padding; computed in float in the written order.
class Vec3 {
public:
    float x;
    float y;
    float z;

    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    explicit constexpr Vec3(const float* array) : x(array[0]), y(array[1]), z(array[2]) {}
    // The vector from p1 to p2.
    constexpr Vec3(const Vec3& p1, const Vec3& p2) : x(p2.x - p1.x), y(p2.y - p1.y), z(p2.z - p1.z) {}
    constexpr Vec3(const Vec3&) = default;
    Vec3& operator=(const Vec3&) = default;

    void set(float xx, float yy, float zz) {
        x = xx;
        y = yy;
        z = zz;
    }
    void set(const float* array) {
        x = array[0];
        y = array[1];
        z = array[2];
    }
    void set(const Vec3& v) {
        x = v.x;
        y = v.y;
        z = v.z;
    }
    void set(const Vec3& p1, const Vec3& p2) {
        x = p2.x - p1.x;
        y = p2.y - p1.y;
        z = p2.z - p1.z;
    }
    void setZero() { x = y = z = 0.0f; }

    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    // 0xRRGGBB; bits above 23 are ignored.
    static Vec3 fromColor(unsigned int color);

    // Unsigned angle in [0, pi]; opposite vectors give pi.
    static float angle(const Vec3& p, const Vec3& q);

    static void add(const Vec3& p, const Vec3& q, Vec3* dst);
    static void subtract(const Vec3& p, const Vec3& q, Vec3* dst);

    void clamp(const Vec3& min, const Vec3& max);
    static void clamp(const Vec3& v, const Vec3& min, const Vec3& max, Vec3* dst);

    void cross(const Vec3& v);
    // All three components are computed before dst is written: dst may alias p or q.
    static void cross(const Vec3& p, const Vec3& q, Vec3* dst);

    float distance(const Vec3& v) const;
    float distanceSquared(const Vec3& v) const;
    float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    static float dot(const Vec3& p, const Vec3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
    float length() const;
    float lengthSquared() const { return x * x + y * y + z * z; }

    // Unchanged when the squared length is exactly 1 or the length is below 2e-37.
    void normalize();
    Vec3 getNormalized() const;

    // Moves toward target by elapsed / (response + elapsed); nothing when elapsed <= 0.
    void smooth(const Vec3& target, float elapsedTime, float responseTime);

    Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    Vec3& operator+=(const Vec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    // Exact comparison.
    bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vec3& v) const { return !(*this == v); }

    static const Vec3 ZERO;
    static const Vec3 ONE;
    static const Vec3 UNIT_X;
    static const Vec3 UNIT_Y;
    static const Vec3 UNIT_Z;
};

inline Vec3 operator*(float s, const Vec3& v) { return Vec3(v.x * s, v.y * s, v.z * s); }

inline constexpr Vec3 Vec3::ZERO{0.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::ONE{1.0f, 1.0f, 1.0f};
inline constexpr Vec3 Vec3::UNIT_X{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::UNIT_Y{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 Vec3::UNIT_Z{0.0f, 0.0f, 1.0f};

}  // namespace stage2d
