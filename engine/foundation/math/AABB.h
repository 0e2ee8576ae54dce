#pragma once

#include "foundation/math/Vec3.h"

namespace stage2d {

// Axis-aligned box: its minimum and maximum corners.
struct AABB {
    Vec3 _min;
    Vec3 _max;
};

}  // namespace stage2d
