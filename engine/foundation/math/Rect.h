#pragma once

#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// Axis-aligned rectangle: origin (the smallest corner when the size is
// positive) then size. Negative sizes are stored as given.
class Rect {
public:
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& pos, const Size& dimension) : origin(pos), size(dimension) {}
    constexpr Rect(const Rect&) = default;
    Rect& operator=(const Rect&) = default;

    void setRect(float x, float y, float width, float height) {
        origin.x = x;
        origin.y = y;
        size.width = width;
        size.height = height;
    }

    float getMinX() const { return origin.x; }
    float getMidX() const { return size.width * 0.5f + origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return size.height * 0.5f + origin.y; }
    float getMaxY() const { return origin.y + size.height; }

    // Each component within FLT_EPSILON (strict).
    bool equals(const Rect& rect) const;
    // All four edges inclusive.
    bool containsPoint(const Vec2& point) const;
    // Rectangles that only touch intersect.
    bool intersectsRect(const Rect& rect) const;
    bool intersectsCircle(const Vec2& center, float radius) const;
    // In place; negative sizes are not put in order.
    void merge(const Rect& rect);
    // Puts each rectangle's edges in order first: the result's size is never negative.
    Rect unionWithRect(const Rect& rect) const;

    static const Rect ZERO;
};

inline constexpr Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace stage2d
