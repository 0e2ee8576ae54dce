// An object the engine has freed, given to a bound function as an argument,
// is reported as gone, in the words used for a gone receiver. It was taken as
// a null object: overloaded functions then said their count was wrong
// ("addChild has wrong number of arguments: 1, was expecting 3"), single ones
// gave "invalid arguments", and some went on with null.
#include <string>

#include "SceneBindingFixture.h"

namespace {

struct GoneCase {
    const char* name;  // the test's name
    const char* call;  // Lua, with `dead` a node and `deadAction` an action whose engine objects are gone
    const char* error;
};

const GoneCase kCases[] = {
    {"NodeAddChild", "scene:addChild(dead)",
     "invalid argument #2 in function 'lua_stage2d_Node_addChild': the object no longer exists"},
    {"NodeAddChildWithZOrder", "scene:addChild(dead, 1)",
     "invalid argument #2 in function 'lua_stage2d_Node_addChild': the object no longer exists"},
    {"NodeAddChildWithTag", "scene:addChild(dead, 1, 2)",
     "invalid argument #2 in function 'lua_stage2d_Node_addChild': the object no longer exists"},
    {"NodeAddChildWithName", "scene:addChild(dead, 1, 'name')",
     "invalid argument #2 in function 'lua_stage2d_Node_addChild': the object no longer exists"},
    {"NodeRemoveChild", "scene:removeChild(dead)",
     "invalid argument #2 in function 'lua_stage2d_Node_removeChild': the object no longer exists"},
    {"NodeSetUserObject", "scene:setUserObject(dead)",
     "invalid argument #2 in function 'lua_stage2d_Node_setUserObject': the object no longer exists"},
    {"NodeRunAction", "scene:runAction(deadAction)",
     "invalid argument #2 in function 'lua_stage2d_Node_runAction': the object no longer exists"},
    {"TargetedActionCreateWithGoneTarget", "cc.TargetedAction:create(dead, cc.DelayTime:create(1))",
     "invalid argument #2 in function 'lua_stage2d_TargetedAction_create': the object no longer exists"},
    {"TargetedActionCreateWithGoneAction", "cc.TargetedAction:create(cc.Node:create(), deadAction)",
     "invalid argument #3 in function 'lua_stage2d_TargetedAction_create': the object no longer exists"},
    // Hand-written functions that skip values of other kinds still say so
    // for an object that is gone, rather than going on without it, and name
    // the function as the script calls it.
    {"SequenceCreate", "cc.Sequence:create(cc.DelayTime:create(1), deadAction)",
     "invalid argument #3 in function 'cc.Sequence:create': the object no longer exists"},
    {"SpawnCreate", "cc.Spawn:create(deadAction)",
     "invalid argument #2 in function 'cc.Spawn:create': the object no longer exists"},
    // The table form is one argument: the entry is named. It was skipped, and
    // the composite ran shorter than the script wrote.
    {"SequenceCreateFromATable", "cc.Sequence:create({cc.DelayTime:create(1), deadAction, cc.DelayTime:create(1)})",
     "invalid argument #2 in function 'cc.Sequence:create': the object at entry 2 no longer exists"},
    {"SpawnCreateFromATable", "cc.Spawn:create({deadAction})",
     "invalid argument #2 in function 'cc.Spawn:create': the object at entry 1 no longer exists"},
    {"MenuCreate", "cc.Menu:create(dead)",
     "invalid argument #2 in function 'cc.Menu:create': the object no longer exists"},
    {"MenuItemLabelCreate", "cc.MenuItemLabel:create(dead)",
     "invalid argument #2 in function 'cc.MenuItemLabel:create': the object no longer exists"},
    {"MenuItemSpriteCreate", "cc.MenuItemSprite:create(cc.Sprite:create(), dead)",
     "invalid argument #3 in function 'cc.MenuItemSprite:create': the object no longer exists"},
    {"MenuItemToggleCreate", "cc.MenuItemToggle:create(dead)",
     "invalid argument #2 in function 'cc.MenuItemToggle:create': the object no longer exists"},
    {"LayerMultiplexCreate", "cc.LayerMultiplex:create(cc.Layer:create(), dead)",
     "invalid argument #3 in function 'cc.LayerMultiplex:create': the object no longer exists"},
    // As the receiver, the same words.
    {"GoneReceiver", "dead:addChild(cc.Node:create())",
     "invalid 'self' in function 'lua_stage2d_Node_addChild': the object no longer exists"},
};

class GoneArgumentTest : public SceneBindingTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneArgumentTest, IsReportedAsGone) {
    ASSERT_EQ(run("dead = cc.Node:create() deadAction = cc.DelayTime:create(1)\n"
                  "drain()\n"
                  "assert(not pcall(dead.getName, dead), 'the node is gone')\n"),
              "");
    EXPECT_EQ(run(GetParam().call), GetParam().error);
    // nil is still no object, and a live one is taken.
    EXPECT_EQ(run("scene:setUserObject(nil) local n = cc.Node:create() scene:addChild(n, 1, 2)\n"
                  "assert(scene:getChildByTag(2) == n) scene:removeChild(n)\n"
                  "dead, deadAction = nil, nil"),
              "");
}

INSTANTIATE_TEST_SUITE_P(Calls, GoneArgumentTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

}  // namespace
