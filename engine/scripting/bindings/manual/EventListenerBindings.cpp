#include "scripting/bindings/manual/EventListenerBindings.h"
#include "foundation/base/NumberConversions.h"

#include <cstdio>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/EventAcceleration.h"
#include "core/base/EventCustom.h"
#include "core/base/EventListenerAcceleration.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerMouse.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventMouse.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/ListenerEventData.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace stage2d::bindings {

namespace {

using Kind = ScriptHandlerMgr::HandlerType;

constexpr const char* kCountMessage = "%s has wrong number of arguments: %d, was expecting %d\n";

int wrongCount(lua_State* L, const char* scriptName, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, kCountMessage, scriptName, argc, expected);
#pragma GCC diagnostic pop
}

// Hands one event to the engine: {listener, &record}. 0 without an engine.
template <class Record>
int forward(EventListener* listener, Kind kind, Record* record) {
    LuaEngine* engine = LuaEngine::existingInstance();
    if (engine == nullptr) return 0;
    BasicScriptData data(listener, record);
    return engine->handleEvent(kind, &data);
}

// Sets the listener's callback of `kind` to one that forwards to the engine.
// The callbacks hold the listener unretained: they live inside it.
void setForwarding(EventListenerKeyboard* listener, Kind kind) {
    auto callback = [listener, kind](EventKeyboard::KeyCode code, Event* event) {
        LuaEventKeyboarData record{static_cast<int>(code), event};
        forward(listener, kind, &record);
    };
    (kind == Kind::EVENT_KEYBOARD_PRESSED ? listener->keyPressed : listener->keyReleased) = callback;
}

void setForwarding(EventListenerTouchOneByOne* listener, Kind kind) {
    if (kind == Kind::EVENT_TOUCH_BEGAN) {
        listener->touchBegan = [listener, kind](Touch* touch, Event* event) {
            LuaEventTouchData record{touch, event};
            return forward(listener, kind, &record) != 0;
        };
        return;
    }
    auto callback = [listener, kind](Touch* touch, Event* event) {
        LuaEventTouchData record{touch, event};
        forward(listener, kind, &record);
    };
    if (kind == Kind::EVENT_TOUCH_MOVED) listener->touchMoved = callback;
    if (kind == Kind::EVENT_TOUCH_ENDED) listener->touchEnded = callback;
    if (kind == Kind::EVENT_TOUCH_CANCELLED) listener->touchCancelled = callback;
}

void setForwarding(EventListenerTouchAllAtOnce* listener, Kind kind) {
    auto callback = [listener, kind](const std::vector<Touch*>& touches, Event* event) {
        LuaEventTouchesData record{touches, event};
        forward(listener, kind, &record);
    };
    if (kind == Kind::EVENT_TOUCHES_BEGAN) listener->touchesBegan = callback;
    if (kind == Kind::EVENT_TOUCHES_MOVED) listener->touchesMoved = callback;
    if (kind == Kind::EVENT_TOUCHES_ENDED) listener->touchesEnded = callback;
    if (kind == Kind::EVENT_TOUCHES_CANCELLED) listener->touchesCancelled = callback;
}

void setForwarding(EventListenerMouse* listener, Kind kind) {
    auto callback = [listener, kind](EventMouse* event) {
        LuaEventMouseData record{event};
        forward(listener, kind, &record);
    };
    if (kind == Kind::EVENT_MOUSE_DOWN) listener->mouseDown = callback;
    if (kind == Kind::EVENT_MOUSE_UP) listener->mouseUp = callback;
    if (kind == Kind::EVENT_MOUSE_MOVE) listener->mouseMove = callback;
    if (kind == Kind::EVENT_MOUSE_SCROLL) listener->mouseScroll = callback;
}

// What a listener class offers scripts: its script type, the handler kinds
// in the order clone copies them.
template <class Listener>
struct ListenerTraits;

template <>
struct ListenerTraits<EventListenerKeyboard> {
    static constexpr const char* type = "cc.EventListenerKeyboard";
    static constexpr Kind kinds[] = {Kind::EVENT_KEYBOARD_PRESSED, Kind::EVENT_KEYBOARD_RELEASED};
};
template <>
struct ListenerTraits<EventListenerTouchOneByOne> {
    static constexpr const char* type = "cc.EventListenerTouchOneByOne";
    static constexpr Kind kinds[] = {Kind::EVENT_TOUCH_BEGAN, Kind::EVENT_TOUCH_MOVED, Kind::EVENT_TOUCH_ENDED,
                                     Kind::EVENT_TOUCH_CANCELLED};
};
template <>
struct ListenerTraits<EventListenerTouchAllAtOnce> {
    static constexpr const char* type = "cc.EventListenerTouchAllAtOnce";
    static constexpr Kind kinds[] = {Kind::EVENT_TOUCHES_BEGAN, Kind::EVENT_TOUCHES_MOVED, Kind::EVENT_TOUCHES_ENDED,
                                     Kind::EVENT_TOUCHES_CANCELLED};
};
template <>
struct ListenerTraits<EventListenerMouse> {
    static constexpr const char* type = "cc.EventListenerMouse";
    // Down, move, scroll, then up: the order clones register them in.
    static constexpr Kind kinds[] = {Kind::EVENT_MOUSE_DOWN, Kind::EVENT_MOUSE_MOVE, Kind::EVENT_MOUSE_SCROLL,
                                     Kind::EVENT_MOUSE_UP};
};

