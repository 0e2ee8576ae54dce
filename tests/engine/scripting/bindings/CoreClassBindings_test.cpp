// cc.Ref, cc.Console, cc.Touch, the event records, cc.Component, cc.Scene and
// cc.GLView from scripts: behaviour through the engine objects and the error
// texts byte for byte.

#include "BindingFixture.h"
#include "core/base/Console.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"

namespace {

// A view without a window: the engine's own sizes, scales and policy.
class ScriptView : public stage2d::GLView {
public:
    // A frame of 960 by 640 over a design of 480 by 320 gives 960 / 480 = 2 and 640 / 320 = 2.
    // Both axes agree, so SHOW_ALL leaves no borders and the scale the tests read is exactly 2.
    ScriptView() {
        setFrameSize(960, 640);
        setDesignResolutionSize(480, 320, stage2d::ResolutionPolicy::SHOW_ALL);
    }
    // Only notes the call. The view stays alive, so the test can still read the flag and release
    // the view itself.
    void end() override { ended = true; }
    // There is no graphics context behind this view, and scripts must be able to read that answer.
    bool isOpenGLReady() override { return false; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return nullptr; }
    // Set by end() and never reset, so a test can tell whether a script's endToLua() arrived.
    bool ended = false;
};

// Works without a running scene: a director comes into being only when a script or a test asks for
// it.
class CoreClassBindingTest : public BindingTest {
protected:
    // Asking hasInstance() first avoids making a director just to release it. The pool is emptied
    // last, so it also frees whatever the director's end may have put there.
    void TearDown() override {
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

// Covers reference counting and the console from scripts, then looks at the same console from C++
// to see that the script's changes reached it.
TEST_F(CoreClassBindingTest, ReferenceCountsAndTheConsole) {
    // Calls without a result of their own return their receiver, the very same userdata, which
    // rawequal proves. Port 0 lets the system choose a free port, so the test does not depend on a
    // fixed one. The second listen is refused while the first still runs, and stop() comes before
    // the new bind address is set.
    EXPECT_EQ(run("local n = cc.Node:create()\n"
                  "local count = n:getReferenceCount()\n"
                  "assert(rawequal(n:retain(), n) and n:getReferenceCount() == count + 1)\n"
                  "n:release()\n"
                  "assert(n:getReferenceCount() == count)\n"
                  "local c = cc.Director:getInstance():getConsole()\n"
                  "assert(tolua.type(c) == 'cc.Console')\n"
                  // Records are not pushed: the script gets back its last argument.
                  "assert(c:getCommand('help') == 'help')\n"
                  "assert(c:getSubCommand('fps', 'on') == 'on')\n"
                  "assert(rawequal(c:delSubCommand('fps', 'on'), c))\n"
                  "assert(rawequal(c:delCommand('allocator'), c))\n"
                  "assert(c:listenOnTCP(0) and not c:isIpv6Server())\n"
                  "assert(not c:listenOnTCP(0))  -- one server at a time\n"
                  "c:log('from a script')\n"
                  "c:stop()\n"
                  "c:setBindAddress('127.0.0.1')"),
              "");
    stage2d::Console* console = stage2d::Director::getInstance()->getConsole();
    // Filled by copyCommand, and used again below for a lookup that must fail.
    stage2d::Console::Command fps;
    // ASSERT, because the two checks after it say nothing about an fps command that was not found.
    ASSERT_TRUE(console->copyCommand("fps", fps));
    // The script deleted only "on"; its neighbour "off" must still be there.
    EXPECT_EQ(fps.getSubCommand("on"), nullptr);
    EXPECT_NE(fps.getSubCommand("off"), nullptr);
    EXPECT_FALSE(console->copyCommand("allocator", fps));
    EXPECT_FALSE(console->isRunning());
}

// Covers objects that scripts build themselves, above all how a touch and a mouse event remember
// earlier positions.
TEST_F(CoreClassBindingTest, TouchesAndEventRecords) {
    // The first position given to a touch becomes its start, previous and current one, here (10,
    // 20) for all three. The second, (30, 40), replaces only the current one and moves the old one
    // to previous. A mouse event does the same: after (5, 6) and (7, 8) it starts at x 5, was last
    // at y 6 and is now at x 7. Its button reads -1 until one is set. EventAcceleration is looked
    // up with rawget, since a plain lookup would also find a constructor of its base.
    EXPECT_EQ(run("local t = cc.Touch:new()\n"
                  "assert(t:getId() == 0 and t:getMaxForce() == 0)\n"
                  "assert(rawequal(t:setTouchInfo(1, 10, 20), t))\n"
                  "for _, p in ipairs({t:getStartLocationInView(), t:getPreviousLocationInView(),\n"
                  "                    t:getLocationInView()}) do assert(p.x == 10 and p.y == 20) end\n"
                  "t:setTouchInfo(1, 30, 40, 0.5, 2)\n"
                  "assert(t:getStartLocationInView().x == 10 and t:getPreviousLocationInView().y == 20)\n"
                  "assert(t:getLocationInView().x == 30 and t:getCurrentForce() == 0.5 and t:getMaxForce() == 2)\n"
                  "local e = cc.Event:new(6)\n"
                  "assert(e:getCurrentTarget() == nil and e:getType() == 6 and not e:isStopped())\n"
                  "assert(rawequal(e:stopPropagation(), e) and e:isStopped())\n"
                  "local touches = cc.EventTouch:new()\n"
                  "assert(tolua.type(touches) == 'cc.EventTouch' and touches:getType() == 0)\n"
                  "touches:setEventCode(3)\n"
                  "assert(touches:getEventCode() == 3)\n"
                  "assert(cc.EventKeyboard:new(124, true):getType() == 1)\n"
                  "assert(cc.EventCustom:new('game.won'):getEventName() == 'game.won')\n"
                  "assert(cc.EventFocus:new(nil, nil):getType() == 4)\n"
                  "local m = cc.EventMouse:new(2)\n"
                  "assert(m:getMouseButton() == -1 and m:getScrollX() == 0)\n"
                  "m:setCursorPosition(5, 6)\n"
                  "m:setCursorPosition(7, 8)\n"
                  "assert(m:getStartLocationInView().x == 5 and m:getPreviousLocationInView().y == 6)\n"
                  "assert(m:getLocationInView().x == 7 and m:getCursorX() == 7 and m:getCursorY() == 8)\n"
                  "m:setScrollData(1.5, -2)\n"
                  "m:setMouseButton(1)\n"
                  "assert(m:getScrollX() == 1.5 and m:getScrollY() == -2 and m:getMouseButton() == 1)\n"
                  "assert(cc.EventAcceleration ~= nil and rawget(cc.EventAcceleration, 'new') == nil)"),
              "");
}

// Covers components and scenes made by scripts, and a view made here and lent to the script as a
// global.
TEST_F(CoreClassBindingTest, ComponentsScenesAndTheView) {
    auto* view = new ScriptView();
    // Leaves the view on the Lua stack as a cc.GLView, and lua_setglobal takes it off again.
    object_to_luaval(L, "cc.GLView", view);
    lua_setglobal(L, "view");
    // Adding the component sets its owner to the same node object. A scene accepts nil for the
    // renderer together with a full matrix of 16 numbers, or nil for the matrices as well. The
    // view first reports the scale 960 / 480 = 2, and after a design size equal to the frame, 640
    // / 640 = 1. The context attributes have no script form, so that call returns the class table.
    // endToLua() comes last because it ends the view.
    EXPECT_EQ(run("local c = cc.Component:create()\n"
                  "assert(c:init() and c:isEnabled() and c:getOwner() == nil)\n"
                  "c:setName('health')\n"
                  "c:setEnabled(false)\n"
                  "assert(c:getName() == 'health' and not c:isEnabled())\n"
                  "local n = cc.Node:create()\n"
                  "assert(n:addComponent(c))\n"
                  "assert(rawequal(c:getOwner(), n))\n"
                  "local s = cc.Scene:create()\n"
                  "assert(tolua.type(s) == 'cc.Scene' and tolua.type(s:getDefaultCamera()) == 'cc.Camera')\n"
                  "assert(tolua.type(cc.Scene:new()) == 'cc.Scene')\n"
                  "local sized = cc.Scene:createWithSize({width = 100, height = 50})\n"
                  "assert(sized:getContentSize().width == 100)\n"
                  "assert(rawequal(s:render(nil, {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}), s))\n"
                  "assert(rawequal(s:render(nil, nil, nil, 4), s))\n"
                  "assert(view:getDesignResolutionSize().width == 480 and view:getScaleX() == 2)\n"
                  "assert(view:getResolutionPolicy() == 2 and view:getFrameSize().height == 640)\n"
                  "view:setDesignResolutionSize(960, 640, 0)\n"
                  "assert(view:getResolutionPolicy() == 0 and view:getScaleY() == 1)\n"
                  "view:setViewName('board')\n"
                  "assert(view:getViewName() == 'board' and not view:isOpenGLReady())\n"
                  "assert(rawequal(cc.GLView:getGLContextAttrs(), cc.GLView))\n"
                  "view:endToLua()"),
              "");
    EXPECT_TRUE(view->ended);
    // The global is cleared before the release, so that no script name is left for a view that is
    // gone.
    lua_pushnil(L);
    lua_setglobal(L, "view");
    // Gives back the reference that new made.
    view->release();
}

// Checks argument errors of the core classes. Some texts carry another name than the call: getId
// reports getID, a constructor reports its class name in the method's place, and endToLua reports
// end.
TEST_F(CoreClassBindingTest, ErrorTexts) {
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"cc.Node:create():retain(1)", "cc.Ref:retain has wrong number of arguments: 1, was expecting 0 \n"},
        // No form of addSubCommand can succeed, whatever the arguments.
        {"cc.Director:getInstance():getConsole():addSubCommand('fps', 'x')",
         "cc.Console:addSubCommand has wrong number of arguments: 2, was expecting 2 \n"},
        {"cc.Director:getInstance():getConsole():getSubCommand('fps')",
         "cc.Console:getSubCommand has wrong number of arguments: 1, was expecting 2 \n"},
        {"cc.Director:getInstance():getConsole():listenOnTCP('port')",
         "invalid arguments in function 'lua_stage2d_Console_listenOnTCP'"},
        {"cc.Touch:new(1)", "cc.Touch:Touch has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.Touch:new():getId(1)", "cc.Touch:getID has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.Touch:new():setTouchInfo(1, 2)",
         "cc.Touch:setTouchInfo has wrong number of arguments: 2, was expecting 3 \n"},
        {"cc.Touch:new():setTouchInfo(1, 2, 'y')",
         "cc.Touch:setTouchInfo has wrong number of arguments: 3, was expecting 3 \n"},
        {"cc.Event:new()", "cc.Event:Event has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.Event:new('touch')", "invalid arguments in function 'lua_stage2d_Event_constructor'"},
        {"cc.EventTouch:new(1)", "cc.EventTouch:EventTouch has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.EventKeyboard:new(1)",
         "cc.EventKeyboard:EventKeyboard has wrong number of arguments: 1, was expecting 2 \n"},
        {"cc.EventKeyboard:new('a', true)", "invalid arguments in function 'lua_stage2d_EventKeyboard_constructor'"},
        {"cc.EventCustom:new({})", "invalid arguments in function 'lua_stage2d_EventCustom_constructor'"},
        {"cc.EventFocus:new(cc.Node:create(), nil)",
         "invalid arguments in function 'lua_stage2d_EventFocus_constructor'"},
        {"cc.EventMouse:new('down')", "invalid arguments in function 'lua_stage2d_EventMouse_constructor'"},
        {"cc.EventMouse:new(0):setScrollData(1)",
         "cc.EventMouse:setScrollData has wrong number of arguments: 1, was expecting 2 \n"},
        {"cc.Component:create(1)", "cc.Component:create has wrong number of arguments: 1, was expecting 0\n "},
        {"cc.Component:create():setOwner(cc.Touch:new())",
         "invalid arguments in function 'lua_stage2d_Component_setOwner'"},
        {"cc.Scene:new(1)", "cc.Scene:Scene has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.Scene:createWithSize(1)", "invalid arguments in function 'lua_stage2d_Scene_createWithSize'"},
        {"cc.Scene:createWithSize()", "cc.Scene:createWithSize has wrong number of arguments: 0, was expecting 1\n "},
        // Only nil converts to a renderer.
        {"local s = cc.Scene:create() s:render(s, {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1})",
         "cc.Scene:render has wrong number of arguments: 2, was expecting 2 \n"},
        {"cc.GLView:setGLContextAttrs({})", "invalid arguments in function 'lua_stage2d_GLView_setGLContextAttrs'"},
        {"cc.GLView:setGLContextAttrs()",
         "cc.GLView:setGLContextAttrs has wrong number of arguments: 0, was expecting 1\n "},
        {"cc.EventListenerAcceleration:new():init()",
         "cc.EventListenerAcceleration:init has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.EventListenerTouchOneByOne:new():setSwallowTouches()",
         "cc.EventListenerTouchOneByOne:setSwallowTouches has wrong number of arguments: 0, was expecting 1 \n"},
    };
    // The rows share one Lua state, so a failed call must also leave it usable for the next row.
    for (const auto& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;

    // These calls need a live view, which a script in the table cannot make for itself, so they
    // are run apart from it.
    auto* view = new ScriptView();
    object_to_luaval(L, "cc.GLView", view);
    lua_setglobal(L, "view");
    // The argument count is checked before anything is done, so the view is not ended and the
    // calls after this one can still use it.
    EXPECT_EQ(run("view:endToLua(1)"), "cc.GLView:end has wrong number of arguments: 1, was expecting 0 \n");
    // The policy is taken as a number; a name for it is turned down.
    EXPECT_EQ(run("view:setDesignResolutionSize(1, 2, 'all')"),
              "invalid arguments in function 'lua_stage2d_GLView_setDesignResolutionSize'");
    // The first argument is a proper scene, so it is the node in the renderer's place that makes
    // the call fail.
    EXPECT_EQ(run("view:renderScene(cc.Scene:create(), cc.Node:create())"),
              "invalid arguments in function 'lua_stage2d_GLView_renderScene'");
    lua_pushnil(L);
    lua_setglobal(L, "view");
    view->release();
}

}  // namespace
