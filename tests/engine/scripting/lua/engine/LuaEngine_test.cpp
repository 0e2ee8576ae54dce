/*
 * Sends native events into the script engine and compares what Lua handlers received with expected
 * text. A recorder handler is registered on a probe object for a given handler type, an event is
 * delivered through sendEvent or handleEvent, and the arguments the handler saw are read back from
 * the Lua global calls. Reading the record also clears it, so each check covers only the
 * deliveries since the last one. The remaining tests cover the config callback and the clean-up
 * that follows an object's death.
 */
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "core/base/EventAcceleration.h"
#include "core/base/EventCustom.h"
#include "core/base/Touch.h"
#include "foundation/script/ScriptEvent.h"
#include "scripting/lua/ListenerEventData.h"
#include "scripting/lua/tolua/tolua.h"

namespace stage2d::test {
namespace {

using HandlerType = ScriptHandlerMgr::HandlerType;

class LuaEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The script types the deliveries push under (the binding groups
        // declare them in the program).
        tolua_open(L);
        for (const char* type : {"cc.Ref", "cc.Node", "cc.Touch", "cc.Event", "cc.EventCustom"})
            tolua_usertype(L, type);
        // Later checks compare the stack top with 0, so nothing from the type registration may
        // stay behind.
        lua_settop(L, 0);
        object = Probe::make();
    }
    void TearDown() override {
        // Goes first, while the engine and the handler registry are still installed; the base
        // TearDown destroys them.
        object->release();
        EngineTest::TearDown();
    }

    // Registers a handler that records its arguments as text in `calls` and
    // returns `result`.
    int recorder(HandlerType type, const char* result = "nil") {
        // Each call becomes one line with its arguments joined by spaces. Userdata is shown by its
        // tolua type and a table as its list part in braces, so a table of two touches reads
        // {cc.Touch,cc.Touch}. The result text is pasted in as Lua source, which makes "true" a
        // boolean and not a string.
        const std::string code =
            std::string(
                "calls = calls or {} "
                "local function show(v) if type(v) == 'userdata' then return tolua.type(v) end "
                "return tostring(v) end "
                "return function(...) local parts = {} "
                "for i = 1, select('#', ...) do local v = select(i, ...) "
                "if type(v) == 'table' then local t = {} for j, e in ipairs(v) do t[j] = show(e) end "
                "v = '{' .. table.concat(t, ',') .. '}' end "
                "parts[i] = show(v) end calls[#calls + 1] = table.concat(parts, ' ') return ") +
            result + " end";
        const int id = functionId(code.c_str());
        ScriptHandlerMgr::getInstance()->addObjectHandler(object, id, type);
        return id;
    }

    // Copies the recorded lines out and then resets the global, so a second read returns only
    // newer deliveries. If no recorder was ever created the global is nil and the result is empty.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        lua_getglobal(L, "calls");
        if (lua_istable(L, -1))
            for (lua_Integer i = 1; i <= static_cast<lua_Integer>(lua_rawlen(L, -1)); ++i) {
                lua_rawgeti(L, -1, i);
                out.emplace_back(lua_tostring(L, -1));
                lua_pop(L, 1);
            }
        lua_settop(L, 0);
        stack->executeString("calls = {}");
        return out;
    }

    // Besides forwarding the event, it checks that every delivery leaves the Lua stack empty,
    // whether or not a handler ran.
    int send(ScriptEventKind kind, void* data) {
        ScriptEvent event(kind, data);
        const int result = engine->sendEvent(&event);
        EXPECT_EQ(lua_gettop(L), 0);
        return result;
    }

    Probe* object = nullptr;
};

TEST_F(LuaEngineTest, NodeEventsNameTheirAction) {
    recorder(HandlerType::NODE);
    // Six actions are sent but five names are expected: 0 to 4 each have one, and 5 reaches no
    // handler. The result stays 0 because the recorder returns nil.
    for (int action = 0; action <= 5; ++action) {
        ScriptObjectEventData data(object, &action);
        EXPECT_EQ(send(ScriptEventKind::NODE, &data), 0);
    }
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"enter", "exit", "enterTransitionFinish", "exitTransitionStart", "cleanup"}));
}

