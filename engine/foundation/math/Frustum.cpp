#include "foundation/math/Frustum.h"

namespace stage2d {

bool Frustum::initFrustum(const Mat4& viewProjection) {
    _initialized = true;
    const float* m = viewProjection.m;
    // Row r of the matrix is (m[r], m[4 + r], m[8 + r], m[12 + r]); each plane is
    // the bottom row plus or minus one of the others, negated to point outward.
    for (int row = 0; row < 3; ++row) {
        const Vec3 plus(m[3] + m[row], m[7] + m[4 + row], m[11] + m[8 + row]);
        const Vec3 minus(m[3] - m[row], m[7] - m[4 + row], m[11] - m[8 + row]);
        _plane[2 * row].initPlane(-plus, m[15] + m[12 + row]);
        _plane[2 * row + 1].initPlane(-minus, m[15] - m[12 + row]);
    }
    return true;
}

bool Frustum::isOutOfFrustum(const AABB& aabb) const {
    if (!_initialized) {
        return false;
    }
    const int planes = activePlanes();
    for (int i = 0; i < planes; ++i) {
        const Vec3& normal = _plane[i].getNormal();
        // The corner farthest behind the plane: if even that is in front, the box is out.
        const Vec3 corner(normal.x < 0.0f ? aabb._max.x : aabb._min.x, normal.y < 0.0f ? aabb._max.y : aabb._min.y,
                          normal.z < 0.0f ? aabb._max.z : aabb._min.z);
        if (_plane[i].getSide(corner) == PointSide::FRONT) {
            return true;
        }
    }
    return false;
}

bool Frustum::isOutOfFrustum(const OBB& obb) const {
    if (!_initialized) {
        return false;
    }
    const Vec3 ex = obb._xAxis * obb._extents.x;
    const Vec3 ey = obb._yAxis * obb._extents.y;
    const Vec3 ez = obb._zAxis * obb._extents.z;

    const int planes = activePlanes();
    for (int i = 0; i < planes; ++i) {
        const Vec3& normal = _plane[i].getNormal();
        Vec3 p = obb._center;
        p = normal.dot(obb._xAxis) > 0.0f ? p - ex : p + ex;
        p = normal.dot(obb._yAxis) > 0.0f ? p - ey : p + ey;
        p = normal.dot(obb._zAxis) > 0.0f ? p - ez : p + ez;
        if (_plane[i].getSide(p) == PointSide::FRONT) {
            return true;
        }
    }
    return false;
}

}  // namespace stage2d
