#pragma once

#include "foundation/math/Vec3.h"

namespace stage2d {

// The side of a plane a point lies on.
enum class PointSide {
    COPLANAR = 0,
    FRONT = 1,
    BEHIND = 2,
};

// Oriented plane: the points p with dot(normal, p) = dist; the normal points
// to the front side.
class Plane {
public:
    // normal (0, 0, 1), dist 0.
    Plane();
    // Through three points: normal = cross(p2 - p1, p3 - p2), normalised.
    Plane(const Vec3& p1, const Vec3& p2, const Vec3& p3);
    // Normal and distance, both scaled by 1 / |normal|; a zero normal is not caught.
    Plane(const Vec3& normal, float dist);
    // Normal (normalised) and a point on the plane.
    Plane(const Vec3& normal, const Vec3& point);

    void initPlane(const Vec3& p1, const Vec3& p2, const Vec3& p3);
    void initPlane(const Vec3& normal, float dist);
    void initPlane(const Vec3& normal, const Vec3& point);

    const Vec3& getNormal() const { return _normal; }
    float getDist() const { return _dist; }

    // Signed distance: positive in front, negative behind.
    float dist2Plane(const Vec3& p) const;
    // COPLANAR for a distance of 0 or NaN.
    PointSide getSide(const Vec3& point) const;

private:
    Vec3 _normal;
    float _dist;
};

}  // namespace stage2d
