/*
 * Four-float arithmetic kept mostly inline, in which sums, dot products, lengths and comparisons
 * run over w as well as x, y and z. The operators += , -= and *= go through add, subtract and
 * scale, so a change to one of those reaches its operator too. The named constants are declared
 * inside the class and defined after it.
 */
#pragma once

namespace stage2d {

// Four-component single-precision vector: homogeneous points, colours as four
// floats, shader uniforms. Aligned to 16 bytes because the matrix kernels load
// and store it as one 128-bit register.
class alignas(16) Vec4 {
public:
    float x;
    float y;
    float z;
    float w;

    // w starts at 0 like the others, so a default-built vector is not a homogeneous point with w =
    // 1.
    constexpr Vec4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    // Reads four consecutive floats, so the array must hold at least that many. They are read one
    // at a time, so the array itself needs no 16-byte alignment.
    explicit constexpr Vec4(const float* array) : x(array[0]), y(array[1]), z(array[2]), w(array[3]) {}
    // The vector from p1 to p2.
    constexpr Vec4(const Vec4& p1, const Vec4& p2) : x(p2.x - p1.x), y(p2.y - p1.y), z(p2.z - p1.z), w(p2.w - p1.w) {}
    constexpr Vec4(const Vec4&) = default;
    Vec4& operator=(const Vec4&) = default;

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
    void set(const Vec4& v) {
        x = v.x;
        y = v.y;
        z = v.z;
        w = v.w;
    }
    // w is subtracted as well: two points with w = 1 give a difference with w = 0. Either argument
    // may be this object, since each component depends only on the same component of p1 and p2.
    void set(const Vec4& p1, const Vec4& p2) {
        x = p2.x - p1.x;
        y = p2.y - p1.y;
        z = p2.z - p1.z;
        w = p2.w - p1.w;
    }

    // 0xRRGGBBAA, red in the most significant byte.
    static Vec4 fromColor(unsigned int color);

    // Exact test without tolerance; -0 compares equal to 0, so a negated zero vector still counts
    // as zero.
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }
    bool isOne() const { return x == 1.0f && y == 1.0f && z == 1.0f && w == 1.0f; }

    // The angle between the two read as quaternions (w the scalar part), in [0, pi].
    static float angle(const Vec4& p, const Vec4& q);

    void add(const Vec4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
    }
    static void add(const Vec4& p, const Vec4& q, Vec4* dst);
    void subtract(const Vec4& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
    }
    static void subtract(const Vec4& p, const Vec4& q, Vec4* dst);

    void clamp(const Vec4& min, const Vec4& max);
    static void clamp(const Vec4& v, const Vec4& min, const Vec4& max, Vec4* dst);

    float distance(const Vec4& v) const;
    float distanceSquared(const Vec4& v) const;
    float dot(const Vec4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    static float dot(const Vec4& p, const Vec4& q) { return p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w; }
    float length() const;
    // Avoids the square root, which is enough for comparing lengths with one another or with a
    // squared limit.
    float lengthSquared() const { return x * x + y * y + z * z + w * w; }

    // Sign-bit flip: 0 becomes -0.
    void negate() {
        x = -x;
        y = -y;
        z = -z;
        w = -w;
    }
    // s is taken by value, so scaling a vector by one of its own components uses the old value
    // throughout.
    void scale(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
    }

    // Unchanged when the squared length is exactly 1 or the length is below 2e-37.
    void normalize();
    Vec4 getNormalized() const;

    Vec4 operator+(const Vec4& v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vec4 operator-(const Vec4& v) const { return Vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vec4 operator-() const { return Vec4(-x, -y, -z, -w); }
    Vec4 operator*(float s) const { return Vec4(x * s, y * s, z * s, w * s); }
    // Divides each component instead of multiplying by 1 / s, which could round differently. There
    // is no check for zero: dividing by 0 gives infinities, or NaN for components that are 0.
    Vec4 operator/(float s) const { return Vec4(x / s, y / s, z / s, w / s); }
    Vec4& operator+=(const Vec4& v) {
        add(v);
        return *this;
    }
    Vec4& operator-=(const Vec4& v) {
        subtract(v);
        return *this;
    }
    Vec4& operator*=(float s) {
        scale(s);
        return *this;
    }
    Vec4& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    // Exact comparison.
    bool operator==(const Vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    // A vector holding a NaN is unequal even to itself, because NaN fails each == comparison.
    bool operator!=(const Vec4& v) const { return !(*this == v); }

    // Only declared here, because Vec4 is still incomplete inside its own body; the constexpr
    // definitions follow the class.
    static const Vec4 ZERO;
    static const Vec4 ONE;
    static const Vec4 UNIT_X;
    static const Vec4 UNIT_Y;
    static const Vec4 UNIT_Z;
    static const Vec4 UNIT_W;
};

// Stops the build if an added member or a changed alignment would break the 128-bit loads and
// stores.
static_assert(sizeof(Vec4) == 16 && alignof(Vec4) == 16, "Vec4 is one 128-bit register");

inline Vec4 operator*(float s, const Vec4& v) { return Vec4(v.x * s, v.y * s, v.z * s, v.w * s); }

// Being constexpr, these are initialised at compile time, so other static objects can use them
// during their own construction. Being inline, they can be defined in a header that many sources
// include.
inline constexpr Vec4 Vec4::ZERO{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vec4 Vec4::ONE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Vec4 Vec4::UNIT_X{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vec4 Vec4::UNIT_Y{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr Vec4 Vec4::UNIT_Z{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr Vec4 Vec4::UNIT_W{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace stage2d
