/*
 * Runs short Lua scripts against the bound label classes and matrix functions and compares the
 * text that `run` returns, which is empty when the script succeeds and the error message when it
 * fails. The label tests do their checking with asserts inside the scripts. The matrix test
 * spreads one push and pop over several scripts and reads the director's model-view stack from C++
 * between them, so those steps depend on their order.
 */
#include "GLBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Configuration.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/Director.h"
#include "support/GLContext.h"

namespace {

// The older label classes and the old matrix-stack globals from scripts.
class DeprecatedLabelTest : public GLBindingTest {};

TEST_F(DeprecatedLabelTest, SystemFontLabelsForwardToTheirInnerLabel) {
    // The three-argument create leaves the horizontal alignment at 1, while initWithString with
    // the same arguments sets it to 0, so the two alignment asserts must stay on their own sides
    // of that call.
    EXPECT_EQ(run("local l = cc.LabelTTF:create('Hi', 'Sans', 20)\n"
                  "assert(tolua.type(l) == 'cc.LabelTTF')\n"
                  "assert(l:getHorizontalAlignment() == 1 and l:getVerticalAlignment() == 0)\n"
                  "assert(l:getFontName() == 'Sans' and l:getFontSize() == 20)\n"
                  "assert(l:initWithString('Hi', 'Sans', 20))\n"
                  "assert(l:getHorizontalAlignment() == 0)\n"
                  "l:setDimensions({width = 50, height = 10})\n"
                  "assert(l:getDimensions().width == 50)\n"
                  "l:enableShadow({width = 2, height = -2}, 1, 0)\n"
                  "l:enableStroke({r = 0, g = 0, b = 255}, 2)\n"
                  "l:disableShadow()\n"
                  "l:setFontFillColor({r = 255, g = 0, b = 0})\n"
                  "local d = l:getTextDefinition()\n"
                  "assert(d.fontFillColor.r == 255 and d.fontFillColor.g == 0 and d.fontName == 'Sans')\n"
                  "local f = cc.LabelTTF:createWithFontDefinition('x', {fontName = 'Serif', fontSize = 18})\n"
                  "assert(f:getFontName() == 'Serif' and f:getFontSize() == 18)\n"
                  "local b = l:getBlendFunc()\n"
                  "l:setBlendFunc({src = 1, dst = 771})\n"
                  "assert(l:getBlendFunc().src == 1 and l:getBlendFunc().dst == 771)\n"
                  "assert(cc.LabelTTF:new():getString() == '')\n"),
              "");
    // A table as the font name fits no three-argument form, and the binding then reports a count,
    // which is why the text reads 3 against 3.
    EXPECT_EQ(run("cc.LabelTTF:create('Hi', {}, 20)"),
              "cc.LabelTTF:create has wrong number of arguments: 3, was expecting 3");
    EXPECT_EQ(run("cc.LabelTTF:create():setBlendFunc(1)"),
              "invalid arguments in function 'lua_stage2d_LabelTTF_setBlendFunc'");
    EXPECT_EQ(run("cc.LabelTTF:createWithFontDefinition('x')"),
              "cc.LabelTTF:createWithFontDefinition has wrong number of arguments: 1, was expecting 2\n ");
}

TEST_F(DeprecatedLabelTest, BitmapFontLabelsCountTheirArguments) {
    // getLetter with a string returns no values at all, which `select('#')` tells apart from the
    // single nil given for index 0.
    EXPECT_EQ(run("local l = cc.LabelBMFont:create()\n"
                  "assert(tolua.type(l) == 'cc.LabelBMFont')\n"
                  "assert(cc.LabelBMFont:create('x', '/no/such.fnt') == nil)\n"
                  "assert(l:getString() == '' and l:getFntFile() == '')\n"
                  "assert(l:initWithString('x', '/no/such.fnt') == false)\n"
                  "assert(select('#', l:getLetter('a')) == 0 and l:getLetter(0) == nil)\n"
                  "assert(l:isOpacityModifyRGB() == false)\n"),
              "");
    EXPECT_EQ(run("cc.LabelBMFont:create():setString('a', 'b')"),
              "cc.LabelBMFont:setString has wrong number of arguments: 2, was expecting 1 \n");
    EXPECT_EQ(run("cc.LabelBMFont:create('a')"),
              "cc.LabelBMFont:create has wrong number of arguments: 1, was expecting 2");
}

TEST_F(DeprecatedLabelTest, MatrixGlobalsWorkOnTheModelViewStack) {
    using Stack = stage2d::Director::MatrixStackType;
    auto* director = stage2d::Director::getInstance();
    // The translation sits in elements 12 to 14, so loading 5, 6, 7 and translating by 1, 2, 3
    // gives 6, 8, 10. The push stays open until kmGLPopMatrix below.
    EXPECT_EQ(run("kmGLPushMatrix()\n"
                  "kmGLLoadMatrix({1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1})\n"
                  "kmGLTranslatef(1, 2, 3)\n"),
              "");
    const stage2d::Mat4& top = director->getMatrix(Stack::MATRIX_STACK_MODELVIEW);
    EXPECT_EQ(top.m[12], 6.0f);
    EXPECT_EQ(top.m[13], 8.0f);
    EXPECT_EQ(top.m[14], 10.0f);
    // The runtime's argument error names the function (tolua adds the details).
    EXPECT_EQ(run("kmGLLoadMatrix({1, 2, 'x'})").rfind("error in function 'kmGLLoadMatrix'.", 0), 0u);
    // The load that raised the error left the top matrix as it was.
    EXPECT_EQ(director->getMatrix(Stack::MATRIX_STACK_MODELVIEW).m[12], 6.0f);
    EXPECT_EQ(run("kmGLPopMatrix()"), "");
    // The pop brings back the matrix from before the push, with no x translation.
    EXPECT_EQ(director->getMatrix(Stack::MATRIX_STACK_MODELVIEW).m[12], 0.0f);
    // Searching backwards from position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(run("kmGLPushMatrix(1)").rfind("error in function 'kmGLPushMatrix'.", 0), 0u);
}

}  // namespace
