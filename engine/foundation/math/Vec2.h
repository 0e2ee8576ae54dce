#pragma once

namespace stage2d {

// Two-component single-precision vector: positions, offsets, anchors, touch
// locations. A plain value (two floats, nothing else); every operation computes
// term by term in float, in the written order, so results are reproducible.
class Vec2 {
public:
    float x;
    float y;

    constexpr Vec2() : x(0.0f), y(0.0f) {}
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}
    explicit constexpr Vec2(const float* array) : x(array[0]), y(array[1]) {}

    void set(float xx, float yy) {
        x = xx;
        y = yy;
    }
    void set(const float* array) {
        x = array[0];
        y = array[1];
    }
    void set(const Vec2& v) {
        x = v.x;
        y = v.y;
    }
    void setZero() {
        x = 0.0f;
        y = 0.0f;
    }

    bool isZero() const { return x == 0.0f && y == 0.0f; }

    float length() const;
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& v) const;
    float distanceSquared(const Vec2& v) const {
        const float dx = v.x - x;
        const float dy = v.y - y;
        return dx * dx + dy * dy;
    }

    // Leaves a vector of squared length exactly 1, or of length below 2e-37,
    // unchanged; otherwise one reciprocal, then two multiplications.
    void normalize();
    Vec2 getNormalized() const;

    // Raise to min, then lower to max; the bounds are not checked against each other.
    void clamp(const Vec2& min, const Vec2& max);
    static void clamp(const Vec2& v, const Vec2& min, const Vec2& max, Vec2* dst);

    static void add(const Vec2& p, const Vec2& q, Vec2* dst);
    static void subtract(const Vec2& p, const Vec2& q, Vec2* dst);
    static float dot(const Vec2& p, const Vec2& q) { return p.x * q.x + p.y * q.y; }
    float dot(const Vec2& v) const { return x * v.x + y * v.y; }

    // Unsigned angle in [0, pi]; opposite vectors give pi, never -pi.
    static float angle(const Vec2& p, const Vec2& q);
    // Signed angle from this to other; exactly 0 below FLT_EPSILON.
    float getAngle(const Vec2& other) const;

    void rotate(const Vec2& pivot, float angle);
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;

    // Strict absolute comparison within FLT_EPSILON per component.
    bool equals(const Vec2& v) const;
    // Inclusive comparison within var per component.
    bool fuzzyEquals(const Vec2& v, float var) const;

    Vec2 getPerp() const { return Vec2(-y, x); }
    Vec2 getMidpoint(const Vec2& other) const { return Vec2((x + other.x) * 0.5f, (y + other.y) * 0.5f); }

    // Lines ab and cd; a line whose two points coincide is undefined and
    // makes every test false. s, t (optional) receive the crossing's parameters.
    static bool isLineIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float* s = nullptr,
                                float* t = nullptr);
    static bool isLineParallel(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d);
    static bool isLineOverlap(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d);
    // Collinear segments sharing a stretch; s and e (both required) receive its ends.
    static bool isSegmentOverlap(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, Vec2* s, Vec2* e);
    static bool isSegmentIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d);
    static Vec2 getIntersectPoint(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d);

    Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    Vec2& operator+=(const Vec2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    Vec2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    // Exact comparison; equals() is the tolerant one.
    bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vec2& v) const { return !(*this == v); }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 UNIT_X;
    static const Vec2 UNIT_Y;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

inline Vec2 operator*(float s, const Vec2& v) { return Vec2(v.x * s, v.y * s); }

// Constant data: usable from static initialisers of other translation units.
inline constexpr Vec2 Vec2::ZERO{0.0f, 0.0f};
inline constexpr Vec2 Vec2::ONE{1.0f, 1.0f};
inline constexpr Vec2 Vec2::UNIT_X{1.0f, 0.0f};
inline constexpr Vec2 Vec2::UNIT_Y{0.0f, 1.0f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0.0f, 0.0f};
inline constexpr Vec2 Vec2::ANCHOR_TOP_LEFT{0.0f, 1.0f};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_RIGHT{1.0f, 0.0f};
inline constexpr Vec2 Vec2::ANCHOR_TOP_RIGHT{1.0f, 1.0f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_RIGHT{1.0f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_LEFT{0.0f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_TOP{0.5f, 1.0f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM{0.5f, 0.0f};

}  // namespace stage2d
