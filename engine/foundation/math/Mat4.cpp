/*
 * Builds, combines, inverts and takes apart 4x4 matrices stored column by column, with the
 * translation in m[12] to m[14]. The static create functions fill a matrix that the caller
 * supplies. The rotate, scale and translate methods build such a matrix in a local and pass it as
 * the right-hand factor to the static multiply. In-place forms call the forms with a destination
 * and give this as that destination. Inversion and decomposition both take their determinant from
 * the same set of 2x2 minors.
 */
#include "foundation/math/Mat4.h"

#include <cmath>
#include <cstring>

#include "foundation/math/MathUtil.h"
#include "foundation/math/Quaternion.h"

namespace stage2d {

namespace {

// The float nearest to pi/2: a half field of view on a multiple of it has no tangent.
constexpr float kHalfPi = 1.57079637f;
// Only createPerspective takes degrees; the rotation functions hand their angle straight to sin
// and cos, so they take radians.
constexpr float kRadiansPerDegree = 0.0174532924f;
// Below this a determinant or a scale counts as zero.
constexpr float kTiny = 2e-37f;

// The twelve 2x2 minors shared by the determinant and the inverse.
struct Minors {
    // The a values come from columns 0 and 1, the b values from columns 2 and 3. Within each set
    // the index stands for a pair of rows, in the order 01, 02, 03, 12, 13, 23.
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;

    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]),
          a1(m[0] * m[6] - m[2] * m[4]),
          a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]),
          a4(m[1] * m[7] - m[3] * m[5]),
          a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]),
          b1(m[8] * m[14] - m[10] * m[12]),
          b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]),
          b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14]) {}

    // Each a is multiplied by the b of the two rows it does not use, so a0 (rows 0 and 1) meets b5
    // (rows 2 and 3). For a diagonal of 2, 3, 4, 1 only a0 = 6 and b5 = 4 are nonzero, which gives
    // 24.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

}  // namespace

Mat4::Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31, float m32,
           float m33, float m34, float m41, float m42, float m43, float m44) {
    set(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
}

Mat4::Mat4(const float* mat) { set(mat); }

// The arguments are listed row by row but stored by column, so m14, the x translation, lands in
// m[12]. Passing the same sixteen numbers as an array to the pointer overload would give the
// transpose.
void Mat4::set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
               float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
    m[0] = m11;
    m[1] = m21;
    m[2] = m31;
    m[3] = m41;
    m[4] = m12;
    m[5] = m22;
    m[6] = m32;
    m[7] = m42;
    m[8] = m13;
    m[9] = m23;
    m[10] = m33;
    m[11] = m43;
    m[12] = m14;
    m[13] = m24;
    m[14] = m34;
    m[15] = m44;
}

// Expects sixteen floats that are already in column order.
void Mat4::set(const float* mat) { std::memcpy(m, mat, sizeof(m)); }

void Mat4::set(const Mat4& mat) { std::memcpy(m, mat.m, sizeof(m)); }

void Mat4::setIdentity() { std::memcpy(m, IDENTITY.m, sizeof(m)); }

void Mat4::setZero() { std::memset(m, 0, sizeof(m)); }

