#pragma once
// The older free matrix and vector functions, forwarding to Mat4, Vec2, Vec3
// and Vec4. Kept for old code; nothing in the engine calls them.
//
// Each function writes its result into `out` and returns `out`, so calls can be
// nested; the functions that answer a number (lengths, dot products) return it.
// `out` may be one of the inputs: every result is computed before it is stored.
// Angles are radians, except the perspective's field of view, which is degrees
// as Mat4::createPerspective takes it.

#include "foundation/math/Mat4.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"

namespace stage2d::deprecated {

// 4 x 4 matrices (column-major, as Mat4::m).
Mat4* mat4Fill(Mat4* out, const float* values);  // sixteen floats
Mat4* mat4Assign(Mat4* out, const Mat4* in);
Mat4* mat4Identity(Mat4* out);
// A matrix without inverse leaves `out` as it was and gives null.
Mat4* mat4Inverse(Mat4* out, const Mat4* in);
Mat4* mat4Transpose(Mat4* out, const Mat4* in);
Mat4* mat4Multiply(Mat4* out, const Mat4* left, const Mat4* right);
Mat4* mat4Translation(Mat4* out, float x, float y, float z);
Mat4* mat4RotationX(Mat4* out, float radians);
Mat4* mat4RotationY(Mat4* out, float radians);
Mat4* mat4RotationZ(Mat4* out, float radians);
Mat4* mat4RotationAxisAngle(Mat4* out, const Vec3* axis, float radians);
Mat4* mat4Scaling(Mat4* out, float x, float y, float z);
// A field of view whose half has no finite tangent leaves `out` as it was.
Mat4* mat4PerspectiveProjection(Mat4* out, float fieldOfViewDegrees, float aspect, float zNear, float zFar);
Mat4* mat4OrthographicProjection(Mat4* out, float left, float right, float bottom, float top, float zNear, float zFar);
Mat4* mat4LookAt(Mat4* out, const Vec3* eye, const Vec3* center, const Vec3* up);

// Three-component vectors.
Vec3* vec3Fill(Vec3* out, float x, float y, float z);
float vec3Length(const Vec3* in);
float vec3LengthSq(const Vec3* in);
Vec3* vec3Lerp(Vec3* out, const Vec3* a, const Vec3* b, float t);
Vec3* vec3Normalize(Vec3* out, const Vec3* in);
Vec3* vec3Cross(Vec3* out, const Vec3* a, const Vec3* b);
float vec3Dot(const Vec3* a, const Vec3* b);
Vec3* vec3Add(Vec3* out, const Vec3* a, const Vec3* b);
Vec3* vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b);
// As a point (w 1), as a direction (w 0), and as a point divided by the w the
// matrix gives it (a w of 0 divides as floats do).
Vec3* vec3TransformPoint(Vec3* out, const Vec3* in, const Mat4* matrix);
Vec3* vec3TransformDirection(Vec3* out, const Vec3* in, const Mat4* matrix);
Vec3* vec3TransformCoordinate(Vec3* out, const Vec3* in, const Mat4* matrix);
Vec3* vec3Scale(Vec3* out, const Vec3* in, float s);
Vec3* vec3Assign(Vec3* out, const Vec3* in);
Vec3* vec3Zero(Vec3* out);

// Two-component vectors.
Vec2* vec2Fill(Vec2* out, float x, float y);
float vec2Length(const Vec2* in);
float vec2LengthSq(const Vec2* in);
Vec2* vec2Normalize(Vec2* out, const Vec2* in);
Vec2* vec2Lerp(Vec2* out, const Vec2* a, const Vec2* b, float t);
Vec2* vec2Add(Vec2* out, const Vec2* a, const Vec2* b);
float vec2Dot(const Vec2* a, const Vec2* b);
Vec2* vec2Subtract(Vec2* out, const Vec2* a, const Vec2* b);
Vec2* vec2Scale(Vec2* out, const Vec2* in, float s);
Vec2* vec2Assign(Vec2* out, const Vec2* in);

// Four-component vectors.
Vec4* vec4Fill(Vec4* out, float x, float y, float z, float w);
Vec4* vec4Add(Vec4* out, const Vec4* a, const Vec4* b);
float vec4Dot(const Vec4* a, const Vec4* b);
float vec4Length(const Vec4* in);
float vec4LengthSq(const Vec4* in);
Vec4* vec4Lerp(Vec4* out, const Vec4* a, const Vec4* b, float t);
Vec4* vec4Normalize(Vec4* out, const Vec4* in);
Vec4* vec4Scale(Vec4* out, const Vec4* in, float s);
Vec4* vec4Subtract(Vec4* out, const Vec4* a, const Vec4* b);
Vec4* vec4Assign(Vec4* out, const Vec4* in);
// Two spellings of matrix times vector that old code used interchangeably.
Vec4* vec4Transform(Vec4* out, const Vec4* in, const Mat4* matrix);
Vec4* vec4MultiplyMat4(Vec4* out, const Vec4* in, const Mat4* matrix);

}  // namespace stage2d::deprecated
