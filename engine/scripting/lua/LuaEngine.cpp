// The script engine: running code through the stack, and event delivery. Each
// delivery looks its function up, pushes the event's values and makes one
// protected call; see the tables in LuaEngine.h's callers for what is pushed.

#include "scripting/lua/LuaEngine.h"

#include <new>

#include "core/base/EventAcceleration.h"
#include "core/base/EventCustom.h"
#include "core/base/GLPointConverter.h"
#include "core/base/Touch.h"
#include "foundation/deprecated/NotificationCenter.h"
#include "scene/node/Node.h"
#include "scripting/lua/ListenerEventData.h"
#include "scripting/lua/tolua/CollectorPause.h"

namespace stage2d {

// Owns the one shared engine and its LuaStack, and turns native event records into calls of script
// functions. Records enter through sendEvent, which picks a private handler by event kind, or
// through the two handleEvent overloads, which go by HandlerType. The execute methods for
// schedules and named events already hold a function id; the object-based paths get theirs from
// ScriptHandlerMgr. Arguments are pushed in the order the script function receives them, and the
// count handed to the call has to match the pushes exactly.
LuaEngine* LuaEngine::s_defaultEngine = nullptr;

namespace {

using HandlerType = ScriptHandlerMgr::HandlerType;

// Zero means that no function is registered for this object and type. Callers mostly test for it
// before pushing, so an early return leaves nothing on the Lua stack; the handleEvent overload
// with results pushes first and so has to pop.
int handlerOf(void* object, HandlerType type) {
    return ScriptHandlerMgr::getInstance()->getObjectHandler(object, type);
}

// Senders put engine objects into the records as void*; every object class
// has Ref as its first base, so the address is the Ref's.
Ref* asRef(void* object) { return static_cast<Ref*>(object); }

// Arguments: the configuration type and text.
int callParseConfig(lua_State* L) {
    // Returning 0 results from a C function discards whatever its frame still holds, so the
    // non-function value needs no pop.
    if (lua_getglobal(L, "__onParseConfig") != LUA_TFUNCTION) return 0; /* type text f|other */
    // lua_call expects the function below its arguments: it moves from slot 3 to slot 1, and type
    // and text shift up to 2 and 3.
    lua_insert(L, 1);                                                   /* f type text */
    // Asking for exactly one result pads with nil when the script function returns nothing, so
    // there is a value for `return 1` in every case.
    lua_call(L, 2, 1);
    return 1;
}

// Maps 0 to "began" through 3 to "cancelled". Any other number, such as -1 or 4, gives null, and
// both touch handlers then drop the event.
const char* touchPhaseName(int action) {
    static const char* const names[] = {"began", "moved", "ended", "cancelled"};
    return action >= 0 && action < 4 ? names[action] : nullptr;
}

}  // namespace

LuaEngine* LuaEngine::getInstance() {
    if (s_defaultEngine == nullptr) {
        // The pointer is stored before init runs, so a getInstance call made during init would get
        // this engine instead of starting a second one.
        s_defaultEngine = new LuaEngine();
        s_defaultEngine->init();
    }
    return s_defaultEngine;
}

LuaEngine::~LuaEngine() {
    // Forgotten first: objects the closing state frees find no engine to tell.
    if (s_defaultEngine == this) s_defaultEngine = nullptr;
    // Gives back the reference taken in init.
    if (_stack != nullptr) _stack->release();
}

bool LuaEngine::init() {
    _stack = LuaStack::create();
    // The engine's own reference, which keeps the stack alive until the destructor releases it.
    if (_stack != nullptr) _stack->retain();
    return true;
}

void LuaEngine::removeScriptObjectByObject(Ref* object) {
    _stack->removeScriptObjectByObject(object);
    // The registry finds handlers by object address. An entry left behind would be found again for
    // a new object allocated at the same address.
    ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(object);
}

void LuaEngine::removeScriptHandler(int handler) { _stack->removeScriptHandler(handler); }

// Makes a second id for the function behind `handler`, so that each id can be released on its own.
// LuaCallFunc::clone depends on this and treats a result of 0 or less as failure.
int LuaEngine::reallocateScriptHandler(int handler) {
    const int result = _stack->reallocateScriptHandler(handler);
    _stack->clean();
    return result;
}

int LuaEngine::executeString(const char* codes) {
    const int result = _stack->executeString(codes);
    _stack->clean();
    return result;
}

int LuaEngine::executeScriptFile(const char* filename) {
    const int result = _stack->executeScriptFile(filename);
    _stack->clean();
    return result;
}

int LuaEngine::executeGlobalFunction(const char* functionName) {
    const int result = _stack->executeGlobalFunction(functionName);
    _stack->clean();
    return result;
}

bool LuaEngine::handleAssert(const char* msg) {
    const bool result = _stack->handleAssert(msg);
    _stack->clean();
    return result;
}

void LuaEngine::addSearchPath(const char* path) { _stack->addSearchPath(path); }
void LuaEngine::addLuaLoader(lua_CFunction func) { _stack->addLuaLoader(func); }
int LuaEngine::reload(const char* moduleName) { return _stack->reload(moduleName); }

bool LuaEngine::parseConfig(ConfigType type, const std::string& str) {
    // Pushing a string may allocate and so trigger a collection step. In Lua 5.3 an error in a
    // __gc metamethod leaves that step as a raised error, and at this point no protected call is
    // there to catch it.
    const CollectorPause pause(_stack->getState());
    _stack->pushInt(static_cast<int>(type));
    _stack->pushString(str.c_str(), static_cast<int>(str.size()));
    // The global is looked up inside the protected call: a "strict" _G that
    // raises on unknown names must not reach the panic handler.
    return _stack->executeInProtectedCall(callParseConfig, 2) != 0;
}

// Handlers can run inside a script's own bound call: the stack goes back to
// the height below the arguments, never emptied under that call's frame.
int LuaEngine::callHandler(int handler, int numArgs) { return _stack->executeFunctionByHandler(handler, numArgs); }

// The function id comes from the notification center, where it is looked up by name, and not from
// ScriptHandlerMgr. The script function receives the name as its only argument, so one function
// can serve several notifications.
int LuaEngine::executeNotificationEvent(__NotificationCenter* notificationCenter, const char* notificationName) {
    const CollectorPause pause(_stack->getState());
    if (notificationCenter == nullptr || notificationName == nullptr) return 0;
    const int handler = notificationCenter->getObserverHandlerByName(notificationName);
    if (handler == 0) return 0;
    _stack->pushString(notificationName);
    return callHandler(handler, 1);
}

// The caller already has the function id, so the node plays no part in the look-up.
// handleScheduler ends here too, which keeps both routes to the same single argument, the elapsed
// time.
int LuaEngine::executeSchedule(int handler, float dt, Node* /*node*/) {
    if (handler == 0) return 0;
    _stack->pushFloat(dt);
    return callHandler(handler, 1);
}

// The script function gets the name, then the source when there is one. Without a source only one
// argument is passed, and a second parameter reads as nil in the script.
int LuaEngine::executeEvent(int handler, const char* eventName, Ref* eventSource, const char* eventSourceClassName) {
    const CollectorPause pause(_stack->getState());
    if (handler == 0) return 0;
    _stack->pushString(eventName);
    if (eventSource == nullptr) return callHandler(handler, 1);
    _stack->pushObject(eventSource, eventSourceClassName != nullptr ? eventSourceClassName : "cc.Ref");
    return callHandler(handler, 2);
}

// An event's values are pushed with the collector paused (CollectorPause.h):
// this runs inside engine code, outside any protected call.
int LuaEngine::sendEvent(ScriptEvent* event) {
    // Some branches below reach executeEvent, which makes a pause of its own inside this one, so
    // CollectorPause has to work when nested.
    const CollectorPause pause(_stack->getState());
    if (event == nullptr) return 0;
    // The data pointer is untyped, and each handler casts it to the record its kind stands for.
    // Nothing checks the pairing: a kind sent with another record type would have its memory read
    // as the wrong struct.
    switch (event->type) {
        case ScriptEventKind::NODE:
            return handleNodeEvent(event->data);
        case ScriptEventKind::MENU_CLICKED:
            return handleMenuClickedEvent(event->data);
        case ScriptEventKind::CALL_FUNC:
            return handleCallFuncActionEvent(event->data);
        case ScriptEventKind::SCHEDULE:
            return handleScheduler(event->data);
        case ScriptEventKind::TOUCH:
            return handleTouchEvent(event->data);
        case ScriptEventKind::TOUCHES:
            return handleTouchesEvent(event->data);
        case ScriptEventKind::KEYPAD:
            return handleKeypadEvent(event->data);
        case ScriptEventKind::ACCELEROMETER:
            return handleAccelerometerEvent(event->data);
        case ScriptEventKind::CONTROL:
            return handleControlEvent(event->data);
        case ScriptEventKind::COMMON:
            return handleCommonEvent(event->data);
        default:
            return 0;
    }
}

int LuaEngine::handleNodeEvent(void* data) {
    auto* record = static_cast<ScriptObjectEventData*>(data);
    if (record == nullptr || record->nativeObject == nullptr || record->value == nullptr) return 0;
    const int handler = handlerOf(record->nativeObject, HandlerType::NODE);
    if (handler == 0) return 0;
    // The order is the numbering senders use for node actions: a value of 2 reaches the script as
    // "enterTransitionFinish". Adding a name also means raising the bound in the range test below.
    static const char* const names[] = {"enter", "exit", "enterTransitionFinish", "exitTransitionStart", "cleanup"};
    const int action = *static_cast<int*>(record->value);
    if (action < 0 || action > 4) return 0;
    _stack->pushString(names[action]);
    return callHandler(handler, 1);
}

int LuaEngine::handleMenuClickedEvent(void* data) {
    auto* record = static_cast<ScriptObjectEventData*>(data);
    if (record == nullptr || record->nativeObject == nullptr) return 0;
    const int handler = handlerOf(record->nativeObject, HandlerType::MENU_CLICKED);
    if (handler == 0) return 0;
    // The record holds a Ref address, so the cast goes through Ref before going down to Node. It
    // is unchecked: the sender has to be a node.
    auto* item = static_cast<Node*>(asRef(record->nativeObject));
    _stack->pushInt(item->getTag());
    _stack->pushObject(item, "cc.MenuItem");
    return callHandler(handler, 2);
}

int LuaEngine::handleCallFuncActionEvent(void* data) {
    auto* record = static_cast<ScriptObjectEventData*>(data);
    if (record == nullptr || record->nativeObject == nullptr) return 0;
    const int handler = handlerOf(record->nativeObject, HandlerType::CALLFUNC);
    if (handler == 0) return 0;
    // The value is the action's target and is optional here, unlike in handleNodeEvent: without
    // one the function still runs, with no arguments.
    if (record->value == nullptr) return callHandler(handler, 0);
    _stack->pushObject(asRef(record->value), "cc.Node");
    return callHandler(handler, 1);
}

// The record carries the function id itself, so no registry look-up is made.
int LuaEngine::handleScheduler(void* data) {
    auto* record = static_cast<ScheduleEventData*>(data);
    if (record == nullptr) return 0;
    return executeSchedule(record->handler, record->elapse, record->node);
}

int LuaEngine::handleTouchEvent(void* data) {
    auto* record = static_cast<TouchEventData*>(data);
    if (record == nullptr || record->nativeObject == nullptr || record->touch == nullptr) return 0;
    // Single and multiple touches share the TOUCHES type. The same script function therefore sees
    // either (phase, x, y) from here or (phase, table) from handleTouchesEvent, and has to tell
    // them apart by its second argument.
    const int handler = handlerOf(record->nativeObject, HandlerType::TOUCHES);
    const char* phase = touchPhaseName(record->actionType);
    if (handler == 0 || phase == nullptr) return 0;
    const Vec2 point = convertPointToGL(record->touch->getLocationInView());
    _stack->pushString(phase);
    _stack->pushFloat(point.x);
    _stack->pushFloat(point.y);
    return callHandler(handler, 3);
}

int LuaEngine::handleTouchesEvent(void* data) {
    auto* record = static_cast<TouchesEventData*>(data);
    if (record == nullptr || record->nativeObject == nullptr || record->touches.empty()) return 0;
    const int handler = handlerOf(record->nativeObject, HandlerType::TOUCHES);
    const char* phase = touchPhaseName(record->actionType);
    if (handler == 0 || phase == nullptr) return 0;
    lua_State* L = _stack->getState();
    _stack->pushString(phase);
    // A flat array with three slots per touch: x, y and id. Two touches give {x1, y1, id1, x2, y2,
    // id2}, reserved as 6 slots, and a script walks it in steps of three.
    lua_createtable(L, static_cast<int>(record->touches.size() * 3), 0); /* phase points */
    lua_Integer index = 1;
    for (Touch* touch : record->touches) {
        const Vec2 point = convertPointToGL(touch->getLocationInView());
        lua_pushnumber(L, point.x);
        // lua_rawseti pops the value it stores, so the table is on top again and -2 is right for
        // each of the three stores.
        lua_rawseti(L, -2, index++);
        lua_pushnumber(L, point.y);
        lua_rawseti(L, -2, index++);
        lua_pushinteger(L, touch->getID());
        lua_rawseti(L, -2, index++);
    }
    return callHandler(handler, 2);
}

// The script function gets a name instead of the key code: 6 arrives as "backClicked" and 18 as
// "menuClicked".
int LuaEngine::handleKeypadEvent(void* data) {
    auto* record = static_cast<KeypadEventData*>(data);
    if (record == nullptr || record->nativeObject == nullptr) return 0;
    const int handler = handlerOf(record->nativeObject, HandlerType::KEYPAD);
    if (handler == 0) return 0;
    // Only the two keys the handler is registered for have names; other keys
    // do not reach it.
    const char* name = record->keyCode == 6 ? "backClicked" : record->keyCode == 18 ? "menuClicked" : nullptr;
    if (name == nullptr) return 0;
    _stack->pushString(name);
    return callHandler(handler, 1);
}

int LuaEngine::handleAccelerometerEvent(void* data) {
    auto* record = static_cast<ScriptObjectEventData*>(data);
    if (record == nullptr || record->nativeObject == nullptr || record->value == nullptr) return 0;
    const int handler = handlerOf(record->nativeObject, HandlerType::ACCELEROMETER);
    if (handler == 0) return 0;
    const auto* acceleration = static_cast<Acceleration*>(record->value);
    // These values are narrowed to float and come without an event object. EVENT_ACC in
    // handleEvent passes the event first and the numbers without this cast, so the two kinds of
    // function take different argument lists.
    _stack->pushFloat(static_cast<float>(acceleration->x));
    _stack->pushFloat(static_cast<float>(acceleration->y));
    _stack->pushFloat(static_cast<float>(acceleration->z));
    _stack->pushFloat(static_cast<float>(acceleration->timestamp));
    return callHandler(handler, 4);
}

int LuaEngine::handleControlEvent(void* data) {
    auto* record = static_cast<ScriptObjectEventData*>(data);
    if (record == nullptr || record->nativeObject == nullptr || record->value == nullptr) return 0;
    // Copied before any handler runs, so the loop does not depend on the sender's value staying
    // unchanged.
    const int mask = *static_cast<int*>(record->value);
    // Controls send from inside bound calls (a script's setValue): the
    // calling function's stack frame, its receiver included, must survive the
    // handlers, so the stack goes back to its height instead of being emptied.
    lua_State* L = _stack->getState();
    const int top = lua_gettop(L);
    int result = 0;
    // Each set bit selects its own handler type, counted up from CONTROL_EVENT_FIRST, so those
    // nine enum values have to stay consecutive and in bit order. A mask of 5 has bits 0 and 2 set
    // and calls the handlers of FIRST and FIRST + 2.
    for (int bit = 0; bit <= 8; ++bit) {
        if ((mask & (1 << bit)) == 0) continue;
        const auto type = static_cast<HandlerType>(static_cast<int>(HandlerType::CONTROL_EVENT_FIRST) + bit);
        // Looked up afresh for each bit, so a handler that an earlier one has just unregistered is
        // not called. A missing handler skips only its own bit.
        const int handler = handlerOf(record->nativeObject, type);
        if (handler == 0) continue;
        _stack->pushObject(asRef(record->nativeObject), "cc.Ref");
        // The function receives the whole mask, not just the bit that selected it.
        _stack->pushInt(mask);
        result = _stack->executeFunction(handler, 2, 0, nullptr);
        lua_settop(L, top);
    }
    // The result of the last handler that ran, or 0 when none did.
    return result;
}

int LuaEngine::handleCommonEvent(void* data) {
    auto* record = static_cast<NamedEventData*>(data);
    if (record == nullptr || record->handler == 0) return 0;
    // The empty name is replaced here because executeEvent falls back to "cc.Ref" only for a null
    // pointer.
    const char* className = record->eventSourceClassName[0] != '\0' ? record->eventSourceClassName : "cc.Ref";
    return executeEvent(record->handler, record->eventName, record->eventSource, className);
}

int LuaEngine::handleEvent(HandlerType type, void* data) {
    const CollectorPause pause(_stack->getState());
    auto* record = static_cast<BasicScriptData*>(data);
    // The value must be non-null even for types that never read it, such as ASSETSMANAGER_SUCCESS
    // and the scroll events; otherwise the function is not called.
    if (record == nullptr || record->nativeObject == nullptr || record->value == nullptr) return 0;
    const int handler = handlerOf(record->nativeObject, type);
    if (handler == 0) return 0;
    lua_State* L = _stack->getState();
    const int code = static_cast<int>(type);
    // Types with an argument list of their own are handled in the switch. The touch, touches and
    // mouse families fall out of it and are matched by range further down.
    switch (type) {
        case HandlerType::SCROLLVIEW_SCROLL:
        case HandlerType::SCROLLVIEW_ZOOM:
            _stack->pushObject(asRef(record->nativeObject), "cc.TableView");
            return callHandler(handler, 1);
        case HandlerType::TABLECELL_TOUCHED:
        case HandlerType::TABLECELL_HIGHLIGHT:
        case HandlerType::TABLECELL_UNHIGHLIGHT:
        case HandlerType::TABLECELL_WILL_RECYCLE:
            _stack->pushObject(asRef(record->nativeObject), "cc.TableView");
            _stack->pushObject(asRef(record->value), "cc.TableViewCell");
            return callHandler(handler, 2);
        case HandlerType::ASSETSMANAGER_PROGRESS:
        case HandlerType::ASSETSMANAGER_ERROR:
            _stack->pushInt(*static_cast<int*>(record->value));
            return callHandler(handler, 1);
        case HandlerType::ASSETSMANAGER_SUCCESS:
            return callHandler(handler, 0);
        case HandlerType::EVENT_ACC: {
            auto* value = static_cast<LuaEventAccelerationData*>(record->value);
            if (value->acc == nullptr) return 0;
            // The script function receives the event first, then x, y, z and the timestamp, which
            // makes the five arguments counted below.
            _stack->pushObject(value->event, "cc.Event");
            lua_pushnumber(L, value->acc->x);
            lua_pushnumber(L, value->acc->y);
            lua_pushnumber(L, value->acc->z);
            lua_pushnumber(L, value->acc->timestamp);
            return callHandler(handler, 5);
        }
        case HandlerType::EVENT_CUSTOM:
            // A void pointer converts back correctly only to the type it was made from, so the
            // sender has to store an EventCustom pointer here.
            _stack->pushObject(static_cast<EventCustom*>(record->value), "cc.EventCustom");
            return callHandler(handler, 1);
        case HandlerType::EVENT_KEYBOARD_PRESSED:
        case HandlerType::EVENT_KEYBOARD_RELEASED: {
            auto* value = static_cast<LuaEventKeyboarData*>(record->value);
            _stack->pushInt(value->keyCode);
            _stack->pushObject(value->event, "cc.Event");
            return callHandler(handler, 2);
        }
        default:
            break;
    }
    // The range test relies on the enum: whatever lies between the BEGAN and CANCELLED values is
    // treated as a single-touch event. A new type placed between them would have its value read as
    // LuaEventTouchData.
    if (code >= static_cast<int>(HandlerType::EVENT_TOUCH_BEGAN) &&
        code <= static_cast<int>(HandlerType::EVENT_TOUCH_CANCELLED)) {
        auto* value = static_cast<LuaEventTouchData*>(record->value);
        if (value->touch == nullptr || value->event == nullptr) return 0;
        _stack->pushObject(value->touch, "cc.Touch");
        _stack->pushObject(value->event, "cc.Event");
        return callHandler(handler, 2);
    }
    if (code >= static_cast<int>(HandlerType::EVENT_TOUCHES_BEGAN) &&
        code <= static_cast<int>(HandlerType::EVENT_TOUCHES_CANCELLED)) {
        auto* value = static_cast<LuaEventTouchesData*>(record->value);
        if (value->event == nullptr || value->touches.empty()) return 0;
        // Holds one touch object per slot, unlike the flat x, y, id numbers that
        // handleTouchesEvent builds. The table is the first argument and the event the second.
        lua_createtable(L, static_cast<int>(value->touches.size()), 0); /* touches */
        lua_Integer index = 1;
        for (Touch* touch : value->touches) {
            _stack->pushObject(touch, "cc.Touch");
            lua_rawseti(L, -2, index++);
        }
        _stack->pushObject(value->event, "cc.Event");
        return callHandler(handler, 2);
    }
    if (code >= static_cast<int>(HandlerType::EVENT_MOUSE_DOWN) &&
        code <= static_cast<int>(HandlerType::EVENT_MOUSE_SCROLL)) {
        auto* value = static_cast<LuaEventMouseData*>(record->value);
        if (value->event == nullptr) return 0;
        _stack->pushObject(value->event, "cc.Event");
        return callHandler(handler, 1);
    }
    // Types that need an answer from the script, such as TABLECELL_AT_INDEX, also end here without
    // a call; they belong to the overload with results.
    return 0;
}

int LuaEngine::handleEvent(HandlerType type, void* data, int numResults,
                           const std::function<void(lua_State*, int)>& func) {
    const CollectorPause pause(_stack->getState());
    auto* record = static_cast<BasicScriptData*>(data);
    // This overload exists to read results, so a request for none is refused before anything is
    // pushed.
    if (record == nullptr || record->nativeObject == nullptr || record->value == nullptr || numResults <= 0) return 0;
    int numArgs = 0;
    switch (type) {
        case HandlerType::TABLECELL_SIZE_FOR_INDEX:
        case HandlerType::TABLECELL_AT_INDEX: {
            // The index lies behind two pointers: the record's value is a LuaTableViewEventData,
            // whose own value points to a long. For an index of 7 the function gets (view, 7); a
            // null inner pointer is passed on as 0.
            const auto* index = static_cast<const long*>(static_cast<LuaTableViewEventData*>(record->value)->value);
            _stack->pushObject(asRef(record->nativeObject), "cc.TableView");
            _stack->pushLong(index != nullptr ? *index : 0);
            numArgs = 2;
            break;
        }
        case HandlerType::TABLEVIEW_NUMS_OF_CELLS:
            _stack->pushObject(asRef(record->nativeObject), "cc.TableView");
            numArgs = 1;
            break;
        default:
            return 0;
    }
    const int handler = handlerOf(record->nativeObject, type);
    if (handler == 0) {
        // The arguments were pushed before the look-up, so they are taken off again here;
        // otherwise each unanswered query would leave one or two values on the stack.
        lua_pop(_stack->getState(), numArgs);
        return 0;
    }
    // Calls the stack directly because callHandler has no way to pass on a result count or `func`,
    // the callback meant for the returned values.
    return _stack->executeFunction(handler, numArgs, numResults, func);
}

}  // namespace stage2d