// Builds a world-to-view matrix for a camera that looks down its negative z axis. The eye must
// differ from the target and up must not be parallel to the line between them, or a cross product
// is zero and leaves no axis. With the eye at (0,0,5), the target at the origin and up along y,
// the axes are the world's own and m[14] is -5.
void Mat4::createLookAt(const Vec3& eyePosition, const Vec3& targetPosition, const Vec3& up, Mat4* dst) {
    const Vec3 upv = up.getNormalized();

    Vec3 zaxis;
    Vec3::subtract(eyePosition, targetPosition, &zaxis);
    zaxis.normalize();

    Vec3 xaxis;
    Vec3::cross(upv, zaxis, &xaxis);
    xaxis.normalize();

    // The y axis is computed anew instead of using upv, so up need only point roughly upwards and
    // the three axes still end up perpendicular.
    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    float* m = dst->m;
    // The axes go into the rows, not the columns: this is the transpose of the camera's
    // orientation, which for perpendicular unit axes is its inverse.
    m[0] = xaxis.x;
    m[1] = yaxis.x;
    m[2] = zaxis.x;
    m[3] = 0.0f;
    m[4] = xaxis.y;
    m[5] = yaxis.y;
    m[6] = zaxis.y;
    m[7] = 0.0f;
    m[8] = xaxis.z;
    m[9] = yaxis.z;
    m[10] = zaxis.z;
    m[11] = 0.0f;
    // The eye position measured along the camera's axes and negated, so that the eye itself maps
    // to the origin.
    m[12] = -Vec3::dot(xaxis, eyePosition);
    m[13] = -Vec3::dot(yaxis, eyePosition);
    m[14] = -Vec3::dot(zaxis, eyePosition);
    m[15] = 1.0f;
}

void Mat4::createLookAt(float eyePositionX, float eyePositionY, float eyePositionZ, float targetPositionX,
                        float targetPositionY, float targetPositionZ, float upX, float upY, float upZ, Mat4* dst) {
    createLookAt(Vec3(eyePositionX, eyePositionY, eyePositionZ),
                 Vec3(targetPositionX, targetPositionY, targetPositionZ), Vec3(upX, upY, upZ), dst);
}

// The field of view is the full vertical angle in degrees. The depth range maps to -1 ... 1: with
// near 1 and far 3, m[10] is -2 and m[14] is -3, so z = -1 gives -1/1 and z = -3 gives 3/3. The
// two planes must differ and the aspect ratio must not be zero, as both are divided by.
void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst) {
    const float theta = fieldOfView * kRadiansPerDegree * 0.5f;
    // A field of view of 0 is caught here too. The absolute value covers negative angles, because
    // fmod keeps the sign of theta.
    if (std::fabs(std::fmod(theta, kHalfPi)) < 1e-6f) {
        return;  // no finite tangent to divide by: dst stays as it was
    }
    const float fn = 1.0f / (zFarPlane - zNearPlane);
    // At 90 degrees theta is 45 degrees and the factor is about 1; a narrower view gives a larger
    // factor and so a larger image.
    const float factor = 1.0f / std::tan(theta);

    dst->setZero();
    dst->m[0] = (1.0f / aspectRatio) * factor;
    dst->m[5] = factor;
    dst->m[10] = -((zNearPlane + zFarPlane) * fn);
    // Puts -z into w, so the later division by w shrinks what is farther away.
    dst->m[11] = -1.0f;
    dst->m[14] = zFarPlane * -2.0f * zNearPlane * fn;
}

void Mat4::createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst) {
    const float halfWidth = width * 0.5f;
    const float halfHeight = height * 0.5f;
    createOrthographicOffCenter(-halfWidth, halfWidth, -halfHeight, halfHeight, zNearPlane, zFarPlane, dst);
}

// Maps the box to -1 ... 1 on each axis, with z = -zNearPlane going to -1. For left 0 and right
// 800, m[0] is 2/800 and m[12] is -1, so x = 0 gives -1 and x = 800 gives 1. Opposite sides must
// differ, since each difference is a divisor.
void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                       float zFarPlane, Mat4* dst) {
    dst->setZero();
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (bottom + top) / (bottom - top);
    dst->m[14] = (zNearPlane + zFarPlane) / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0f;
}

