// Listener handlers from scripts, in the script engine's own state: the
// listeners' callbacks called as the event dispatcher calls them, and events
// raised through a real dispatcher reaching the script handlers.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "core/base/EventAcceleration.h"
#include "core/base/EventCustom.h"
#include "core/base/EventListenerAcceleration.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerMouse.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventMouse.h"
#include "core/base/EventTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "support/ScriptHarness.h"

namespace {

using Kind = stage2d::ScriptHandlerType;

// Calls listeners in two ways: directly through their C++ callbacks, with `event` standing in for
// whatever the dispatcher would pass, or through the director's dispatcher. Either way the script
// handlers report through the Lua function `record`, and `calls()` reads the reports back as
// strings.
class EventListenerBindingTest : public testing::Test {
protected:
    void SetUp() override {
        // The registration function is in place before the engine instance is fetched, and
        // TearDown sets it back to null, so it does not outlast the test.
        stage2d::setScriptRegistrations(stage2d::registerScriptInterface);
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        // Starts the test with an empty pool, so that objects autoreleased earlier are not
        // destroyed in the middle of it.
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        L = engine->getStack()->getState();
        // `record` joins its arguments with spaces into one line: a userdata becomes its
        // registered type name, a table its length and " touches", anything else its tostring. So
        // record('pressed', 124, e) with a custom event gives "pressed 124 cc.EventCustom".
        // select('#', ...) counts nil arguments too, so a missing value shows as "nil" instead of
        // shortening the line.
        run("calls = {} function record(...) local parts = {} for i = 1, select('#', ...) do "
            "local v = select(i, ...) if type(v) == 'userdata' then v = tolua.type(v) "
            "elseif type(v) == 'table' then v = #v .. ' touches' end parts[i] = tostring(v) end "
            "calls[#calls + 1] = table.concat(parts, ' ') end");
    }
    // The director, if a test made one, is released while the script engine and the handler
    // manager still exist, because its dispatcher may hold listeners with script handlers. The
    // pool is cleared after them, and the registrations are reset last.
    void TearDown() override {
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        stage2d::setScriptRegistrations(nullptr);
    }

    // "" or the error without its position.
    std::string run(const std::string& code) {
        // luaL_dostring is nonzero for a chunk that does not compile as well as for one that fails
        // while running, so both come back as text. The message is copied into `error` before
        // lua_settop drops the Lua string that owns the characters.
        std::string error;
        if (luaL_dostring(L, code.c_str()) != LUA_OK)
            error = stage2d::test::ScriptHarness::withoutPosition(lua_tostring(L, -1));
        lua_settop(L, 0);
        return error;
    }

    // Reads a Lua global as a C++ object. The userdata holds an untyped pointer, which is taken as
    // a Ref first and only then cast down to T, so that the base offset is right. Nothing checks
    // that the object really is a T: the caller must name the type the script created. No
    // reference is added, so the pointer is good only while something else keeps the object.
    template <class T>
    T* global(const char* name) {
        lua_getglobal(L, name);
        auto* object = static_cast<T*>(static_cast<stage2d::Ref*>(tolua_tousertype(L, -1, nullptr)));
        lua_settop(L, 0);
        return object;
    }

