/*
 * Gives old code free functions over Mat4, Vec2, Vec3 and Vec4, holding no state of its own, so
 * calls depend on nothing but their arguments. Arguments go straight to the matching class
 * operation, and the out pointer comes back so that one call can be an argument of the next. Where
 * an operation might read an input after part of the result is written, the function works on a
 * local or a copied input first. Two nested calls feeding one mat4Multiply need separate out
 * objects, because both have run before either result is read.
 */
#include "foundation/deprecated/MathWrappers.h"

namespace stage2d::deprecated {

namespace {

// The interpolation old code expects: a + (b - a) x t, per component.
template <typename V>
V lerp(const V& a, const V& b, float t) {
    // t is not clamped: from 2 to 10, t 0.25 gives 2 + 8 x 0.25 = 4, and t 1.5 goes past the end
    // to 14. The result is a new value, so callers may store it over a or b.
    return a + (b - a) * t;
}

}  // namespace

// The pointer must lead to sixteen readable floats; nothing here checks the length. They run
// column by column, so values[4] is the top of the second column.
Mat4* mat4Fill(Mat4* out, const float* values) {
    out->set(values);
    return out;
}

Mat4* mat4Assign(Mat4* out, const Mat4* in) {
    out->set(*in);
    return out;
}

Mat4* mat4Identity(Mat4* out) {
    out->setIdentity();
    return out;
}

Mat4* mat4Inverse(Mat4* out, const Mat4* in) {
    // The inversion happens in a copy, so a failure cannot leave a half-written result in out.
    Mat4 inverse(*in);
    // The null breaks a nested chain: test the result before passing it to another function here,
    // since they dereference their inputs unchecked.
    if (!inverse.inverse()) return nullptr;
    *out = inverse;
    return out;
}

Mat4* mat4Transpose(Mat4* out, const Mat4* in) {
    *out = in->getTransposed();
    return out;
}

Mat4* mat4Multiply(Mat4* out, const Mat4* left, const Mat4* right) {
    // Each element of a product needs a whole row and column of the inputs, so writing straight
    // into out would spoil a left or right matrix that is the same object.
    Mat4 product;
    Mat4::multiply(*left, *right, &product);
    *out = product;
    return out;
}

Mat4* mat4Translation(Mat4* out, float x, float y, float z) {
    Mat4::createTranslation(x, y, z, out);
    return out;
}

Mat4* mat4RotationX(Mat4* out, float radians) {
    Mat4::createRotationX(radians, out);
    return out;
}

Mat4* mat4RotationY(Mat4* out, float radians) {
    Mat4::createRotationY(radians, out);
    return out;
}

Mat4* mat4RotationZ(Mat4* out, float radians) {
    Mat4::createRotationZ(radians, out);
    return out;
}

Mat4* mat4RotationAxisAngle(Mat4* out, const Vec3* axis, float radians) {
    Mat4::createRotation(*axis, radians, out);
    return out;
}

Mat4* mat4Scaling(Mat4* out, float x, float y, float z) {
    Mat4::createScale(x, y, z, out);
    return out;
}

// Returns out even when the field of view is unusable, such as 180 degrees with its half at 90, so
// unlike mat4Inverse the return value does not report the failure.
Mat4* mat4PerspectiveProjection(Mat4* out, float fieldOfViewDegrees, float aspect, float zNear, float zFar) {
    Mat4::createPerspective(fieldOfViewDegrees, aspect, zNear, zFar, out);
    return out;
}

Mat4* mat4OrthographicProjection(Mat4* out, float left, float right, float bottom, float top, float zNear, float zFar) {
    Mat4::createOrthographicOffCenter(left, right, bottom, top, zNear, zFar, out);
    return out;
}

Mat4* mat4LookAt(Mat4* out, const Vec3* eye, const Vec3* center, const Vec3* up) {
    Mat4 look;
    Mat4::createLookAt(*eye, *center, *up, &look);
    *out = look;
    return out;
}

Vec3* vec3Fill(Vec3* out, float x, float y, float z) {
    out->set(x, y, z);
    return out;
}

float vec3Length(const Vec3* in) { return in->length(); }

// Saves the square root when lengths are only compared: (3, 4, 0) gives 25 here and 5 from
// vec3Length, so compare it with a squared limit.
float vec3LengthSq(const Vec3* in) { return in->lengthSquared(); }

Vec3* vec3Lerp(Vec3* out, const Vec3* a, const Vec3* b, float t) {
    *out = lerp(*a, *b, t);
    return out;
}

Vec3* vec3Normalize(Vec3* out, const Vec3* in) {
    *out = in->getNormalized();
    return out;
}

Vec3* vec3Cross(Vec3* out, const Vec3* a, const Vec3* b) {
    // Each component of a cross product mixes the other two of both inputs, so the local keeps
    // them intact when out is a or b. Order matters: x cross y is z, y cross x is minus z.
    Vec3 cross;
    Vec3::cross(*a, *b, &cross);
    *out = cross;
    return out;
}

float vec3Dot(const Vec3* a, const Vec3* b) { return Vec3::dot(*a, *b); }

Vec3* vec3Add(Vec3* out, const Vec3* a, const Vec3* b) {
    Vec3::add(*a, *b, out);
    return out;
}

Vec3* vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b) {
    Vec3::subtract(*a, *b, out);
    return out;
}

