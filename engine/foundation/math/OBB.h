#pragma once

#include "foundation/math/Vec3.h"

namespace stage2d {

// Oriented box: centre, three unit axes, the axes scaled by their half-lengths,
// and the half-lengths themselves.
struct OBB {
    Vec3 _center;
    Vec3 _xAxis;
    Vec3 _yAxis;
    Vec3 _zAxis;
    Vec3 _extentX;
    Vec3 _extentY;
    Vec3 _extentZ;
    Vec3 _extents;
};

}  // namespace stage2d
