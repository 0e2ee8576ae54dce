// The text field and the edit box from scripts: their error texts, values,
// and the listener and handler functions fed by taps through a view and by
// text through the input method.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "SceneBindingFixture.h"
#include "core/base/EventKeyboard.h"
#include "core/base/IMEDispatcher.h"

namespace {

// Scripts get `scene` (running), `tap(x, y)` in GL coordinates, `typeText(s)`
// and `key(code)` through the input method, `frame()`, one scheduler step, and
// `drain()`, which ends the autorelease pool.
class TextInputBindingTest : public SceneBindingTest {
protected:
    // The functions registered here go through the shared dispatcher and director because a lambda
    // can become a Lua C function only if it captures nothing, the fixture included.
    void SetUp() override {
        SceneBindingTest::SetUp();
        // lua_register is a macro: a comma in the lambda's body that is not inside parentheses
        // would be taken as the start of another macro argument.
        lua_register(L, "typeText", [](lua_State* S) -> int {
            size_t len = 0;
            const char* text = luaL_checklstring(S, 1, &len);
            // The length goes along with the pointer, so the text's extent does not depend on a
            // terminating zero. One call is one insertion, however many characters it has, and the
            // tests below count events on that basis.
            stage2d::IMEDispatcher::sharedDispatcher()->dispatchInsertText(text, len);
            return 0;
        });
        lua_register(L, "key", [](lua_State* S) -> int {
            // luaL_checkinteger raises a Lua error for a value that is no integer, but the cast
            // accepts numbers outside the enumeration too. The edit box tests send 164 to end the
            // editing.
            const auto code = static_cast<stage2d::EventKeyboard::KeyCode>(luaL_checkinteger(S, 1));
            stage2d::IMEDispatcher::sharedDispatcher()->dispatchControlKey(code);
            return 0;
        });
        lua_register(L, "frame", [](lua_State*) -> int {
            // Text field events reach their listener in this step, so a script must call frame()
            // before it looks at them. Edit box handlers are called without it, during the tap,
            // the insertion or the key itself.
            stage2d::Director::getInstance()->getScheduler()->update(1.0f / 60);
            return 0;
        });
        // Leaves the stack empty for the first script, whatever the set-up before has pushed.
        lua_settop(L, 0);
    }
};

TEST_F(TextInputBindingTest, CallsRaiseTheirTexts) {
    // A call with the right count but a wrong type may also be answered with the count text, as
    // for 'red' and the font colour 1, hence "1, was expecting 1". Other bindings answer a bad
    // value with "invalid arguments". The last entry calls setText with a dot to hand it a text
    // field as self, which fails on the type of self before the string matters.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"ccui.TextField:create('a')", "ccui.TextField:create has wrong number of arguments: 1, was expecting 0"},
        {"ccui.TextField:create():setPlaceHolderColor('red')",
         "ccui.TextField:setPlaceHolderColor has wrong number of arguments: 1, was expecting 1 \n"},
        {"ccui.TextField:create():setMaxLength('x')",
         "invalid arguments in function 'lua_stage2d_ui_TextField_setMaxLength'"},
        {"ccui.TextField:create():addEventListener()",
         "'addEventListener' function of TextField has wrong number of arguments: 0, was expecting 1\n"},
        {"ccui.EditBox:new():keyboardWillShow({})",
         "invalid arguments in function 'lua_stage2d_ui_EditBox_keyboardWillShow'"},
        {"ccui.EditBox:new():keyboardDidHide()",
         "ccui.EditBox:keyboardDidHide has wrong number of arguments: 0, was expecting 1 \n"},
        {"ccui.EditBox:create({width = 10, height = 10})",
         "ccui.EditBox:create has wrong number of arguments: 1, was expecting 2"},
        {"ccui.EditBox:new():setFontColor(1)",
         "ccui.EditBox:setFontColor has wrong number of arguments: 1, was expecting 1 \n"},
        {"ccui.EditBox:new():initWithSizeAndBackgroundSprite({width = 1, height = 1})",
         "ccui.EditBox:initWithSizeAndBackgroundSprite has wrong number of arguments: 1, was expecting 2 \n"},
        {"ccui.EditBox:new():registerScriptEditBoxHandler()",
         "ccui.EditBox:registerScriptEditBoxHandler function of EditBox  has wrong number of arguments: 0, was "
         "expecting 1\n"},
        {"ccui.EditBox:new():unregisterScriptEditBoxHandler(1)",
         "ccui.EditBox:unregisterScriptEditBoxHandler function of EditBox  has wrong number of arguments: 1, was "
         "expecting 0\n"},
        {"ccui.EditBox.setText(ccui.TextField:create(), 'x')", "error in function 'lua_stage2d_ui_EditBox_setText'"},
    };
    // Only the start of the message is compared, so these entries may leave out whatever follows
    // it. A call that raises nothing still fails here, because the empty result cannot equal a
    // text that is not empty.
    for (const auto& c : cases) EXPECT_EQ(run(c.code).substr(0, std::string(c.error).size()), c.error) << c.code;
}