namespace {

// Places an object and turns it so that its negative z axis faces the camera. cameraForwardVector
// may be null and serves only as a fallback for when the two positions nearly coincide.
void billboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
               const Vec3* cameraForwardVector, Mat4* dst) {
    const Vec3 d = cameraPosition - objectPosition;
    // Compares the squared distance, so the limit is a distance of 0.001.
    const bool sufficient = (d.x * d.x + d.y * d.y + d.z * d.z) > 1e-6f;

    dst->setIdentity();
    // The position is written before the early return, so every path leaves it in place.
    dst->m[12] = objectPosition.x;
    dst->m[13] = objectPosition.y;
    dst->m[14] = objectPosition.z;

    // Without a forward vector and with the camera on the object there is no
    // direction to face: the transform stays a pure translation.
    if (cameraForwardVector == nullptr && !sufficient) {
        return;
    }
    // The fallback puts the target one forward vector behind the object, as if the camera stood
    // there looking along that vector.
    const Vec3 target = sufficient ? cameraPosition : objectPosition - *cameraForwardVector;
    Mat4 look;
    Mat4::createLookAt(objectPosition, target, cameraUpVector, &look);
    // Copies the rotation transposed: createLookAt gives world-to-view, and the object needs the
    // opposite direction. The translation of look is not used.
    dst->m[0] = look.m[0];
    dst->m[1] = look.m[4];
    dst->m[2] = look.m[8];
    dst->m[4] = look.m[1];
    dst->m[5] = look.m[5];
    dst->m[6] = look.m[9];
    dst->m[8] = look.m[2];
    dst->m[9] = look.m[6];
    dst->m[10] = look.m[10];
}

}  // namespace

void Mat4::createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                           Mat4* dst) {
    billboard(objectPosition, cameraPosition, cameraUpVector, nullptr, dst);
}

void Mat4::createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                           const Vec3& cameraForwardVector, Mat4* dst) {
    billboard(objectPosition, cameraPosition, cameraUpVector, &cameraForwardVector, dst);
}

void Mat4::createScale(const Vec3& scale, Mat4* dst) { createScale(scale.x, scale.y, scale.z, dst); }

void Mat4::createScale(float xScale, float yScale, float zScale, Mat4* dst) {
    dst->setIdentity();
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

// q must have unit length; it is not normalised here, and another length would distort the result.
// A quarter turn about z has z = w = 0.7071, so zz2 and wz2 are about 1, which makes m[0] 0, m[1]
// 1 and m[4] -1, the same as createRotationZ.
void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;

    const float xx2 = q.x * x2;
    const float yy2 = q.y * y2;
    const float zz2 = q.z * z2;
    const float xy2 = q.x * y2;
    const float xz2 = q.x * z2;
    const float yz2 = q.y * z2;
    const float wx2 = q.w * x2;
    const float wy2 = q.w * y2;
    const float wz2 = q.w * z2;

    float* m = dst->m;
    m[0] = 1.0f - yy2 - zz2;
    m[1] = xy2 + wz2;
    m[2] = xz2 - wy2;
    m[3] = 0.0f;

    m[4] = xy2 - wz2;
    m[5] = 1.0f - xx2 - zz2;
    m[6] = yz2 + wx2;
    m[7] = 0.0f;

    m[8] = xz2 + wy2;
    m[9] = yz2 - wx2;
    m[10] = 1.0f - xx2 - yy2;
    m[11] = 0.0f;

    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* dst) {
    float x = axis.x;
    float y = axis.y;
    float z = axis.z;

    const float n = x * x + y * y + z * z;
    // An axis that is already exactly of unit length skips the square root and the rounding it
    // brings.
    if (n != 1.0f) {
        const float r = std::sqrt(n);
        // A (near) zero axis is used as given.
        if (r > 1e-6f) {
            const float f = 1.0f / r;
            x *= f;
            y *= f;
            z *= f;
        }
    }

    const float c = std::cos(angle);
    const float s = std::sin(angle);

    const float t = 1.0f - c;
    const float tx = t * x;
    const float ty = t * y;
    const float tz = t * z;
    const float txy = tx * y;
    const float txz = tx * z;
    const float tyz = ty * z;
    const float sx = s * x;
    const float sy = s * y;
    const float sz = s * z;

    float* m = dst->m;
    // With the axis (0,0,1) these terms reduce to createRotationZ: m[0] is c, m[1] is s, m[4] is
    // -s and m[10] is (1 - c) + c. A zero axis leaves only cos(angle) on the first three diagonal
    // entries.
    m[0] = tx * x + c;
    m[1] = txy + sz;
    m[2] = txz - sy;
    m[3] = 0.0f;

    m[4] = txy - sz;
    m[5] = ty * y + c;
    m[6] = tyz + sx;
    m[7] = 0.0f;

    m[8] = txz + sy;
    m[9] = tyz - sx;
    m[10] = tz * z + c;
    m[11] = 0.0f;

    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

// A positive angle turns the y axis towards the z axis.
void Mat4::createRotationX(float angle, Mat4* dst) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    dst->setIdentity();
    dst->m[5] = c;
    dst->m[6] = s;
    dst->m[9] = -s;
    dst->m[10] = c;
}

