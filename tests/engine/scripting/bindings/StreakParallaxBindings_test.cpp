/*
 * Runs Lua snippets against the motion streak and parallax node bindings and checks the text that
 * run returns, which is empty when a script finishes and holds the error otherwise. Working calls
 * are checked by asserts inside one long script per test, so the first assert that fails ends that
 * script and hides the later ones. Refused calls sit in tables of snippet and expected text, which
 * a loop runs one by one.
 */
#include "ActionBindingFixture.h"

namespace {

// Motion streaks and parallax nodes from scripts, under the running `node`.
class StreakParallaxBindingTest : public GLActionBindingTest {};

// The error is compared whole, so a trailing space or line break in it counts.
struct Case {
    const char* code;
    const char* error;
};

TEST_F(StreakParallaxBindingTest, StreaksAreMadeWithATextureNilOrAFileAndTakeTwoNumberBlends) {
    // A missing file still gives a streak, only without a texture, while a first argument of 0
    // makes create return nil. The blend steps build on each other: after 770 and 1 are set from a
    // table, the call with 'x' raises nothing and must leave that pair as it was.
    EXPECT_EQ(run("local texture = cc.Director:getInstance():getTextureCache():addImage('no-such-streak.png')\n"
                  "local sprite = cc.Sprite:create()\n"
                  "local withTexture = cc.MotionStreak:create(1, -1, 10, {r = 255, g = 0, b = 0}, "
                  "sprite:getTexture())\n"
                  "assert(tolua.type(withTexture) == 'cc.MotionStreak')\n"
                  "assert(withTexture:getTexture() == sprite:getTexture())\n"
                  "local withNil = cc.MotionStreak:create(1, -1, 10, {r = 0, g = 255, b = 0}, nil)\n"
                  "assert(withNil ~= nil and withNil:getTexture() == nil)\n"
                  "local withFile = cc.MotionStreak:create(0.5, 2, 4, {r = 0, g = 0, b = 255}, "
                  "'no-such-streak.png')\n"
                  "assert(withFile ~= nil and withFile:getTexture() == nil)\n"
                  "assert(cc.MotionStreak:create(0, 2, 4, {r = 0, g = 0, b = 255}, nil) == nil)\n"
                  "node:addChild(withNil)\n"
                  "assert(withNil:getStroke() == 10 and withNil:isFastMode())\n"
                  "assert(withNil:setStroke(3):getStroke() == 3)\n"
                  "assert(withNil:isStartingPositionInitialized() == false)\n"
                  "withNil:setPosition(5, 6)\n"
                  "assert(withNil:isStartingPositionInitialized() == true)\n"
                  "assert(withNil:setBlendFunc(1, 771) == nil)\n"
                  "local b = withNil:getBlendFunc() assert(b.src == 1 and b.dst == 771)\n"
                  "withNil:setBlendFunc({src = 770, dst = 1})\n"
                  "b = withNil:getBlendFunc() assert(b.src == 770 and b.dst == 1)\n"
                  "withNil:setBlendFunc(1, 'x')\n"
                  "b = withNil:getBlendFunc() assert(b.src == 770 and b.dst == 1)\n"
                  "withNil:tintWithColor({r = 1, g = 2, b = 3}):reset()\n"
                  "local c = withNil:getColor() assert(c.r == 1 and c.g == 2 and c.b == 3)\n"
                  "local bare = cc.MotionStreak:new()\n"
                  "assert(bare:initWithFade(1, -1, 10, {r = 1, g = 1, b = 1}, 'no-such-streak.png') == true)"),
              "");
    const Case cases[] = {
        {"cc.MotionStreak:create(1, 2, 3)", "cc.MotionStreak:create has wrong number of arguments: 3, was expecting 5"},
        {"cc.MotionStreak:new():setBlendFunc()",
         "cc.MotionStreak:setBlendFunc has wrong number of arguments: 0, was expecting 1 \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

TEST_F(StreakParallaxBindingTest, ParallaxChildrenTakeTheirRatiosAndOffsetsAndOtherFormsAreRefused) {
    // The child's position is relative to the parallax node, so the node's own x is taken off:
    // -100 + 100 * 0.5 + 10 = -40, and y is 0 + 0 * 1 + 20 = 20. A nil child with otherwise good
    // arguments raises no error and adds nothing.
    EXPECT_EQ(run("local parallax = cc.ParallaxNode:create()\n"
                  "node:addChild(parallax)\n"
                  "parallax:setPosition(100, 0)\n"
                  "local child = cc.Node:create()\n"
                  "assert(parallax:addChild(child, 1, {x = 0.5, y = 1}, {x = 10, y = 20}) == parallax)\n"
                  "assert(child:getPositionX() == -40 and child:getPositionY() == 20)\n"
                  "assert(child:getParent() == parallax)\n"
                  "parallax:removeAllChildrenWithCleanup(true)\n"
                  "assert(parallax:getChildrenCount() == 0)\n"
                  "parallax:addChild(nil, 1, {x = 1, y = 1}, {x = 0, y = 0})\n"
                  "assert(parallax:getChildrenCount() == 0)"),
              "");
    // The shorter forms must not fall through to a plain node's addChild, which would add a child
    // without a ratio or offset.
    const Case cases[] = {
        {"cc.ParallaxNode:create():addChild(cc.Node:create())",
         "cc.ParallaxNode:addChild has wrong number of arguments: 1, was expecting 4 \n"},
        {"cc.ParallaxNode:create():addChild(cc.Node:create(), 1)",
         "cc.ParallaxNode:addChild has wrong number of arguments: 2, was expecting 4 \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

}  // namespace
