#pragma once
// The older matrix calls, in the style of a fixed-function matrix mode: a
// process-wide current mode picks one of the director's stacks, and every call
// works on that stack. Kept for old code; nothing in the engine calls them.
// Main thread only.

#include <cstdint>

#include "foundation/math/Mat4.h"
#include "scene/director/Director.h"

namespace stage2d::deprecated {

// The GL mode values the calls take.
inline constexpr uint32_t kModelViewMode = 0x1700;
inline constexpr uint32_t kProjectionMode = 0x1701;
inline constexpr uint32_t kTextureMode = 0x1702;

Director::MatrixStackType currentMatrixMode();
// 0x1700, 0x1701 and 0x1702 select a stack; any other value changes nothing.
void matrixMode(uint32_t mode);
void freeAllMatrices();
void pushMatrix();
void popMatrix();
void loadIdentity();
void loadMatrix(const Mat4& matrix);
void multiplyMatrix(const Mat4& matrix);
void translate(float x, float y, float z);
// The angle goes to the rotation unchanged (radians).
void rotate(float angle, float x, float y, float z);
void scale(float x, float y, float z);
// Copies the top of the stack of a GL mode value into out; any other value
// leaves out unchanged.
void getMatrix(uint32_t mode, Mat4* out);

}  // namespace stage2d::deprecated
