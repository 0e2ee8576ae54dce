/*
 * Overlap tests and unions built on the edges that the origin and size imply. The containment and
 * intersection tests and merge use those edges as stored, so they expect sizes that are not
 * negative; unionWithRect sorts them first through orderedEdges.
 */
#include "foundation/math/Rect.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace stage2d {

namespace {

struct Edges {
    float left, right, bottom, top;
};

// The rectangle's edges, swapped into order where its size is negative.
Edges orderedEdges(const Rect& r) {
    // An origin x of 10 with width -4 gives left 10 and right 6, which the swap turns into 6 and
    // 10.
    Edges e{r.origin.x, r.origin.x + r.size.width, r.origin.y, r.origin.y + r.size.height};
    if (e.right < e.left) std::swap(e.left, e.right);
    if (e.top < e.bottom) std::swap(e.bottom, e.top);
    return e;
}

}  // namespace

bool Rect::equals(const Rect& rect) const { return origin.equals(rect.origin) && size.equals(rect.size); }

bool Rect::containsPoint(const Vec2& point) const {
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const {
    // Two rectangles are apart as soon as one axis separates them, so the test negates the four
    // possible gaps.
    return !(rect.getMinX() > getMaxX() || getMinX() > rect.getMaxX() || rect.getMinY() > getMaxY() ||
             getMinY() > rect.getMaxY());
}

bool Rect::intersectsCircle(const Vec2& center, float radius) const {
    const float hw = size.width * 0.5f;
    const float hh = size.height * 0.5f;
    // Rejects by the circle's bounding square; the shortcut further down relies on this having
    // passed.
    if (std::fabs(center.x - (origin.x + hw)) > hw + radius || std::fabs(center.y - (origin.y + hh)) > hh + radius) {
        return false;
    }
    // Taking absolute offsets from the centre folds the four corners into one.
    const float fx = std::fabs(center.x - origin.x - hw);
    const float fy = std::fabs(center.y - origin.y - hh);
    if (fx <= hw || fy <= hh) {
        return true;
    }
    // Near a corner: the corner must lie within the circle.
    const float cx = fx - hw;
    const float cy = fy - hh;
    // For a 4 by 4 rectangle at the origin and a circle at (5, 5), cx and cy are 1: radius 1.5
    // hits (2 <= 2.25), radius 1 misses.
    return cx * cx + cy * cy <= radius * radius;
}

void Rect::merge(const Rect& rect) {
    const float minX = std::min(rect.origin.x, origin.x);
    const float minY = std::min(rect.origin.y, origin.y);
    const float maxX = std::max(rect.getMaxX(), getMaxX());
    const float maxY = std::max(rect.getMaxY(), getMaxY());
    // Written last, since getMaxX() and getMaxY() still need the old origin and size.
    setRect(minX, minY, maxX - minX, maxY - minY);
}

Rect Rect::unionWithRect(const Rect& rect) const {
    const Edges a = orderedEdges(*this);
    const Edges b = orderedEdges(rect);
    const float left = std::min(a.left, b.left);
    const float bottom = std::min(a.bottom, b.bottom);
    const float right = std::max(a.right, b.right);
    const float top = std::max(a.top, b.top);
    return Rect(left, bottom, right - left, top - bottom);
}

}  // namespace stage2d
