// Script handlers that a script's own bound call fires on the spot (a setter
// that reports, a jump that scrolls, a child that enters the running scene)
// run on the same Lua stack as that call: the call must still return its
// receiver, and the values around it in the caller's expression survive.
#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"
#include "ui/widget/Widget.h"

namespace {

class HandlersInsideBoundCallsTest : public SceneBindingTest {};

struct Case {
    const char* name;
    // Makes global `obj` and gives it a handler that sets `fired`.
    const char* setup;
    // A call on `obj` that fires the handler and returns `obj`.
    const char* call;
};

TEST_F(HandlersInsideBoundCallsTest, TheBoundCallReturnsItsReceiverAndTheCallersValuesSurvive) {
    const Case cases[] = {
        {"widget listener (radio group selection)",
         "local a, b = ccui.RadioButton:create(), ccui.RadioButton:create()\n"
         "obj = ccui.RadioButtonGroup:create() scene:addChild(obj)\n"
         "obj:addRadioButton(a) obj:addRadioButton(b)\n"
         "obj:addEventListener(function() fired = true end)\n",
         "obj:setSelectedButton(1)"},
        {"focus listener",
         "obj = ccui.Widget:create() scene:addChild(obj)\n"
         "local listener = cc.EventListenerFocus:create()\n"
         "listener:registerScriptHandler(function() fired = true end)\n"
         "cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)\n",
         "obj:requestFocus()"},
        {"scroll view listener",
         "obj = ccui.ScrollView:create() obj:setContentSize({width = 100, height = 100})\n"
         "obj:setInnerContainerSize({width = 100, height = 300})\n"
         "obj:addEventListener(function() fired = true end)\n",
         "obj:jumpToBottom()"},
        {"engine event handler (node enters the scene)",
         "obj = cc.Node:create()\n"
         "obj:registerScriptHandler(function() fired = true end)\n",
         "scene:addChild(obj)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(std::string("fired = false\n") + c.setup), "");
        // The receiver of a scene:addChild call is the scene.
        const std::string receiver = std::string(c.call).rfind("scene:", 0) == 0 ? "scene" : "obj";
        EXPECT_EQ(run(std::string("local before, result, after = 'before', ") + c.call +
                      ", 'after'\n"
                      "assert(fired, 'the handler did not run')\n"
                      "assert(before == 'before' and after == 'after', 'the caller lost its values')\n"
                      "assert(rawequal(result, " +
                      receiver + "), 'the call returned ' .. tostring(result))\n"),
                  "");
        ASSERT_EQ(run("if obj.removeFromParent then obj:removeFromParent() end obj = nil"), "");
    }
    stage2d::ui::Widget::enableDpadNavigation(false);
}

// A focus search that settles on a widget tells the focus listeners before
// it returns that widget: a listener that takes the widget out of its
// layout (its last holder) must not leave the search handing the script a
// freed widget.
TEST_F(HandlersInsideBoundCallsTest, AFocusSearchWhoseListenerLetsGoOfTheWidgetItFound) {
    EXPECT_EQ(run(R"(
        local layout = ccui.Layout:create()
        layout:setLayoutType(2)  -- horizontal
        scene:addChild(layout)
        local a = ccui.Widget:create()
        a:setFocusEnabled(true)
        layout:addChild(a)
        layout:addChild(ccui.Widget:create())
        layout:getChildren()[2]:setFocusEnabled(true)
        a:setFocused(true)
        local listener = cc.EventListenerFocus:create()
        local heard = 0
        listener:registerScriptHandler(function(lost, got)
            heard = heard + 1
            if got and got ~= a then got:removeFromParent() end
            collectgarbage()
        end)
        local dispatcher = cc.Director:getInstance():getEventDispatcher()
        dispatcher:addEventListenerWithFixedPriority(listener, 1)
        drain()
        collectgarbage()
        local found = layout:findNextFocusedWidget(1, a)  -- to the right
        dispatcher:removeEventListener(listener)
        assert(heard == 1, heard)
        assert(found == nil or tolua.isnull(found) or found:getParent() == nil, 'the search found a widget still shown')
        layout:removeFromParent()
    )"),
              "");
    stage2d::ui::Widget::enableDpadNavigation(false);
}

}  // namespace