Vec3* vec3TransformPoint(Vec3* out, const Vec3* in, const Mat4* matrix) {
    // The temporary copy lets out be the same vector as in, and lives until the call ends. A
    // translation by (5, 0, 0) takes the point (1, 2, 3) to (6, 2, 3).
    matrix->transformPoint(Vec3(*in), out);
    return out;
}

Vec3* vec3TransformDirection(Vec3* out, const Vec3* in, const Mat4* matrix) {
    // With w 0 a translation has no effect: the same matrix leaves the direction (1, 2, 3) as it
    // is.
    matrix->transformVector(Vec3(*in), out);
    return out;
}

Vec3* vec3TransformCoordinate(Vec3* out, const Vec3* in, const Mat4* matrix) {
    Vec4 h;
    matrix->transformVector(Vec4(in->x, in->y, in->z, 1.0f), &h);
    // A transformed (2, 4, 6, 2) becomes (1, 2, 3). This is the form for projection matrices;
    // where the matrix keeps w at 1 the division changes nothing.
    out->set(h.x / h.w, h.y / h.w, h.z / h.w);
    return out;
}

Vec3* vec3Scale(Vec3* out, const Vec3* in, float s) {
    *out = *in * s;
    return out;
}

Vec3* vec3Assign(Vec3* out, const Vec3* in) {
    out->set(*in);
    return out;
}

Vec3* vec3Zero(Vec3* out) {
    out->setZero();
    return out;
}

Vec2* vec2Fill(Vec2* out, float x, float y) {
    out->set(x, y);
    return out;
}

float vec2Length(const Vec2* in) { return in->length(); }

float vec2LengthSq(const Vec2* in) { return in->lengthSquared(); }

Vec2* vec2Normalize(Vec2* out, const Vec2* in) {
    *out = in->getNormalized();
    return out;
}

Vec2* vec2Lerp(Vec2* out, const Vec2* a, const Vec2* b, float t) {
    *out = lerp(*a, *b, t);
    return out;
}

Vec2* vec2Add(Vec2* out, const Vec2* a, const Vec2* b) {
    Vec2::add(*a, *b, out);
    return out;
}

float vec2Dot(const Vec2* a, const Vec2* b) { return Vec2::dot(*a, *b); }

Vec2* vec2Subtract(Vec2* out, const Vec2* a, const Vec2* b) {
    Vec2::subtract(*a, *b, out);
    return out;
}

Vec2* vec2Scale(Vec2* out, const Vec2* in, float s) {
    *out = *in * s;
    return out;
}

Vec2* vec2Assign(Vec2* out, const Vec2* in) {
    out->set(*in);
    return out;
}

Vec4* vec4Fill(Vec4* out, float x, float y, float z, float w) {
    out->set(x, y, z, w);
    return out;
}

Vec4* vec4Add(Vec4* out, const Vec4* a, const Vec4* b) {
    Vec4::add(*a, *b, out);
    return out;
}

float vec4Dot(const Vec4* a, const Vec4* b) { return Vec4::dot(*a, *b); }

float vec4Length(const Vec4* in) { return in->length(); }

float vec4LengthSq(const Vec4* in) { return in->lengthSquared(); }

// w is blended like the other components, so halfway between a point (w 1) and a direction (w 0)
// it is 0.5.
Vec4* vec4Lerp(Vec4* out, const Vec4* a, const Vec4* b, float t) {
    *out = lerp(*a, *b, t);
    return out;
}

Vec4* vec4Normalize(Vec4* out, const Vec4* in) {
    *out = in->getNormalized();
    return out;
}

Vec4* vec4Scale(Vec4* out, const Vec4* in, float s) {
    *out = *in * s;
    return out;
}

Vec4* vec4Subtract(Vec4* out, const Vec4* a, const Vec4* b) {
    Vec4::subtract(*a, *b, out);
    return out;
}

Vec4* vec4Assign(Vec4* out, const Vec4* in) {
    out->set(*in);
    return out;
}

Vec4* vec4Transform(Vec4* out, const Vec4* in, const Mat4* matrix) {
    // The vector's own w takes part, and no division follows. The copy again allows out and in to
    // be the same object.
    matrix->transformVector(Vec4(*in), out);
    return out;
}

Vec4* vec4MultiplyMat4(Vec4* out, const Vec4* in, const Mat4* matrix) { return vec4Transform(out, in, matrix); }

}  // namespace stage2d::deprecated
