// The scroll, list and page views and the tab controls from scripts: call
// shapes and error texts, values, and the hand-written listeners fed by
// frames stepped through the scheduler.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "SceneBindingFixture.h"
#include "ui/list/ListView.h"
#include "ui/widget/Widget.h"

namespace {

// A widget class no script type names.
class Unlisted : public stage2d::ui::Widget {
public:
    // The widget is handed to the autorelease pool, so the caller owns no reference and a
    // container that should keep it must take its own.
    static Unlisted* create() {
        auto* widget = new Unlisted();
        widget->init();
        widget->autorelease();
        return widget;
    }
};

// The views from scripts over a running scene; `step(dt)` runs one frame of
// the scheduler and `drain()` ends the autorelease pool.
using ScrollViewBindingTest = SceneBindingTest;

// One call that must fail, with the whole error it raises. The text is compared exactly, so the
// trailing spaces and line breaks belong to it.
struct Case {
    const char* code;
    const char* error;
};

// The counts leave out the object or class before the colon. A value of the wrong type does not
// give the same text everywhere: setDirection('x') reports invalid arguments, while
// scrollToPage('x') and setSelectTab('x') report a wrong count although the count is right, hence
// "1, was expecting 1". Scripts can see these texts, so a change in how a binding picks its form
// shows up here.
TEST_F(ScrollViewBindingTest, CallsTakeTheirShapeAndRaiseTheirTexts) {
    // The endings differ by kind of function: a ScrollView or TabControl create ends in a line
    // break and then a space, the generated methods in a space and then a line break, the listener
    // functions in a line break alone, and the TabHeader create in neither.
    const Case cases[] = {
        {"ccui.ScrollView:new(1)", "ccui.ScrollView:ScrollView has wrong number of arguments: 1, was expecting 0 \n"},
        {"ccui.ScrollView:create(1)", "ccui.ScrollView:create has wrong number of arguments: 1, was expecting 0\n "},
        {"ccui.ScrollView:create():setDirection('x')",
         "invalid arguments in function 'lua_stage2d_ui_ScrollView_setDirection'"},
        {"ccui.ScrollView:create():scrollToTop(1)",
         "ccui.ScrollView:scrollToTop has wrong number of arguments: 1, was expecting 2 \n"},
        {"ccui.ListView:create():jumpToItem(0, {x = 0, y = 0})",
         "ccui.ListView:jumpToItem has wrong number of arguments: 2, was expecting 3 \n"},
        {"ccui.ListView:create():scrollToItem(0, {x = 0, y = 0}, {x = 0, y = 0}, 'x')",
         "ccui.ListView:scrollToItem has wrong number of arguments: 4, was expecting 3 \n"},
        {"ccui.ListView:create():scrollToItem(0)",
         "ccui.ListView:scrollToItem has wrong number of arguments: 1, was expecting 3 \n"},
        {"ccui.PageView:create():scrollToItem(1, {x = 0, y = 0}, {x = 0, y = 0})",
         "ccui.PageView:scrollToItem has wrong number of arguments: 3, was expecting 1 \n"},
        {"ccui.PageView:create():scrollToPage('x')",
         "ccui.PageView:scrollToPage has wrong number of arguments: 1, was expecting 1 \n"},
        {"ccui.PageView:create():setIndicatorIndexNodesTexture({})",
         "invalid arguments in function 'lua_stage2d_ui_PageView_setIndicatorIndexNodesTexture'"},
        {"ccui.PageView:create():setIndicatorIndexNodesTexture()",
         "ccui.PageView:setIndicatorIndexNodesTexture has wrong number of arguments: 0, was expecting 1 \n"},
        {"ccui.ScrollView:create():addEventListener()",
         "'addEventListener' function of ScrollView has wrong number of arguments: 0, was expecting 1\n"},
        {"ccui.ListView:create():addEventListener(1, 2)",
         "'addEventListener' function of ListView has wrong number of arguments: 2, was expecting 1\n"},
        {"ccui.ListView:create():addScrollViewEventListener()",
         "'addScrollViewEventListener' function of ListView has wrong number of arguments: 0, was expecting 1\n"},
        {"ccui.PageView:create():addEventListener()",
         "'addEventListener' function of PageView has wrong number of arguments: 0, was expecting 1\n"},
        {"ccui.TabHeader:create('a', 'b', 'c', 'd', 'e')",
         "ccui.TabHeader:create has wrong number of arguments: 5, was expecting 6"},
        {"ccui.TabHeader:create('a', 'b', {})",
         "ccui.TabHeader:create has wrong number of arguments: 3, was expecting 6"},
        {"ccui.TabControl:create():setSelectTab('x')",
         "ccui.TabControl:setSelectTab has wrong number of arguments: 1, was expecting 1 \n"},
        {"ccui.TabControl:create():insertTab(0, 'x', nil)",
         "invalid arguments in function 'lua_stage2d_ui_TabControl_insertTab'"},
        {"ccui.TabControl:create():insertTab(0)",
         "ccui.TabControl:insertTab has wrong number of arguments: 1, was expecting 3 \n"},
        {"ccui.TabControl:create(1)", "ccui.TabControl:create has wrong number of arguments: 1, was expecting 0\n "},
    };
    // The failing script is printed with a mismatch, and EXPECT lets the remaining cases run.
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

TEST_F(ScrollViewBindingTest, ScrollViewValues) {
    // In the direction a new view has, 1, the corner and both-direction calls return the view but
    // leave the container where it was; step(2) outlasts the one-second scroll, so a scroll that
    // had started would show. In direction 3 the jump to the bottom right puts a container 300
    // wide in a view 100 wide at x = 100 - 300 = -200, with y at 0. The opacity is kept in one
    // byte, so 300 becomes 300 - 256 = 44.
    EXPECT_EQ(run("local sv = ccui.ScrollView:create()\n"
                  "assert(tolua.type(sv) == 'ccui.ScrollView' and sv:getDirection() == 1)\n"
                  "sv:setContentSize({width = 100, height = 100})\n"
                  "sv:setInnerContainerSize({width = 300, height = 300})\n"
                  "local p = sv:getInnerContainerPosition()\n"
                  // Corner and both-direction forms act only in direction 3.
                  "assert(sv:scrollToTopLeft(1, true) == sv and sv:jumpToBottomRight() == sv)\n"
                  "assert(sv:jumpToPercentBothDirection({x = 50, y = 50}) == sv)\n"
                  "assert(sv:scrollToPercentBothDirection({x = 50, y = 50}, 1, true) == sv)\n"
                  "step(2)\n"
                  "local q = sv:getInnerContainerPosition() assert(q.x == p.x and q.y == p.y)\n"
                  "sv:setDirection(3) sv:jumpToBottomRight()\n"
                  "q = sv:getInnerContainerPosition() assert(q.x == -200 and q.y == 0)\n"
                  "assert(tolua.type(sv:getInnerContainer()) == 'ccui.Layout')\n"
                  "sv:setScrollBarOpacity(300) assert(sv:getScrollBarOpacity() == 44)\n"
                  "assert(ccui.ScrollView:new():getScrollBarOpacity() == 255)\n"
                  "assert(tolua.type(ccui.ScrollView:createInstance()) == 'ccui.ScrollView')\n"
                  "assert(tolua.type(ccui.ListView:createInstance()) == 'ccui.ListView')\n"
                  "assert(tolua.type(ccui.PageView:createInstance()) == 'ccui.PageView')\n"),
              "");
}

TEST_F(ScrollViewBindingTest, ListViewValues) {
    // The list counts from 0 and the Lua table from 1. After the button is pushed and the text
    // inserted at 0, the button is getItem(1) and items[2]. The insert at 9 lies beyond the end
    // and adds no item, so the count stays 2. Looking up nil or a widget that is not in the list
    // gives -1, a missing item gives nil, and a negative scroll duration leaves the value at 1.
    EXPECT_EQ(run("local lv = ccui.ListView:create()\n"
                  "assert(lv:getMagneticType() == 0 and lv:getCurSelectedIndex() == -1)\n"
                  "assert(#lv:getItems() == 0 and lv:getItem(0) == nil)\n"
                  "assert(lv:getIndex(nil) == -1 and lv:getIndex(ccui.Widget:create()) == -1)\n"
                  "local b = ccui.Button:create() lv:pushBackCustomItem(b)\n"
                  "lv:insertCustomItem(ccui.Text:create(), 0)\n"
                  "lv:insertCustomItem(ccui.Widget:create(), 9)\n"
                  "local items = lv:getItems()\n"
                  "assert(#items == 2 and tolua.type(items[1]) == 'ccui.Text' and items[2] == b)\n"
                  "assert(lv:getItem(1) == b and lv:getIndex(b) == 1)\n"
                  "assert(lv:getLeftmostItemInCurrentView() == nil)\n"
                  "lv:setScrollDuration(-1) assert(lv:getScrollDuration() == 1)\n"),
              "");
    // An item of a class without a script type is left out without a hole.
    auto* list = stage2d::ui::ListView::create();
    list->pushBackCustomItem(stage2d::ui::Widget::create());
    // This one sits in the middle on purpose: if it left a nil in its place, the table would have
    // a hole and its length could not be relied on.
    list->pushBackCustomItem(Unlisted::create());
    list->pushBackCustomItem(stage2d::ui::Widget::create());
    object_to_luaval(L, "ccui.ListView", list);
    lua_setglobal(L, "list");
    // Two of the three items reach the script. The second entry is the list's item 2, not item 1,
    // so positions in the table stop matching the list's indexes after an item is left out.
    EXPECT_EQ(run("local items = list:getItems()\n"
                  "assert(#items == 2 and items[2] == list:getItem(2))\n"),
              "");
}

TEST_F(ScrollViewBindingTest, ListenersReachTheHandWrittenFunctions) {
    // Each listener appends to got, and the checks read the last entry because one call may report
    // several events. The jump moves a container 300 high in a view 100 high, which reports event
    // 9. The list takes two listeners at once: the selection goes to one as 1, the container's
    // move to the other as 9. The page view is put in the scene so that frames reach it, and the
    // two steps add up to 1.1 seconds, enough to finish the turn to page 2, the last of three.
    EXPECT_EQ(run("local got = {}\n"
                  "local sv = ccui.ScrollView:create() sv:setContentSize({width = 100, height = 100})\n"
                  "sv:setInnerContainerSize({width = 100, height = 300})\n"
                  "assert(sv:addEventListener(function(s, e) got[#got + 1] = tolua.type(s) .. ' ' .. e end) == nil)\n"
                  "sv:jumpToBottom()\n"
                  "assert(got[#got] == 'ccui.ScrollView 9', got[#got])\n"
                  "local lv = ccui.ListView:create() lv:pushBackCustomItem(ccui.Widget:create())\n"
                  "lv:addEventListener(function(s, e) got[#got + 1] = 'list ' .. e end)\n"
                  "lv:addScrollViewEventListener(function(s, e) got[#got + 1] = 'scroll ' .. e end)\n"
                  "lv:setCurSelectedIndex(0)\n"
                  "assert(got[#got] == 'list 1', got[#got])\n"
                  "lv:setContentSize({width = 10, height = 10}) lv:jumpToTop()\n"
                  "lv:setInnerContainerPosition({x = 0, y = 5})\n"
                  "assert(got[#got] == 'scroll 9', got[#got])\n"
                  "local pv = ccui.PageView:create() pv:setContentSize({width = 100, height = 100})\n"
                  "for i = 1, 3 do pv:addPage(ccui.Layout:create()) end\n"
                  "scene:addChild(pv)\n"
                  "pv:addEventListener(function(s, e) got[#got + 1] = tolua.type(s) .. ' turned ' .. e end)\n"
                  "pv:scrollToPage(2) step(0.5) step(0.6)\n"
                  "assert(pv:getCurrentPageIndex() == 2)\n"
                  "assert(got[#got] == 'ccui.PageView turned 0', got[#got])\n"),
              "");
}

TEST_F(ScrollViewBindingTest, PageViewIndicatorValues) {
    // The defaults 23 and 1 are whole numbers and compare exactly, while 0.1 has no exact binary
    // form, so the anchor point is compared with a tolerance. A texture file that is missing
    // raises no script error, and the setter still returns the view.
    EXPECT_EQ(run("local pv = ccui.PageView:create()\n"
                  "assert(pv:getIndicatorEnabled() == false)\n"
                  "assert(pv:getIndicatorSpaceBetweenIndexNodes() == 23 and pv:getIndicatorIndexNodesScale() == 1)\n"
                  "pv:setIndicatorEnabled(true) assert(pv:getIndicatorEnabled())\n"
                  "local c = pv:getIndicatorSelectedIndexColor() assert(c.r == 100 and c.g == 100 and c.b == 255)\n"
                  "assert(pv:setIndicatorIndexNodesTexture('missing.png') == pv)\n"
                  "local a = pv:getIndicatorPositionAsAnchorPoint()\n"
                  "assert(math.abs(a.x - 0.5) < 1e-6 and math.abs(a.y - 0.1) < 1e-6)\n"),
              "");
}

TEST_F(ScrollViewBindingTest, TabControlValues) {
    // With one tab in place, index 5 is out of range and ignored, while index 1 is just past the
    // end and appends. The first tab is selected after the inserts. Selecting -1, 7 or nil clears
    // the selection to -1; tab 0 is selected again before 7 and before nil so that each has
    // something to clear. A header from another control is not found here. Header sizes are cut to
    // whole numbers, not rounded: 50.7 gives 50 and 20.9 gives 20. A title colour given without
    // alpha reads back with 255.
    EXPECT_EQ(run("local tc = ccui.TabControl:create()\n"
                  "local h1 = ccui.TabHeader:create('one', 'a.png', 'b.png')\n"
                  "local h2 = ccui.TabHeader:create('two', 'a.png', 'b.png', 0)\n"
                  "assert(h1:getTitleText() == 'one' and h2:getTitleText() == 'two')\n"
                  "assert(h1:getTitleFontSize() == h2:getTitleFontSize())\n"
                  "local s1, s2 = h1:getContentSize(), h2:getContentSize()\n"
                  "assert(s1.width == s2.width and s1.height == s2.height)\n"
                  "assert(h1:getIndexInTabControl() == -1)\n"
                  "tc:insertTab(0, h1, ccui.Layout:create())\n"
                  "tc:insertTab(5, h2, ccui.Layout:create())\n"
                  "assert(tc:getTabCount() == 1)\n"
                  // A tab needs a header and a container.
                  "tc:insertTab(1, nil, ccui.Layout:create()) tc:insertTab(1, h2, nil)\n"
                  "assert(tc:getTabCount() == 1)\n"
                  "tc:insertTab(1, h2, ccui.Layout:create())\n"
                  "assert(tc:getSelectedTabIndex() == 0 and tc:indexOfTabHeader(h2) == 1)\n"
                  "assert(tolua.type(tc:getTabHeader(1)) == 'ccui.TabHeader' and tc:getTabHeader(2) == nil)\n"
                  "assert(tolua.type(tc:getTabContainer(0)) == 'ccui.Layout' and tc:getTabContainer(-1) == nil)\n"
                  "tc:setSelectTab(h2) assert(tc:getSelectedTabIndex() == 1)\n"
                  "tc:setSelectTab(h2) assert(tc:getSelectedTabIndex() == 1)\n"
                  "tc:setSelectTab(-1) assert(tc:getSelectedTabIndex() == -1)\n"
                  "tc:setSelectTab(0) tc:setSelectTab(7) assert(tc:getSelectedTabIndex() == -1)\n"
                  "tc:setSelectTab(0) tc:setSelectTab(nil) assert(tc:getSelectedTabIndex() == -1)\n"
                  "local other = ccui.TabControl:create() local h3 = ccui.TabHeader:create()\n"
                  "other:insertTab(0, h3, ccui.Layout:create())\n"
                  "assert(tc:indexOfTabHeader(h3) == -1 and tc:indexOfTabHeader(nil) == -1)\n"
                  "tc:setHeaderWidth(50.7) assert(tc:getHeaderWidth() == 50)\n"
                  "tc:setHeaderHeight(20.9) assert(tc:getHeaderHeight() == 20)\n"
                  "tc:setHeaderDockPlace(1) assert(tc:getHeaderDockPlace() == 1)\n"
                  "assert(tc:setTabChangedEventListener(function() end) == tc)\n"
                  "h1:setTitleColor({r = 1, g = 2, b = 3}) local c = h1:getTitleColor()\n"
                  "assert(c.r == 1 and c.g == 2 and c.b == 3 and c.a == 255)\n"
                  "assert(tolua.type(h1:getTitleRenderer()) == 'cc.Label')\n"),
              "");
}

// Listeners that remove their view (nothing else holding it) while it scrolls
// or turns a page on the scheduler: the view finishes the frame's step.
TEST_F(ScrollViewBindingTest, AViewRemovedByItsListenerDuringAnAutoScrollFinishesTheStep) {
    // The drain drops the pool's references, so the scene is what holds both views when the
    // scrolling starts. The scroll view leaves on its third event and the page view on its first
    // turn, after removing its own pages. Ten steps of 0.2 make 2 seconds, longer than the
    // one-second scroll, so the exact counts of 3 and 1 also show that no event arrives after the
    // removal.
    EXPECT_EQ(
        run("local events, turned = 0, 0\n"
            "local children = scene:getChildrenCount()\n"
            "local sv = ccui.ScrollView:create() sv:setContentSize({width = 100, height = 100})\n"
            "sv:setInnerContainerSize({width = 100, height = 300}) scene:addChild(sv)\n"
            "sv:addEventListener(function(s, e)\n"
            "  events = events + 1 if events == 3 then sv:removeFromParent() end end)\n"
            "local pv = ccui.PageView:create() pv:setContentSize({width = 100, height = 100})\n"
            "for i = 1, 3 do pv:addPage(ccui.Layout:create()) end\n"
            "scene:addChild(pv)\n"
            "pv:addEventListener(function(s, e) turned = turned + 1 pv:removeAllPages() pv:removeFromParent() end)\n"
            "drain()\n"
            "sv:scrollToBottom(1, true) pv:scrollToPage(2)\n"
            "for i = 1, 10 do step(0.2) end\n"
            "assert(events == 3 and turned == 1 and scene:getChildrenCount() == children)\n"),
        "");
}

// Listeners that remove their view (nothing else holding it) in the middle of
// a call: a container move during a resize or a jump (the list's jump lays
// its items out first), a scroll while the view follows a drag that began on a child, and a
// list's selection reports, the "close the menu once an item is picked" case.
TEST_F(ScrollViewBindingTest, AViewRemovedByItsListenerInTheMiddleOfACallFinishesIt) {
    // The parent check in removeOn keeps a repeated event from counting twice. Each list holds 5
    // items of 50, so 250 in a view of 100, and has room to scroll. The first five removals come
    // from two jumps to the bottom, a jump to an item, and a resize of the view and of the
    // container. The drag makes six while its remaining touches are still sent. The last loop
    // expects 7 + event: 7 when the list goes on the press, with the release still to come, and 8
    // when it goes on the release.
    EXPECT_EQ(run(R"(
        local children = scene:getChildrenCount()
        local removed = 0
        local function removeOn(view, event)
            return function(s, e)
                if e == event and view:getParent() then view:removeFromParent() removed = removed + 1 end
            end
        end
        local sv = ccui.ScrollView:create()
        sv:setContentSize({width = 100, height = 100})
        sv:setInnerContainerSize({width = 100, height = 300})
        scene:addChild(sv)
        sv:addEventListener(removeOn(sv, 9))
        local function list()
            local lv = ccui.ListView:create()
            lv:setContentSize({width = 100, height = 100})
            for i = 1, 5 do
                local w = ccui.Widget:create()
                w:setContentSize({width = 100, height = 50})
                lv:pushBackCustomItem(w)
            end
            scene:addChild(lv)
            lv:addScrollViewEventListener(removeOn(lv, 9))
            return lv
        end
        local jumped, picked = list(), list()
        local sized, resized = ccui.ScrollView:create(), ccui.ScrollView:create()
        for _, view in ipairs({sized, resized}) do
            view:setContentSize({width = 100, height = 100})
            scene:addChild(view)
        end
        sized:setInnerContainerSize({width = 100, height = 300})
        sized:addEventListener(removeOn(sized, 9))
        resized:addEventListener(removeOn(resized, 9))
        drain()
        sv:jumpToBottom()
        jumped:jumpToBottom()
        picked:jumpToItem(4, {x = 0, y = 0}, {x = 0, y = 0})
        sized:setContentSize({width = 100, height = 200})
        resized:setInnerContainerSize({width = 100, height = 300})
        assert(removed == 5 and scene:getChildrenCount() == children, removed)

        -- A drag that began on a child: the view follows it and scrolls.
        local dragged = ccui.ScrollView:create()
        dragged:setContentSize({width = 200, height = 200})
        dragged:setPosition(100, 100)
        dragged:setInnerContainerSize({width = 200, height = 600})
        local child = ccui.Layout:create()
        child:setContentSize({width = 200, height = 600})
        child:setTouchEnabled(true)
        dragged:addChild(child)
        scene:addChild(dragged)
        dragged:addEventListener(removeOn(dragged, 4))
        drain()
        touch("began", 1, 150, 150)
        touch("moved", 1, 150, 170)
        touch("moved", 1, 150, 190)
        touch("ended", 1, 150, 190)
        assert(removed == 6 and scene:getChildrenCount() == children, removed)

        -- An item pressed (event 0) and released (event 1) in a list.
        for event = 0, 1 do
            local lv = ccui.ListView:create()
            lv:setContentSize({width = 200, height = 200})
            lv:setPosition(100, 100)
            local item = ccui.Layout:create()
            item:setContentSize({width = 200, height = 50})
            item:setTouchEnabled(true)
            lv:pushBackCustomItem(item)
            scene:addChild(lv)
            lv:doLayout()
            lv:addEventListener(removeOn(lv, event))
            drain()
            touch("began", 1, 150, 275)
            touch("ended", 1, 150, 275)
            assert(removed == 7 + event and scene:getChildrenCount() == children, removed)
        end
    )"),
              "");
}

}  // namespace
