/*
 * Drives progress timers and their actions from Lua, checking values with asserts inside the
 * snippets and errors through tables of failing calls. The settings test works on the timer
 * directly; the action test runs actions on it and advances time by hand with tick(), reading the
 * percentage between steps. Both rely on the globals `sprite`, `timer` and `node` being in place
 * before the first snippet.
 */
#include "ActionBindingFixture.h"

namespace {

// Progress timers and the actions that move them, from scripts. Timers show
// sprites, and sprites need a GL context; `timer` is a timer over a blank
// sprite, a child of the running `node`.
class ProgressBindingTest : public GLActionBindingTest {
protected:
    void SetUp() override {
        // The base must be set up first, as the snippet below already needs `node` and a way to
        // create sprites.
        GLActionBindingTest::SetUp();
        ASSERT_EQ(run("sprite = cc.Sprite:create()\n"
                      "timer = cc.ProgressTimer:create(sprite)\n"
                      "node:addChild(timer)"),
                  "");
    }
    void TearDown() override {
        // Drops the script's references while the script state can still run code, hence before
        // the base is torn down.
        run("timer = nil sprite = nil");
        GLActionBindingTest::TearDown();
    }
};

// A call that must fail and the complete error text it must give, trailing whitespace included.
struct Case {
    const char* code;
    const char* error;
};

TEST_F(ProgressBindingTest, TimersReadAndWriteTheirSettingsFromScripts) {
    // Out-of-range values are clamped and not refused: a percentage of 150 becomes 100, and the
    // midpoint (2, -1) becomes (1, 0). Setters return the timer, which the chained calls depend
    // on. A timer without a sprite still keeps its percentage, so 50 is read back from `empty`.
    EXPECT_EQ(run("assert(tolua.type(timer) == 'cc.ProgressTimer')\n"
                  "assert(timer:getSprite() == sprite)\n"
                  // Handed back through a base function, it keeps its own class.
                  "assert(tolua.type(node:getChildren()[1]) == 'cc.ProgressTimer')\n"
                  "assert(timer:getType() == 0 and timer:getPercentage() == 0)\n"
                  "assert(timer:isReverseDirection() == false)\n"
                  "local m = timer:getMidpoint() assert(m.x == 0.5 and m.y == 0.5)\n"
                  "local r = timer:getBarChangeRate() assert(r.x == 1 and r.y == 1)\n"
                  "assert(timer:setType(1):setReverseDirection(true):setPercentage(150) == timer)\n"
                  "assert(timer:getType() == 1 and timer:isReverseDirection() and timer:getPercentage() == 100)\n"
                  "timer:setMidpoint({x = 2, y = -1}):setBarChangeRate({x = 0, y = 1})\n"
                  "m = timer:getMidpoint() assert(m.x == 1 and m.y == 0)\n"
                  "r = timer:getBarChangeRate() assert(r.x == 0 and r.y == 1)\n"
                  "local other = cc.Sprite:create()\n"
                  "assert(timer:setSprite(other):getSprite() == other)\n"
                  // Base functions through cc.Node.
                  "timer:setPosition(3, 4) assert(timer:getPositionX() == 3)\n"
                  // Made by new, a timer takes its sprite at init; nil gives one that shows nothing.
                  "local bare = cc.ProgressTimer:new()\n"
                  "assert(bare:initWithSprite(sprite) == true and bare:getSprite() == sprite)\n"
                  "local empty = cc.ProgressTimer:create(nil)\n"
                  "assert(empty:getSprite() == nil) empty:setPercentage(50)\n"
                  "assert(empty:getPercentage() == 50)"),
              "");

    // Wrong counts and wrong types give different messages. `node` is an object of a bound class
    // but no sprite, so create() refuses it just like the number 5, although nil is accepted
    // above. A failing new() is reported under the class name used as a method name. Static
    // functions end their count message with a line break and a blank, methods with a blank and a
    // line break.
    const Case cases[] = {
        {"cc.ProgressTimer:create()", "cc.ProgressTimer:create has wrong number of arguments: 0, was expecting 1\n "},
        {"cc.ProgressTimer:create(5)", "invalid arguments in function 'lua_stage2d_ProgressTimer_create'"},
        {"cc.ProgressTimer:create(node)", "invalid arguments in function 'lua_stage2d_ProgressTimer_create'"},
        {"cc.ProgressTimer:new(1)",
         "cc.ProgressTimer:ProgressTimer has wrong number of arguments: 1, was expecting 0 \n"},
        {"timer:setPercentage()",
         "cc.ProgressTimer:setPercentage has wrong number of arguments: 0, was expecting 1 \n"},
        {"timer:setPercentage('x')", "invalid arguments in function 'lua_stage2d_ProgressTimer_setPercentage'"},
        {"timer:setMidpoint(5)", "invalid arguments in function 'lua_stage2d_ProgressTimer_setMidpoint'"},
        {"timer:setType()", "cc.ProgressTimer:setType has wrong number of arguments: 0, was expecting 1 \n"},
        {"timer:getType(1)", "cc.ProgressTimer:getType has wrong number of arguments: 1, was expecting 0 \n"},
        {"timer:initWithSprite()",
         "cc.ProgressTimer:initWithSprite has wrong number of arguments: 0, was expecting 1 \n"},
    };
    // The snippet is printed on failure, since the line number is the same for every case.
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

TEST_F(ProgressBindingTest, ProgressActionsMoveTheTimerThroughTheManager) {
    // tick(0) gets an action started before any time counts. ProgressTo starts from the timer's
    // present value: from 30 to 80 in 2 seconds gives 30 + 50 / 2 = 55 after one. It has no
    // reverse and returns nil, while ProgressFromTo knows both ends and can swap them. In the
    // first sequence `fill` ends at 100, so half of the way to 40 is 100 - 30 = 70. In the second,
    // `late` is halfway from 10 to 20 at 15, and `lateTo` then needs one more second to reach 90.
    EXPECT_EQ(run("timer:setPercentage(30)\n"
                  "local to = cc.ProgressTo:create(2, 80)\n"
                  "assert(tolua.type(to) == 'cc.ProgressTo')\n"
                  "timer:runAction(to)\n"
                  "tick(0) tick(1) assert(timer:getPercentage() == 55)\n"
                  "tick(1) assert(timer:getPercentage() == 80)\n"
                  "assert(to:reverse() == nil)\n"
                  // From full to empty, and back by its reverse.
                  "local drain = cc.ProgressFromTo:create(1, 100, 0)\n"
                  "timer:runAction(drain)\n"
                  "tick(0) assert(timer:getPercentage() == 100)\n"
                  "tick(0.25) assert(timer:getPercentage() == 75)\n"
                  "tick(0.75) assert(timer:getPercentage() == 0)\n"
                  "local fill = drain:reverse()\n"
                  "assert(tolua.type(fill) == 'cc.ProgressFromTo')\n"
                  "timer:runAction(cc.Sequence:create(fill, cc.ProgressTo:create(1, 40)))\n"
                  "tick(0) tick(0.5) assert(timer:getPercentage() == 50)\n"
                  "tick(0.5) tick(0.5) assert(timer:getPercentage() == 70)\n"
                  // Made by new and initialised afterwards.
                  "local late = cc.ProgressFromTo:new()\n"
                  "assert(late:initWithDuration(2, 10, 20) == true)\n"
                  "local lateTo = cc.ProgressTo:new()\n"
                  "assert(lateTo:initWithDuration(1, 90) == true)\n"
                  "timer:runAction(cc.Sequence:create(late, lateTo))\n"
                  "tick(0) tick(1) assert(timer:getPercentage() == 15)\n"
                  "tick(1) tick(1) assert(timer:getPercentage() == 90)\n"
                  // A node that is no timer: refused at start, the action runs out untouched.
                  "local plain = makeNode()\n"
                  "plain:runAction(cc.ProgressTo:create(1, 50))\n"
                  "plain:runAction(cc.ProgressFromTo:create(1, 0, 50))\n"
                  "tick(0) tick(1)\n"
                  "assert(plain:getNumberOfRunningActions() == 0)"),
              "");

    // These calls fail on their arguments, so no action gets as far as running on a node. The
    // instances made by new() are valid, which leaves initWithDuration as the part that raises.
    // Its count differs by class: ProgressTo takes a duration and a target, ProgressFromTo a start
    // as well.
    const Case cases[] = {
        {"cc.ProgressTo:create(1)", "cc.ProgressTo:create has wrong number of arguments: 1, was expecting 2\n "},
        {"cc.ProgressTo:create(1, 'x')", "invalid arguments in function 'lua_stage2d_ProgressTo_create'"},
        {"cc.ProgressTo:new():initWithDuration(1)",
         "cc.ProgressTo:initWithDuration has wrong number of arguments: 1, was expecting 2 \n"},
        {"cc.ProgressTo:new(1)", "cc.ProgressTo:ProgressTo has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.ProgressFromTo:create(1, 2)",
         "cc.ProgressFromTo:create has wrong number of arguments: 2, was expecting 3\n "},
        {"cc.ProgressFromTo:create(1, 2, {})", "invalid arguments in function 'lua_stage2d_ProgressFromTo_create'"},
        {"cc.ProgressFromTo:new():initWithDuration(1, 2, 3, 4)",
         "cc.ProgressFromTo:initWithDuration has wrong number of arguments: 4, was expecting 3 \n"},
        {"cc.ProgressFromTo:new():initWithDuration(1, 'a', 3)",
         "invalid arguments in function 'lua_stage2d_ProgressFromTo_initWithDuration'"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

}  // namespace
