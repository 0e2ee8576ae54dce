#include <benchmark/benchmark.h>

#include "foundation/math/Mat4.h"
#include "foundation/math/MathUtil.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Vec3.h"

namespace stage2d {
namespace {

Mat4 sampleMatrix() {
    Mat4 m;
    Mat4::createRotation(Vec3(1, 2, 3), 0.7f, &m);
    m.scale(1.5f, 0.5f, 2.0f);
    m.m[12] = 10;
    m.m[13] = -4;
    m.m[14] = 3;
    return m;
}

// The model-view times a node's transform, once per node and frame.
void BM_Mat4Multiply(benchmark::State& state) {
    Mat4 a = sampleMatrix();
    Mat4 b = sampleMatrix().getTransposed();
    Mat4 dst;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(&b);
        Mat4::multiply(a, b, &dst);
        benchmark::DoNotOptimize(&dst);
    }
}
BENCHMARK(BM_Mat4Multiply);

// The portable kernel, for comparison with the vector one above.
void BM_Mat4MultiplyScalar(benchmark::State& state) {
    Mat4 a = sampleMatrix();
    Mat4 b = sampleMatrix().getTransposed();
    Mat4 dst;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(&b);
        MathUtil::Scalar::multiplyMatrix(a.m, b.m, dst.m);
        benchmark::DoNotOptimize(&dst);
    }
}
BENCHMARK(BM_Mat4MultiplyScalar);

// The four corners of a sprite's quad moved into world space (w = 1).
void BM_TransformQuadVertices(benchmark::State& state) {
    const Mat4 m = sampleMatrix();
    // From fixed corners into a separate array: transforming in place would
    // grow the values every iteration until they overflow to infinity and NaN.
    Vec3 corners[4] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {64, 64, 0}};
    Vec3 world[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(corners);
        for (int i = 0; i < 4; ++i) {
            m.transformPoint(corners[i], &world[i]);
        }
        benchmark::DoNotOptimize(world);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformQuadVertices);

// One Vec3 through the matrix.
void BM_Vec3Transform(benchmark::State& state) {
    const Mat4 m = sampleMatrix();
    Vec3 v(1, 2, 3);
    Vec3 dst;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&v);
        m.transformPoint(v, &dst);
        benchmark::DoNotOptimize(&dst);
    }
}
BENCHMARK(BM_Vec3Transform);

// One Vec4 through the vector kernel.
void BM_Vec4Transform(benchmark::State& state) {
    const Mat4 m = sampleMatrix();
    Vec4 v(1, 2, 3, 1);
    Vec4 dst;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&v);
        m.transformVector(v, &dst);
        benchmark::DoNotOptimize(&dst);
    }
}
BENCHMARK(BM_Vec4Transform);

void BM_Mat4Inverse(benchmark::State& state) {
    const Mat4 m = sampleMatrix();
    for (auto _ : state) {
        Mat4 copy = m;
        benchmark::DoNotOptimize(&copy);
        benchmark::DoNotOptimize(copy.inverse());
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_Mat4Inverse);

}  // namespace
}  // namespace stage2d
