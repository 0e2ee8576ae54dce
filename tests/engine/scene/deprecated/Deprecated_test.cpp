/*
 * Checks that the old matrix calls work on the director's own matrix stacks, and that the old
 * constants still equal the ones that replace them. The selected mode decides which stack load,
 * push, pop, translate and scale change, whereas getMatrix is told its stack by argument. That
 * mode lives outside the fixture, so it is set to model-view both before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLProgram.h"
#include "scene/deprecated/DrawingWrappers.h"
#include "scene/deprecated/MatrixMode.h"
#include "scene/deprecated/OldConstants.h"
#include "scene/director/Director.h"

namespace stage2d {
namespace {

using Stack = Director::MatrixStackType;

::testing::AssertionResult same(const Mat4& a, const Mat4& b) {
    // Compares bytes, with no tolerance: even 0 and -0 differ, so expected values must come from
    // the same arithmetic as the tested calls.
    if (std::memcmp(a.m, b.m, sizeof a.m) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the matrices differ";
}

class DeprecatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        deprecated::matrixMode(deprecated::kModelViewMode);
    }
    void TearDown() override {
        deprecated::matrixMode(deprecated::kModelViewMode);
        PoolManager::getInstance()->getCurrentPool()->clear();
        // The check keeps getInstance from making a new director merely to release it.
        if (Director::hasInstance()) Director::getInstance()->release();
    }
    Director* director = nullptr;
};

TEST_F(DeprecatedTest, TheMatrixModeSelectsTheStackTheCallsWorkOn) {
    const Mat4 modelView = director->getMatrix(Stack::MATRIX_STACK_MODELVIEW);
    deprecated::matrixMode(deprecated::kProjectionMode);
    EXPECT_EQ(deprecated::currentMatrixMode(), Stack::MATRIX_STACK_PROJECTION);
    Mat4 bottom;
    // A rotation differs from both the identity and the later result, so the pop at the end can be
    // recognised.
    Mat4::createRotationZ(0.5f, &bottom);
    deprecated::loadMatrix(bottom);
    deprecated::pushMatrix();        // a second level over `bottom`
    deprecated::matrixMode(0x1800);  // not a mode: the projection stays selected
    EXPECT_EQ(deprecated::currentMatrixMode(), Stack::MATRIX_STACK_PROJECTION);
    deprecated::loadIdentity();
    deprecated::translate(3, 4, 5);
    deprecated::scale(2, 2, 2);
    Mat4 expected;
    Mat4::createTranslation(3, 4, 5, &expected);
    Mat4 scaling;
    Mat4::createScale(2, 2, 2, &scaling);
    // The order matters: translating, then scaling in the moved frame keeps the offset at 3, 4, 5;
    // the reverse would give 6, 8, 10.
    expected.multiply(scaling);
    Mat4 got;
    deprecated::getMatrix(deprecated::kProjectionMode, &got);
    EXPECT_TRUE(same(got, expected));
    EXPECT_TRUE(same(director->getMatrix(Stack::MATRIX_STACK_PROJECTION), expected));
    EXPECT_TRUE(same(director->getMatrix(Stack::MATRIX_STACK_MODELVIEW), modelView));

    Mat4 untouched;
    // The marker shows up any write: the projection's top has 2 here, an identity 1.
    untouched.m[0] = 42;
    Mat4 out = untouched;
    deprecated::getMatrix(0x1703, &out);
    EXPECT_TRUE(same(out, untouched));
    deprecated::popMatrix();  // back to the level below
    EXPECT_TRUE(same(director->getMatrix(Stack::MATRIX_STACK_PROJECTION), bottom));

    deprecated::matrixMode(deprecated::kTextureMode);
    EXPECT_EQ(deprecated::currentMatrixMode(), Stack::MATRIX_STACK_TEXTURE);
    deprecated::loadMatrix(expected);
    deprecated::getMatrix(deprecated::kTextureMode, &out);
    EXPECT_TRUE(same(out, expected));
}

TEST_F(DeprecatedTest, OldConstantsCopyTheCurrentValues) {
    EXPECT_EQ(deprecated::kRed, Color3B::RED);
    EXPECT_EQ(deprecated::kGray, Color3B::GRAY);
    EXPECT_EQ(deprecated::kBlendFuncDisable, BlendFunc::DISABLE);
    // Compares characters, not addresses, so either side may hold its own copy of the name.
    EXPECT_STREQ(deprecated::kShaderPositionTextureColor, GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    EXPECT_STREQ(deprecated::kShaderPositionUColor, GLProgram::SHADER_NAME_POSITION_U_COLOR);
    EXPECT_STREQ(deprecated::kShaderPositionLengthTextureColor, GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR);
    EXPECT_STREQ(deprecated::kUniformMVPMatrix, GLProgram::UNIFORM_NAME_MVP_MATRIX);
    EXPECT_STREQ(deprecated::kAttributeTexCoord, GLProgram::ATTRIBUTE_NAME_TEX_COORD);
    EXPECT_EQ(deprecated::kVec3NegZ, Vec3(0, 0, -1));
    EXPECT_EQ(deprecated::kVec2NegX, Vec2(-1, 0));
    EXPECT_TRUE(deprecated::kRectZero.equals(Rect::ZERO));
}

}  // namespace
}  // namespace stage2d
