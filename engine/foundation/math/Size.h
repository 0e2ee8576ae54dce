/*
 * A width and height pair with componentwise arithmetic, held as a plain value and convertible
 * from Vec2. No operation checks for negative sizes, so callers such as Rect meet them as stored.
 */
#pragma once

#include "foundation/math/Vec2.h"

namespace stage2d {

// A 2D extent: content sizes, window and design resolutions.
class Size {
public:
    float width;
    float height;

    constexpr Size() : width(0.0f), height(0.0f) {}
    constexpr Size(float w, float h) : width(w), height(h) {}
    // Explicit, so a Vec2 does not silently turn into a Size argument; plain assignment from one
    // still works through the operator below.
    explicit constexpr Size(const Vec2& point) : width(point.x), height(point.y) {}
    constexpr Size(const Size&) = default;
    Size& operator=(const Size&) = default;
    Size& operator=(const Vec2& point) {
        width = point.x;
        height = point.y;
        return *this;
    }

    void setSize(float w, float h) {
        width = w;
        height = h;
    }

    Size operator+(const Size& right) const { return Size(width + right.width, height + right.height); }
    Size operator-(const Size& right) const { return Size(width - right.width, height - right.height); }
    Size operator*(float a) const { return Size(width * a, height * a); }
    // Not guarded: a zero divisor gives infinities or NaN under IEEE arithmetic.
    Size operator/(float a) const { return Size(width / a, height / a); }
    // Exact comparison; equals() is the tolerant one.
    bool operator==(const Size& other) const { return width == other.width && height == other.height; }
    bool operator!=(const Size& other) const { return !(*this == other); }

    // Strict absolute comparison within FLT_EPSILON per component.
    bool equals(const Size& other) const;

    static const Size ZERO;
};

// Defined after the class because a constexpr object needs the complete type; inline allows the
// header in many translation units.
inline constexpr Size Size::ZERO{0.0f, 0.0f};

}  // namespace stage2d
