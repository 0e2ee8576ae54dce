#pragma once

#include <string>

#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// Geometry written as text in property lists: a point or size as "{x,y}", a
// rectangle as "{{x,y},{w,h}}". Malformed text gives the zero value; numbers
// are read by utils::atof, so a non-numeric piece reads as 0.
Vec2 PointFromString(const std::string& str);
Size SizeFromString(const std::string& str);
Rect RectFromString(const std::string& str);

}  // namespace stage2d
