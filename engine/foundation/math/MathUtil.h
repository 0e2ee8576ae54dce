#pragma once

namespace stage2d {

// The element-wise, product and transform kernels behind Mat4. Matrices are
// sixteen column-major floats, vectors four floats; both 16-byte aligned (a
// Mat4's m, a Vec4's &x). Every kernel reads all of its inputs before writing,
// so dst may be one of the inputs.
//
// The default family runs on 128-bit vector registers (on plain floats in the
// same order where there is no vector unit: see MatrixKernels.h) and is what
// Mat4 uses. Its product and four-output transform sum the four column terms
// pairwise, (t0 + t1) + (t2 + t3), and its negation computes 0 - m (a zero
// stays +0).
class MathUtil {
public:
    static void addMatrix(const float* m, float scalar, float* dst);
    static void addMatrix(const float* m1, const float* m2, float* dst);
    static void subtractMatrix(const float* m1, const float* m2, float* dst);
    static void multiplyMatrix(const float* m, float scalar, float* dst);
    static void multiplyMatrix(const float* m1, const float* m2, float* dst);
    static void negateMatrix(const float* m, float* dst);
    static void transposeMatrix(const float* m, float* dst);
    static void transformVec4(const float* m, const float* v, float* dst);
    // Three outputs: dst[r] = x*m[r] + y*m[4 + r] + z*m[8 + r] + w*m[12 + r],
    // summed left to right. Scalar only; dst needs no alignment.
    // Inline: it runs once per vertex.
    static void transformVec4(const float* m, float x, float y, float z, float w, float* dst) {
        const float r0 = x * m[0] + y * m[4] + z * m[8] + w * m[12];
        const float r1 = x * m[1] + y * m[5] + z * m[9] + w * m[13];
        const float r2 = x * m[2] + y * m[6] + z * m[10] + w * m[14];
        dst[0] = r0;
        dst[1] = r1;
        dst[2] = r2;
    }
    static void crossVec3(const float* v1, const float* v2, float* dst);

    // The same kernels without the vector unit. They differ only in order and
    // sign handling: product and transform sum left to right
    // ((t0 + t1) + t2) + t3, and negation flips the sign bit (0 becomes -0).
    // Mat4 does not use them; inputs need no alignment here.
    struct Scalar {
        static void addMatrix(const float* m, float scalar, float* dst);
        static void addMatrix(const float* m1, const float* m2, float* dst);
        static void subtractMatrix(const float* m1, const float* m2, float* dst);
        static void multiplyMatrix(const float* m, float scalar, float* dst);
        static void multiplyMatrix(const float* m1, const float* m2, float* dst);
        static void negateMatrix(const float* m, float* dst);
        static void transposeMatrix(const float* m, float* dst);
        static void transformVec4(const float* m, const float* v, float* dst);
        static void crossVec3(const float* v1, const float* v2, float* dst);
    };

    // Moves *x toward target by elapsedTime / (responseTime + elapsedTime);
    // nothing when elapsedTime <= 0.
    static void smooth(float* x, float target, float elapsedTime, float responseTime);
    // The same, with riseTime when target is above *x and fallTime otherwise.
    static void smooth(float* x, float target, float elapsedTime, float riseTime, float fallTime);
    static float lerp(float from, float to, float alpha);
};

}  // namespace stage2d