    // Returns the recorded lines in order and empties the list, so a second call in the same test
    // shows just what was recorded in between.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        lua_getglobal(L, "calls");
        // Lua lists start at 1, and the length is read again on each pass with the list at the top
        // of the stack, which is why the entry is popped before the next pass.
        for (lua_Integer i = 1; i <= static_cast<lua_Integer>(lua_rawlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            out.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        run("calls = {}");
        return out;
    }

    // The handler number stored for this object and kind. The tests take 0 to mean that no handler
    // is stored.
    int handlerOf(void* listener, Kind kind) {
        return stage2d::ScriptHandlerMgr::getInstance()->getObjectHandler(listener, kind);
    }

    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    // Handed to listeners of different kinds when their callbacks are called directly, which is
    // why the expected lines name cc.EventCustom even for keys and touches.
    stage2d::EventCustom event{"e"};
};

// The numbers in the chunk are handler kinds: 38 and 39 are key pressed and released, 40 touch
// began, 45 touches moved, 51 mouse scroll. Two registrations are expected to leave no trace: kind
// 40 on a keyboard listener, which does not fit it, and the first kind 40 handler of `one`, which
// the second replaces.
TEST_F(EventListenerBindingTest, HandlersReceiveTheirEventsAndBeganClaims) {
    ASSERT_EQ(
        run("keys = cc.EventListenerKeyboard:create()\n"
            "keys:registerScriptHandler(function(code, e) record('pressed', code, e) end, 38)\n"
            "keys:registerScriptHandler(function(code, e) record('released', code, e) end, 39)\n"
            "keys:registerScriptHandler(function() record('never') end, 40)\n"
            "one = cc.EventListenerTouchOneByOne:create()\n"
            "claim = true\n"
            "one:registerScriptHandler(function(t, e) record('first') end, 40)\n"
            "one:registerScriptHandler(function(t, e) record('began', t, e) return claim end, 40)\n"
            "all = cc.EventListenerTouchAllAtOnce:create()\n"
            "all:registerScriptHandler(function(ts, e) record('moved', ts, e) end, 45)\n"
            "mouse = cc.EventListenerMouse:create()\n"
            "mouse:registerScriptHandler(function(e) record('scroll', e) end, 51)\n"
            "custom = cc.EventListenerCustom:create(nil, function(e) record('custom', e) end)\n"
            "acc = cc.EventListenerAcceleration:create(function(e, x, y, z, t) record('acc', e, x, y, z, t) end)"),
        "");
    auto* keys = global<stage2d::EventListenerKeyboard>("keys");
    // The key code reaches the script as a plain integer, so 124 is recorded as "124" and not
    // "124.0".
    keys->keyPressed(static_cast<stage2d::EventKeyboard::KeyCode>(124), &event);
    keys->keyReleased(static_cast<stage2d::EventKeyboard::KeyCode>(6), &event);
    EXPECT_EQ(handlerOf(keys, Kind::EVENT_TOUCH_BEGAN), 0);

    stage2d::Touch touch;
    auto* one = global<stage2d::EventListenerTouchOneByOne>("one");
    // `claim` is still true here, and the handler's result becomes the result of the C++ callback.
    EXPECT_TRUE(one->touchBegan(&touch, &event));
    // In Lua the number 0 counts as true, but as an answer to a began event it does not claim the
    // touch, and neither does nil. With the claimed call above, the handler runs four times, hence
    // the four "began" lines expected below.
    for (const char* answer : {"false", "nil", "0"}) {
        run(std::string("claim = ") + answer);
        EXPECT_FALSE(one->touchBegan(&touch, &event)) << answer;
    }
    // A kind without a script handler leaves its C++ callback empty rather than set to one that
    // does nothing.
    EXPECT_FALSE(one->touchMoved);

    auto* all = global<stage2d::EventListenerTouchAllAtOnce>("all");
    // The two touches arrive in the script as one table of length 2. The next call, with no
    // touches, must not reach the handler: just one "moved" line is expected.
    all->touchesMoved({&touch, &touch}, &event);
    all->touchesMoved({}, &event);
    stage2d::EventMouse mouseEvent(stage2d::EventMouse::MouseEventType::MOUSE_SCROLL);
    global<stage2d::EventListenerMouse>("mouse")->mouseScroll(&mouseEvent);
    auto* custom = global<stage2d::EventListenerCustom>("custom");
    // The listener was created with nil as its name, which gives it the empty listener ID instead
    // of an error.
    EXPECT_EQ(custom->getListenerID(), "");
    custom->customEvent(&event);
    // The fields reach the handler as separate numbers after the event and are floats, hence "1.0
    // 2.0 3.0 4.0" in the expected line.
    stage2d::Acceleration acceleration{1, 2, 3, 4};
    global<stage2d::EventListenerAcceleration>("acc")->accelerationEvent(&acceleration, &event);

    EXPECT_EQ(calls(),
              // Events arrive under their most derived registered type (the
              // test hands every listener the one custom event it has).
              (std::vector<std::string>{"pressed 124 cc.EventCustom", "released 6 cc.EventCustom",
                                        "began cc.Touch cc.EventCustom", "began cc.Touch cc.EventCustom",
                                        "began cc.Touch cc.EventCustom", "began cc.Touch cc.EventCustom",
                                        "moved 2 touches cc.EventCustom", "scroll cc.EventMouse",
                                        "custom cc.EventCustom", "acc cc.EventCustom 1.0 2.0 3.0 4.0"}));
}

// Cloning is checked for two listeners: which callbacks the copy has, whether it holds handler
// references of its own, and whether a flag set on the source comes along.
TEST_F(EventListenerBindingTest, ClonesOwnTheirHandlersAndCopyTheSwallowFlag) {
    ASSERT_EQ(run("one = cc.EventListenerTouchOneByOne:create()\n"
                  "one:registerScriptHandler(function(t) record('began') return true end, 40)\n"
                  "mouse = cc.EventListenerMouse:create()\n"
                  "mouse:registerScriptHandler(function() record('up') end, 49)\n"
                  "mouse:registerScriptHandler(function() record('down') end, 48)"),
              "");
    auto* one = global<stage2d::EventListenerTouchOneByOne>("one");
    // Set before the clone is made, since the copy takes the flag at that moment.
    one->setSwallowTouches(true);
    ASSERT_EQ(run("oneCopy = one:clone() mouseCopy = mouse:clone()"), "");
    auto* oneCopy = global<stage2d::EventListenerTouchOneByOne>("oneCopy");
    ASSERT_NE(oneCopy, nullptr);
    EXPECT_NE(oneCopy, one);
    EXPECT_TRUE(oneCopy->isSwallowTouches());
    // The copy has callbacks for the kinds the source had handlers for, and for no other: began is
    // set, moved is not.
    EXPECT_TRUE(oneCopy->touchBegan);
    EXPECT_FALSE(oneCopy->touchMoved);
    // Both numbers are read before the source loses its handlers. They have to differ: with a
    // shared number, removing the source's handlers would also take the function away from the
    // copy.
    const int sourceHandler = handlerOf(one, Kind::EVENT_TOUCH_BEGAN);
    const int copyHandler = handlerOf(oneCopy, Kind::EVENT_TOUCH_BEGAN);
    EXPECT_NE(copyHandler, sourceHandler);

    // The source's handlers go with it; the copy keeps its own reference.
    stage2d::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(one);
    // The push fails because the source's number no longer leads to a function. The copy's
    // callback below must still run its handler and return true.
    EXPECT_FALSE(engine->getStack()->pushFunctionByHandler(sourceHandler));
    stage2d::Touch touch;
    EXPECT_TRUE(oneCopy->touchBegan(&touch, &event));

    auto* mouseCopy = global<stage2d::EventListenerMouse>("mouseCopy");
    stage2d::EventMouse mouseEvent(stage2d::EventMouse::MouseEventType::MOUSE_DOWN);
    // The source registered up before down. The recorded order follows the calls made here, so
    // each callback is tied to its own kind and not to the order of registration.
    mouseCopy->mouseDown(&mouseEvent);
    mouseCopy->mouseUp(&mouseEvent);
    EXPECT_FALSE(mouseCopy->mouseMove);
    EXPECT_EQ(calls(), (std::vector<std::string>{"began", "down", "up"}));
}

// Covers two kinds of refusal: a wrong argument count raises an error with a fixed text, while a
// kind that belongs to another listener is dropped without an error.
TEST_F(EventListenerBindingTest, WrongCountsAndForeignKindsAreRefused) {
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"cc.EventListenerKeyboard:create(1)",
         "cc.EventListenerKeyboard:create has wrong number of arguments: 1, was expecting 0\n"},
        {"cc.EventListenerMouse:create():registerScriptHandler(print)",
         "cc.EventListenerMouse:registerScriptHandler has wrong number of arguments: 1, was expecting 2\n"},
        {"cc.EventListenerTouchAllAtOnce:create():clone(1)",
         "cc.EventListenerTouchAllAtOnce:clone has wrong number of arguments: 1, was expecting 0\n"},
        {"cc.EventListenerCustom:create('x')",
         "cc.EventListenerCustom:create has wrong number of arguments: 1, was expecting 2\n"},
        {"cc.EventListenerAcceleration:create()",
         "cc.EventListenerAcceleration:create has wrong number of arguments: 0, was expecting 1\n"},
    };
    // Each chunk is run by itself, and the failing one is printed with the mismatch.
    for (const auto& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;

    ASSERT_EQ(run("all = cc.EventListenerTouchAllAtOnce:create() all:registerScriptHandler(print, 40)"), "");
    auto* all = global<stage2d::EventListenerTouchAllAtOnce>("all");
    // Kind 40 is the one-by-one began kind. Looking through 36 to 51 shows that the handler was
    // not stored under a neighbouring kind either, for example as the began of this listener.
    for (int kind = 36; kind <= 51; ++kind) EXPECT_EQ(handlerOf(all, static_cast<Kind>(kind)), 0) << kind;
    EXPECT_FALSE(all->touchesBegan);
    // Called with a dot, so nil is passed as the listener itself. The check asks for some error
    // and leaves its text open.
    EXPECT_NE(run("cc.EventListenerMouse.registerScriptHandler(nil, print, 48)"), "");
}

// Listeners made and added from scripts, events raised through the director's
// real dispatcher: from the script itself (key, custom) and from the engine (a
// touch, as the view raises it).
TEST_F(EventListenerBindingTest, ACustomListenerOfTheEmptyNameHearsItsEvent) {
    // The empty name is an ordinary name: the listener is found under it and hears the event ''
    // but not 'named'. The single line expected is "custom " with a trailing space, as the
    // recorded event name is empty.
    EXPECT_EQ(
        run("local d = cc.Director:getInstance():getEventDispatcher()\n"
            "d:setEnabled(true)\n"
            "local custom = cc.EventListenerCustom:create('', function(e) record('custom', e:getEventName()) end)\n"
            "d:addEventListenerWithFixedPriority(custom, 1)\n"
            "assert(d:hasEventListener(''))\n"
            "d:dispatchCustomEvent('')\n"
            "d:dispatchCustomEvent('named')"),
        "");
    EXPECT_EQ(calls(), (std::vector<std::string>{"custom "}));
}

TEST_F(EventListenerBindingTest, EventsThroughTheDispatcherReachScriptHandlers) {
    // `d` is a global because the second chunk of this test goes on using it. Four of the six
    // events sent here must leave no line: the key release, 'game.lost', and the two bare events
    // of kinds 1 and 6, although listeners for keys and custom events are registered.
    ASSERT_EQ(run("d = cc.Director:getInstance():getEventDispatcher()\n"
                  "d:setEnabled(true)\n"
                  "local keys = cc.EventListenerKeyboard:create()\n"
                  "keys:registerScriptHandler(function(code, e) record('pressed', code, e) end, 38)\n"
                  "d:addEventListenerWithFixedPriority(keys, 1)\n"
                  "local custom = cc.EventListenerCustom:create('game.won', function(e)\n"
                  "  record('custom', e:getEventName(), e:getType()) end)\n"
                  "d:addEventListenerWithFixedPriority(custom, 2)\n"
                  "local touch = cc.EventListenerTouchOneByOne:create()\n"
                  "touch:registerScriptHandler(function(t, e)\n"
                  "  record('began', t:getId(), t:getLocationInView().x, t:getLocationInView().y, e:getEventCode())\n"
                  "  return true end, 40)\n"
                  "touch:registerScriptHandler(function(t, e) record('ended', t:getId(), e:getEventCode()) end, 42)\n"
                  "d:addEventListenerWithFixedPriority(touch, -1)\n"
                  "d:dispatchEvent(cc.EventKeyboard:new(124, true))\n"
                  "d:dispatchEvent(cc.EventKeyboard:new(6, false))\n"  // a release: no handler for it
                  "d:dispatchCustomEvent('game.won')\n"
                  "d:dispatchCustomEvent('game.lost')\n"
                  // A bare event claiming the keyboard kind has no key record: never dispatched.
                  "d:dispatchEvent(cc.Event:new(1))\n"
                  "d:dispatchEvent(cc.Event:new(6))"),
              "");
    stage2d::Touch touch;
    // Id 3 at view position (10, 20), which the began handler reports as "3.0 10.0 20.0".
    touch.setTouchInfo(3, 10, 20);
    stage2d::EventTouch began;
    began.setTouches({&touch});
    began.setEventCode(stage2d::EventTouch::EventCode::BEGAN);
    stage2d::EventDispatcher* dispatcher = stage2d::Director::getInstance()->getEventDispatcher();
    // The handler returns true and so claims the touch, and the ended event further down carries
    // the same Touch object. The last number of each line is the event code: 0.0 for began, 2.0
    // for ended.
    dispatcher->dispatchEvent(&began);
    stage2d::EventTouch ended;
    ended.setTouches({&touch});
    ended.setEventCode(stage2d::EventTouch::EventCode::ENDED);
    dispatcher->dispatchEvent(&ended);
    // Generated getters push numbers as floats; handler arguments are integers.
    EXPECT_EQ(calls(), (std::vector<std::string>{"pressed 124 cc.EventKeyboard", "custom game.won 6.0",
                                                 "began 3.0 10.0 20.0 0.0", "ended 3.0 2.0"}));

    // Listeners made by new carry no handlers: refused until available, and
    // one never initialised is refused even when its kind is always available.
    EXPECT_EQ(run("local k = cc.EventListenerKeyboard:new()\n"
                  "assert(k:init() and not k:checkAvailable())\n"
                  "d:addEventListenerWithFixedPriority(k, 5)\n"
                  "local m = cc.EventListenerMouse:new()\n"
                  "d:addEventListenerWithFixedPriority(m, 5)\n"
                  "assert(not d:hasEventListener('__cc_mouse') and not d:hasEventListener(''))\n"
                  "assert(m:init())\n"
                  "d:addEventListenerWithFixedPriority(m, 5)\n"
                  "assert(d:hasEventListener('__cc_mouse'))\n"
                  "local a = cc.EventListenerAcceleration:new()\n"
                  "assert(a:init(function() record('never') end))\n"
                  "d:addEventListenerWithFixedPriority(a, 5)\n"
                  "assert(d:hasEventListener('__cc_acceleration'))\n"
                  "local c = cc.EventListenerCustom:create('x', print):clone()\n"
                  "assert(tolua.type(c) == 'cc.EventListenerCustom')\n"
                  "d:addEventListenerWithFixedPriority(m, 0)\n"
                  "d:pauseEventListenersForTarget(nil, true)\n"
                  "d:resumeEventListenersForTarget(nil, true)\n"
                  "d:removeEventListenersForTarget(nil, true)\n"
                  "d:removeEventListener(nil)\n"
                  "d:dispatchEvent(nil)"),
              "");
    // The acceleration listener was made by new and given a Lua function through init. It can be
    // registered, yet that function must not run when an event of its kind is sent.
    stage2d::Acceleration acceleration{1, 2, 3, 4};
    stage2d::EventAcceleration accelerationEvent(acceleration);
    dispatcher->dispatchEvent(&accelerationEvent);  // the empty callback is not called
    // The earlier `calls()` emptied the list, so this also shows that nothing in the second chunk,
    // including the dispatch of nil, reached a handler.
    EXPECT_TRUE(calls().empty());
}

}  // namespace