// A positive angle turns the z axis towards the x axis, which is why the minus sign sits in m[2],
// below the diagonal, and not above it as for x and z.
void Mat4::createRotationY(float angle, Mat4* dst) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    dst->setIdentity();
    dst->m[0] = c;
    dst->m[2] = -s;
    dst->m[8] = s;
    dst->m[10] = c;
}

// A positive angle turns the x axis towards the y axis.
void Mat4::createRotationZ(float angle, Mat4* dst) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    dst->setIdentity();
    dst->m[0] = c;
    dst->m[1] = s;
    dst->m[4] = -s;
    dst->m[5] = c;
}

void Mat4::createTranslation(const Vec3& translation, Mat4* dst) {
    createTranslation(translation.x, translation.y, translation.z, dst);
}

void Mat4::createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst) {
    dst->setIdentity();
    dst->m[12] = xTranslation;
    dst->m[13] = yTranslation;
    dst->m[14] = zTranslation;
}

void Mat4::add(float scalar) { add(scalar, this); }

void Mat4::add(float scalar, Mat4* dst) const { MathUtil::addMatrix(m, scalar, dst->m); }

void Mat4::add(const Mat4& mat) { add(*this, mat, this); }

void Mat4::add(const Mat4& m1, const Mat4& m2, Mat4* dst) { MathUtil::addMatrix(m1.m, m2.m, dst->m); }

void Mat4::subtract(const Mat4& mat) { subtract(*this, mat, this); }

void Mat4::subtract(const Mat4& m1, const Mat4& m2, Mat4* dst) { MathUtil::subtractMatrix(m1.m, m2.m, dst->m); }

void Mat4::multiply(float scalar) { multiply(scalar, this); }

void Mat4::multiply(float scalar, Mat4* dst) const { multiply(*this, scalar, dst); }

void Mat4::multiply(const Mat4& mat, float scalar, Mat4* dst) { MathUtil::multiplyMatrix(mat.m, scalar, dst->m); }

void Mat4::multiply(const Mat4& mat) { multiply(*this, mat, this); }

// The destination may be one of the operands, as in the in-place multiply, rotate, scale and
// translate. MathUtil::multiplyMatrix must therefore not overwrite an element that it still has to
// read.
void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) { MathUtil::multiplyMatrix(m1.m, m2.m, dst->m); }

void Mat4::negate() { MathUtil::negateMatrix(m, m); }

Mat4 Mat4::getNegated() const {
    Mat4 mat(*this);
    mat.negate();
    return mat;
}

// Source and destination are the same array, so MathUtil::transposeMatrix has to cope with
// swapping in place.
void Mat4::transpose() { MathUtil::transposeMatrix(m, m); }

Mat4 Mat4::getTransposed() const {
    Mat4 mat(*this);
    mat.transpose();
    return mat;
}

float Mat4::determinant() const { return Minors(m).determinant(); }

