/*
 * Binds the default matrix functions to the lane type chosen at compile time, each forwarding
 * straight to one kernel, and adds plain float helpers for cross products, smoothing and
 * interpolation. On an SSE build the kernels use aligned loads and stores, so misaligned matrix
 * pointers fault there. No state is kept between calls.
 */
#include "foundation/math/MathUtil.h"

#include "foundation/math/MatrixKernels.h"

namespace stage2d {

namespace {
using Kernels = MatrixKernels<NativeLanes>;
}  // namespace

void MathUtil::addMatrix(const float* m, float scalar, float* dst) { Kernels::addScalar(m, scalar, dst); }

void MathUtil::addMatrix(const float* m1, const float* m2, float* dst) { Kernels::add(m1, m2, dst); }

void MathUtil::subtractMatrix(const float* m1, const float* m2, float* dst) { Kernels::subtract(m1, m2, dst); }

void MathUtil::multiplyMatrix(const float* m, float scalar, float* dst) { Kernels::multiplyScalar(m, scalar, dst); }

void MathUtil::multiplyMatrix(const float* m1, const float* m2, float* dst) { Kernels::multiply(m1, m2, dst); }

void MathUtil::negateMatrix(const float* m, float* dst) { Kernels::negate(m, dst); }

void MathUtil::transposeMatrix(const float* m, float* dst) { Kernels::transpose(m, dst); }

void MathUtil::transformVec4(const float* m, const float* v, float* dst) { Kernels::transform(m, v, dst); }

// All three components are computed before the first store, so dst may be v1 or v2.
void MathUtil::crossVec3(const float* v1, const float* v2, float* dst) {
    const float x = v1[1] * v2[2] - v1[2] * v2[1];
    const float y = v1[2] * v2[0] - v1[0] * v2[2];
    const float z = v1[0] * v2[1] - v1[1] * v2[0];
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

void MathUtil::smooth(float* x, float target, float elapsedTime, float responseTime) {
    // With *x = 0, target = 10, elapsedTime = 1 and responseTime = 3, the step is 10 * 1 / 4 and
    // *x becomes 2.5.
    if (elapsedTime > 0.0f) {
        *x = (target - *x) * elapsedTime / (responseTime + elapsedTime) + *x;
    }
}

void MathUtil::smooth(float* x, float target, float elapsedTime, float riseTime, float fallTime) {
    if (elapsedTime > 0.0f) {
        const float delta = target - *x;
        *x = delta * elapsedTime / ((delta > 0.0f ? riseTime : fallTime) + elapsedTime) + *x;
    }
}

// alpha is not clamped: from 0 to 10, an alpha of 1.5 gives 15.
float MathUtil::lerp(float from, float to, float alpha) { return (1.0f - alpha) * from + to * alpha; }

}  // namespace stage2d
