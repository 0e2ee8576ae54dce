/*
 * Computes the matrix kernels one float at a time. The element-wise loops read and write the same
 * index, so they work in place directly, while product, transpose and transform build their result
 * in a local array and copy it out last.
 */
#include "foundation/math/MathUtil.h"

#include <cstring>

namespace stage2d {

// The portable family: plain float arithmetic, sums left to right.

void MathUtil::Scalar::addMatrix(const float* m, float scalar, float* dst) {
    for (int i = 0; i < 16; ++i) dst[i] = m[i] + scalar;
}

void MathUtil::Scalar::addMatrix(const float* m1, const float* m2, float* dst) {
    for (int i = 0; i < 16; ++i) dst[i] = m1[i] + m2[i];
}

void MathUtil::Scalar::subtractMatrix(const float* m1, const float* m2, float* dst) {
    for (int i = 0; i < 16; ++i) dst[i] = m1[i] - m2[i];
}

void MathUtil::Scalar::multiplyMatrix(const float* m, float scalar, float* dst) {
    for (int i = 0; i < 16; ++i) dst[i] = m[i] * scalar;
}

void MathUtil::Scalar::multiplyMatrix(const float* m1, const float* m2, float* dst) {
    // Column j of the result is m1 applied to column j of m2. Writing straight to dst would
    // destroy elements that later columns still read when dst is m1 or m2.
    float product[16];
    for (int j = 0; j < 4; ++j) {
        for (int r = 0; r < 4; ++r) {
            product[4 * j + r] =
                m1[r] * m2[4 * j] + m1[4 + r] * m2[4 * j + 1] + m1[8 + r] * m2[4 * j + 2] + m1[12 + r] * m2[4 * j + 3];
        }
    }
    std::memcpy(dst, product, sizeof(product));
}

void MathUtil::Scalar::negateMatrix(const float* m, float* dst) {
    for (int i = 0; i < 16; ++i) dst[i] = -m[i];
}

void MathUtil::Scalar::transposeMatrix(const float* m, float* dst) {
    float t[16];
    for (int r = 0; r < 4; ++r) {
        // For r = 0, c = 1, t[1] takes m[4]; later t[4] needs the old m[1], hence the temporary.
        for (int c = 0; c < 4; ++c) t[4 * r + c] = m[4 * c + r];
    }
    std::memcpy(dst, t, sizeof(t));
}

void MathUtil::Scalar::transformVec4(const float* m, const float* v, float* dst) {
    const float x = v[0], y = v[1], z = v[2], w = v[3];
    float out[4];
    for (int r = 0; r < 4; ++r) {
        out[r] = x * m[r] + y * m[4 + r] + z * m[8 + r] + w * m[12 + r];
    }
    std::memcpy(dst, out, sizeof(out));
}

// The qualified name matters: a bare crossVec3 would find this same function and recurse forever.
void MathUtil::Scalar::crossVec3(const float* v1, const float* v2, float* dst) { MathUtil::crossVec3(v1, v2, dst); }

}  // namespace stage2d
