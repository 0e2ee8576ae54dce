// Script handlers the engine calls while it visits the scene: a list view
// lays its items out when it is drawn, and the move of its inner container
// reaches the script's scroll listener in the middle of the visit. A listener
// that closes the panel holding the list (its only holder the tree) must not
// leave the visit walking freed nodes, nor the renderer drawing freed
// commands (the sanitizer build ends the suite with a report if it does).

#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"

namespace {

using HandlersInsideTheVisitTest = SceneBindingTest;

TEST_F(HandlersInsideTheVisitTest, AListListenerThatClosesItsPanelDuringTheVisitLeavesTheFrameWhole) {
    const struct {
        const char* name;
        const char* close;
        const char* clipping;
    } cases[] = {
        {"removeFromParent, stencil", "holder:removeFromParent()", "0"},
        {"removeAllChildren, stencil", "scene:removeAllChildren()", "0"},
        {"removeFromParent, scissor", "holder:removeFromParent()", "1"},
        {"removeAllChildren, no clipping", "scene:removeAllChildren()", "nil"},
    };
    for (const auto& c : cases) {
        // The panel and the list are made before the frame, and only the
        // tree holds them once the autorelease pool has emptied.
        const std::string code = std::string(
                                     "local holder = ccui.Layout:create()\n"
                                     "holder:setContentSize({width = 200, height = 200})\n"
                                     "local list = ccui.ListView:create()\n"
                                     "list:setContentSize({width = 100, height = 60})\n"
                                     "local clipping = ") +
                                 c.clipping +
                                 "\n"
                                 "if clipping then list:setClippingEnabled(true) list:setClippingType(clipping) end\n"
                                 "for i = 1, 6 do list:pushBackCustomItem(ccui.Text:create('item ' .. i, 'sans', 20)) "
                                 "end\n"
                                 "holder:addChild(list)\n"
                                 "scene:addChild(holder)\n"
                                 "local calls, visiting = 0, false\n"
                                 "list:addScrollViewEventListener(function()\n"
                                 "  calls = calls + 1\n"
                                 "  if visiting and calls == 1 then " +
                                 c.close +
                                 " end\n"
                                 "end)\n"
                                 "drain()\n"
                                 "local before = calls\n"
                                 "visiting = true\n"
                                 "frame()\n"
                                 "assert(calls > before, 'the listener ran in the frame')\n"
                                 "assert(tolua.isnull(holder) or holder:getParent() == nil, 'the panel was closed')\n"
                                 "frame()\n";
        EXPECT_EQ(run(code), "") << c.name;
    }
}

// The visit walks the children behind the parent's drawing (negative Z) up to
// the count it read before the first of them: a listener that empties the
// list from inside that first child's visit (the list's own layout) left the
// walk reading slots of a list that no longer had any storage.
TEST_F(HandlersInsideTheVisitTest, AListenerThatEmptiesTheListBehindTheParentStopsTheWalkThere) {
    EXPECT_EQ(run("local holder = cc.Node:create()\n"
                  "local list = ccui.ListView:create()\n"
                  "list:setContentSize({width = 100, height = 60})\n"
                  "for i = 1, 6 do list:pushBackCustomItem(ccui.Text:create('item ' .. i, 'sans', 20)) end\n"
                  "holder:addChild(list, -3)\n"
                  "holder:addChild(cc.Sprite:create(), -2)\n"
                  "holder:addChild(cc.Sprite:create(), -1)\n"
                  "scene:addChild(holder)\n"
                  "local calls, visiting = 0, false\n"
                  "list:addScrollViewEventListener(function()\n"
                  "  calls = calls + 1\n"
                  "  if visiting and calls == 1 then holder:removeAllChildren() end\n"
                  "end)\n"
                  "drain()\n"
                  "local before = calls\n"
                  "visiting = true\n"
                  "frame()\n"
                  "assert(calls > before, 'the listener ran in the frame')\n"
                  "assert(holder:getChildrenCount() == 0, 'children left: ' .. holder:getChildrenCount())\n"
                  "frame()\n"),
              "");
}

}  // namespace
