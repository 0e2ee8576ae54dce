// Scripts whose enter or exit handlers move a node while it is entering or
// leaving the running scene: once the handlers have run, what stands in the
// scene runs (its updates fire) and what is out of it does not (its updates
// stay still), and each node heard enter once each time it joined the scene
// and exit once each time it left. A scene the director runs or keeps on its
// stack never becomes a child.
#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"
#include "foundation/base/Log.h"
#include "scene/node/Node.h"

namespace {

class NodesMovedByTheirHandlersTest : public SceneBindingTest {
protected:
    void SetUp() override {
        SceneBindingTest::SetUp();
        logged().clear();
        stage2d::setLogRelay([](const char* line) { logged() += line; });  // each line ends in its newline
        ASSERT_EQ(run(R"(
            heard = {}
            updates = {}
            -- A node that writes down its events under `name` and counts its updates.
            function watched(node, name, handler)
                node:registerScriptHandler(function(event)
                    heard[#heard + 1] = name .. ' ' .. event
                    if handler then handler(event) end
                end)
                updates[name] = 0
                node:scheduleUpdateWithPriorityLua(function() updates[name] = updates[name] + 1 end, 0)
                return node
            end
            function heardText()
                local text = table.concat(heard, ', ')
                heard = {}
                return text
            end
            -- Which of the named nodes' updates fire in one step.
            function updating(...)
                for name in pairs(updates) do updates[name] = 0 end
                step(0.1)
                local names = {}
                for _, name in ipairs({...}) do
                    names[#names + 1] = name .. (updates[name] > 0 and ' updates' or ' still')
                end
                return table.concat(names, ', ')
            end
        )"),
                  "");
    }
    void TearDown() override {
        stage2d::setLogRelay(nullptr);
        SceneBindingTest::TearDown();
    }
    static std::string& logged() {
        static std::string text;
        return text;
    }
};

// A child's enter handler takes its entering parent out of the scene: the
// parent and the child it entered leave (the parent hears enter and exit, in
// that order), the children after it never join, and none of them updates.
TEST_F(NodesMovedByTheirHandlersTest, AChildsEnterHandlerTakingItsParentOutLeavesNothingRunning) {
    const int before = stage2d::Node::getAttachedNodeCount();
    ASSERT_EQ(run(R"(
        p = watched(cc.Node:create(), 'p')
        p:addChild(watched(cc.Node:create(), 'a', function(event)
            if event == 'enter' then p:removeFromParent(false) end
        end))
        p:addChild(watched(cc.Node:create(), 'b'))
        scene:addChild(p)
        assert(p:getParent() == nil)
        assert(not p:isRunning(), 'p runs out of the scene')
        for _, child in ipairs(p:getChildren()) do assert(not child:isRunning(), 'a child runs out of the scene') end
        local text = heardText()
        assert(text == 'a enter, p enter, a exitTransitionStart, p exitTransitionStart, a exit, p exit', text)
        assert(updating('p', 'a', 'b') == 'p still, a still, b still', updating('p', 'a', 'b'))
    )"),
              "");
    EXPECT_EQ(stage2d::Node::getAttachedNodeCount(), before);
}

// The same handler moves the parent under another node of the running scene:
// it enters once, its children hear of the finished transition once, they all
// run and update, and the count of running nodes grows by the three.
TEST_F(NodesMovedByTheirHandlersTest, AChildsEnterHandlerMovingItsParentEntersItOnce) {
    ASSERT_EQ(run(R"(
        q = cc.Node:create()
        scene:addChild(q)
    )"),
              "");
    const int before = stage2d::Node::getAttachedNodeCount();
    ASSERT_EQ(run(R"(
        local moved = false
        p = watched(cc.Node:create(), 'p')
        p:addChild(watched(cc.Node:create(), 'a', function(event)
            if event == 'enter' and not moved then
                moved = true
                p:retain()
                p:removeFromParent(false)
                q:addChild(p)
                p:release()
            end
        end))
        p:addChild(watched(cc.Node:create(), 'b'))
        scene:addChild(p)
        assert(p:getParent() == q and p:isRunning())
        local text = heardText()
        assert(text == 'a enter, b enter, p enter, a enterTransitionFinish, b enterTransitionFinish, ' ..
                       'p enterTransitionFinish', text)
        assert(updating('p', 'a', 'b') == 'p updates, a updates, b updates', updating('p', 'a', 'b'))
    )"),
              "");
    EXPECT_EQ(stage2d::Node::getAttachedNodeCount(), before + 3);

    // Moved by the handler of the finished transition: the parent and its
    // children leave and join again, and hear the event once for each join.
    ASSERT_EQ(run(R"(
        local moved = false
        local p2
        p2 = watched(cc.Node:create(), 'p')
        p2:addChild(watched(cc.Node:create(), 'a', function(event)
            if event == 'enterTransitionFinish' and not moved then
                moved = true
                p2:removeFromParent(false)
                q:addChild(p2)
            end
        end))
        p2:addChild(watched(cc.Node:create(), 'b'))
        heard = {}
        scene:addChild(p2)
        assert(p2:getParent() == q and p2:isRunning())
        local text = heardText()
        assert(text == 'a enter, b enter, p enter, a enterTransitionFinish, ' ..
                       'a exitTransitionStart, b exitTransitionStart, p exitTransitionStart, a exit, b exit, p exit, ' ..
                       'a enter, b enter, p enter, a enterTransitionFinish, b enterTransitionFinish, ' ..
                       'p enterTransitionFinish', text)
    )"),
              "");
}

// A scroll view's own enter handler takes it out: its inner container and
// the items in it never join. One whose exit handler (while the layer holding
// it leaves) puts it under a running node runs there with all its content.
TEST_F(NodesMovedByTheirHandlersTest, AScrollViewMovedByItsOwnHandlersRunsWithItsContentWhereItStands) {
    const int before = stage2d::Node::getAttachedNodeCount();
    ASSERT_EQ(run(R"(
        local view
        view = watched(ccui.ScrollView:create(), 'view', function(event)
            if event == 'enter' then view:removeFromParent(false) end
        end)
        view:addChild(watched(cc.Node:create(), 'item'))
        scene:addChild(view)
        assert(view:getParent() == nil and not view:isRunning())
        assert(not view:getInnerContainer():isRunning(), 'the inner container runs out of the scene')
        assert(not view:getChildren()[1]:isRunning(), 'the item runs out of the scene')
        assert(updating('item') == 'item still', updating('item'))
    )"),
              "");
    EXPECT_EQ(stage2d::Node::getAttachedNodeCount(), before);

    ASSERT_EQ(run(R"(
        heard = {}
        q = cc.Node:create()
        scene:addChild(q)
        local layer = cc.Layer:create()
        scene:addChild(layer)
        local moved = false
        local view
        view = watched(ccui.ScrollView:create(), 'view', function(event)
            if event == 'exit' and not moved then
                moved = true
                view:removeFromParent(false)
                q:addChild(view)
            end
        end)
        view:addChild(watched(cc.Node:create(), 'item'))
        layer:addChild(view)
        heard = {}
        layer:removeFromParent()
        assert(view:getParent() == q and view:isRunning())
        assert(view:getInnerContainer():isRunning(), 'the inner container stays out')
        assert(updating('item') == 'item updates', updating('item'))
        local text = heardText()
        assert(text == 'view exitTransitionStart, item exitTransitionStart, view exit, item exit, ' ..
                       'view enter, item enter, view enterTransitionFinish, item enterTransitionFinish', text)
    )"),
              "");
}

// A scene the director runs, or keeps on its stack under a pushed one, is
// refused as a child with a log line, by a node outside it.
TEST_F(NodesMovedByTheirHandlersTest, TheDirectorsScenesNeverBecomeChildren) {
    ASSERT_EQ(run(R"(
        local outside = cc.Node:create()
        outside:addChild(scene)
        assert(scene:getParent() == nil and outside:getChildrenCount() == 0)
        local director = cc.Director:getInstance()
        local pushed = cc.Scene:create()
        director:pushScene(pushed)
        frame()
        assert(director:getRunningScene() == pushed)
        local children = pushed:getChildrenCount()  -- its default camera
        pushed:addChild(scene)
        assert(scene:getParent() == nil and pushed:getChildrenCount() == children)
        assert(scene:isRunning() == false and pushed:isRunning())
        director:popScene()
        frame()
        assert(director:getRunningScene() == scene and scene:isRunning())
    )"),
              "");
    const std::string refusal =
        "Node::addChild: the scene is the director's (running or on its stack); it cannot become a child\n";
    EXPECT_EQ(logged(), refusal + refusal);
}

// A clipping node enters and exits its stencil itself: a node that is one
// clipping node's stencil becomes neither a child nor another one's stencil,
// and a child becomes no stencil, each refused with a log line. The stencil
// hears enter once, and runs exactly while its clipping node does.
TEST_F(NodesMovedByTheirHandlersTest, AStencilRunsOnlyWithItsClippingNode) {
    ASSERT_EQ(run(R"(
        local stencil = watched(cc.Node:create(), 'stencil')
        local first = cc.ClippingNode:create(stencil)
        local second = cc.ClippingNode:create(stencil)
        assert(second:getStencil() == nil, 'a stencil shared')
        local other = cc.Node:create()
        scene:addChild(other)
        other:addChild(stencil)
        assert(stencil:getParent() == nil, 'a stencil made a child')
        local child = cc.Node:create()
        other:addChild(child)
        second:setStencil(child)
        assert(second:getStencil() == nil, 'a child made a stencil')
        scene:addChild(first)
        scene:addChild(second)
        assert(stencil:isRunning())
        local text = heardText()
        assert(text == 'stencil enter, stencil enterTransitionFinish', text)
        second:removeFromParent()
        assert(stencil:isRunning(), 'the stencil left with another clipping node')
        first:removeFromParent()
        assert(not stencil:isRunning())
        text = heardText()
        assert(text == 'stencil exitTransitionStart, stencil exit', text)
    )"),
              "");
    EXPECT_EQ(logged(),
              "ClippingNode::setStencil: the node is already a child or a stencil; take it out of there first\n"
              "Node::addChild: the node is a clipping node's stencil; set another stencil there first\n"
              "ClippingNode::setStencil: the node is already a child or a stencil; take it out of there first\n");
}

}  // namespace