TEST_F(TextInputBindingTest, ValuesComeBackAsScriptsGaveThem) {
    // The backslashes are doubled so that Lua, not C++, reads the escapes. The password text is
    // then '*', a zero byte and 'x', and comes back cut at the zero as '*'. The six bytes given to
    // setString are two UTF-8 characters of three bytes each, so the length 2 counts characters.
    // Colours given without an alpha come back with 255, and an edit box created with a nil sprite
    // is nil.
    EXPECT_EQ(run("local f = ccui.TextField:create('name', 'Arial', 20)\n"
                  "assert(tolua.type(f) == 'ccui.TextField' and f:getPlaceHolder() == 'name')\n"
                  "assert(f:getFontName() == 'Arial' and f:getFontSize() == 20)\n"
                  "f:setPlaceHolderColor({r = 255, g = 0, b = 0})\n"
                  "local c = f:getPlaceHolderColor() assert(c.r == 255 and c.g == 0 and c.a == 255)\n"
                  "f:setPasswordStyleText('*\\0x') assert(f:getPasswordStyleText() == '*')\n"
                  "f:setString('\\xE4\\xB8\\xAD\\xE6\\x96\\x87') assert(f:getStringLength() == 2)\n"
                  "f:setInsertText(true) assert(f:getInsertText())\n"
                  "f:setTextHorizontalAlignment(2) assert(f:getTextHorizontalAlignment() == 2)\n"
                  "assert(tolua.type(ccui.TextField:createInstance()) == 'ccui.TextField')\n"
                  // An edit box made by new has no native field: fixed answers.
                  "local bare = ccui.EditBox:new()\n"
                  "bare:setText('ignored')\n"
                  "assert(bare:getText() == '' and bare:getFontSize() == -1 and bare:getMaxLength() == -1)\n"
                  "assert(bare:getInputMode() == 6 and bare:getInputFlag() == 5 and bare:getReturnType() == 0)\n"
                  "assert(bare:getPlaceholderFontColor().r == 166)\n"
                  "local box = ccui.EditBox:create({width = 200, height = 40}, ccui.Scale9Sprite:create())\n"
                  "assert(tolua.type(box) == 'ccui.EditBox' and box:getInputMode() == 0)\n"
                  "box:setFontColor({r = 10, g = 20, b = 30})\n"
                  "local fc = box:getFontColor() assert(fc.r == 10 and fc.b == 30 and fc.a == 255)\n"
                  "box:setFontSize(18) box:setFontName('Arial')\n"
                  "assert(box:getFontName() == 'Arial' and box:getFontSize() == 18)\n"
                  "box:setMaxLength(4) assert(box:getMaxLength() == 4)\n"
                  "assert(ccui.EditBox:create({width = 1, height = 1}, nil) == nil)\n"),
              "");
}

TEST_F(TextInputBindingTest, TheTextFieldListenerHearsTheFramesEvents) {
    // The tap gives event 0 and the single insertion of 'ab' gives one event 2, not one for each
    // letter, so two calls are expected after the frame. The math.type check is needed because Lua
    // finds 0.0 equal to 0, and a float would pass the later comparisons. Emptying calls before
    // didNotSelectSelf lets event 1 be checked alone.
    EXPECT_EQ(run("calls = {}\n"
                  "local f = ccui.TextField:create('name', 'Arial', 20)\n"
                  "f:setPosition(480, 320) scene:addChild(f)\n"
                  "f:addEventListener(function(sender, event)\n"
                  "  assert(sender == f and math.type(event) == 'integer')\n"
                  "  calls[#calls + 1] = event end)\n"
                  "tap(480, 320) typeText('ab') frame()\n"
                  "assert(#calls == 2 and calls[1] == 0 and calls[2] == 2, table.concat(calls, ','))\n"
                  "assert(f:getString() == 'ab')\n"
                  "calls = {} f:didNotSelectSelf() frame()\n"
                  "assert(#calls == 1 and calls[1] == 1)\n"),
              "");
}