TEST_F(LuaEngineTest, LayerTouchResultsClaimAndTouchesArriveAsOneTable) {
    Touch first, second;
    first.setTouchInfo(1, 10, 20);
    second.setTouchInfo(2, 30, 40);
    const struct {
        const char* result;
        int expected;
    } answers[] = {{"true", 1}, {"false", 0}, {"nil", 0}, {"1", 1}};
    for (const auto& answer : answers) {
        // Registering again for the same object and type makes the newest function the one that
        // answers, so "false" gives 0 right after "true" gave 1. The number 1 claims the touch as
        // well.
        recorder(HandlerType::TOUCHES, answer.result);
        TouchEventData data(kTouchBegan, object, &first, nullptr);
        EXPECT_EQ(send(ScriptEventKind::TOUCH, &data), answer.expected) << answer.result;
    }
    // Reading the record here also empties it, so the next comparison sees only the moved
    // delivery.
    EXPECT_EQ(calls().back(), "began 10.0 20.0");

    const std::vector<Touch*> touches{&first, &second};
    TouchesEventData many(kTouchMoved, object, touches, nullptr);
    send(ScriptEventKind::TOUCHES, &many);
    // The touches are flattened into one list of x, y and id per touch: 10.0, 20.0, 1 for the
    // first and 30.0, 40.0, 2 for the second.
    EXPECT_EQ(calls(), (std::vector<std::string>{"moved {10.0,20.0,1,30.0,40.0,2}"}));
    // Phase 4 has no name to deliver, so the handler is not called and the result is 0.
    TouchEventData badPhase(4, object, &first, nullptr);
    EXPECT_EQ(send(ScriptEventKind::TOUCH, &badPhase), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(LuaEngineTest, EveryEventKindReachesItsHandler) {
    recorder(HandlerType::KEYPAD);
    recorder(HandlerType::ACCELEROMETER);
    recorder(static_cast<HandlerType>(7));
    recorder(static_cast<HandlerType>(9));
    recorder(HandlerType::CALLFUNC);
    // The scheduled and common functions are found by the id carried in their event data, not by
    // object and handler type, so neither is added to the handler registry.
    const int scheduled = functionId("return function(dt) calls = calls or {} calls[#calls + 1] = 'tick ' .. dt end");
    const int common =
        functionId("return function(name, source) calls[#calls + 1] = name .. ' ' .. tolua.type(source) end");

    // Key codes 6 and 18 arrive as backClicked and menuClicked; 7 is ignored with result 0 and
    // leaves no line in the record.
    KeypadEventData back(6, object), menu(18, object), other(7, object);
    send(ScriptEventKind::KEYPAD, &back);
    send(ScriptEventKind::KEYPAD, &menu);
    EXPECT_EQ(send(ScriptEventKind::KEYPAD, &other), 0);
    Acceleration acceleration{0.5, 1, 2, 3};
    ScriptObjectEventData accelerationData(object, &acceleration);
    send(ScriptEventKind::ACCELEROMETER, &accelerationData);
    // Bits 0 and 2 are set, and the handlers under types 7 and 9 each run once. Both receive the
    // whole mask, 5, not their own bit, which gives two equal "cc.Ref 5" lines.
    int mask = 0b101;
    ScriptObjectEventData control(object, &mask);
    send(ScriptEventKind::CONTROL, &control);
    // The object is passed as its own data and shows up as cc.Node, although the control event
    // just before delivered it as cc.Ref: the type name comes from the kind of delivery.
    ScriptObjectEventData callFunc(object, object);
    send(ScriptEventKind::CALL_FUNC, &callFunc);
    ScheduleEventData schedule(scheduled, 0.25f);
    send(ScriptEventKind::SCHEDULE, &schedule);
    NamedEventData named(common, "done", object, "");
    send(ScriptEventKind::COMMON, &named);
    // A kind the engine does not deliver and a null event both give 0 and add nothing to the
    // record.
    ScriptEvent later(static_cast<ScriptEventKind>(10), &named);
    EXPECT_EQ(engine->sendEvent(&later), 0);
    EXPECT_EQ(engine->sendEvent(nullptr), 0);

    EXPECT_EQ(calls(), (std::vector<std::string>{"backClicked", "menuClicked", "0.5 1.0 2.0 3.0", "cc.Ref 5",
                                                 "cc.Ref 5", "cc.Node", "tick 0.25", "done cc.Ref"}));
}

TEST_F(LuaEngineTest, ListenerHandlersReceiveTheirRecords) {
    Touch touch;
    touch.setTouchInfo(3, 1, 2);
    EventCustom custom("custom");
    Acceleration acceleration{1, 2, 3, 4};
    recorder(HandlerType::EVENT_TOUCH_BEGAN, "true");
    recorder(HandlerType::EVENT_TOUCHES_ENDED);
    recorder(HandlerType::EVENT_KEYBOARD_PRESSED);
    recorder(HandlerType::EVENT_CUSTOM);
    recorder(HandlerType::EVENT_ACC);
    recorder(HandlerType::EVENT_MOUSE_MOVE);

    LuaEventTouchData single{&touch, &custom};
    // Pairs the object whose handler is looked up with the record for that handler type. Both are
    // passed by address, so the locals must outlive the handleEvent call.
    BasicScriptData singleData(object, &single);
    EXPECT_EQ(engine->handleEvent(HandlerType::EVENT_TOUCH_BEGAN, &singleData), 1);
    LuaEventTouchesData many{{&touch, &touch}, &custom};
    BasicScriptData manyData(object, &many);
    engine->handleEvent(HandlerType::EVENT_TOUCHES_ENDED, &manyData);
    LuaEventKeyboarData key{124, &custom};
    BasicScriptData keyData(object, &key);
    engine->handleEvent(HandlerType::EVENT_KEYBOARD_PRESSED, &keyData);
    // A custom event is passed directly, without a record around it, and is the one delivery here
    // that arrives as cc.EventCustom.
    BasicScriptData customData(object, &custom);
    engine->handleEvent(HandlerType::EVENT_CUSTOM, &customData);
    // The handler gets the event before the four numbers, the reverse of the touch and keyboard
    // records, where the event comes last.
    LuaEventAccelerationData acc{&acceleration, &custom};
    BasicScriptData accData(object, &acc);
    engine->handleEvent(HandlerType::EVENT_ACC, &accData);
    LuaEventMouseData mouse{&custom};
    BasicScriptData mouseData(object, &mouse);
    engine->handleEvent(HandlerType::EVENT_MOUSE_MOVE, &mouseData);
    // With no touches the handler is not called: seven deliveries are made in this test, but only
    // six lines are expected.
    LuaEventTouchesData none{{}, &custom};
    BasicScriptData noneData(object, &none);
    EXPECT_EQ(engine->handleEvent(HandlerType::EVENT_TOUCHES_ENDED, &noneData), 0);
    EXPECT_EQ(lua_gettop(L), 0);

    // No class is registered for EventCustom here: each delivery pushes it
    // under the type it names.
    const std::string event = "cc.Event";
    EXPECT_EQ(calls(), (std::vector<std::string>{"cc.Touch " + event, "{cc.Touch,cc.Touch} " + event, "124 " + event,
                                                 "cc.EventCustom", event + " 1.0 2.0 3.0 4.0", event}));
}

TEST_F(LuaEngineTest, ParseConfigCallsTheScriptsFunctionWhenThereIsOne) {
    // Without a global __onParseConfig the answer is false and nothing stays on the stack.
    EXPECT_FALSE(engine->parseConfig(ScriptEngineProtocol::ConfigType::NONE, "x"));
    EXPECT_EQ(lua_gettop(L), 0);
    stack->executeString("function __onParseConfig(kind, text) seen = kind .. text return text == 'yes' end");
    EXPECT_TRUE(engine->parseConfig(ScriptEngineProtocol::ConfigType::NONE, "yes"));
    EXPECT_FALSE(engine->parseConfig(ScriptEngineProtocol::ConfigType::NONE, "no"));
    // The kind arrives as the number 0 and is joined with the text. The second call overwrote
    // seen, so it reads "0no".
    EXPECT_EQ(global("seen"), "0no");
}

TEST_F(LuaEngineTest, DyingObjectsTakeTheirProxyAndHandlersWithThem) {
    Probe* doomed = Probe::make();
    const int id = functionId("return function() end");
    ScriptHandlerMgr::getInstance()->addObjectHandler(doomed, id, HandlerType::NODE);
    stack->pushObject(doomed, "cc.Ref");
    lua_setglobal(L, "proxy");
    // A nonzero id shows that pushing the object gave it a script proxy, which its release then
    // has to invalidate.
    ASSERT_NE(doomed->_luaID, 0);
    doomed->release();
    EXPECT_EQ(ScriptHandlerMgr::getInstance()->getObjectHandler(doomed, HandlerType::NODE), 0);
    EXPECT_FALSE(stack->pushFunctionByHandler(id));
    // The global still holds the proxy, so it outlives the object, but it no longer points to one
    // and tolua.isnull reports true.
    EXPECT_EQ(stack->executeString("return tolua.isnull(proxy)"), 1);
}

}  // namespace
}  // namespace stage2d::test
