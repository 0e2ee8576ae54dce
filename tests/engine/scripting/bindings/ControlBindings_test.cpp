// The extension controls from scripts: the call shape and its texts, control
// events reaching script functions, and the controls' values.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "engine/scripting/ProgramSceneFixture.h"
#include "actions/manager/ActionManager.h"
#include "platform/FileUtils.h"
#include "renderer/image/Image.h"
#include "scene/director/ActionRunner.h"
#include "scene/sprite/SpriteFrameCache.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"
#include "ui/extension/control/ControlSwitch.h"
#include "ui/extension/control/ControlSwitchSprite.h"

namespace {

// The extension controls from scripts over a running scene drawn with the 2D
// projection, with the globals `image` (a 20 x 20 picture's path), `tap(x, y)`,
// `drain()` and `touch(phase, x, y)` (one finger; phase "began", "moved",
// "ended" or "cancelled").
class ControlBindingTest : public ProgramSceneTest {
protected:
    // Adds to the running scene the globals the tests share. The order matters: the base makes the
    // Lua state and the scene first, and the last script here needs both the engine classes and
    // the image global. A failed ASSERT leaves the rest of the setup undone.
    void SetUp() override {
        ProgramSceneTest::SetUp();

        // The controls' file name forms are tested through a real picture on disk, so scripts get
        // its full path and no search path has to be set for it.
        const std::string path = folder.file("white.png");
        // Four bytes a pixel, 20 * 20 * 4 = 1600 in all, and each of them 255, which makes the
        // picture opaque white.
        std::vector<unsigned char> pixels(20 * 20 * 4, 255);
        auto* picture = new stage2d::Image;
        ASSERT_TRUE(picture->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 20, 20, 8));
        ASSERT_TRUE(picture->saveToFile(path, false));
        // The picture was made with new and is no autoreleased object, so its one reference is
        // given back here; from now on only the file is used.
        picture->release();
        lua_pushstring(L, path.c_str());
        lua_setglobal(L, "image");
        // Its own `touch(phase, x, y)`: finger 1 only, and "cancelled" too.
        lua_pushlightuserdata(L, this);
        // A lambda that serves as a Lua C function cannot capture anything, so the fixture's
        // pointer travels as the closure's single upvalue.
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                // Copied into a string so that the comparisons below compare text and not
                // pointers. A missing phase or coordinate raises a Lua error, which fails the
                // calling script.
                const std::string phase = luaL_checkstring(S, 1);
                const auto x = static_cast<float>(luaL_checknumber(S, 2));
                const auto y = static_cast<float>(luaL_checknumber(S, 3));
                // Four separate tests and no else branch: a phase that matches none of the names
                // feeds nothing and raises nothing, so a misspelt phase in a script goes unnoticed
                // here.
                if (phase == "began") feed(viewOf(S), &stage2d::GLView::handleTouchesBegin, 1, x, y);
                if (phase == "moved") feed(viewOf(S), &stage2d::GLView::handleTouchesMove, 1, x, y);
                if (phase == "ended") feed(viewOf(S), &stage2d::GLView::handleTouchesEnd, 1, x, y);
                if (phase == "cancelled") feed(viewOf(S), &stage2d::GLView::handleTouchesCancel, 1, x, y);
                return 0;
            },
            1);
        // Set after the base's SetUp, so this function is the one scripts see even if a global of
        // that name was there before.
        lua_setglobal(L, "touch");
        lua_settop(L, 0);
        // The global sprite is a function, because a sprite can have only one parent and the
        // controls need a fresh one for each part. The global kind turns an event's bit into the
        // handler type that ScriptHandlerMgr takes: 7 plus the bit's position, so 1 gives 7, 32
        // gives 12 and 256 gives 15. Adding 0.5 before math.floor rounds, so a logarithm that
        // lands just under a whole number still gives the right type.
        ASSERT_EQ(run("function sprite() return cc.Sprite:create(image) end\n"
                      "function kind(event) return 7 + math.floor(math.log(event, 2) + 0.5) end\n"
                      "handlers = ScriptHandlerMgr:getInstance()"),
                  "");
    }
    // Script references go first, while the engine that their objects belong to is still open.
    // Running actions hold on to their targets, so they are removed next, and the engine is closed
    // last.
    void TearDown() override {
        run("scene = nil handlers = nil collectgarbage()");
        // A test may end in the middle of an action, as the animated switch does. The check covers
        // a director without an action manager.
        if (director->getActionManager() != nullptr) director->getActionManager()->removeAllActions();
        closeEngine();
    }
    // The projection is set after the base has prepared the director, so that this choice is the
    // one that stays.
    void prepareDirector() override {
        ProgramSceneTest::prepareDirector();
        director->setProjection(stage2d::Director::Projection::_2D);
    }

    // Holds white.png. It is a member and not a local of SetUp because the test bodies load the
    // picture by its path long after SetUp has returned.
    stage2d::test::ScratchFolder folder;
};