TEST_F(TextInputBindingTest, TheEditBoxHandlerHearsBeganChangedEndedReturn) {
    // With its anchor at (0, 0) the box covers x from 300 to 500 and y from 200 to 240, so the tap
    // at (350, 220) lands inside. Three insertions give three changed events, and the key gives
    // ended and then return. Unregistering sets the handler id to 0 but leaves the box working:
    // the second round adds 'd' to 'abc' without a call.
    EXPECT_EQ(run("calls = {}\n"
                  "local box = ccui.EditBox:create({width = 200, height = 40}, ccui.Scale9Sprite:create())\n"
                  "box:setPosition(300, 200) box:setAnchorPoint(0, 0) scene:addChild(box)\n"
                  "box:registerScriptEditBoxHandler(function(name, sender)\n"
                  "  assert(sender == box and tolua.type(sender) == 'ccui.EditBox')\n"
                  "  calls[#calls + 1] = name end)\n"
                  "assert(box:getScriptEditBoxHandler() ~= 0)\n"
                  "tap(350, 220) typeText('a') typeText('b') typeText('c') key(164)\n"
                  "assert(table.concat(calls, ',') == 'began,changed,changed,changed,ended,return',"
                  " table.concat(calls, ','))\n"
                  "assert(box:getText() == 'abc')\n"
                  "box:unregisterScriptEditBoxHandler() assert(box:getScriptEditBoxHandler() == 0)\n"
                  "calls = {} tap(350, 220) typeText('d') key(164)\n"
                  "assert(#calls == 0 and box:getText() == 'abcd')\n"),
              "");
}

// A listener that removes its text field (nothing else holding it) during
// the frame's report: the field finishes the frame, then hears nothing more.
TEST_F(TextInputBindingTest, ATextFieldRemovedByItsListenerFinishesTheFrame) {
    // drain() has to come before the tap: until the pool ends it still holds the field, and the
    // removal would not drop the last reference. Event 0 removes the field, yet event 2 of the
    // same frame is still heard, and by then removeFromParent runs on a field without a parent.
    // The 'c' typed afterwards adds nothing, which leaves '0,2'.
    EXPECT_EQ(run("calls = {}\n"
                  "local f = ccui.TextField:create('name', 'Arial', 20)\n"
                  "f:setPosition(480, 320) scene:addChild(f)\n"
                  "f:addEventListener(function(sender, event)\n"
                  "  calls[#calls + 1] = event f:removeFromParent() end)\n"
                  "drain()\n"
                  "tap(480, 320) typeText('ab') frame() typeText('c') frame()\n"
                  "assert(table.concat(calls, ',') == '0,2', table.concat(calls, ','))\n"),
              "");
}

// A script handler that removes its edit box (nothing else holding it) at
// each of the events: the box reports the rest of that event (and, when it
// leaves while editing, the end of the editing) and nothing after it.
TEST_F(TextInputBindingTest, AnEditBoxRemovedByItsHandlerFinishesTheEvent) {
    // Here name is the event at which the handler removes the box, and heard is the full list
    // expected over both rounds of input. For "changed" the box leaves at 'a', so that one change
    // is followed by ended and return, and 'b' is never reported. For "ended" both letters are
    // heard first, and return still follows the removal.
    const struct {
        const char* name;
        const char* heard;
    } cases[] = {
        {"began", "began,ended,return"},  // leaving the scene ends the editing
        {"changed", "began,changed,ended,return"},
        {"ended", "began,changed,changed,ended,return"},
        {"return", "began,changed,changed,ended,return"},
    };
    // The cases share one Lua state and scene, so each script empties calls and makes its own box.
    // The box of the case before has removed itself by then and cannot take the taps.
    for (const auto& c : cases) {
        std::string code =
            "calls = {}\n"
            "local box = ccui.EditBox:create({width = 200, height = 40}, ccui.Scale9Sprite:create())\n"
            "box:setPosition(300, 200) box:setAnchorPoint(0, 0) scene:addChild(box)\n"
            "box:registerScriptEditBoxHandler(function(name, sender)\n"
            "  calls[#calls + 1] = name if name == '";
        // The name is pasted between single quotes in the Lua source, so it must not hold a quote
        // or a backslash.
        code += c.name;
        // The second tap, letter and key come after the box has gone in every case, and anything
        // they added to calls would make the list too long.
        code +=
            "' then box:removeFromParent() end end)\n"
            "drain()\n"
            "tap(350, 220) typeText('a') typeText('b') key(164) frame()\n"
            "tap(350, 220) typeText('c') key(164) frame()\n"
            "local heard = table.concat(calls, ',')\n"
            "assert(heard == '";
        code += c.heard;
        code += "', heard)\n";
        EXPECT_EQ(run(code), "") << c.name;
    }
}

}  // namespace
