/*
 * Tolerant comparison of two extents; a NaN component makes them unequal.
 */
#include "foundation/math/Size.h"

#include <cfloat>
#include <cmath>

namespace stage2d {

bool Size::equals(const Size& other) const {
    return std::fabs(width - other.width) < FLT_EPSILON && std::fabs(height - other.height) < FLT_EPSILON;
}

}  // namespace stage2d
