#pragma once

#include "foundation/math/AABB.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/OBB.h"
#include "foundation/math/Plane.h"

namespace stage2d {

// A camera's view volume as six planes (left, right, bottom, top, near, far)
// whose normals point out of the volume. Until it is built it rejects nothing.
class Frustum {
public:
    Frustum() = default;

    // From the camera's view-projection matrix (column-major).
    bool initFrustum(const Mat4& viewProjection);
    // From any camera that offers getViewProjectionMatrix().
    template <typename CameraT>
    bool initFrustum(const CameraT* camera) {
        return initFrustum(camera->getViewProjectionMatrix());
    }

    // True when the box lies wholly in front of one active plane. Conservative:
    // a box beyond a corner of the volume but straddling two planes passes.
    bool isOutOfFrustum(const AABB& aabb) const;
    bool isOutOfFrustum(const OBB& obb) const;

    // Whether the near and far planes take part in the tests.
    void setClipZ(bool clipZ) { _clipZ = clipZ; }
    bool isClipZ() const { return _clipZ; }
    bool isInitialized() const { return _initialized; }
    const Plane& getPlane(int index) const { return _plane[index]; }

private:
    int activePlanes() const { return _clipZ ? 6 : 4; }

    Plane _plane[6];
    bool _clipZ = true;
    bool _initialized = false;
};

}  // namespace stage2d