template <class Listener>
bool isKindOf(Kind kind) {
    for (Kind k : ListenerTraits<Listener>::kinds)
        if (k == kind) return true;
    return false;
}

// @script cc.EventListenerKeyboard:create cc.EventListenerTouchOneByOne:create
// @script cc.EventListenerTouchAllAtOnce:create cc.EventListenerMouse:create
//   cc.EventListenerKeyboard:create() -> listener
//   A listener without handlers: give it handlers with registerScriptHandler, then add it with the event
//   dispatcher's addEventListenerWithSceneGraphPriority(listener, node) or
//   addEventListenerWithFixedPriority(listener, priority).
template <class Listener>
int create(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) {
        char message[96];
        std::snprintf(message, sizeof message, "%s:create", ListenerTraits<Listener>::type);
        return wrongCount(L, message, argc, 0);
    }
    Listener* listener = Listener::create();
    if (listener == nullptr) return 0;
    object_to_luaval(L, ListenerTraits<Listener>::type, listener);
    return 1;
}

// @script cc.EventListenerKeyboard:registerScriptHandler
//   obj:registerScriptHandler(handler: function, kind: integer)
//   calls handler(keyCode: integer, event: cc.Event)
//   kinds ScriptHandlerType
//     EVENT_KEYBOARD_PRESSED: a key went down (held keys do not repeat)
//     EVENT_KEYBOARD_RELEASED: a key went up
//   The key codes are in constants.md (Return gives 164, KEY_ENTER). The listener hears keys only while the
//   window has the keyboard focus. A kind of another listener changes nothing; a second handler of a
//   kind replaces the first.
// @script cc.EventListenerTouchOneByOne:registerScriptHandler
//   obj:registerScriptHandler(handler: function, kind: integer)
//   calls handler(touch: cc.Touch, event: cc.Event) -> boolean (began only)
//   kinds ScriptHandlerType
//     EVENT_TOUCH_BEGAN: a touch (the left mouse button) began; return true to claim it and receive its moves and end
//     EVENT_TOUCH_MOVED: the claimed touch moved
//     EVENT_TOUCH_ENDED: the claimed touch ended
//     EVENT_TOUCH_CANCELLED: the claimed touch was cancelled
//   touch:getLocation() is in design points, y upwards. A kind of another listener changes nothing.
// @script cc.EventListenerTouchAllAtOnce:registerScriptHandler
//   obj:registerScriptHandler(handler: function, kind: integer)
//   calls handler(touches: {cc.Touch, ...}, event: cc.Event)
//   kinds ScriptHandlerType
//     EVENT_TOUCHES_BEGAN: touches began
//     EVENT_TOUCHES_MOVED: touches moved
//     EVENT_TOUCHES_ENDED: touches ended
//     EVENT_TOUCHES_CANCELLED: touches were cancelled
//   A kind of another listener changes nothing.
// @script cc.EventListenerMouse:registerScriptHandler
//   obj:registerScriptHandler(handler: function, kind: integer)
//   calls handler(event: cc.EventMouse)
//   kinds ScriptHandlerType
//     EVENT_MOUSE_DOWN: a button went down (event:getMouseButton(): 0 left, 1 right, 2 middle)
//     EVENT_MOUSE_UP: a button went up
//     EVENT_MOUSE_MOVE: the pointer moved
//     EVENT_MOUSE_SCROLL: the wheel turned (event:getScrollY())
//   event:getCursorX() and getCursorY() are in design points, y upwards. A kind of another listener
//   changes nothing.
template <class Listener>
int registerScriptHandler(lua_State* L) {
    auto* self = receiver<Listener>(L, ListenerTraits<Listener>::type, "registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) {
        char message[96];
        std::snprintf(message, sizeof message, "%s:registerScriptHandler", ListenerTraits<Listener>::type);
        return wrongCount(L, message, argc, 2);
    }
    const auto kind = static_cast<Kind>(stage2d::truncateToInt32(lua_tonumber(L, 3)));
    // A kind the listener lacks changes nothing (and keeps no reference).
    if (!isKindOf<Listener>(kind)) return 0;
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, kind);
    setForwarding(self, kind);
    return 0;
}

