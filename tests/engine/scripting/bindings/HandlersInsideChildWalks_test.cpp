// Walks over a node's children that reach script listeners in their middle:
// a widget handing its new size down to its children (a scroll view among
// them moves its inner container and tells its listener), and a render
// texture drawing its children (a list view among them lays its items out
// and tells its listener), the helper laying children out through their
// layout components. A listener that changes the list being walked
// (empties it, takes the next child out) leaves the walk on the children it
// listed, and never on a freed list (the sanitizer build ends the suite with
// a report if it does).

#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"

namespace {

using HandlersInsideChildWalksTest = SceneBindingTest;

const char* const kChanges[] = {"holder:removeAllChildren()", "holder:getChildren()[2]:removeFromParent()",
                                "for i = 1, 8 do holder:addChild(ccui.Widget:create()) end"};

// The scroll view takes half its holder's size, so a new size for the holder
// moves the view's inner container and reaches the view's listener.
TEST_F(HandlersInsideChildWalksTest, AListenerChangingTheChildrenWhileTheirHolderHandsItsSizeDown) {
    for (const char* change : kChanges) {
        SCOPED_TRACE(change);
        EXPECT_EQ(run(std::string(R"(
            holder = ccui.Layout:create()
            holder:setContentSize({width = 400, height = 400})
            scene:addChild(holder)
            local view = ccui.ScrollView:create()
            view:setSizeType(1)  -- a share of the holder's size
            view:setSizePercent({x = 0.5, y = 0.5})
            view:setInnerContainerSize({width = 1000, height = 1000})
            holder:addChild(view)
            for i = 1, 4 do
                local widget = ccui.Widget:create()
                widget:setSizeType(1)
                widget:setSizePercent({x = 0.25, y = 0.25})
                holder:addChild(widget)
            end
            local calls = 0
            view:addEventListener(function()
                calls = calls + 1
                if calls == 1 then )") +
                      change +
                      R"( end
            end)
            drain()
            collectgarbage()
            holder:setContentSize({width = 300, height = 300})
            assert(calls > 0, 'the listener ran')
            holder:removeFromParent()
            holder = nil
        )"),
                  "");
    }
}

// The list view is laid out when the render texture draws it, and its
// listener hears the inner container move.
TEST_F(HandlersInsideChildWalksTest, AListenerChangingTheChildrenWhileARenderTextureDrawsThem) {
    for (const char* change : kChanges) {
        SCOPED_TRACE(change);
        EXPECT_EQ(run(std::string(R"(
            holder = cc.RenderTexture:create(64, 64)
            holder:setAutoDraw(true)
            scene:addChild(holder)
            local list = ccui.ListView:create()
            list:setContentSize({width = 100, height = 60})
            for i = 1, 6 do list:pushBackCustomItem(ccui.Text:create('item ' .. i, 'sans', 20)) end
            holder:addChild(list)
            for i = 1, 4 do holder:addChild(cc.Node:create()) end
            local calls, visiting = 0, false
            list:addScrollViewEventListener(function()
                calls = calls + 1
                if visiting and calls == 1 then )") +
                      change +
                      R"( end
            end)
            drain()
            visiting = true
            frame()
            assert(calls > 0, 'the listener ran in the frame')
            frame()
            holder:removeFromParent()
            holder = nil
        )"),
                  "");
    }
}

// The helper's layout pass sizes each child through its layout component:
// the scroll view takes half its holder's size, and its new size reaches its
// listener (which may also let go of the view, and so of its component).
TEST_F(HandlersInsideChildWalksTest, AListenerChangingTheChildrenWhileTheHelperLaysThemOut) {
    for (const char* change : kChanges) {
        SCOPED_TRACE(change);
        EXPECT_EQ(run(std::string(R"(
            holder = ccui.Layout:create()
            holder:setContentSize({width = 400, height = 400})
            scene:addChild(holder)
            local view = ccui.ScrollView:create()
            view:setContentSize({width = 100, height = 100})
            view:setInnerContainerSize({width = 1000, height = 1000})
            holder:addChild(view)
            local component = ccui.LayoutComponent:bindLayoutComponent(view)
            component:setPercentWidthEnabled(true)
            component:setPercentHeightEnabled(true)
            component:setPercentWidth(0.5)
            component:setPercentHeight(0.5)
            for i = 1, 4 do
                local widget = ccui.Widget:create()
                holder:addChild(widget)
                ccui.LayoutComponent:bindLayoutComponent(widget)
            end
            local calls = 0
            view:addEventListener(function()
                calls = calls + 1
                if calls == 1 then )") +
                      change +
                      R"( end
            end)
            view, component = nil, nil
            drain()
            collectgarbage()
            holder:setContentSize({width = 300, height = 300})
            ccui.Helper:doLayout(holder)
            assert(calls > 0, 'the listener ran')
            holder:removeFromParent()
            holder = nil
        )"),
                  "");
    }
}

}  // namespace
