#pragma once

// The 2D geometry types in one include.
#include "foundation/math/AffineTransform.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
