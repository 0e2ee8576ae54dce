#pragma once

#include "foundation/math/Mat4.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// 2D affine transform: (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty); as a
// column-major 4x4 it is [a b 0 0 | c d 0 0 | 0 0 1 0 | tx ty 0 1].
struct AffineTransform {
    float a, b, c, d;
    float tx, ty;

    static const AffineTransform IDENTITY;
};

inline constexpr AffineTransform AffineTransform::IDENTITY{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty);
AffineTransform AffineTransformMakeIdentity();

// Point and size mappings compute in double and round to float once, so large
// coordinates keep their low bits.
Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t);
Size SizeApplyAffineTransform(const Size& size, const AffineTransform& t);
// The bounding box of the four mapped corners.
Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& anAffineTransform);

// The offset is applied in the transform's own frame.
AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty);
AffineTransform AffineTransformScale(const AffineTransform& t, float sx, float sy);
AffineTransform AffineTransformRotate(const AffineTransform& aTransform, float anAngle);
// t1 followed by t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
Mat4 TransformConcat(const Mat4& t1, const Mat4& t2);
// All six fields exactly equal.
bool AffineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2);
// Not checked for singularity: a singular transform gives infinities or NaN.
AffineTransform AffineTransformInvert(const AffineTransform& t);

// Through the 4x4 matrix, in single precision, with z = 0 and w = 1.
Vec2 PointApplyTransform(const Vec2& point, const Mat4& transform);
Rect RectApplyTransform(const Rect& rect, const Mat4& transform);

// Writes all sixteen floats of m.
void CGAffineToGL(const AffineTransform& t, float* m);
// Reads m[0], m[1], m[4], m[5], m[12], m[13].
void GLToCGAffine(const float* m, AffineTransform* t);

}  // namespace stage2d
