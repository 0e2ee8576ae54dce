/*
 * Represents a plane as a normal and a signed distance along it, so p lies on the plane when
 * dot(_normal, p) equals _dist. The constructors delegate to the matching initPlane, and getSide
 * takes the sign of dist2Plane.
 */
#include "foundation/math/Plane.h"

#include <cmath>

namespace stage2d {

Plane::Plane() : _normal(0.0f, 0.0f, 1.0f), _dist(0.0f) {}

Plane::Plane(const Vec3& p1, const Vec3& p2, const Vec3& p3) { initPlane(p1, p2, p3); }

Plane::Plane(const Vec3& normal, float dist) { initPlane(normal, dist); }

Plane::Plane(const Vec3& normal, const Vec3& point) { initPlane(normal, point); }

void Plane::initPlane(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    const Vec3 p21 = p2 - p1;
    const Vec3 p32 = p3 - p2;
    // The point order sets the facing: (0,0,0), (1,0,0), (0,1,0) gives a normal of +z.
    Vec3::cross(p21, p32, &_normal);
    _normal.normalize();
    _dist = Vec3::dot(_normal, p1);
}

void Plane::initPlane(const Vec3& normal, float dist) {
    const float f = 1.0f / std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    _normal = normal * f;
    // dist shrinks with the normal so the plane stays put: (0,0,2) with 6 becomes (0,0,1) with 3.
    _dist = f * dist;
}

void Plane::initPlane(const Vec3& normal, const Vec3& point) {
    _normal = normal.getNormalized();
    _dist = Vec3::dot(_normal, point);
}

float Plane::dist2Plane(const Vec3& p) const { return Vec3::dot(_normal, p) - _dist; }

PointSide Plane::getSide(const Vec3& point) const {
    const float d = dist2Plane(point);
    if (d > 0.0f) {
        return PointSide::FRONT;
    }
    if (d < 0.0f) {
        return PointSide::BEHIND;
    }
    return PointSide::COPLANAR;
}

}  // namespace stage2d
