// A child's handler removes its parent from the scene, the parent's last
// owner, while the parent is adding or removing that child: the parent must
// finish the operation before it goes. Swept over every container class a
// script reaches, every child operation and every life-cycle event the
// operation sends (the suite runs under ASan: any use of the freed parent
// fails it). The same without a handler: a child following its own parent
// releases the parent's last reference when its actions are cleaned up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scripting/ProgramSceneFixture.h"

namespace {

// SetUp loads the Lua helpers as globals, and the two tests only build short calls to sweep and
// follow from the C++ tables. A class or operation name has to be spelled the same in those tables
// and in the Lua ones, because it is used there as a key.
class ChildOperationsHoldTheParentTest : public ProgramSceneTest {
protected:
    void SetUp() override {
        ProgramSceneTest::SetUp();
        // In sweep, the drain leaves the scene as the parent's sole owner, so the handler's
        // removeFromParent can take its last reference in the middle of the operation. The fired
        // flag keeps the handler from acting twice, since removing the parent sends the child exit
        // events of its own. Its value is copied to ran before the closing removal for the same
        // reason: a child the operation did not reach would otherwise get its events there and
        // count as handled. For addChild the watched child is made after the drain, so its pool
        // reference is still there when it is added.
        ASSERT_EQ(run(R"(
            makers = {
                ['cc.Node'] = function() return cc.Node:create() end,
                ['cc.Sprite'] = function() return cc.Sprite:create() end,
                ['cc.Layer'] = function() return cc.Layer:create() end,
                ['ccui.ListView'] = function() return ccui.ListView:create() end,
                ['ccui.PageView'] = function() return ccui.PageView:create() end,
                ['ccui.ScrollView'] = function() return ccui.ScrollView:create() end,
                ['cc.ScrollView'] = function() return cc.ScrollView:create() end,
                ['ccui.Layout'] = function() return ccui.Layout:create() end,
                ['cc.Menu'] = function() return cc.Menu:create() end,
                ['cc.ClippingNode'] = function() return cc.ClippingNode:create() end,
                ['cc.ParallaxNode'] = function() return cc.ParallaxNode:create() end,
                ['ccui.Button'] = function() return ccui.Button:create() end,
            }
            -- A parallax node takes children only with a ratio and an offset.
            function add(parent, child, kind)
                if kind == 'cc.ParallaxNode' then
                    parent:addChild(child, 0, {x = 0.5, y = 0.5}, {x = 0, y = 0})
                else
                    parent:addChild(child, 0, 5)
                end
            end
            operations = {
                addChild = add,
                removeChild = function(parent, child) parent:removeChild(child) end,
                removeChildByTag = function(parent) parent:removeChildByTag(5) end,
                removeChildByName = function(parent) parent:removeChildByName('c') end,
                removeAllChildren = function(parent) parent:removeAllChildren() end,
                ['removeAllChildren(true)'] = function(parent) parent:removeAllChildren(true) end,
                removeFromParent = function(_, child) child:removeFromParent() end,
                ['removeFromParent(true)'] = function(_, child) child:removeFromParent(true) end,
            }
            function newChild()
                local child = ccui.Widget:create()
                child:setName('c')
                child:setTag(5)
                return child
            end
            -- Whether the child's handler for `event` ran (and removed the parent).
            function sweep(kind, operation, event)
                local parent = makers[kind]()
                scene:addChild(parent)
                local fired = false
                local function watched()
                    local child = newChild()
                    child:registerScriptHandler(function(name)
                        if name == event and not fired then
                            fired = true
                            parent:removeFromParent()
                        end
                    end)
                    return child
                end
                local child
                if operation ~= 'addChild' then
                    child = watched()
                    add(parent, child, kind)
                end
                drain()  -- the scene holds the parent alone, the parent the child
                if operation == 'addChild' then child = watched() end
                operations[operation](parent, child, kind)
                local ran = fired
                if not tolua.isnull(parent) then parent:removeFromParent() end
                drain()
                return ran
            end
            -- The parent is out of the scene and held only by the follow
            -- action its child runs; the child's clean-up stops the action.
            function follow(kind, operation)
                local parent = makers[kind]()
                local child = newChild()
                add(parent, child, kind)
                child:runAction(cc.Follow:create(parent))
                drain()
                operations[operation](parent, child, kind)
                return tolua.isnull(parent)
            end
        )"),
                  "");
    }
};

// Each entry must be a key of the Lua makers table; a class added here needs a maker there, and
// its own branch in add if it takes children in another way.
const char* const kClasses[] = {"cc.Node",       "cc.Sprite",       "cc.Layer",        "ccui.ListView",
                                "ccui.PageView", "ccui.ScrollView", "cc.ScrollView",   "ccui.Layout",
                                "cc.Menu",       "cc.ClippingNode", "cc.ParallaxNode", "ccui.Button"};

// One row of the sweep: name is the key into the Lua operations table, and the rest says what that
// operation does to the child.
struct Operation {
    const char* name;
    // Listing an event the operation does not send would make sweep return false and fail the
    // test, so the lists differ between adding and removing.
    std::vector<const char*> events;  // the child's events the operation sends
    // True where the child's actions are stopped, which is what lets go of the parent in the
    // follow test; addChild stops none and is skipped there.
    bool cleansUp;
};

// Adding sends 2 events and each of the 7 removals sends 3, so one class takes 2 + 7 * 3 = 23
// sweeps, and the 12 classes together 276.
const Operation kOperations[] = {
    {"addChild", {"enter", "enterTransitionFinish"}, false},
    {"removeChild", {"exitTransitionStart", "exit", "cleanup"}, true},
    {"removeChildByTag", {"exitTransitionStart", "exit", "cleanup"}, true},
    {"removeChildByName", {"exitTransitionStart", "exit", "cleanup"}, true},
    {"removeAllChildren", {"exitTransitionStart", "exit", "cleanup"}, true},
    {"removeAllChildren(true)", {"exitTransitionStart", "exit", "cleanup"}, true},
    {"removeFromParent", {"exitTransitionStart", "exit", "cleanup"}, true},
    {"removeFromParent(true)", {"exitTransitionStart", "exit", "cleanup"}, true},
};

// The extension's scroll view looks tags and names up among its own
// children, where only its container is: those two find no child to remove.
bool reachesTheChild(const std::string& kind, const std::string& operation) {
    // Only two pairs give false: cc.ScrollView with removeChildByTag and with removeChildByName.
    // For the same class removeChild and removeAllChildren still count as reaching the child.
    return kind != "cc.ScrollView" || (operation != "removeChildByTag" && operation != "removeChildByName");
}

TEST_F(ChildOperationsHoldTheParentTest, AParentRemovedByItsChildsHandlerFinishesTheOperationFirst) {
    for (const char* kind : kClasses) {
        for (const Operation& operation : kOperations) {
            for (const char* event : operation.events) {
                SCOPED_TRACE(std::string(kind) + " " + operation.name + " " + event);
                // Pairs that do not reach the child are run as well, with false expected, so a
                // change in how the scroll view looks up children would be noticed here.
                const bool reaches = reachesTheChild(kind, operation.name);
                // For cc.Node, removeChild and exit the chunk begins assert(sweep('cc.Node',
                // 'removeChild', 'exit') == true. Checking the result matters because a handler
                // that did not run would leave the parent alive and the case would prove nothing.
                EXPECT_EQ(run(std::string("assert(sweep('") + kind + "', '" + operation.name + "', '" + event +
                              "') == " + (reaches ? "true" : "false") + ", 'the handler ran, or not, unexpectedly')"),
                          "");
            }
        }
    }
}

// No event is swept here, as no handler takes part: the follow action holds the parent, and
// stopping it during clean-up drops that reference while the parent is still removing the child.
TEST_F(ChildOperationsHoldTheParentTest, AParentFollowedByItsChildSurvivesTheChildsCleanUp) {
    for (const char* kind : kClasses) {
        for (const Operation& operation : kOperations) {
            // Unreached pairs must be skipped rather than expected to fail, because the child
            // would keep its action and the action its parent. That leaves 12 * 7 - 2 = 82 cases.
            if (!operation.cleansUp || !reachesTheChild(kind, operation.name)) continue;
            SCOPED_TRACE(std::string(kind) + " " + operation.name);
            // The parent goes once the operation is over.
            EXPECT_EQ(run(std::string("assert(follow('") + kind + "', '" + operation.name + "'))"), "");
        }
    }
}

}  // namespace
