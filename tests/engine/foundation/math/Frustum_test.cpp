/*
 * Checks how planes are built and which side of them a point lies on, then builds frustums from
 * view-projection matrices and asks which boxes lie outside. The plane tests fix the sign
 * convention the frustum rests on: the signed distance is the dot product with the unit normal
 * minus the plane's distance. Axis-aligned and oriented boxes go through the same questions, and a
 * frustum has to be initialised before it rejects anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/math/MathTestUtil.h"
#include "foundation/math/Frustum.h"
#include "foundation/math/Plane.h"

namespace stage2d {
namespace {

TEST(PlaneTest, ConstructionAndSides) {
    // The order of the points sets the direction of the normal: the edges (1,0,0) and (0,1,0) have
    // the cross product (0,0,1). Swapping the last two points would turn it round and exchange
    // front and behind.
    const Plane byPoints(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    EXPECT_EQ(byPoints.getNormal(), Vec3(0, 0, 1));
    EXPECT_BITS(byPoints.getDist(), 0.0f);
    struct Case {
        Vec3 p;
        PointSide side;
    };
    // NaN is neither above nor below zero, so such a point counts as coplanar.
    const std::vector<Case> cases = {
        {{0, 0, 5}, PointSide::FRONT},
        {{0, 0, -5}, PointSide::BEHIND},
        {{3, 4, 0}, PointSide::COPLANAR},
        {{0, 0, NAN}, PointSide::COPLANAR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byPoints.getSide(c.p), c.side);
    }

    // Scaling the normal to unit length has to scale the distance too: 2z = 4 is the same plane as
    // z = 2. The point at z = 5 is then 5 - 2 = 3 away.
    const Plane byDist(Vec3(0, 0, 2), 4.0f);
    EXPECT_EQ(byDist.getNormal(), Vec3(0, 0, 1));
    EXPECT_BITS(byDist.getDist(), 2.0f);
    EXPECT_BITS(byDist.dist2Plane(Vec3(7, 7, 5)), 3.0f);

    // The distance comes from the point on the plane, (0,1,0) · (9,2,9) = 2. The point at y = -1
    // lies 3 behind it.
    const Plane byPoint(Vec3(0, 3, 0), Vec3(9, 2, 9));
    EXPECT_EQ(byPoint.getNormal(), Vec3(0, 1, 0));
    EXPECT_BITS(byPoint.getDist(), 2.0f);
    EXPECT_BITS(byPoint.dist2Plane(Vec3(0, -1, 0)), -3.0f);

    const Plane def;
    EXPECT_EQ(def.getNormal(), Vec3(0, 0, 1));
    EXPECT_BITS(def.getDist(), 0.0f);
}

AABB box(Vec3 lo, Vec3 hi) { return AABB{lo, hi}; }

// Uses the world axes and half-lengths as extents, so the result covers the same space as an AABB
// with that centre.
OBB orientedBox(Vec3 centre, Vec3 extents) {
    OBB b{};
    b._center = centre;
    b._xAxis = Vec3::UNIT_X;
    b._yAxis = Vec3::UNIT_Y;
    b._zAxis = Vec3::UNIT_Z;
    b._extents = extents;
    return b;
}

TEST(FrustumTest, IdentityViewProjection) {
    Frustum f;
    ASSERT_TRUE(f.initFrustum(Mat4::IDENTITY));
    // The normals point out of the volume: plane 0 is the left side, x = -1, and plane 1 the right
    // side, x = 1. A point inside has a negative distance to both, and a box is out once it lies
    // wholly in front of one plane.
    EXPECT_EQ(f.getPlane(0).getNormal(), Vec3(-1, 0, 0));
    EXPECT_BITS(f.getPlane(0).getDist(), 1.0f);
    EXPECT_EQ(f.getPlane(1).getNormal(), Vec3(1, 0, 0));
    EXPECT_BITS(f.getPlane(1).getDist(), 1.0f);

    struct Case {
        std::string name;
        AABB aabb;
        bool out;
    };
    // The identity matrix makes the volume the cube from -1 to 1 on each axis. Contact counts as
    // inside: the last box starts at exactly x = 1 and is kept.
    const std::vector<Case> cases = {
        {"inside", box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), false},
        {"right of the volume", box({2, 0, 0}, {3, 1, 1}), true},
        {"left", box({-3, 0, 0}, {-2, 1, 1}), true},
        {"above", box({0, 2, 0}, {1, 3, 1}), true},
        {"straddling the right plane", box({0.5f, 0, 0}, {3, 1, 1}), false},
        {"beyond far", box({0, 0, 2}, {1, 1, 3}), true},
        {"before near", box({0, 0, -3}, {1, 1, -2}), true},
        {"touching a plane", box({1, 0, 0}, {2, 1, 1}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.isOutOfFrustum(c.aabb), c.out);
        // Asks the same question with an equal oriented box, so both overloads have to agree. The
        // box from 2 to 3 becomes centre 2.5 and half-length 0.5.
        const Vec3 centre = (c.aabb._min + c.aabb._max) * 0.5f;
        const Vec3 half = (c.aabb._max - c.aabb._min) * 0.5f;
        EXPECT_EQ(f.isOutOfFrustum(orientedBox(centre, half)), c.out);
    }
}

TEST(FrustumTest, ClipZAndInitialisation) {
    Frustum f;
    const AABB farAway = box({0, 0, 2}, {1, 1, 3});
    EXPECT_FALSE(f.isInitialized());
    EXPECT_FALSE(f.isOutOfFrustum(farAway));  // never built: rejects nothing
    EXPECT_FALSE(f.isOutOfFrustum(box({100, 100, 100}, {101, 101, 101})));
    EXPECT_FALSE(f.isOutOfFrustum(orientedBox({100, 0, 0}, {1, 1, 1})));

    f.initFrustum(Mat4::IDENTITY);
    EXPECT_TRUE(f.isOutOfFrustum(farAway));
    // Takes effect on the frustum already built, without another initFrustum call.
    f.setClipZ(false);
    EXPECT_FALSE(f.isOutOfFrustum(farAway));  // only the four side planes
    EXPECT_FALSE(f.isOutOfFrustum(orientedBox({0.5f, 0.5f, 2.5f}, {0.5f, 0.5f, 0.5f})));
    // Still rejected with depth ignored, because x from 2 to 3 lies beyond the right plane.
    EXPECT_TRUE(f.isOutOfFrustum(box({2, 0, 2}, {3, 1, 3})));
}

TEST(FrustumTest, RotatedBoxAndRealProjection) {
    // A perspective camera at the origin looking down -z.
    Mat4 proj;
    Mat4::createPerspective(60, 1, 1, 100, &proj);
    // initFrustum accepts this local type, so all it needs from a camera is
    // getViewProjectionMatrix(). The camera has no view transform, so the projection alone serves
    // as the matrix.
    struct Camera {
        Mat4 vp;
        const Mat4& getViewProjectionMatrix() const { return vp; }
    } camera{proj};
    Frustum f;
    ASSERT_TRUE(f.initFrustum(&camera));

    EXPECT_FALSE(f.isOutOfFrustum(box({-1, -1, -11}, {1, 1, -9})));    // straight ahead
    EXPECT_TRUE(f.isOutOfFrustum(box({-1, -1, 9}, {1, 1, 11})));       // behind the camera
    EXPECT_TRUE(f.isOutOfFrustum(box({-1, -1, -300}, {1, 1, -200})));  // beyond far
    EXPECT_TRUE(f.isOutOfFrustum(box({50, -1, -11}, {52, 1, -9})));    // far to the right

    // A box turned 45 degrees about y: its corner reaches further than its extents.
    const float r = std::sqrt(0.5f);
    // Along z the turned box reaches r + r, about 1.41, from its centre. The nearest depth of -0.3
    // thus extends to about -1.71, past the near plane at -1. With extents of 0.1 it reaches only
    // about -0.44, and the box is out.
    OBB turned{};
    turned._center = Vec3(0, 0, -0.3f);
    turned._xAxis = Vec3(r, 0, -r);
    turned._yAxis = Vec3(0, 1, 0);
    turned._zAxis = Vec3(r, 0, r);
    turned._extents = Vec3(1, 1, 1);
    // Its centre lies before the near plane, but a corner reaches past it.
    EXPECT_FALSE(f.isOutOfFrustum(turned));
    turned._extents = Vec3(0.1f, 0.1f, 0.1f);
    EXPECT_TRUE(f.isOutOfFrustum(turned));
}

}  // namespace
}  // namespace stage2d
