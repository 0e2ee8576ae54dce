#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace stage2d {

// The matrix kernels behind MathUtil's default family, written once over a
// four-lane type. With SSE the lanes are one 128-bit register; without it they
// are four plain floats, taking the same operations in the same order, so both
// give the same bits. Matrices are sixteen column-major floats; on SSE lanes,
// every pointer must be 16-byte aligned.

// Four plain floats, for builds without a vector unit.
struct PortableLanes {
    struct V {
        float f[4];
    };
    static V load(const float* p) { return V{{p[0], p[1], p[2], p[3]}}; }
    static void store(float* p, V v) {
        for (int i = 0; i < 4; ++i) p[i] = v.f[i];
    }
    static V splat(float f) { return V{{f, f, f, f}}; }
    static V add(V a, V b) { return V{{a.f[0] + b.f[0], a.f[1] + b.f[1], a.f[2] + b.f[2], a.f[3] + b.f[3]}}; }
    static V sub(V a, V b) { return V{{a.f[0] - b.f[0], a.f[1] - b.f[1], a.f[2] - b.f[2], a.f[3] - b.f[3]}}; }
    static V mul(V a, V b) { return V{{a.f[0] * b.f[0], a.f[1] * b.f[1], a.f[2] * b.f[2], a.f[3] * b.f[3]}}; }
    template <int K>
    static V broadcast(V v) {
        return splat(v.f[K]);
    }
};

#if defined(__SSE__)
// One 128-bit register, aligned loads and stores.
struct SseLanes {
    using V = __m128;
    static V load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, V v) { _mm_store_ps(p, v); }
    static V splat(float f) { return _mm_set1_ps(f); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    template <int K>
    static V broadcast(V v) {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
    }
};
using NativeLanes = SseLanes;
#else
using NativeLanes = PortableLanes;
#endif

// Each kernel reads all of its inputs before writing: dst may be an input.
template <typename L>
struct MatrixKernels {
    using V = typename L::V;

    static V column(const float* m, int j) { return L::load(m + 4 * j); }

    // Pairwise: (c0*v.x + c1*v.y) + (c2*v.z + c3*v.w).
    static V combine(V c0, V c1, V c2, V c3, V v) {
        const V low = L::add(L::mul(c0, L::template broadcast<0>(v)), L::mul(c1, L::template broadcast<1>(v)));
        const V high = L::add(L::mul(c2, L::template broadcast<2>(v)), L::mul(c3, L::template broadcast<3>(v)));
        return L::add(low, high);
    }

    static void addScalar(const float* m, float scalar, float* dst) {
        const V s = L::splat(scalar);
        for (int j = 0; j < 4; ++j) L::store(dst + 4 * j, L::add(column(m, j), s));
    }

    static void add(const float* m1, const float* m2, float* dst) {
        for (int j = 0; j < 4; ++j) L::store(dst + 4 * j, L::add(column(m1, j), column(m2, j)));
    }

    static void subtract(const float* m1, const float* m2, float* dst) {
        for (int j = 0; j < 4; ++j) L::store(dst + 4 * j, L::sub(column(m1, j), column(m2, j)));
    }

    static void multiplyScalar(const float* m, float scalar, float* dst) {
        const V s = L::splat(scalar);
        for (int j = 0; j < 4; ++j) L::store(dst + 4 * j, L::mul(column(m, j), s));
    }

    static void multiply(const float* m1, const float* m2, float* dst) {
        const V a0 = column(m1, 0), a1 = column(m1, 1), a2 = column(m1, 2), a3 = column(m1, 3);
        const V b0 = column(m2, 0), b1 = column(m2, 1), b2 = column(m2, 2), b3 = column(m2, 3);
        L::store(dst, combine(a0, a1, a2, a3, b0));
        L::store(dst + 4, combine(a0, a1, a2, a3, b1));
        L::store(dst + 8, combine(a0, a1, a2, a3, b2));
        L::store(dst + 12, combine(a0, a1, a2, a3, b3));
    }

    // 0 - x rather than a sign flip: a zero element stays +0.
    static void negate(const float* m, float* dst) {
        const V zero = L::splat(0.0f);
        for (int j = 0; j < 4; ++j) L::store(dst + 4 * j, L::sub(zero, column(m, j)));
    }

    static void transpose(const float* m, float* dst) {
        float t[16];
        for (int i = 0; i < 16; ++i) t[i] = m[i];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) dst[4 * r + c] = t[4 * c + r];
        }
    }

    static void transform(const float* m, const float* v, float* dst) {
        L::store(dst, combine(column(m, 0), column(m, 1), column(m, 2), column(m, 3), L::load(v)));
    }
};

}  // namespace stage2d
