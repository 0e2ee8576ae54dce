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

// A walk: what makes `holder` (children among which one whose listener calls
// changeOnce() when the walk reaches it) and what starts the walk.
struct Walk {
    const char* name;
    const char* setUp;
    const char* walk;
};
const Walk kWalks[] = {
    // The scroll view takes half its holder's size, so a new size for the
    // holder moves the view's inner container and reaches the view's listener.
    {"the holder hands its size down", R"(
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
        view:addEventListener(changeOnce)
    )",
     "holder:setContentSize({width = 300, height = 300})"},
    // The list view is laid out when the render texture draws it, and its
    // listener hears the inner container move.
    {"a render texture draws them", R"(
        holder = cc.RenderTexture:create(64, 64)
        holder:setAutoDraw(true)
        scene:addChild(holder)
        local list = ccui.ListView:create()
        list:setContentSize({width = 100, height = 60})
        for i = 1, 6 do list:pushBackCustomItem(ccui.Text:create('item ' .. i, 'sans', 20)) end
        holder:addChild(list)
        for i = 1, 4 do holder:addChild(cc.Node:create()) end
        list:addScrollViewEventListener(changeOnce)
    )",
     "frame() frame()"},
    // The helper's layout pass sizes each child through its layout
    // component: the scroll view takes half its holder's size, and its new
    // size reaches its listener (which may also let go of the view, and so of
    // its component).
    {"the helper lays them out", R"(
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
        view:addEventListener(changeOnce)
        view, component = nil, nil
    )",
     "holder:setContentSize({width = 300, height = 300}) ccui.Helper:doLayout(holder)"},
};

TEST_F(HandlersInsideChildWalksTest, AListenerChangingTheChildrenWhileAWalkReachesIt) {
    for (const Walk& walk : kWalks) {
        for (const char* change : kChanges) {
            SCOPED_TRACE(std::string(walk.name) + ": " + change);
            EXPECT_EQ(run(std::string(R"(
                local armed, calls = false, 0
                function changeOnce()
                    if not armed then return end
                    calls = calls + 1
                    if calls == 1 then )") +
                          change + R"( end
                end
            )" + walk.setUp +
                          R"(
                drain()
                collectgarbage()
                armed = true
            )" + walk.walk +
                          R"(
                assert(calls > 0, 'the listener ran')
                holder:removeFromParent()
                holder = nil
            )"),
                      "");
        }
    }
}

// A tab control sizes every tab's container when its own size changes, and
// a header when a tab is inserted or the headers' size rule changes: a scroll
// view sized by a container (or a header) tells its listener, which removes
// every tab while the control still walks them or sets one up.
TEST_F(HandlersInsideChildWalksTest, AListenerRemovingTabsWhileTheControlSizesThem) {
    const struct {
        const char* name;
        const char* holder;  // where the scroll views stand: "container" or "header"
        const char* trigger;
    } cases[] = {
        {"containers sized", "container", "tabs:setContentSize({width = 300, height = 300})"},
        {"a header sized on insertion", "header", "tabs:insertTab(0, tab().header, ccui.Layout:create())"},
        {"headers sized to the control's rule", "header",
         "tabs:setHeaderWidth(90) tabs:ignoreHeadersTextureSize(false) tabs:ignoreHeadersTextureSize(true)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(std::string(R"(
            tabs = ccui.TabControl:create()
            tabs:setContentSize({width = 400, height = 400})
            scene:addChild(tabs)
            local armed, calls = false, 0
            -- A tab's header and container, a scroll view in one of them.
            function tab()
                local parts = {header = ccui.TabHeader:create(), container = ccui.Layout:create()}
                parts.header:setContentSize({width = 50, height = 20})
                local view = ccui.ScrollView:create()
                view:setSizeType(1)  -- a share of its holder's size
                view:setSizePercent({x = 0.5, y = 0.5})
                view:setInnerContainerSize({width = 2000, height = 2000})
                view:addEventListener(function()
                    if not armed then return end
                    calls = calls + 1
                    if calls == 1 then
                        while tabs:getTabCount() > 0 do tabs:removeTab(0) end
                        collectgarbage()
                    end
                end)
                local holder = parts[")") +
                      c.holder + R"("]
                holder:addChild(view)
                return parts
            end
            for i = 1, 3 do
                local parts = tab()
                tabs:insertTab(i - 1, parts.header, parts.container)
            end
            drain()
            collectgarbage()
            armed = true
            )" + c.trigger +
                      R"(
            assert(calls > 0, 'the listener ran')
            tabs:removeFromParent()
            tabs = nil
        )"),
                  "");
    }
}

}  // namespace
