// Module "ccui" from scripts: the call shape and its error texts, listeners
// fed by real touches through a view, margins and focus listeners.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "SceneBindingFixture.h"
#include "ui/widget/Widget.h"

namespace {

// Widgets from scripts over a running scene; `tap(x, y)` taps through the view.
class UiBindingTest : public SceneBindingTest {
protected:
    // The order matters: the script's hold on the scene goes first, while the Lua state and the
    // engine still run, and only then does the engine close.
    void TearDown() override {
        // The scene is a script global, so it would otherwise stay referenced until the Lua state
        // itself closed. Clearing it and forcing a full collection lets the finalizers of
        // script-held objects run against a live engine.
        run("scene = nil collectgarbage()");
        // This is a static call, so the setting belongs to the class and not to one widget.
        // Turning it off here keeps a test from leaving it on for the next one in the same
        // process.
        stage2d::ui::Widget::enableDpadNavigation(false);
        closeEngine();
    }
};

// One row of the error table: a chunk of Lua that must fail, and the whole text it must fail with.
struct Case {
    // Run as a chunk of its own, so a row makes the objects it needs and shares no locals with its
    // neighbours.
    const char* code;
    // Compared in full, trailing spaces and line breaks included. Those endings differ between
    // functions ("0\n ", "0 \n", "0\n", or nothing), so they can't be trimmed or unified here
    // without failing rows.
    const char* error;
};

// A colon call passes the table or object before the written arguments, and the count in the text
// leaves that one out: ccui.Widget:create(1) reports 1. The row for ccui.Helper.seekWidgetByName
// uses a dot, so the widget takes the place of the table and only 'x' is counted, which gives "1,
// was expecting 2".
TEST_F(UiBindingTest, CallsTakeTheirShapeAndRaiseTheirTexts) {
    // The rows cover two kinds of failure. A count that fits no form gives "has wrong number of
    // arguments"; a count that fits with a value that doesn't convert mostly gives "invalid
    // arguments in function" with the binding's own name. The number after "was expecting" is
    // fixed text and not a full list of accepted counts: LoadingBar:create('bar.png', 'x') passes
    // two arguments and still reads "2, was expecting 2", because it is the type of 'x' that
    // doesn't match.
    const Case cases[] = {
        {"ccui.Widget:create(1)", "ccui.Widget:create has wrong number of arguments: 1, was expecting 0\n "},
        {"ccui.ImageView:create(1, 2, 3)", "ccui.ImageView:create has wrong number of arguments: 3, was expecting 0"},
        {"ccui.Widget:create():setEnabled('x')", "invalid arguments in function 'lua_stage2d_ui_Widget_setEnabled'"},
        {"ccui.Widget:create():hitTest({x = 0, y = 0}, nil, {})",
         "invalid arguments in function 'lua_stage2d_ui_Widget_hitTest'"},
        {"ccui.Widget:create():updateSizeAndPosition('x')",
         "ccui.Widget:updateSizeAndPosition has wrong number of arguments: 1, was expecting 0 \n"},
        {"ccui.Widget:enableDpadNavigation()",
         "ccui.Widget:enableDpadNavigation has wrong number of arguments: 0, was expecting 1\n "},
        {"ccui.Layout:create():setBackGroundColor({r = 1, g = 2, b = 3}, {r = 1, g = 2, b = 3}, {r = 1, g = 2, b = 3})",
         "ccui.Layout:setBackGroundColor has wrong number of arguments: 3, was expecting 1 \n"},
        {"ccui.Button:create('a', 'b', 'c', 'x')",
         "ccui.Button:create has wrong number of arguments: 4, was expecting 0"},
        {"ccui.Button:new():init('a', 'b', 'c', 'x')", "invalid arguments in function 'lua_stage2d_ui_Button_init'"},
        {"ccui.Button:create():loadTextures('a')",
         "ccui.Button:loadTextures has wrong number of arguments: 1, was expecting 2 \n"},
        {"ccui.Button:create():setTitleText()",
         "ccui.Button:setTitleText has wrong number of arguments: 0, was expecting 1 \n"},
        {"ccui.CheckBox:create('a', 'b', 'c', 'd')",
         "ccui.CheckBox:create has wrong number of arguments: 4, was expecting 2"},
        {"ccui.Text:create():enableShadow({r = 0, g = 0, b = 0, a = 255}, {width = 1, height = 1}, 0, 1)",
         "ccui.Text:enableShadow has wrong number of arguments: 4, was expecting 0 \n"},
        {"ccui.Text:create():disableEffect('x')",
         "ccui.Text:disableEffect has wrong number of arguments: 1, was expecting 0 \n"},
        {"ccui.LoadingBar:create('bar.png', 'x')",
         "ccui.LoadingBar:create has wrong number of arguments: 2, was expecting 2"},
        {"ccui.Slider:create('bar.png')", "ccui.Slider:create has wrong number of arguments: 1, was expecting 0"},
        {"ccui.Slider:create():loadSlidBallTextures('a', {})",
         "invalid arguments in function 'lua_stage2d_ui_Slider_loadSlidBallTextures'"},
        {"ccui.HBox:create({width = 1, height = 1}, 2)",
         "ccui.HBox:create has wrong number of arguments: 2, was expecting 0"},
        {"ccui.Helper.seekWidgetByName(ccui.Widget:create(), 'x')",
         "ccui.Helper:seekWidgetByName has wrong number of arguments: 1, was expecting 2\n "},
        {"ccui.LayoutComponent:create():setHorizontalEdge('x')",
         "invalid arguments in function 'lua_stage2d_ui_LayoutComponent_setHorizontalEdge'"},
        {"ccui.Widget:create():addTouchEventListener()",
         "'addTouchEventListener' function of Widget has wrong number of arguments: 0, was expecting 1\n"},
        {"ccui.Widget:create():addClickEventListener(1, 2)",
         "'addClickEventListener' function of Widget has wrong number of arguments: 2, was expecting 1\n"},
        {"ccui.CheckBox:create():addEventListener()",
         "'addEventListener' function of CheckBox has wrong number of arguments: 0, was expecting 1\n"},
        {"ccui.LinearLayoutParameter:create():setMargin()",
         "'setMargin' function of LayoutParameter has wrong number of arguments: 0, was expecting 1\n"},
        {"ccui.LayoutParameter:create():getMargin(1)",
         "'getMargin' function of LayoutParameter has wrong number of arguments: 1, was expecting 0\n"},
        {"ccui.Scale9Sprite:create():setSpriteFrame(nil)",
         "ccui.Scale9Sprite:setSpriteFrame has wrong number of arguments: 1, was expecting 2 \n"},
        {"ccui.Scale9Sprite:create():setCapInsets('x')",
         "invalid arguments in function 'lua_stage2d_ui_Scale9Sprite_setCapInsets'"},
        {"ccui.Scale9Sprite:create(1, 2, 3, 4)",
         "ccui.Scale9Sprite:create has wrong number of arguments: 4, was expecting 1"},
        {"cc.EventListenerFocus:create(1)",
         "cc.EventListenerFocus:create has wrong number of arguments: 1, was expecting 0\n"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed code tells which row
    // failed, since several texts look alike.
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

// Checks what comes back through the bindings: objects carry their most derived script type (a
// cloned button is a ccui.Button, not a ccui.Widget), the same native object compares equal to the
// script value already held, setters return the object itself, and numbers come back as floats
// where the assertions ask for that.
TEST_F(UiBindingTest, ValuesAndObjectsComeBackAsTheirOwnTypes) {
    // The chunk stops at its first failed assert and run returns that message, so an empty result
    // means that every line held. Some values need working out. An opacity of 300 is kept in one
    // byte: 300 - 256 = 44. A percent of 150 is held to 100. The inset rectangle is 200 wide in a
    // texture 100 wide, so x becomes 50 and width 1, while its height of 5 fits and stays. Margin
    // sides left out of the table read as 0, and setLayoutParameter(nil) leaves the earlier
    // parameter in place.
    EXPECT_EQ(run("local w = ccui.Widget:create()\n"
                  "assert(tolua.type(w) == 'ccui.Widget')\n"
                  "assert(w:setEnabled(nil) == w and w:isEnabled() == false)\n"
                  "assert(math.type(w:getActionTag()) == 'float')\n"
                  "w:setLayoutParameter(ccui.LinearLayoutParameter:create())\n"
                  "assert(tolua.type(w:getLayoutParameter()) == 'ccui.LinearLayoutParameter')\n"
                  "w:setLayoutParameter(nil)\n"
                  "assert(tolua.type(w:getLayoutParameter()) == 'ccui.LinearLayoutParameter')\n"
                  // Without a parent there is nothing to lay out against (read a null parent before).
                  "assert(w:updateSizeAndPosition() == w)\n"
                  "local b = ccui.Button:create()\n"
                  "assert(b:setEnabled(true) == b and tolua.type(b:clone()) == 'ccui.Button')\n"
                  "assert(tolua.type(ccui.Button:createInstance()) == 'ccui.Button')\n"
                  "assert(b:getTitleLabel() == nil)\n"
                  "local p = ccui.LinearLayoutParameter:create() p:setGravity(3)\n"
                  "p:setMargin({left = 5})\n"
                  "local m = p:getMargin()\n"
                  "assert(m.left == 5 and m.top == 0 and m.right == 0 and m.bottom == 0)\n"
                  "assert(math.type(m.left) == 'float')\n"
                  "local c = p:clone() assert(tolua.type(c) == 'ccui.LinearLayoutParameter')\n"
                  "assert(c:getGravity() == 3 and c:getMargin().left == 5)\n"
                  "assert(ccui.RelativeLayoutParameter:new():getLayoutType() == 2)\n"
                  "local l = ccui.Layout:create() l:setBackGroundColorOpacity(300)\n"
                  "assert(l:getBackGroundColorOpacity() == 44)\n"
                  "assert(ccui.HBox:create():getLayoutType() == 2 and ccui.VBox:create():getLayoutType() == 1)\n"
                  "local box = ccui.RelativeBox:create({width = 100, height = 50})\n"
                  "assert(box:getLayoutType() == 3 and box:getContentSize().width == 100)\n"
                  "local bar = ccui.LoadingBar:create() bar:setPercent(150) assert(bar:getPercent() == 100)\n"
                  "local g = ccui.RadioButtonGroup:create()\n"
                  "assert(g:getSelectedButtonIndex() == -1 and g:getRadioButtonByIndex(0) == nil)\n"
                  "local node = cc.Node:create()\n"
                  "local lc = ccui.LayoutComponent:bindLayoutComponent(node)\n"
                  "assert(lc == ccui.LayoutComponent:bindLayoutComponent(node))\n"
                  "lc:setUsingPercentContentSize(true) assert(lc:getUsingPercentContentSize())\n"
                  "lc:setHorizontalEdge(1) assert(lc:getHorizontalEdge() == 1)\n"
                  "assert(ccui.Helper:seekWidgetByName(nil, 'x') == nil)\n"
                  "local root = ccui.Layout:create() local child = ccui.Button:create() child:setName('x')\n"
                  "root:addChild(child) assert(ccui.Helper:seekWidgetByName(root, 'x') == child)\n"
                  "local r = ccui.Helper:restrictCapInsetRect({x = 10, y = 10, width = 200, height = 5},"
                  " {width = 100, height = 100})\n"
                  "assert(r.x == 50 and r.width == 1 and r.height == 5)\n"
                  "assert(ccui.Text:create():getDescription() == 'Label')\n"
                  "local file = ccui.ImageView:create():getRenderFile()\n"
                  "assert(file.type == 0 and file.file == '' and file.plist == '')\n"
                  "local s9 = ccui.Scale9Sprite:create()\n"
                  "assert(s9:getSprite() == s9 and s9:getRenderingType() == 1 and s9:isScale9Enabled())\n"
                  "s9:setScale9Enabled(false) assert(s9:getRenderingType() == 0)\n"
                  "s9:setState(1) assert(s9:getState() == 1)\n"
                  "assert(s9:updateWithSprite(nil, {x = 0, y = 0, width = 1, height = 1}, false,"
                  " {x = 0, y = 0, width = 0, height = 0}) == false)\n"
                  "assert(tolua.type(ccui.Button:create():getRendererNormal()) == 'ccui.Scale9Sprite')"),
              "");
}

// Touch events arrive as numbers: 0 when the touch begins, 1 when it moves, 2 when it ends. A tap
// has no move, so the touch function hears 0 and 2, and the click follows the end.
TEST_F(UiBindingTest, ATapCallsTheTouchFunctionThenTheClick) {
    // The button has no texture to take a size from, so adapting to content is switched off before
    // the size is set; otherwise there would be no area for the tap to hit. The touch and click
    // listeners are kept apart: replacing the touch function leaves the click as it was, and after
    // the number 1 is passed in place of a function, a tap records 'click' alone.
    EXPECT_EQ(run("calls = {}\n"
                  "local b = ccui.Button:create()\n"
                  "b:ignoreContentAdaptWithSize(false) b:setContentSize({width = 100, height = 100})\n"
                  "b:setPosition(200, 200) scene:addChild(b)\n"
                  "b:addTouchEventListener(function(sender, event)\n"
                  "  assert(sender == b and tolua.type(sender) == 'ccui.Button')\n"
                  "  assert(math.type(event) == 'integer')\n"
                  "  calls[#calls + 1] = event end)\n"
                  "b:addClickEventListener(function(sender) calls[#calls + 1] = 'click' end)\n"
                  "tap(200, 200)\n"
                  "assert(#calls == 3 and calls[1] == 0 and calls[2] == 2 and calls[3] == 'click')\n"
                  // A second touch listener replaces the first; a number silences it.
                  "calls = {} b:addTouchEventListener(function(s, e) calls[#calls + 1] = 'second' .. e end)\n"
                  "tap(200, 200) assert(calls[1] == 'second0' and calls[2] == 'second2')\n"
                  "calls = {} b:addTouchEventListener(1) tap(200, 200)\n"
                  "assert(#calls == 1 and calls[1] == 'click')\n"),
              "");
}

// The camera a touch began under is held by the widget until the touch
// ends: a script that takes that camera out of the scene mid-touch leaves the
// widget's later hit tests on a live camera.
TEST_F(UiBindingTest, ATouchKeepsItsCameraThroughAScriptRemovingIt) {
    // The camera has flag 2 and the button mask 3, which is 1 + 2, so the button is seen by the
    // added camera as well as by one with flag 1. The handler for event 0 removes the camera and
    // clears the local it shares with the chunk, then collectgarbage and drain let go of what the
    // script and the autorelease pool still held. Only then come the move and the end, each of
    // which must still reach the handler, giving 0, 1, 2. The touch is sent in separate steps
    // because tap would leave no room for the drain between them.
    EXPECT_EQ(
        run("calls = {}\n"
            "local camera = cc.Camera:create() camera:setCameraFlag(2) scene:addChild(camera)\n"
            "local b = ccui.Button:create()\n"
            "b:ignoreContentAdaptWithSize(false) b:setContentSize({width = 100, height = 100})\n"
            "b:setPosition(200, 200) b:setCameraMask(3) scene:addChild(b)\n"
            "b:addTouchEventListener(function(sender, event)\n"
            "  calls[#calls + 1] = event\n"
            "  if event == 0 then camera:removeFromParent() camera = nil end end)\n"
            "touch('began', 1, 200, 200)\n"
            "collectgarbage() drain()\n"
            "touch('moved', 1, 201, 201) touch('ended', 1, 201, 201)\n"
            "assert(#calls == 3 and calls[1] == 0 and calls[2] == 1 and calls[3] == 2, table.concat(calls, ','))\n"),
        "");
}

// A script may report a touch up the tree itself; one without its touch or
// the widget touched reaches the scrolling views above as nothing to follow.
TEST_F(UiBindingTest, ATouchReportWithoutItsTouchOrSenderIsNothingToScrollingViews) {
    // Events 0 to 3 are sent in turn, so each branch on the event kind meets the null values. Each
    // event goes two ways: up from the item through its parent, once without a touch and once
    // without a touch or sender, and straight into the view's own interceptTouchEvent. The inner
    // container must still be at x = 0 afterwards, which shows that no report was taken for a
    // drag.
    EXPECT_EQ(run("for _, class in ipairs({ccui.ScrollView, ccui.ListView, ccui.PageView}) do\n"
                  "  local view = class:create() view:setDirection(1) scene:addChild(view)\n"
                  "  local item = ccui.Button:create() view:addChild(item)\n"
                  "  for event = 0, 3 do\n"
                  "    item:propagateTouchEvent(event, item, nil)\n"
                  "    item:propagateTouchEvent(event, nil, nil)\n"
                  "    view:interceptTouchEvent(event, nil, nil)\n"
                  "  end\n"
                  "  assert(view:getInnerContainerPosition().x == 0)\n"
                  "end"),
              "");
}

// For radio buttons and check boxes, event 0 means selected and 1 means unselected. The group's
// listener receives the chosen button, its index counted from 0, and the event.
TEST_F(UiBindingTest, RadioGroupsAndCheckBoxesReportToScripts) {
    // Adding the first button to the group selects it without a recorded call, which is why
    // tapping the second one gives three: 'r200:0' for the new choice, 'r100:1' for the old one,
    // then 'group:1:0' from the group. The handlers store false when the sender isn't the expected
    // object, so a wrong sender fails the comparison of texts too. The check box toggles, so two
    // taps give 0 and then 1.
    EXPECT_EQ(run("calls = {}\n"
                  "local function radio(x)\n"
                  "  local r = ccui.RadioButton:create() r:ignoreContentAdaptWithSize(false)\n"
                  "  r:setContentSize({width = 40, height = 40}) r:setPosition(x, 100) scene:addChild(r)\n"
                  "  r:addEventListener(function(s, e) calls[#calls + 1] = (s == r) and ('r' .. x .. ':' .. e) end)\n"
                  "  return r end\n"
                  "local a, b = radio(100), radio(200)\n"
                  "local g = ccui.RadioButtonGroup:create() scene:addChild(g)\n"
                  "g:addRadioButton(a) g:addRadioButton(b)\n"
                  "g:addEventListener(function(s, index, e)\n"
                  "  calls[#calls + 1] = (s == b) and ('group:' .. index .. ':' .. e) end)\n"
                  "tap(200, 100)\n"
                  "assert(calls[1] == 'r200:0' and calls[2] == 'r100:1' and calls[3] == 'group:1:0', "
                  "table.concat(calls, ' '))\n"
                  "calls = {}\n"
                  "local box = ccui.CheckBox:create() box:ignoreContentAdaptWithSize(false)\n"
                  "box:setContentSize({width = 40, height = 40}) box:setPosition(400, 100) scene:addChild(box)\n"
                  "box:addEventListener(function(s, e) calls[#calls + 1] = e end)\n"
                  "tap(400, 100) tap(400, 100)\n"
                  "assert(calls[1] == 0 and calls[2] == 1)\n"),
              "");
}

// Each widget goes through its own calls first and then one shared tail, so a new widget needs
// just a row in the table.
TEST_F(UiBindingTest, WidgetsMadeWithNewAndNoInitTakeOrdinaryCalls) {
    // "new" runs the constructor alone: the widgets' renderers must exist
    // without init, through their own calls, a size change and a frame.
    struct WidgetCase {
        // Name inside the ccui table, placed in front of ":new()" when the chunk is built.
        const char* widget;
        // Lua that works on the local w and may use the rect and size set at the top of the chunk.
        const char* calls;
    };
    // Empty names and files that don't exist are enough here: the rows check that the calls go
    // through and that plain values such as the percent, the string or the selection read back,
    // not what is drawn.
    const WidgetCase cases[] = {
        {"Slider",
         "w:setPercent(5) w:loadBarTexture('') w:loadSlidBallTextures('') w:setScale9Enabled(true)\n"
         "w:setCapInsets(rect) assert(w:getPercent() == 5)"},
        {"LoadingBar",
         "w:setPercent(5) w:setDirection(1) w:loadTexture('') w:setScale9Enabled(true)\n"
         "w:setCapInsets(rect)"},
        {"TextAtlas", "w:setString('12') assert(w:getString() == '12') w:setProperty('34', 'none.png', 8, 8, '0')"},
        {"TextBMFont", "w:setString('ab') w:setFntFile('none.fnt') assert(w:getString() == 'ab')"},
        {"TextField",
         "w:setString('abc') w:setPlaceHolder('p') w:setFontSize(12) w:setMaxLengthEnabled(true)\n"
         "assert(w:getString() == 'abc')"},
        {"Button", "w:setTitleText('t') w:loadTextureNormal('') w:setScale9Enabled(true) w:setCapInsets(rect)"},
        {"CheckBox", "w:setSelected(true) w:loadTextureBackGround('') assert(w:isSelected())"},
        {"RadioButton", "w:setSelected(true) w:loadTextureFrontCross('') assert(w:isSelected())"},
        {"ImageView", "w:loadTexture('') w:setScale9Enabled(true) w:setCapInsets(rect)"},
        {"Text", "w:setString('abc') w:setFontSize(20) w:setTextAreaSize(size) assert(w:getString() == 'abc')"},
    };
    // A failing widget doesn't stop the others, as each runs in a fresh chunk.
    for (const WidgetCase& c : cases) {
        // Names the widget in a failure message, because the chunk itself isn't printed.
        SCOPED_TRACE(c.widget);
        // The first literal is made a std::string so that + joins text; two plain literals can't
        // be added. The tail adds the widget to the scene and steps one frame, which makes it
        // visit and draw its renderers, and then takes it out again.
        EXPECT_EQ(run(std::string("rect, size = {x = 0, y = 0, width = 2, height = 2}, {width = 20, height = 10}\n"
                                  "local w = ccui.") +
                      c.widget + ":new()\n" + c.calls +
                      "\nw:setContentSize(size) w:ignoreContentAdaptWithSize(false) w:setEnabled(false)\n"
                      "w:setBright(true) w:getVirtualRendererSize() w:getVirtualRenderer()\n"
                      "scene:addChild(w) step(0.1) w:removeFromParent()"),
                  "");
    }
}

// The widget is never added to the scene, so retain is what keeps it alive when drain empties the
// pool that create put it in. The release at the end balances it.
TEST_F(UiBindingTest, ABitmapFontTextOutlivesTheRemovalOfItsRenderer) {
    // A script may take the renderer out of the protected children; the
    // widget's own calls still go through it.
    EXPECT_EQ(run("local w = ccui.TextBMFont:create() w:retain()\n"
                  "w:removeAllProtectedChildren() drain()\n"
                  "w:setFntFile('none.fnt') w:setString('ab') assert(w:getString() == 'ab')\n"
                  "w:release()"),
              "");
}

// A focus handler receives the widget that lost focus and the one that gained it, in that order.
TEST_F(UiBindingTest, FocusListenersHearFocusChanges) {
    // Nothing has focus at first, so the first request reports no loser and the second reports a
    // losing to b: two calls in all. The cloned listener is never registered and must add none.
    // Focus is cleared at the end so that neither widget still holds it when the test closes.
    EXPECT_EQ(run("calls = {}\n"
                  "local a, b = ccui.Widget:create(), ccui.Widget:create()\n"
                  "scene:addChild(a) scene:addChild(b)\n"
                  "local listener = cc.EventListenerFocus:create()\n"
                  "listener:registerScriptHandler(function(lost, gained)\n"
                  "  calls[#calls + 1] = {lost, gained} end)\n"
                  "local copy = listener:clone()\n"
                  "cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)\n"
                  "a:requestFocus()\n"
                  "b:requestFocus()\n"
                  "assert(#calls == 2)\n"
                  "assert(calls[2][1] == a and calls[2][2] == b)\n"
                  "local event = cc.EventFocus:new(a, b)\n"
                  "assert(tolua.type(event) == 'cc.EventFocus')\n"
                  "b:setFocused(false) a:setFocused(false)\n"),
              "");
}

}  // namespace