template <class Listener>
void copyHandler(Listener* source, Listener* copy, Kind kind) {
    if (source == nullptr || copy == nullptr) return;
    auto* registry = ScriptHandlerMgr::getInstance();
    const int handler = registry->getObjectHandler(source, kind);
    if (handler == 0) return;
    LuaEngine* engine = LuaEngine::existingInstance();
    if (engine == nullptr) return;
    const int newHandler = engine->reallocateScriptHandler(handler);
    if (newHandler <= 0) return;
    registry->addObjectHandler(copy, newHandler, kind);
    setForwarding(copy, kind);
}

// @script cc.EventListenerKeyboard:clone cc.EventListenerTouchOneByOne:clone
// @script cc.EventListenerTouchAllAtOnce:clone cc.EventListenerMouse:clone
//   obj:clone() -> listener
//   A new listener with the same handlers (and, for one-by-one touches, the same swallowing), not yet
//   added to the dispatcher.
template <class Listener>
int clone(lua_State* L) {
    auto* self = receiver<Listener>(L, ListenerTraits<Listener>::type, "clone");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) {
        char message[96];
        std::snprintf(message, sizeof message, "%s:clone", ListenerTraits<Listener>::type);
        return wrongCount(L, message, argc, 0);
    }
    Listener* copy = Listener::create();
    if (copy == nullptr) return 0;
    for (Kind kind : ListenerTraits<Listener>::kinds) copyHandler(self, copy, kind);
    if constexpr (std::is_same_v<Listener, EventListenerTouchOneByOne>)
        copy->setSwallowTouches(self->isSwallowTouches());
    object_to_luaval(L, ListenerTraits<Listener>::type, copy);
    return 1;
}

// Made by new, initialised, autoreleased; null when initialisation fails.
template <class Listener, class... Args>
Listener* makeListener(Args&&... args) {
    auto* listener = new (std::nothrow) Listener();
    if (listener == nullptr) return nullptr;
    if (!listener->init(std::forward<Args>(args)...)) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

// @script cc.EventListenerCustom:create
//   cc.EventListenerCustom:create(eventName: string, handler: function) -> cc.EventListenerCustom
//   calls handler(event: cc.EventCustom)
//   Hears the events dispatched under that name (dispatcher:dispatchEvent(cc.EventCustom:new(name))).
int customCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return wrongCount(L, "cc.EventListenerCustom:create", argc, 2);
    size_t length = 0;
    const char* text = lua_isnil(L, 2) ? "" : lua_tolstring(L, 2, &length);
    EventListenerCustom* listener = nullptr;
    {
        const std::string name(text != nullptr ? text : "", length);
        listener = makeListener<EventListenerCustom>(name, nullptr);
        if (listener != nullptr) {
            listener->customEvent = [listener](EventCustom* event) { forward(listener, Kind::EVENT_CUSTOM, event); };
        }
    }
    if (listener == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const int handler = toluafix_ref_function(L, 3, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(listener, handler, Kind::EVENT_CUSTOM);
    object_to_luaval(L, "cc.EventListenerCustom", listener);
    return 1;
}

// @script cc.EventListenerAcceleration:create
//   cc.EventListenerAcceleration:create(handler: function) -> cc.EventListenerAcceleration
//   calls handler(event: cc.Event, x: number, y: number, z: number, timestamp: number)
//   The desktop has no accelerometer: nothing calls it there.
int accelerationCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, "cc.EventListenerAcceleration:create", argc, 1);
    auto* listener = makeListener<EventListenerAcceleration>(EventListenerAcceleration::AccelerationCallback());
    if (listener == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    listener->accelerationEvent = [listener](Acceleration* acceleration, Event* event) {
        LuaEventAccelerationData record{acceleration, event};
        forward(listener, Kind::EVENT_ACC, &record);
    };
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(listener, handler, Kind::EVENT_ACC);
    object_to_luaval(L, "cc.EventListenerAcceleration", listener);
    return 1;
}

template <class Listener>
void storeListener(lua_State* L) {
    storeClassFunctions(L, ListenerTraits<Listener>::type,
                        {{"create", create<Listener>},
                         {"registerScriptHandler", registerScriptHandler<Listener>},
                         {"clone", clone<Listener>}});
}

}  // namespace

void storeEventListenerFunctions(lua_State* L) {
    storeListener<EventListenerKeyboard>(L);
    storeListener<EventListenerTouchOneByOne>(L);
    storeListener<EventListenerTouchAllAtOnce>(L);
    storeListener<EventListenerMouse>(L);
    storeClassFunctions(L, "cc.EventListenerCustom", {{"create", customCreate}});
    storeClassFunctions(L, "cc.EventListenerAcceleration", {{"create", accelerationCreate}});
}

}  // namespace stage2d::bindings
