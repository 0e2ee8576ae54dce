#pragma once

#include "foundation/math/MathUtil.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"

namespace stage2d {

class Quaternion;

// 4x4 single-precision matrix, column-major: row r, column c is m[4c + r], the
// translation sits in m[12..14] (the layout GL takes without transposition).
// Operations post-multiply: this = this x other. Aligned to 16 bytes so that the
// vector kernels can read and write it as four 128-bit columns.
class alignas(16) Mat4 {
public:
    float m[16];

    // The identity.
    Mat4() : Mat4(ConstantTag{}, 1.0f) {}
    // Sixteen values given row by row (m11, m12, ... m44), stored column-major.
    Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31, float m32,
         float m33, float m34, float m41, float m42, float m43, float m44);
    // Sixteen values already in column-major order.
    explicit Mat4(const float* mat);
    Mat4(const Mat4& copy) = default;
    Mat4& operator=(const Mat4&) = default;

    void set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
             float m32, float m33, float m34, float m41, float m42, float m43, float m44);
    void set(const float* mat);
    void set(const Mat4& mat);
    void setIdentity();
    void setZero();

    // Builders; dst is overwritten.
    static void createLookAt(const Vec3& eyePosition, const Vec3& targetPosition, const Vec3& up, Mat4* dst);
    static void createLookAt(float eyePositionX, float eyePositionY, float eyePositionZ, float targetCenterX,
                             float targetCenterY, float targetCenterZ, float upX, float upY, float upZ, Mat4* dst);
    // fieldOfView is the full vertical angle in degrees. A field of view whose
    // half-angle is a multiple of pi/2 (0, 180, ...) leaves dst untouched.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                            float zFarPlane, Mat4* dst);
    static void createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                                Mat4* dst);
    static void createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                                const Vec3& cameraForwardVector, Mat4* dst);
    static void createScale(const Vec3& scale, Mat4* dst);
    static void createScale(float xScale, float yScale, float zScale, Mat4* dst);
    // The rotation of a unit quaternion.
    static void createRotation(const Quaternion& quat, Mat4* dst);
    // About an axis (normalised here unless it is near zero), angle in radians.
    static void createRotation(const Vec3& axis, float angle, Mat4* dst);
    static void createRotationX(float angle, Mat4* dst);
    static void createRotationY(float angle, Mat4* dst);
    static void createRotationZ(float angle, Mat4* dst);
    static void createTranslation(const Vec3& translation, Mat4* dst);
    static void createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst);

    // Element-wise arithmetic.
    void add(float scalar);
    void add(float scalar, Mat4* dst) const;
    void add(const Mat4& mat);
    static void add(const Mat4& m1, const Mat4& m2, Mat4* dst);
    void subtract(const Mat4& mat);
    static void subtract(const Mat4& m1, const Mat4& m2, Mat4* dst);
    void multiply(float scalar);
    void multiply(float scalar, Mat4* dst) const;
    static void multiply(const Mat4& mat, float scalar, Mat4* dst);
    // Matrix product: this = this x mat; dst = m1 x m2 (dst may be m1 or m2).
    void multiply(const Mat4& mat);
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);

    // Every element becomes 0 - element (a zero element stays +0).
    void negate();
    Mat4 getNegated() const;
    void transpose();
    Mat4 getTransposed() const;

    float determinant() const;
    // False, and the matrix unchanged, when abs(determinant) <= 2e-37.
    bool inverse();
    // An inverted copy; an unchanged copy when the matrix is singular.
    Mat4 getInversed() const;

    // Any output may be null. False when the rotation was asked for but a
    // scale is below 2e-37 (the rotation is then not written).
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    bool getScale(Vec3* scale) const;
    bool getRotation(Quaternion* rotation) const;
    void getTranslation(Vec3* translation) const;
    void getUpVector(Vec3* dst) const;
    void getDownVector(Vec3* dst) const;
    void getLeftVector(Vec3* dst) const;
    void getRightVector(Vec3* dst) const;
    void getForwardVector(Vec3* dst) const;
    void getBackVector(Vec3* dst) const;

    // Bitwise comparison with IDENTITY: -0 in place of 0 makes it false.
    bool isIdentity() const;

    // this x (the matching builder's matrix), in place or into dst.
    void rotate(const Quaternion& q);
    void rotate(const Quaternion& q, Mat4* dst) const;
    void rotate(const Vec3& axis, float angle);
    void rotate(const Vec3& axis, float angle, Mat4* dst) const;
    void rotateX(float angle);
    void rotateX(float angle, Mat4* dst) const;
    void rotateY(float angle);
    void rotateY(float angle, Mat4* dst) const;
    void rotateZ(float angle);
    void rotateZ(float angle, Mat4* dst) const;
    void scale(float value);
    void scale(float value, Mat4* dst) const;
    void scale(float xScale, float yScale, float zScale);
    void scale(float xScale, float yScale, float zScale, Mat4* dst) const;
    void scale(const Vec3& s);
    void scale(const Vec3& s, Mat4* dst) const;
    void translate(float x, float y, float z);
    void translate(float x, float y, float z, Mat4* dst) const;
    void translate(const Vec3& t);
    void translate(const Vec3& t, Mat4* dst) const;

    // The x, y, z of M x (x, y, z, w). Inline: the renderer calls these per vertex.
    void transformVector(float x, float y, float z, float w, Vec3* dst) const {
        float out[3];
        MathUtil::transformVec4(m, x, y, z, w, out);
        dst->set(out[0], out[1], out[2]);
    }
    // A direction (w = 0): the translation does not apply.
    void transformVector(Vec3* vector) const { transformVector(vector->x, vector->y, vector->z, 0.0f, vector); }
    void transformVector(const Vec3& vector, Vec3* dst) const {
        transformVector(vector.x, vector.y, vector.z, 0.0f, dst);
    }
    // A point (w = 1): the translation applies.
    void transformPoint(Vec3* point) const { transformVector(point->x, point->y, point->z, 1.0f, point); }
    void transformPoint(const Vec3& point, Vec3* dst) const { transformVector(point.x, point.y, point.z, 1.0f, dst); }
    // M x v by the vector kernel.
    void transformVector(Vec4* vector) const;
    void transformVector(const Vec4& vector, Vec4* dst) const;

    Mat4 operator+(const Mat4& mat) const;
    Mat4& operator+=(const Mat4& mat) {
        add(mat);
        return *this;
    }
    Mat4 operator-(const Mat4& mat) const;
    Mat4& operator-=(const Mat4& mat) {
        subtract(mat);
        return *this;
    }
    Mat4 operator-() const { return getNegated(); }
    Mat4 operator*(const Mat4& mat) const;
    Mat4& operator*=(const Mat4& mat) {
        multiply(mat);
        return *this;
    }
    Mat4 operator*(float scalar) const;

    static const Mat4 IDENTITY;

private:
    struct ConstantTag {};
    // A diagonal matrix; lets IDENTITY be constant data.
    constexpr Mat4(ConstantTag, float d) : m{d, 0, 0, 0, 0, d, 0, 0, 0, 0, d, 0, 0, 0, 0, d} {}
};

static_assert(sizeof(Mat4) == 64 && alignof(Mat4) == 16, "Mat4 is four 128-bit columns");

inline constexpr Mat4 Mat4::IDENTITY{Mat4::ConstantTag{}, 1.0f};

// M x v. For a Vec3, say which is meant: transformVector (a direction) or
// transformPoint (a point).
inline Vec4 operator*(const Mat4& m, const Vec4& v) {
    Vec4 x;
    m.transformVector(v, &x);
    return x;
}

}  // namespace stage2d