// A script and the exact text that run() must give back for it. The comparison is byte for byte,
// and an empty text would mean that the script succeeded.
struct Case {
    const char* code;
    const char* error;
};

// Calls with a wrong number or kind of arguments, each of which must raise its own text. The
// counts leave out the receiver, so Control:create(1) reports 1 and not 2.
TEST_F(ControlBindingTest, CallsTakeTheirShapeAndRaiseTheirTexts) {
    // The endings differ by the sort of call and scripts may see them: a static function with one
    // form ends in a line break and a space, a method or constructor in a space and a line break,
    // and a static function with several forms in nothing. A function with one form answers a
    // wrong type with "invalid arguments". One with several forms tries them all and then reports
    // the count, which is why a text can say 3 given and 3 expected.
    const Case cases[] = {
        {"cc.Control:create(1)", "cc.Control:create has wrong number of arguments: 1, was expecting 0\n "},
        {"cc.Control:new(1)", "cc.Control:Control has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.Control:create():setEnabled()",
         "cc.Control:setEnabled has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.Control:create():sendActionsForControlEvents('x')",
         "invalid arguments in function 'lua_stage2d_extension_Control_sendActionsForControlEvents'"},
        // Touches must be touches: nil never reaches the control.
        {"cc.Control:create():isTouchInside(nil)",
         "invalid arguments in function 'lua_stage2d_extension_Control_isTouchInside'"},
        {"cc.Control:create():getTouchLocation(nil)",
         "invalid arguments in function 'lua_stage2d_extension_Control_getTouchLocation'"},
        {"cc.ControlSlider:new():locationFromTouch(nil)",
         "invalid arguments in function 'lua_stage2d_extension_ControlSlider_locationFromTouch'"},
        {"cc.ControlButton:create(1, 2, 3, 4)",
         "cc.ControlButton:create has wrong number of arguments: 4, was expecting 3"},
        {"cc.ControlButton:create(cc.Label:create(), ccui.Scale9Sprite:create(), 5)",
         "cc.ControlButton:create has wrong number of arguments: 3, was expecting 3"},
        {"cc.ControlButton:create(nil)", "cc.ControlButton:create has wrong number of arguments: 1, was expecting 3"},
        {"cc.ControlButton:create():setTitleForState({}, 1)",
         "invalid arguments in function 'lua_stage2d_extension_ControlButton_setTitleForState'"},
        {"cc.ControlButton:new():initWithBackgroundSprite(nil)",
         "invalid arguments in function 'lua_stage2d_extension_ControlButton_initWithBackgroundSprite'"},
        {"cc.ControlSlider:create(image, image)",
         "cc.ControlSlider:create has wrong number of arguments: 2, was expecting 4"},
        {"cc.ControlSlider:new():initWithSprites(sprite(), sprite(), sprite(), sprite(), sprite())",
         "cc.ControlSlider:initWithSprites has wrong number of arguments: 5, was expecting 3 \n"},
        {"cc.ControlSlider:new():initWithSprites(sprite(), nil, sprite())",
         "cc.ControlSlider:initWithSprites has wrong number of arguments: 3, was expecting 3 \n"},
        {"cc.ControlSwitch:create(sprite(), sprite(), sprite(), sprite(), cc.Label:create())",
         "cc.ControlSwitch:create has wrong number of arguments: 5, was expecting 6"},
        {"cc.ControlSwitch:new():setOn()",
         "cc.ControlSwitch:setOn has wrong number of arguments: 0, was expecting 2 \n"},
        {"cc.ControlSwitch:new():initWithMaskSprite(sprite())",
         "cc.ControlSwitch:initWithMaskSprite has wrong number of arguments: 1, was expecting 4 \n"},
        {"cc.ControlStepper:create(nil, sprite())",
         "invalid arguments in function 'lua_stage2d_extension_ControlStepper_create'"},
        {"cc.ControlStepper:create(sprite())",
         "cc.ControlStepper:create has wrong number of arguments: 1, was expecting 2\n "},
        {"cc.ControlPotentiometer:create(image)",
         "cc.ControlPotentiometer:create has wrong number of arguments: 1, was expecting 3\n "},
        {"cc.ControlHuePicker:create(nil, {x = 0, y = 0})",
         "invalid arguments in function 'lua_stage2d_extension_ControlHuePicker_create'"},
        {"cc.ControlColourPicker:create(1)",
         "cc.ControlColourPicker:create has wrong number of arguments: 1, was expecting 0\n "},
        {"cc.ControlSaturationBrightnessPicker:new(1)",
         "cc.ControlSaturationBrightnessPicker:ControlSaturationBrightnessPicker has wrong number of arguments: 1, "
         "was expecting 0 \n"},
    };
    // EXPECT and not ASSERT, so one wrong text does not hide the rows after it, and the script
    // itself is printed to tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

// Covers the way from a control's event mask to the script functions registered for its bits:
// which functions run, in which order, how often and with what arguments.
TEST_F(ControlBindingTest, ControlEventsReachScriptFunctionsOncePerSend) {
    // Functions are registered for the bits 1, 32 and 256, and each notes its own bit and the mask
    // it was given. Sending 32 gives just "32:32". Sending 1 + 256 gives "1:257 256:257": both
    // functions run once, lowest bit first, and see the whole mask. A mask of 0 has no bit and 512
    // has no function registered, so both are silent. The state arrives as a float and the mask as
    // an integer. On the stepper, a value set with false is stored without an event, and one set
    // with true sends exactly one.
    ASSERT_EQ(run("local control = cc.Control:create()\n"
                  "assert(tolua.type(control) == 'cc.Control')\n"
                  "assert(control:getState() == 1 and math.type(control:getState()) == 'float')\n"
                  "assert(control:setEnabled(false) == control and control:getState() == 4)\n"
                  "local calls = {}\n"
                  "for _, event in ipairs({1, 32, 256}) do\n"
                  "  handlers:registerScriptHandler(control, function(sender, mask)\n"
                  "    assert(sender == control and math.type(mask) == 'integer')\n"
                  "    calls[#calls + 1] = event .. ':' .. mask\n"
                  "  end, kind(event))\n"
                  "end\n"
                  // The call still returns its control after the handler ran inside it.
                  "assert(control:sendActionsForControlEvents(32) == control)\n"
                  "assert(table.concat(calls, ' ') == '32:32', table.concat(calls, ' '))\n"
                  "calls = {}\n"
                  // Two bits: each function once, with the whole mask.
                  "control:sendActionsForControlEvents(1 + 256)\n"
                  "assert(table.concat(calls, ' ') == '1:257 256:257', table.concat(calls, ' '))\n"
                  "calls = {}\n"
                  "control:sendActionsForControlEvents(0)\n"
                  "control:sendActionsForControlEvents(512)\n"
                  "assert(#calls == 0)\n"
                  // A subclass's events arrive under its own type.
                  "local stepper = cc.ControlStepper:create(sprite(), sprite())\n"
                  "local seen = 0\n"
                  "handlers:registerScriptHandler(stepper, function(sender)\n"
                  "  assert(tolua.type(sender) == 'cc.ControlStepper') seen = seen + 1 end, kind(256))\n"
                  "stepper:setValueWithSendingEvent(5, false)\n"
                  "assert(seen == 0 and stepper:getValue() == 5)\n"
                  "stepper:setValueWithSendingEvent(6, true)\n"
                  "assert(seen == 1 and stepper:getValue() == 6)"),
              "");
}

// Covers the forms of create, the fallbacks between button states and a press that comes in as a
// real touch on the scene.
TEST_F(ControlBindingTest, ButtonsFromScripts) {
    // An empty button still measures 16 by 4. The number 5 is taken as the title "5", and state 2,
    // which has no title of its own, answers with the one of state 1. A plain node in the label's
    // place passes the argument check but makes no button, so create returns nil and does not
    // raise. The button must be in the scene before the tap, which hits its position and sends bit
    // 32 once.
    EXPECT_EQ(run("local b = cc.ControlButton:create()\n"
                  "assert(tolua.type(b) == 'cc.ControlButton')\n"
                  "local size = b:getContentSize()\n"
                  "assert(size.width == 16 and size.height == 4)\n"
                  "assert(b:setTitleForState(5, 1) == b and b:getTitleForState(1) == '5')\n"
                  "assert(b:getCurrentTitle() == '5' and b:getTitleForState(2) == '5')\n"
                  "assert(b:getTitleTTFForState(1) == 'Helvetica' and b:getTitleTTFSizeForState(1) == 12)\n"
                  "assert(tolua.type(b:getTitleLabel()) == 'cc.Label')\n"
                  "assert(tolua.type(b:getBackgroundSpriteForState(4)) == 'ccui.Scale9Sprite')\n"
                  "local t = cc.ControlButton:create('Go', 'Arial', 20)\n"
                  "assert(t:getCurrentTitle() == 'Go')\n"
                  "local l = cc.ControlButton:create(cc.Label:createWithSystemFont('x', 'Arial', 12),\n"
                  "                                  ccui.Scale9Sprite:create(), false)\n"
                  "assert(l:doesAdjustBackgroundImage() == false)\n"
                  "assert(cc.ControlButton:create(cc.Node:create(), ccui.Scale9Sprite:create()) == nil)\n"
                  "assert(cc.ControlButton:new():initWithTitleAndFontNameAndFontSize('a', 'Arial', 10) == true)\n"
                  "local pressed = 0\n"
                  "b:setPosition({x = 100, y = 100}) scene:addChild(b)\n"
                  "handlers:registerScriptHandler(b, function() pressed = pressed + 1 end, kind(32))\n"
                  "tap(100, 100)\n"
                  "assert(pressed == 1)"),
              "");
}

// Covers sliders, potentiometers and steppers: what create accepts or turns down, and how values
// are kept within their limits.
TEST_F(ControlBindingTest, ValueControlsFromScripts) {
    // A file that cannot be loaded makes create return nil, not raise. Setting the slider's
    // minimum to 5 moves the maximum to 5 + 1 = 6 and lifts the value to 5, so the range never
    // becomes empty. The points (0, 0) and (3, 4) are exactly 5 apart, and the directions (1, 0)
    // and (0, 1) enclose 90 degrees. With wrapping on, a stepper value of -1 falls below the range
    // and comes out at the other end, 100. The repeat is stopped right after it is started, so no
    // timer outlives the test.
    EXPECT_EQ(run("local s = cc.ControlSlider:create(image, image, image)\n"
                  "assert(tolua.type(s) == 'cc.ControlSlider')\n"
                  "assert(cc.ControlSlider:create(sprite(), sprite(), sprite()) ~= nil)\n"
                  "local selected = sprite()\n"
                  "local four = cc.ControlSlider:create(sprite(), sprite(), sprite(), selected)\n"
                  "assert(four:getSelectedThumbSprite() == selected)\n"
                  "assert(cc.ControlSlider:create(image, image, 'missing.png') == nil)\n"
                  // nil sprites are refused; nil file names (read as "") load nothing.
                  "assert(cc.ControlSlider:create(nil, nil, nil) == nil)\n"
                  "s:setMinimumValue(5)\n"
                  "assert(s:getMaximumValue() == 6 and s:getValue() == 5)\n"
                  "local k = cc.ControlPotentiometer:create(image, image, image)\n"
                  "assert(tolua.type(k) == 'cc.ControlPotentiometer')\n"
                  "assert(tolua.type(k:getProgressTimer()) == 'cc.ProgressTimer')\n"
                  "local d = k:distanceBetweenPointAndPoint({x = 0, y = 0}, {x = 3, y = 4})\n"
                  "assert(d == 5.0 and math.type(d) == 'float')\n"
                  "assert(k:angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(\n"
                  "  {x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 0}, {x = 0, y = 1}) == 90)\n"
                  "local st = cc.ControlStepper:create(sprite(), sprite())\n"
                  "assert(st:isContinuous() == true and tolua.type(st:getMinusLabel()) == 'cc.Label')\n"
                  "st:setWraps(true) st:setValue(-1)\n"
                  "assert(st:getValue() == 100)\n"
                  "assert(st:startAutorepeat() == st and st:stopAutorepeat() == st)"),
              "");
}

// Tells a switch that jumps to its new side from one that slides there. The script can see only
// isOn(), so the slider's place and its actions are read from the C++ object.
TEST_F(ControlBindingTest, SwitchesAnimateOnlyWhenAsked) {
    // The switch is a global and not a local because the C++ code below has to find it, and it
    // joins the scene so that something holds it between the two scripts. It starts switched on.
    // Both labels may be nil in the form with six arguments, while five arguments match no form.
    ASSERT_EQ(run("switch = cc.ControlSwitch:create(sprite(), sprite(), sprite(), sprite())\n"
                  "assert(tolua.type(switch) == 'cc.ControlSwitch' and switch:isOn() == true)\n"
                  "scene:addChild(switch)\n"
                  "assert(switch:setOn(false) == switch and switch:isOn() == false)\n"
                  "assert(cc.ControlSwitch:create(sprite(), sprite(), sprite(), sprite(), nil, nil) ~= nil)\n"
                  "assert(cc.ControlSwitch:new():initWithMaskSprite(sprite(), sprite(), sprite(), sprite()) == true)"),
              "");
    lua_getglobal(L, "switch");
    // The script above has already checked that this is a cc.ControlSwitch, which is what makes
    // the cast from the untyped pointer correct. Popping the value leaves the object alone, since
    // the global and the scene still refer to it.
    auto* control = static_cast<stage2d::extension::ControlSwitch*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(control, nullptr);
    stage2d::extension::ControlSwitchSprite* picture = control->getSwitchSprite();
    // After setOn(false) without a second argument the slider is already at its off position and
    // nothing is left to run.
    EXPECT_EQ(picture->getSliderXPosition(), picture->getOffPosition());
    EXPECT_EQ(picture->getNumberOfRunningActions(), 0);
    ASSERT_EQ(run("switch:setOn(true, true)"), "");
    // The second true asks for the animation: one action has been started, but no frame has passed
    // since, so the slider still stands where it was.
    EXPECT_EQ(picture->getNumberOfRunningActions(), 1);
    EXPECT_EQ(picture->getSliderXPosition(), picture->getOffPosition());
}

// Sprites a script sets to nil (the setters take nil) leave controls that
// still lay out and take touches.
TEST_F(ControlBindingTest, ControlsWithSpritesSetToNilStillTakeTouches) {
    // The controls stand 200 points apart, so a touch meant for one does not land on another. The
    // slider first loses only its selected thumb, and the normal thumb must be visible again after
    // a drag; then it loses the rest. Switching each control off and on runs both branches of its
    // appearance update without the sprites. The potentiometer is touched at 305 and then at 105
    // above its centre, a quarter turn from (5, 0) to (0, 5), because a touch on the centre would
    // have no direction. Each drag is ended, so no control keeps the finger.
    EXPECT_EQ(run("local s = cc.ControlSlider:create(sprite(), sprite(), sprite())\n"
                  "s:setPosition({x = 100, y = 100}) scene:addChild(s)\n"
                  "s:setSelectedThumbSprite(nil)\n"
                  "touch('began', 100, 100) touch('moved', 104, 100) touch('ended', 104, 100)\n"
                  "assert(not s:isSelected() and s:getThumbSprite():isVisible())\n"
                  "s:setThumbSprite(nil) s:setBackgroundSprite(nil) s:setProgressSprite(nil)\n"
                  "s:setValue(0.5) s:setMinimumValue(0) s:setEnabled(false) s:setEnabled(true)\n"
                  "touch('began', 100, 100) touch('moved', 104, 100) touch('ended', 104, 100)\n"
                  "local k = cc.ControlPotentiometer:create(image, image, image)\n"
                  "k:setPosition({x = 300, y = 100}) scene:addChild(k)\n"
                  "k:setThumbSprite(nil) k:setValue(0.3) k:setEnabled(false) k:setEnabled(true)\n"
                  "touch('began', 305, 100) touch('moved', 300, 105) touch('ended', 300, 105)\n"
                  "local st = cc.ControlStepper:create(sprite(), sprite())\n"
                  "st:setPosition({x = 500, y = 100}) scene:addChild(st)\n"
                  "st:setMinusSprite(nil) st:setPlusSprite(nil) st:setValue(3) st:setWraps(false) st:setValue(-3)\n"
                  "touch('began', 500, 100) touch('moved', 502, 100) touch('ended', 502, 100)\n"
                  "local b = cc.ControlButton:create()\n"
                  "b:setPosition({x = 700, y = 100}) scene:addChild(b)\n"
                  "b:setBackgroundSpriteForState(nil, 1) b:setBackgroundSpriteFrameForState(nil, 2)\n"
                  "b:setBackgroundSprite(nil) b:setTitleLabelForState(nil, 1) b:setTitleLabel(nil)\n"
                  "b:setTitleForState(nil, 1)\n"
                  "b:needsLayout() b:setHighlighted(true) b:setEnabled(false) b:setEnabled(true) b:setSelected(true)\n"
                  "touch('began', 700, 100) touch('moved', 702, 100) touch('ended', 702, 100)\n"
                  "local sw = cc.ControlSwitch:create(sprite(), sprite(), sprite(), sprite())\n"
                  "sw:setPosition({x = 100, y = 300}) scene:addChild(sw)\n"
                  "sw:setOn(false, true) sw:setEnabled(false) sw:setEnabled(true)\n"
                  "touch('began', 100, 300) touch('moved', 102, 300) touch('ended', 102, 300)\n"),
              "");
    // Draws one frame with the stripped controls still in the scene, since a missing sprite could
    // also matter in visiting and drawing, which the script does not reach.
    director->drawScene();
}

// The ring's send (as a drag on it makes) reaches the picker's own handler,
// which removes the picker: the picker still finishes bringing its ring up
// to date.
TEST_F(ControlBindingTest, AColourPickerRemovedByItsHandlerFinishesItsUpdate) {
    // The search paths belong to the one FileUtils of the whole process, so they are kept here and
    // put back at the end for the tests that follow.
    std::vector<std::string> saved = stage2d::FileUtils::getInstance()->getSearchPaths();
    // The colour picker loads its own pictures by bare file names, which are found only with the
    // engine's resource folder among the search paths.
    stage2d::FileUtils::getInstance()->addSearchPath(
        (stage2d::test::sourceDir() / "engine/ui/extension/control/resources").string(), true);
    // The ring is retained because it must still answer after the picker is gone. The drain
    // empties the autorelease pool and leaves the scene as the picker's holder; without it the
    // pool would keep the picker alive and the test would prove nothing. The handler must run
    // once, and the hue of 120 must survive the update. The release at the end matches the retain.
    EXPECT_EQ(
        run("local p = cc.ControlColourPicker:create()\n"
            "scene:addChild(p)\n"
            "local ring = p:getHuePicker()\n"
            "local removed = 0\n"
            "handlers:registerScriptHandler(p, function() p:removeFromParent() removed = removed + 1 end, kind(256))\n"
            "ring:retain()\n"
            "drain()\n"
            "ring:setHue(120)\n"
            "ring:sendActionsForControlEvents(256)\n"
            "assert(removed == 1 and ring:getHue() == 120)\n"
            "ring:release()\n"),
        "");
    // Reached even when the script fails, because the check above is an EXPECT.
    stage2d::FileUtils::getInstance()->setSearchPaths(saved);
    // The picker's frames were put into a cache shared by the process; dropping it keeps them from
    // being found by later tests.
    stage2d::SpriteFrameCache::destroyInstance();
}

// A value-changed handler that removes its control from the scene, the only
// holder left: the step that sent the event still finishes on a live control.
TEST_F(ControlBindingTest, ControlsRemovedByTheirValueHandlersFinishTheirStep) {
    // The slider's touch begins before the handlers are registered, so a value change at that
    // moment is not counted and the slider is removed only when the touch ends. The number of
    // other children is taken while both controls are still there, hence the minus 2. After the
    // drain the scene alone holds them, so each removal happens inside the very step that sent the
    // event. Two removals and the old child count show that each handler ran once.
    EXPECT_EQ(run("local knob = cc.ControlPotentiometer:create(image, image, image)\n"
                  "local slider = cc.ControlSlider:create(sprite(), sprite(), sprite())\n"
                  "knob:setPosition({x = 300, y = 100}) scene:addChild(knob)\n"
                  "slider:setPosition({x = 100, y = 100}) scene:addChild(slider)\n"
                  "touch('began', 100, 100)\n"
                  "local others = scene:getChildrenCount() - 2\n"
                  "local removed = 0\n"
                  "for _, control in ipairs({knob, slider}) do\n"
                  "  handlers:registerScriptHandler(control, function()\n"
                  "    control:removeFromParent() removed = removed + 1 end, kind(256))\n"
                  "end\n"
                  "drain()\n"
                  "knob:potentiometerMoved({x = 10, y = 0})\n"
                  "touch('ended', 104, 100)\n"
                  "assert(removed == 2 and scene:getChildrenCount() == others)"),
              "");
}

// The disc's sprites live in the colour picker's batch node: a script may take
// one out, or let the colour picker go while it keeps the disc.
TEST_F(ControlBindingTest, TheDiscKeepsItsSpritesOutOfItsTarget) {
    std::vector<std::string> saved = stage2d::FileUtils::getInstance()->getSearchPaths();
    stage2d::FileUtils::getInstance()->addSearchPath(
        (stage2d::test::sourceDir() / "engine/ui/extension/control/resources").string(), true);
    // First the background leaves the batch node, and setting the picker to green must still tint
    // that sprite. Then the picker goes and the drain frees it, while the retained disc has to
    // keep its four sprites alive, now without a parent. Disabling the disc reaches its slider
    // even then and sets its opacity to 128.
    EXPECT_EQ(run("local picker = cc.ControlColourPicker:create()\n"
                  "scene:addChild(picker)\n"
                  "local disc = picker:getcolourPicker()\n"
                  "drain()\n"
                  "disc:getBackground():removeFromParent()\n"
                  "picker:setColor({r = 0, g = 255, b = 0})\n"
                  "local tint = disc:getBackground():getColor()\n"
                  "assert(tint.r == 0 and tint.g == 255 and tint.b == 0)\n"
                  "disc:retain()\n"
                  "picker:removeFromParent()\n"
                  "drain()\n"
                  "local sprites = {disc:getBackground(), disc:getOverlay(), disc:getShadow(), disc:getSlider()}\n"
                  "for _, sprite in ipairs(sprites) do\n"
                  "  assert(tolua.type(sprite) == 'cc.Sprite' and sprite:getParent() == nil)\n"
                  "end\n"
                  "disc:setEnabled(false)\n"
                  "assert(disc:getSlider():getOpacity() == 128)\n"
                  "disc:release()"),
              "");
    stage2d::FileUtils::getInstance()->setSearchPaths(saved);
    stage2d::SpriteFrameCache::destroyInstance();
}

// Covers the picker's parts, which calls send a change event and which do not, and a ring made on
// its own.
TEST_F(ControlBindingTest, ColourPickersFromScripts) {
    std::vector<std::string> saved = stage2d::FileUtils::getInstance()->getSearchPaths();
    stage2d::FileUtils::getInstance()->addSearchPath(
        (stage2d::test::sourceDir() / "engine/ui/extension/control/resources").string(), true);
    // The getter's name is getcolourPicker with a small c, and the other spelling must stay
    // absent. Setting pure red puts saturation and brightness at 1 without an event, so a script
    // can set a colour without hearing its own change. A change reported by the ring sends one
    // event, and a nil sender adds none. A hue of 90 is 90 / 360 = 0.25 of the ring, exact in
    // floating point.
    EXPECT_EQ(run("local p = cc.ControlColourPicker:create()\n"
                  "assert(tolua.type(p) == 'cc.ControlColourPicker')\n"
                  "assert(tolua.type(p:getcolourPicker()) == 'cc.ControlSaturationBrightnessPicker')\n"
                  "assert(p.getColourPicker == nil)\n"
                  "assert(tolua.type(p:getHuePicker()) == 'cc.ControlHuePicker')\n"
                  "assert(tolua.type(p:getBackground()) == 'cc.Sprite')\n"
                  "local changed = 0\n"
                  "handlers:registerScriptHandler(p, function() changed = changed + 1 end, kind(256))\n"
                  "p:setColor({r = 255, g = 0, b = 0})\n"
                  "local disc = p:getcolourPicker()\n"
                  "assert(disc:getSaturation() == 1 and disc:getBrightness() == 1 and changed == 0)\n"
                  // A handler that runs inside the call leaves the call its receiver.
                  "assert(p:hueSliderValueChanged(p:getHuePicker(), 256) == p and changed == 1)\n"
                  "assert(p:colourSliderValueChanged(nil, 256) == p and changed == 1)\n"
                  "local ring = cc.ControlHuePicker:create(cc.Node:create(), {x = 1, y = 2})\n"
                  "local start = ring:getStartPos()\n"
                  "assert(start.x == 1 and start.y == 2)\n"
                  "assert(ring:setHue(90) == ring and ring:getHuePercentage() == 0.25)"),
              "");
    stage2d::FileUtils::getInstance()->setSearchPaths(saved);
    stage2d::SpriteFrameCache::destroyInstance();
}

}  // namespace
