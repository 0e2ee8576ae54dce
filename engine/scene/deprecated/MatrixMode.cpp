/*
 * Keeps the chosen stack in one function-local static and hands it to the director with each
 * operation. matrixMode turns a GL value into a stack and stores it, so it has to come before the
 * calls meant for that stack. getMatrix looks up its own stack and leaves the choice alone.
 */
#include "scene/deprecated/MatrixMode.h"

namespace stage2d::deprecated {

namespace {

using Stack = Director::MatrixStackType;

Stack& mode() {
    static Stack current = Stack::MATRIX_STACK_MODELVIEW;
    return current;
}

// Writes to stack only on a match, so matrixMode can pass the live mode itself: 0x1701 stores the
// projection stack, 0x1703 returns false and the earlier choice stands.
bool stackOfMode(uint32_t glMode, Stack* stack) {
    switch (glMode) {
        case kModelViewMode:
            *stack = Stack::MATRIX_STACK_MODELVIEW;
            return true;
        case kProjectionMode:
            *stack = Stack::MATRIX_STACK_PROJECTION;
            return true;
        case kTextureMode:
            *stack = Stack::MATRIX_STACK_TEXTURE;
            return true;
        default:
            return false;
    }
}

Director* director() { return Director::getInstance(); }

}  // namespace

Director::MatrixStackType currentMatrixMode() { return mode(); }

void matrixMode(uint32_t glMode) { stackOfMode(glMode, &mode()); }

// The stacks go back to a single identity matrix each, but the current mode stays as it was.
void freeAllMatrices() { director()->resetMatrixStack(); }

void pushMatrix() { director()->pushMatrix(mode()); }

void popMatrix() { director()->popMatrix(mode()); }

void loadIdentity() { director()->loadIdentityMatrix(mode()); }

void loadMatrix(const Mat4& matrix) { director()->loadMatrix(mode(), matrix); }

void multiplyMatrix(const Mat4& matrix) { director()->multiplyMatrix(mode(), matrix); }

void translate(float x, float y, float z) {
    Mat4 translation;
    Mat4::createTranslation(x, y, z, &translation);
    // The director multiplies on the right, so translate followed by scale leaves top * T * S.
    multiplyMatrix(translation);
}

void rotate(float angle, float x, float y, float z) {
    Mat4 rotation;
    Mat4::createRotation(Vec3(x, y, z), angle, &rotation);
    multiplyMatrix(rotation);
}

void scale(float x, float y, float z) {
    Mat4 scaling;
    Mat4::createScale(x, y, z, &scaling);
    multiplyMatrix(scaling);
}

void getMatrix(uint32_t glMode, Mat4* out) {
    // Left uninitialised: it is read only when stackOfMode returns true and has set it.
    Stack stack;
    if (stackOfMode(glMode, &stack)) *out = director()->getMatrix(stack);
}

}  // namespace stage2d::deprecated
