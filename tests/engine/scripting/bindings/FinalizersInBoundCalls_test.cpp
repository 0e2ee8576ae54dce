// Lua finalizers run by a collector step inside a bound call: any allocation
// the call makes (a number converted to a string, the first proxy of an
// object) may take the step. A finalizer that drops the last owner of the
// receiver, or of the object the call is about to push, must not leave the
// call on freed memory or the script with a proxy of freed memory (the suite
// runs under ASan).

#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"

namespace {

class FinalizersInBoundCallsTest : public SceneBindingTest {
protected:
    void SetUp() override {
        SceneBindingTest::SetUp();
        // armFinalizer(f): makes the next allocation's collector step run f.
        // Two finalizable tables become garbage; the step that ends the mark
        // phase runs the newer one (a decoy) alone, so f is left pending, and
        // "restart" makes the very next allocation take a step, which runs it.
        ASSERT_EQ(run("function armFinalizer(f)\n"
                      "  collectgarbage()\n"
                      "  local decoyRan = false\n"
                      "  setmetatable({}, {__gc = f})\n"
                      "  setmetatable({}, {__gc = function() decoyRan = true end})\n"
                      "  repeat collectgarbage('step', 0) until decoyRan\n"
                      "  collectgarbage('restart')\n"
                      "end"),
                  "");
    }
};

TEST_F(FinalizersInBoundCallsTest, TheReceiverOutlivesAFinalizerThatDropsItsLastOwner) {
    // The child is held only by its parent; converting the number to the
    // name's text allocates, and the finalizer removes the child then.
    EXPECT_EQ(run("local parent = cc.Node:create()\n"
                  "parent:retain()\n"
                  "local child = cc.Node:create()\n"
                  "parent:addChild(child)\n"
                  "drain()\n"
                  "local setName = child.setName\n"
                  "local removed = false\n"
                  "armFinalizer(function() parent:removeChild(child) removed = true end)\n"
                  "assert(rawequal(setName(child, 987654321.25), child))\n"
                  "assert(removed and parent:getChildrenCount() == 0)\n"
                  "assert(tolua.isnull(child))\n"
                  "parent:release()"),
              "");
}

TEST_F(FinalizersInBoundCallsTest, AnObjectFreedWhileItsFirstProxyIsMadeReachesTheScriptAsGone) {
    struct Case {
        const char* name;
        const char* code;
    };
    // Each makes an engine-made object's first proxy (the allocation takes the
    // step) while the finalizer drops that object's last owner.
    const Case cases[] = {
        // The item's label, made by the item: the finalizer takes it out.
        {"a label the finalizer replaces",
         "local item = cc.MenuItemFont:create('x')\n"
         "item:retain()\n"
         "drain()\n"
         "local getLabel = item.getLabel\n"
         "armFinalizer(function() item:setLabel(nil) end)\n"
         "local label = getLabel(item)\n"
         "assert(label ~= nil and tolua.isnull(label))\n"
         "assert(item:getLabel() == nil)\n"
         "item:release()"},
        // A button's inner renderer: the finalizer removes the button (held
        // only by its parent), which goes with its renderers after the call.
        {"a button's renderer, the button removed",
         "local parent = cc.Node:create()\n"
         "parent:retain()\n"
         "local button = ccui.Button:create()\n"
         "parent:addChild(button)\n"
         "drain()\n"
         "local getRenderer = button.getRendererNormal\n"
         "armFinalizer(function() parent:removeAllChildren() end)\n"
         "local renderer = getRenderer(button)\n"
         "assert(renderer ~= nil and tolua.isnull(renderer) and tolua.isnull(button))\n"
         "parent:release()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.code), "");
    }
}

}  // namespace
