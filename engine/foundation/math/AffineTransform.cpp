/*
 * Maps points, sizes and rectangles through 2D affine transforms, and builds, combines and inverts
 * those transforms. A rectangle goes corner by corner through the matching point function and
 * comes back as an upright box, so a rotated one can grow. Translate, scale and rotate put their
 * step before the existing transform, while concat applies its first argument first. The last two
 * functions carry the six values into and out of a column-major 4x4 array.
 */
#include "foundation/math/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stage2d {

namespace {

// The bounding box of four points.
Rect boundingBox(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
    const float minX = std::min({p0.x, p1.x, p2.x, p3.x});
    const float maxX = std::max({p0.x, p1.x, p2.x, p3.x});
    const float minY = std::min({p0.y, p1.y, p2.y, p3.y});
    const float maxY = std::max({p0.y, p1.y, p2.y, p3.y});
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// The map is a template parameter so that the affine and the 4x4 versions share the corner logic.
// All four corners are needed because a rotation can make any of them the extreme one: a 2x1
// rectangle at the origin turned by 90 degrees has corners (0,0), (0,2), (-1,0) and (-1,2), so the
// box starts at (-1,0) and measures 1x2.
template <typename MapPoint>
Rect mapRect(const Rect& rect, MapPoint map) {
    // Named after a top-left origin; the values are the plain min and max edges.
    const float top = rect.getMinY();
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMaxY();
    return boundingBox(map(Vec2(left, top)), map(Vec2(right, top)), map(Vec2(left, bottom)), map(Vec2(right, bottom)));
}

}  // namespace

AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty) {
    return AffineTransform{a, b, c, d, tx, ty};
}

AffineTransform AffineTransformMakeIdentity() { return AffineTransform::IDENTITY; }

Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t) {
    // Products of two floats are exact in double; the sums round once each,
    // and the result rounds to float once.
    const double x = point.x;
    const double y = point.y;
    // With a = c = 1, x = 16777216, y = 1 and tx = -16777216 this gives 1; float sums would lose
    // the 1 and give 0.
    const double rx = (double(t.a) * x + double(t.c) * y) + double(t.tx);
    const double ry = (double(t.b) * x + double(t.d) * y) + double(t.ty);
    return Vec2(static_cast<float>(rx), static_cast<float>(ry));
}

// Leaves tx and ty out, since a size has no position. No absolute value is taken: a quarter turn
// (a = 0, b = 1, c = -1, d = 0) turns 2x1 into -1x2.
Size SizeApplyAffineTransform(const Size& size, const AffineTransform& t) {
    const double w = size.width;
    const double h = size.height;
    return Size(static_cast<float>(double(t.a) * w + double(t.c) * h),
                static_cast<float>(double(t.b) * w + double(t.d) * h));
}

Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& anAffineTransform) {
    return mapRect(rect, [&](const Vec2& p) { return PointApplyAffineTransform(p, anAffineTransform); });
}

// The offset passes through the linear part before it is added: with a = d = 2, b = c = 0 and tx =
// 10, moving by 3 gives tx = 16.
AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty) {
    return AffineTransform{t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty};
}

AffineTransform AffineTransformScale(const AffineTransform& t, float sx, float sy) {
    return AffineTransform{t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

// Equals concatenating a rotation with t, so tx and ty stay. The angle is in radians; a positive
// one turns the x axis towards the y axis.
AffineTransform AffineTransformRotate(const AffineTransform& aTransform, float anAngle) {
    const float s = std::sin(anAngle);
    const float co = std::cos(anAngle);
    const AffineTransform& t = aTransform;
    return AffineTransform{t.a * co + t.c * s, t.b * co + t.d * s, t.c * co - t.a * s, t.d * co - t.b * s, t.tx, t.ty};
}

// The order matters: a move by 1 followed by a scale of 2 gives tx = 2, the reverse gives tx = 1.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    return AffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

Mat4 TransformConcat(const Mat4& t1, const Mat4& t2) { return t1 * t2; }

// A NaN in any field makes a transform unequal even to itself, and rounding in earlier steps is
// not forgiven.
bool AffineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2) {
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

// The new offset is the old one negated and sent through the inverted linear part: for a scale of
// 2 with tx = 10, r is 0.25, a becomes 0.5 and tx becomes -5, which takes 10 back to 0.
AffineTransform AffineTransformInvert(const AffineTransform& t) {
    const float r = 1.0f / (t.a * t.d - t.b * t.c);
    return AffineTransform{
        r * t.d, -r * t.b, -r * t.c, r * t.a, r * (t.c * t.ty - t.d * t.tx), r * (t.b * t.tx - t.a * t.ty)};
}

// The resulting z is dropped, so a tilt out of the plane shows only as a change in x and y.
Vec2 PointApplyTransform(const Vec2& point, const Mat4& transform) {
    Vec3 p;
    transform.transformPoint(Vec3(point.x, point.y, 0.0f), &p);
    return Vec2(p.x, p.y);
}

Rect RectApplyTransform(const Rect& rect, const Mat4& transform) {
    return mapRect(rect, [&](const Vec2& p) { return PointApplyTransform(p, transform); });
}

// m must have room for sixteen floats. They are cleared first because only eight are assigned
// below; the ones in m[10] and m[15] keep z and w unchanged.
void CGAffineToGL(const AffineTransform& t, float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = t.a;
    m[1] = t.b;
    m[4] = t.c;
    m[5] = t.d;
    m[10] = 1.0f;
    m[12] = t.tx;
    m[13] = t.ty;
    m[15] = 1.0f;
}

// The other ten entries are ignored, so depth or perspective terms in m are lost.
void GLToCGAffine(const float* m, AffineTransform* t) {
    t->a = m[0];
    t->b = m[1];
    t->c = m[4];
    t->d = m[5];
    t->tx = m[12];
    t->ty = m[13];
}

}  // namespace stage2d