// Divides the adjugate by the determinant. On a false return the matrix is unchanged, because
// nothing is written before the check. A uniform scale s has the determinant s cubed, so a scale
// of 1e-13 already counts as singular.
bool Mat4::inverse() {
    const Minors k(m);
    const float det = k.determinant();
    if (std::fabs(det) <= kTiny) {
        return false;
    }

    // The adjugate goes to a temporary so that the matrix can be its own destination.
    alignas(16) float adj[16];
    // In each group of four, the first two entries combine elements of columns 0 and 1 with the b
    // minors, and the last two combine columns 2 and 3 with the a minors.
    adj[0] = m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
    adj[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
    adj[2] = m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
    adj[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;

    adj[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
    adj[5] = m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
    adj[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
    adj[7] = m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;

    adj[8] = m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
    adj[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
    adj[10] = m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
    adj[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;

    // The new translation comes from this group: for a pure move by x = 5, b1 is -5 and m[5] is 1,
    // so adj[12] is -5.
    adj[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
    adj[13] = m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
    adj[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
    adj[15] = m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;

    MathUtil::multiplyMatrix(adj, 1.0f / det, m);
    return true;
}

// When inverse() fails, its result is not passed on and the copy comes back equal to this matrix.
// Callers that must tell the cases apart need inverse() itself.
Mat4 Mat4::getInversed() const {
    Mat4 mat(*this);
    mat.inverse();
    return mat;
}

// Any of the three pointers may be null. The scales are the lengths of the first three columns, so
// the matrix is taken to be free of shear. False is possible only when a rotation is asked for; by
// then translation and scale have been written, and rotation is untouched.
bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
    if (translation) {
        translation->set(m[12], m[13], m[14]);
    }
    if (scale == nullptr && rotation == nullptr) {
        return true;
    }

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    const float scaleX = xaxis.length();
    const float scaleY = yaxis.length();
    float scaleZ = zaxis.length();
    // A mirrored matrix: the reflection is carried by z.
    if (determinant() < 0.0f) {
        scaleZ = -scaleZ;
    }

    if (scale) {
        scale->set(scaleX, scaleY, scaleZ);
    }
    if (rotation == nullptr) {
        return true;
    }
    if (scaleX < kTiny || scaleY < kTiny || std::fabs(scaleZ) < kTiny) {
        return false;
    }

    // Leaves unit axes. Dividing by a negative scaleZ also flips the z axis, which turns a
    // mirrored set into a proper rotation that a quaternion can express.
    xaxis *= 1.0f / scaleX;
    yaxis *= 1.0f / scaleY;
    zaxis *= 1.0f / scaleZ;

    // Pick the largest diagonal term so that the square root is well away from zero.
    const float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    if (trace > 1e-6f) {
        const float s = 0.5f / std::sqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        const float s = 0.5f / std::sqrt(xaxis.x + 1.0f - yaxis.y - zaxis.z);
        rotation->w = (yaxis.z - zaxis.y) * s;
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
    } else if (yaxis.y > zaxis.z) {
        const float s = 0.5f / std::sqrt(yaxis.y + 1.0f - xaxis.x - zaxis.z);
        rotation->w = (zaxis.x - xaxis.z) * s;
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
    } else {
        const float s = 0.5f / std::sqrt(zaxis.z + 1.0f - xaxis.x - yaxis.y);
        rotation->w = (xaxis.y - yaxis.x) * s;
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
    }
    return true;
}

// Without a rotation to compute, decompose cannot fail, so this returns true even for a zero
// scale.
bool Mat4::getScale(Vec3* scale) const { return decompose(scale, nullptr, nullptr); }

// Returns false, with rotation untouched, when an axis has collapsed to almost no length.
bool Mat4::getRotation(Quaternion* rotation) const { return decompose(nullptr, rotation, nullptr); }

void Mat4::getTranslation(Vec3* translation) const {
    if (translation) {
        translation->set(m[12], m[13], m[14]);
    }
}

// The direction getters read columns as they are, so a scaled matrix gives vectors of that scaled
// length, not unit vectors.
void Mat4::getUpVector(Vec3* dst) const { dst->set(m[4], m[5], m[6]); }

void Mat4::getDownVector(Vec3* dst) const { dst->set(-m[4], -m[5], -m[6]); }

void Mat4::getLeftVector(Vec3* dst) const { dst->set(-m[0], -m[1], -m[2]); }

void Mat4::getRightVector(Vec3* dst) const { dst->set(m[0], m[1], m[2]); }

// Forward is the negative z axis, in line with the view direction of createLookAt.
void Mat4::getForwardVector(Vec3* dst) const { dst->set(-m[8], -m[9], -m[10]); }

void Mat4::getBackVector(Vec3* dst) const { dst->set(m[8], m[9], m[10]); }

// Compares bytes, not values: -0.0 differs from 0.0, so a matrix from createRotationZ(0), which
// holds -0.0 in m[4], does not count as the identity.
bool Mat4::isIdentity() const { return std::memcmp(m, IDENTITY.m, sizeof(m)) == 0; }

void Mat4::rotate(const Quaternion& q) { rotate(q, this); }

// The rotation is the right-hand factor, so it acts in this matrix's own frame. It sits in a
// local, which lets dst be this matrix.
void Mat4::rotate(const Quaternion& q, Mat4* dst) const {
    Mat4 r;
    createRotation(q, &r);
    multiply(*this, r, dst);
}

void Mat4::rotate(const Vec3& axis, float angle) { rotate(axis, angle, this); }

void Mat4::rotate(const Vec3& axis, float angle, Mat4* dst) const {
    Mat4 r;
    createRotation(axis, angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateX(float angle) { rotateX(angle, this); }

void Mat4::rotateX(float angle, Mat4* dst) const {
    Mat4 r;
    createRotationX(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateY(float angle) { rotateY(angle, this); }

void Mat4::rotateY(float angle, Mat4* dst) const {
    Mat4 r;
    createRotationY(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateZ(float angle) { rotateZ(angle, this); }

void Mat4::rotateZ(float angle, Mat4* dst) const {
    Mat4 r;
    createRotationZ(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::scale(float value) { scale(value, value, value, this); }

void Mat4::scale(float value, Mat4* dst) const { scale(value, value, value, dst); }

void Mat4::scale(float xScale, float yScale, float zScale) { scale(xScale, yScale, zScale, this); }

// As the right-hand factor, the scale stretches the first three columns and leaves the translation
// as it was.
void Mat4::scale(float xScale, float yScale, float zScale, Mat4* dst) const {
    Mat4 s;
    createScale(xScale, yScale, zScale, &s);
    multiply(*this, s, dst);
}

void Mat4::scale(const Vec3& s) { scale(s.x, s.y, s.z, this); }

void Mat4::scale(const Vec3& s, Mat4* dst) const { scale(s.x, s.y, s.z, dst); }

void Mat4::translate(float x, float y, float z) { translate(x, y, z, this); }

// The offset is measured in this matrix's own axes: after a scale of 2, a move by 3 shifts the
// result by 6.
void Mat4::translate(float x, float y, float z, Mat4* dst) const {
    Mat4 t;
    createTranslation(x, y, z, &t);
    multiply(*this, t, dst);
}

void Mat4::translate(const Vec3& t) { translate(t.x, t.y, t.z, this); }

void Mat4::translate(const Vec3& t, Mat4* dst) const { translate(t.x, t.y, t.z, dst); }

// Passes the address of x as an array of four floats, which relies on the Vec4 components
// following one another in memory. Here input and output are the same vector.
void Mat4::transformVector(Vec4* vector) const { MathUtil::transformVec4(m, &vector->x, &vector->x); }

void Mat4::transformVector(const Vec4& vector, Vec4* dst) const { MathUtil::transformVec4(m, &vector.x, &dst->x); }

// The operators work through a local result, so neither operand changes.
Mat4 Mat4::operator+(const Mat4& mat) const {
    Mat4 result;
    add(*this, mat, &result);
    return result;
}

Mat4 Mat4::operator-(const Mat4& mat) const {
    Mat4 result;
    subtract(*this, mat, &result);
    return result;
}

Mat4 Mat4::operator*(const Mat4& mat) const {
    Mat4 result;
    multiply(*this, mat, &result);
    return result;
}

Mat4 Mat4::operator*(float scalar) const {
    Mat4 result;
    multiply(*this, scalar, &result);
    return result;
}

}  // namespace stage2d
