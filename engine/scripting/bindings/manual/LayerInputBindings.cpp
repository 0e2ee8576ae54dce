/*
 * Gives cc.Layer its script functions for touch, keyboard and accelerometer input. The state of
 * each layer lives in a dictionary kept as its user object: setters write flags and listeners
 * there, getters read them back. Enabling a kind of input creates a native listener whose
 * callbacks wrap the event with the layer and send it to the script engine, while script handlers
 * are kept apart in ScriptHandlerMgr under the layer and a kind. So a script needs both steps,
 * registering a handler and enabling the input. Changing touch mode, priority or swallowing while
 * touch is on replaces the listener, because those values are read only when one is built.
 */
#include "scripting/bindings/manual/LayerInputBindings.h"
#include "foundation/base/NumberConversions.h"

#include <lua.hpp>

#include "core/base/EventListenerAcceleration.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerTouch.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Dictionary.h"
#include "foundation/deprecated/Integer.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "foundation/script/ScriptEvent.h"
#include "platform/desktop/Device.h"
#include "scene/director/EventDispatcher.h"
#include "scene/layer/Layer.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace stage2d::bindings {

namespace {

using Kind = ScriptHandlerMgr::HandlerType;

constexpr const char* kCountMessage1 = "%s has wrong number of arguments: %d, was expecting %d\n";

// Dictionary keys.
constexpr const char* kTouchMode = "touchMode";
// Stored as an __Integer 0 or 1, unlike the enabled flags, which are __Bool.
// setTouchEnabledForLayer reads it through integerOf, which would take a __Bool for absent.
constexpr const char* kSwallowTouches = "swallowTouches";
// Absent means 0, the layer's place in the scene graph; other values are fixed dispatcher
// priorities.
constexpr const char* kPriority = "priority";
constexpr const char* kTouchEnabled = "touchEnabled";
// At most one of this key and the next is filled by setTouchEnabledForLayer, which clears both
// before it stores a new listener.
constexpr const char* kAllAtOnce = "touchListenerAllAtOnce";
constexpr const char* kOneByOne = "touchListenerOneByOne";
// Our own key: see ListenerRemoval.
constexpr const char* kTouchRemoval = "touchListenerRemoval";
constexpr const char* kKeyboardEnabled = "keyboardEnabled";
constexpr const char* kKeyboardListener = "keyboardListener";
constexpr const char* kAccelerometerEnabled = "accelerometerEnabled";
constexpr const char* kAccListener = "accListener";

// luaL_error does not return; the int result only lets callers write "return wrongCount(...)". The
// counts passed in leave out the receiver at index 1.
int wrongCount(lua_State* L, const char* scriptName, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, kCountMessage1, scriptName, argc, expected);
#pragma GCC diagnostic pop
}

// A touch listener at a fixed priority is bound to no node, so nothing would
// remove it when the layer its callbacks name is destroyed. This record, kept
// in the layer's settings, takes it out of the dispatcher when the settings
// go (with the layer) or when the listener is replaced.
class ListenerRemoval : public Ref {
public:
    // Both objects are retained because the destructor uses them, possibly after other owners have
    // let them go.
    ListenerRemoval(EventDispatcher* dispatcher, EventListener* listener)
        : _dispatcher(dispatcher), _listener(listener) {
        _dispatcher->retain();
        _listener->retain();
    }
    ~ListenerRemoval() override {
        // Removal comes before the releases: either release may destroy its object, and the
        // dispatcher needs both alive here.
        _dispatcher->removeEventListener(_listener);
        _listener->release();
        _dispatcher->release();
    }

private:
    // Both pointers are owned references, taken in the constructor and given up in the destructor.
    EventDispatcher* _dispatcher;
    EventListener* _listener;
};

// Without an installed script engine the result is 0, which a touch-began callback turns into "not
// claimed". The data is passed by pointer to the caller's stack object, so it is valid only during
// this call.
int sendToScripts(ScriptEventKind kind, void* data) {
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    if (engine == nullptr) return 0;
    ScriptEvent event(kind, data);
    return engine->sendEvent(&event);
}

// The layer's settings: its user object when that is a dictionary. With
// `create`, a layer without user object gets an empty one. A user object of
// another kind (set by a script) is left alone and never read as settings.
__Dictionary* settingsOf(Layer* layer, bool create) {
    Ref* object = layer->getUserObject();
    if (object == nullptr && create) {
        __Dictionary* settings = __Dictionary::create();
        layer->setUserObject(settings);
        return settings;
    }
    // A null object, or one that is not a dictionary, gives null here. Callers must check for it
    // even after asking for creation, since a foreign user object is not replaced.
    return dynamic_cast<__Dictionary*>(object);
}

// Only an __Integer counts; a missing key or a value of another type gives `absent`.
int integerOf(const __Dictionary* settings, const char* key, int absent) {
    const auto* value = dynamic_cast<const __Integer*>(settings->objectForKey(key));
    return value ? value->getValue() : absent;
}

// Accepts both stored forms, __Bool for the enabled flags and __Integer for swallowing. A missing
// key or another type reads as false.
bool isTrue(const __Dictionary* settings, const char* key) {
    const Ref* value = settings->objectForKey(key);
    if (const auto* flag = dynamic_cast<const __Bool*>(value)) return flag->getValue();
    if (const auto* number = dynamic_cast<const __Integer*>(value)) return number->getValue() != 0;
    return false;
}

// Null when the key is missing or holds something other than a listener. The pointer is borrowed
// from the dictionary, so removing the key may end its life.
EventListener* listenerOf(const __Dictionary* settings, const char* key) {
    return dynamic_cast<EventListener*>(settings->objectForKey(key));
}

// Builds a listener but does not add it to a dispatcher. The callbacks capture the layer as a raw
// pointer, so the listener must be out of the dispatcher before the layer is destroyed: scene
// graph binding or a ListenerRemoval record sees to that.
EventListener* touchListenerFor(Layer* layer, bool oneByOne, bool swallow) {
    if (oneByOne) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->touchBegan = [layer](Touch* touch, Event* event) {
            TouchEventData data(kTouchBegan, layer, touch, event);
            // A nonzero answer from the script claims the touch; one-by-one listeners get the
            // later moved, ended and cancelled events only for claimed touches.
            return sendToScripts(ScriptEventKind::TOUCH, &data) != 0;
        };
        // Makes one callback per action. The inner lambda copies the layer and action, because it
        // outlives this call and the local `forward`.
        const auto forward = [layer](int action) {
            return [layer, action](Touch* touch, Event* event) {
                TouchEventData data(action, layer, touch, event);
                sendToScripts(ScriptEventKind::TOUCH, &data);
            };
        };
        listener->touchMoved = forward(kTouchMoved);
        listener->touchEnded = forward(kTouchEnded);
        listener->touchCancelled = forward(kTouchCancelled);
        return listener;
    }
    auto* listener = EventListenerTouchAllAtOnce::create();
    const auto forward = [layer](int action) {
        // All touches of one event go to the script in a single call. There is no claim result
        // here, so `swallow` plays no part in this form.
        return [layer, action](const std::vector<Touch*>& touches, Event* event) {
            TouchesEventData data(action, layer, touches, event);
            sendToScripts(ScriptEventKind::TOUCHES, &data);
        };
    };
    listener->touchesBegan = forward(kTouchBegan);
    listener->touchesMoved = forward(kTouchMoved);
    listener->touchesEnded = forward(kTouchEnded);
    listener->touchesCancelled = forward(kTouchCancelled);
    return listener;
}

}  // namespace

// Replaces rather than adds: an existing listener is taken out first, so enabling twice leaves one
// listener. It does nothing for a null layer or when the user object is not a dictionary.
void setTouchEnabledForLayer(Layer* layer, bool enabled) {
    if (layer == nullptr) return;
    __Dictionary* settings = settingsOf(layer, true);
    if (settings == nullptr) return;
    // The flag is stored before the dispatcher is checked, so isTouchEnabled reports the request
    // even if no listener could be made.
    settings->setObject(__Bool::create(enabled), kTouchEnabled);
    EventListener* allAtOnce = listenerOf(settings, kAllAtOnce);
    EventListener* oneByOne = listenerOf(settings, kOneByOne);
    // The three values fall back to 0 when absent: all touches at once, no swallowing, scene graph
    // order. A listener takes them in here and does not follow later changes by itself.
    const int mode = integerOf(settings, kTouchMode, 0);
    const bool swallow = integerOf(settings, kSwallowTouches, 0) != 0;
    const int priority = integerOf(settings, kPriority, 0);
    EventDispatcher* dispatcher = layer->getEventDispatcher();
    if (dispatcher != nullptr && (allAtOnce != nullptr || oneByOne != nullptr)) {
        // The dispatcher lets go before the keys are removed, since the dictionary may hold the
        // last reference behind these raw pointers.
        dispatcher->removeEventListener(allAtOnce);
        dispatcher->removeEventListener(oneByOne);
        settings->removeObjectForKey(kAllAtOnce);
        settings->removeObjectForKey(kOneByOne);
        // Dropping the record runs its destructor, which asks the dispatcher once more to remove
        // the listener; its own reference keeps the listener alive until then.
        settings->removeObjectForKey(kTouchRemoval);
    }
    if (!enabled || dispatcher == nullptr) return;
    EventListener* listener = touchListenerFor(layer, mode != 0, swallow);
    // The dispatcher keeps priority 0 for scene graph listeners. For example, -10 gives a
    // fixed-priority listener with a removal record, while 0 binds the listener to the layer and
    // needs no record.
    if (priority != 0) {
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
        auto* removal = new ListenerRemoval(dispatcher, listener);
        settings->setObject(removal, kTouchRemoval);
        // Gives up the reference from `new`, leaving the dictionary as the owner. Removing the key
        // or destroying the settings then triggers the removal.
        removal->release();
    } else {
        dispatcher->addEventListenerWithSceneGraphPriority(listener, layer);
    }
    // The key follows the same mode test that chose the listener's type, so the next call finds it
    // and can remove it.
    settings->setObject(listener, mode != 0 ? kOneByOne : kAllAtOnce);
}

namespace {

// When touch is on, the listener is made again from the new settings.
void rebuild(Layer* layer, const __Dictionary* settings) {
    // With touch off nothing is built; the changed settings wait for the next
    // setTouchEnabled(true). With touch on, the flag goes to false and back to true, so it ends as
    // it began.
    if (isTrue(settings, kTouchEnabled)) {
        setTouchEnabledForLayer(layer, false);
        setTouchEnabledForLayer(layer, true);
    }
}

Layer* self(lua_State* L, const char* functionName) { return receiver<Layer>(L, "cc.Layer", functionName); }

// The layer's own input handlers, an older way than the listeners of the
// event dispatcher.
// @script cc.Layer:registerScriptTouchHandler
//   obj:registerScriptTouchHandler(handler: function)
//   obj:registerScriptTouchHandler(handler: function, multiTouch: boolean, priority: integer, swallow: boolean)
//   calls handler(event: string, x: number, y: number) -> boolean (began only)
//   Events "began" (return true to claim the touch), "moved", "ended", "cancelled", in design points. With
//   multiTouch true the handler gets (event, {x1, y1, id1, x2, ...}) for all touches at once. Touches
//   reach it once setTouchEnabled(true); the later arguments are optional from the right (priority 0:
//   the layer's place in the scene).
int registerScriptTouchHandler(lua_State* L) {
    // The receiver sits at index 1, so the script's arguments start at index 2 and argc leaves the
    // receiver out.
    Layer* layer = self(L, "registerScriptTouchHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc < 1 || argc > 4) return wrongCount(L, "cc.Layer:registerScriptTouchHandler", argc, 1);
    const bool multiTouch = argc >= 2 && lua_toboolean(L, 3);
    // lua_tointeger gives 0 for a value that is not a number, which selects scene graph order.
    const int priority = argc >= 3 ? static_cast<int>(lua_tointeger(L, 4)) : 0;
    // Swallowing is on unless the fourth argument is given and is false; an explicit nil there
    // still means true.
    const bool swallow = argc == 4 ? (lua_isnoneornil(L, 5) || lua_toboolean(L, 5)) : true;
    __Dictionary* settings = settingsOf(layer, true);
    if (settings == nullptr) return 0;
    const int mode = multiTouch ? 0 : 1;
    // Only values that differ are stored, and each change rebuilds an active listener. On a layer
    // without settings, a call with just a handler compares mode 1 with the absent 0 and stores 1,
    // finds priority 0 equal to the absent 0 and stores nothing, then stores 1 for swallowing, as
    // none was stored and the default is true.
    if (mode != integerOf(settings, kTouchMode, 0)) {
        settings->setObject(__Integer::create(mode), kTouchMode);
        rebuild(layer, settings);
    }
    if (priority != integerOf(settings, kPriority, 0)) {
        settings->setObject(__Integer::create(priority), kPriority);
        rebuild(layer, settings);
    }
    const Ref* stored = settings->objectForKey(kSwallowTouches);
    // A missing value counts as false, so it is written only when swallowing is wanted; a stored
    // value is rewritten only when it differs.
    if ((stored == nullptr && swallow) || (stored != nullptr && isTrue(settings, kSwallowTouches) != swallow)) {
        settings->setObject(__Integer::create(swallow ? 1 : 0), kSwallowTouches);
        rebuild(layer, settings);
    }
    // Anything but a function is ignored without an error, although the settings above have
    // already been changed. The function is kept as an id, not as a stack value.
    if (lua_isfunction(L, 2))
        ScriptHandlerMgr::getInstance()->addObjectHandler(layer, toluafix_ref_function(L, 2, 0), Kind::TOUCHES);
    return 0;
}

// @script cc.Layer:unregisterScriptTouchHandler cc.Layer:unregisterScriptKeypadHandler
// @script cc.Layer:unregisterScriptAccelerateHandler
//   obj:unregisterScriptTouchHandler()
int unregisterScriptTouchHandler(lua_State* L) {
    Layer* layer = self(L, "unregisterScriptTouchHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, "cc.Layer:unregisterScriptTouchHandler", argc, 0);
    // Asks without creating: a layer that has no settings has no listener to remove, only perhaps
    // a handler.
    const __Dictionary* settings = settingsOf(layer, false);
    if (settings != nullptr && layer->getEventDispatcher() != nullptr) {
        // Only the dispatcher lets go here. The flag and the listener entries stay in the
        // settings, so isTouchEnabled keeps its answer. A new listener comes with the next
        // setTouchEnabled(true), or with a rebuild when a setting changes.
        layer->getEventDispatcher()->removeEventListener(listenerOf(settings, kAllAtOnce));
        layer->getEventDispatcher()->removeEventListener(listenerOf(settings, kOneByOne));
    }
    ScriptHandlerMgr::getInstance()->removeObjectHandler(layer, Kind::TOUCHES);
    return 0;
}

template <Kind kKind>
int registerHandler(lua_State* L, const char* scriptName) {
    // Shared by the keypad and accelerometer kinds. It touches no settings and no listener, so
    // registering alone does not start events.
    Layer* layer = self(L, scriptName);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, scriptName, argc, 1);
    if (lua_isfunction(L, 2))
        ScriptHandlerMgr::getInstance()->addObjectHandler(layer, toluafix_ref_function(L, 2, 0), kKind);
    return 0;
}

template <Kind kKind>
int unregisterHandler(lua_State* L, const char* scriptName, const char* listenerKey) {
    Layer* layer = self(L, scriptName);
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, scriptName, argc, 0);
    const __Dictionary* settings = settingsOf(layer, false);
    // The listener is taken out of the dispatcher but stays under its key, and the enabled flag is
    // unchanged; enabling that input again makes a fresh listener.
    if (settings != nullptr && layer->getEventDispatcher() != nullptr)
        layer->getEventDispatcher()->removeEventListener(listenerOf(settings, listenerKey));
    ScriptHandlerMgr::getInstance()->removeObjectHandler(layer, kKind);
    return 0;
}

// @script cc.Layer:registerScriptKeypadHandler
//   obj:registerScriptKeypadHandler(handler: function)
//   calls handler(event: string)
//   "backClicked" for Escape, "menuClicked" for the Menu key, once setKeyboardEnabled(true); other keys
//   do not reach it (a keyboard listener hears every key).
// @script cc.Layer:registerScriptAccelerateHandler
//   obj:registerScriptAccelerateHandler(handler: function)
//   calls handler(x: number, y: number, z: number, timestamp: number)
//   Once setAccelerometerEnabled(true); the desktop has no accelerometer.
int registerScriptKeypadHandler(lua_State* L) {
    return registerHandler<Kind::KEYPAD>(L, "cc.Layer:registerScriptKeypadHandler");
}
int unregisterScriptKeypadHandler(lua_State* L) {
    // The key must be the one setKeyboardEnabled stores its listener under, or the wrong entry
    // would be looked up.
    return unregisterHandler<Kind::KEYPAD>(L, "cc.Layer:unregisterScriptKeypadHandler", kKeyboardListener);
}
int registerScriptAccelerateHandler(lua_State* L) {
    return registerHandler<Kind::ACCELEROMETER>(L, "cc.Layer:registerScriptAccelerateHandler");
}
int unregisterScriptAccelerateHandler(lua_State* L) {
    return unregisterHandler<Kind::ACCELEROMETER>(L, "cc.Layer:unregisterScriptAccelerateHandler", kAccListener);
}

// A function of one argument, read by `read` from index 2.
template <class Body>
int withOneArgument(lua_State* L, const char* scriptName, Body body) {
    // Checks the receiver and the count before the body runs. The body reads index 2 through its
    // own captured state, and a return inside it only ends the setter, which gives the script no
    // result.
    Layer* layer = self(L, scriptName);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, scriptName, argc, 1);
    body(layer);
    return 0;
}

// @script cc.Layer:setTouchEnabled cc.Layer:setKeyboardEnabled cc.Layer:setAccelerometerEnabled
// @script cc.Layer:setSwallowsTouches
//   obj:setTouchEnabled(enabled: boolean)
//   Whether the layer's handler of that kind hears events; swallowing keeps a claimed touch from the
//   layers below.
// @script cc.Layer:setTouchMode
//   obj:setTouchMode(mode: integer)
//   0 all touches at once, 1 one by one (the default of registerScriptTouchHandler without multiTouch).
// @script cc.Layer:setAccelerometerInterval
//   obj:setAccelerometerInterval(seconds: number)
int setTouchEnabled(lua_State* L) {
    return withOneArgument(L, "cc.Layer:setTouchEnabled",
                           [L](Layer* layer) { setTouchEnabledForLayer(layer, lua_toboolean(L, 2)); });
}

int setTouchMode(lua_State* L) {
    return withOneArgument(L, "cc.Layer:setTouchMode", [L](Layer* layer) {
        // lua_tonumber gives 0 for a value that is not a number, which selects all touches at
        // once. Other nonzero modes work like 1, but getTouchMode returns the number as stored.
        const int mode = stage2d::truncateToInt32(lua_tonumber(L, 2));
        __Dictionary* settings = settingsOf(layer, true);
        if (settings == nullptr || mode == integerOf(settings, kTouchMode, 0)) return;
        settings->setObject(__Integer::create(mode), kTouchMode);
        rebuild(layer, settings);
    });
}

int setSwallowsTouches(lua_State* L) {
    return withOneArgument(L, "cc.Layer:setSwallowsTouches", [L](Layer* layer) {
        const bool swallow = lua_toboolean(L, 2);
        __Dictionary* settings = settingsOf(layer, true);
        if (settings == nullptr) return;
        const Ref* stored = settings->objectForKey(kSwallowTouches);
        // Skips the rebuild when nothing changes. With no stored value, false returns here and
        // true stores 1; with 1 stored, true returns here and false stores 0.
        if ((stored == nullptr && !swallow) || (stored != nullptr && isTrue(settings, kSwallowTouches) == swallow))
            return;
        settings->setObject(__Integer::create(swallow ? 1 : 0), kSwallowTouches);
        rebuild(layer, settings);
    });
}

int setKeyboardEnabled(lua_State* L) {
    return withOneArgument(L, "cc.Layer:setKeyboardEnabled", [L](Layer* layer) {
        const bool enabled = lua_toboolean(L, 2);
        __Dictionary* settings = settingsOf(layer, true);
        if (settings == nullptr) return;
        // Recorded before the dispatcher check, so isKeyboardEnabled reports the request in either
        // case.
        settings->setObject(__Bool::create(enabled), kKeyboardEnabled);
        EventDispatcher* dispatcher = layer->getEventDispatcher();
        if (dispatcher == nullptr) return;
        // The old listener goes first; otherwise enabling twice would send each key to the script
        // twice.
        dispatcher->removeEventListener(listenerOf(settings, kKeyboardListener));
        if (!enabled) return;
        auto* listener = EventListenerKeyboard::create();
        // Presses are heard but send nothing; the script event goes out on release.
        listener->keyPressed = [](EventKeyboard::KeyCode, Event*) {};
        listener->keyReleased = [layer](EventKeyboard::KeyCode code, Event*) {
            KeypadEventData data(static_cast<int>(code), layer);
            sendToScripts(ScriptEventKind::KEYPAD, &data);
        };
        // Bound to the layer in the scene graph, so the dispatcher drops the listener with the
        // node that its callback captures.
        dispatcher->addEventListenerWithSceneGraphPriority(listener, layer);
        // Kept under its key so that a later enable, disable or unregister can find and remove it.
        settings->setObject(listener, kKeyboardListener);
    });
}

int setAccelerometerEnabled(lua_State* L) {
    return withOneArgument(L, "cc.Layer:setAccelerometerEnabled", [L](Layer* layer) {
        const bool enabled = lua_toboolean(L, 2);
        __Dictionary* settings = settingsOf(layer, true);
        if (settings == nullptr) return;
        settings->setObject(__Bool::create(enabled), kAccelerometerEnabled);
        EventDispatcher* dispatcher = layer->getEventDispatcher();
        if (dispatcher != nullptr) dispatcher->removeEventListener(listenerOf(settings, kAccListener));
        // The device switch takes no layer, so it is not a per-layer state. It is set even without
        // a dispatcher, when no listener can be made.
        Device::setAccelerometerEnabled(enabled);
        if (!enabled || dispatcher == nullptr) return;
        // Passes the layer and the reading together, with the layer telling the script engine
        // whose handler is meant.
        auto* listener = EventListenerAcceleration::create([layer](Acceleration* acceleration, Event*) {
            BasicScriptData data(layer, acceleration);
            sendToScripts(ScriptEventKind::ACCELEROMETER, &data);
        });
        dispatcher->addEventListenerWithSceneGraphPriority(listener, layer);
        settings->setObject(listener, kAccListener);
    });
}

int setAccelerometerInterval(lua_State* L) {
    // The receiver is checked but not used further: the interval belongs to the device and is not
    // stored in the layer's settings.
    return withOneArgument(L, "cc.Layer:setAccelerometerInterval",
                           [L](Layer*) { Device::setAccelerometerInterval(static_cast<float>(lua_tonumber(L, 2))); });
}

// Getters: nothing when the layer has no settings.
template <class Push>
int getter(lua_State* L, const char* scriptName, Push push) {
    Layer* layer = self(L, scriptName);
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, scriptName, argc, 0);
    // Asking must not attach a user object, so nothing is created. Without settings the script
    // gets no value at all, which differs from false or 0.
    const __Dictionary* settings = settingsOf(layer, false);
    if (settings == nullptr) return 0;
    // `push` must leave exactly one value on the Lua stack, because the count returned below is
    // fixed at 1.
    push(settings);
    return 1;
}

// @script cc.Layer:isTouchEnabled cc.Layer:isSwallowsTouches cc.Layer:isKeyboardEnabled
// @script cc.Layer:isAccelerometerEnabled
//   obj:isTouchEnabled() -> boolean
// @script cc.Layer:getTouchMode
//   obj:getTouchMode() -> integer
//   0 all at once, 1 one by one.
int isTouchEnabled(lua_State* L) {
    return getter(L, "cc.Layer:isTouchEnabled",
                  [L](const __Dictionary* s) { lua_pushboolean(L, isTrue(s, kTouchEnabled)); });
}
int getTouchMode(lua_State* L) {
    // Reads 0 when settings exist without a mode; after registerScriptTouchHandler(handler) alone
    // it reads 1, since that call stores one-by-one mode.
    return getter(L, "cc.Layer:getTouchMode",
                  [L](const __Dictionary* s) { lua_pushinteger(L, integerOf(s, kTouchMode, 0)); });
}
int isSwallowsTouches(lua_State* L) {
    return getter(L, "cc.Layer:isSwallowsTouches",
                  [L](const __Dictionary* s) { lua_pushboolean(L, isTrue(s, kSwallowTouches)); });
}
int isKeyboardEnabled(lua_State* L) {
    return getter(L, "cc.Layer:isKeyboardEnabled",
                  [L](const __Dictionary* s) { lua_pushboolean(L, isTrue(s, kKeyboardEnabled)); });
}
int isAccelerometerEnabled(lua_State* L) {
    return getter(L, "cc.Layer:isAccelerometerEnabled",
                  [L](const __Dictionary* s) { lua_pushboolean(L, isTrue(s, kAccelerometerEnabled)); });
}

}  // namespace

void storeLayerInputFunctions(lua_State* L) {
    // Pairs each script name with its function. The functions above have internal linkage, so
    // scripts reach them only through this list, and a new one must be added here too.
    storeClassFunctions(L, "cc.Layer",
                        {{"registerScriptTouchHandler", registerScriptTouchHandler},
                         {"unregisterScriptTouchHandler", unregisterScriptTouchHandler},
                         {"registerScriptKeypadHandler", registerScriptKeypadHandler},
                         {"unregisterScriptKeypadHandler", unregisterScriptKeypadHandler},
                         {"registerScriptAccelerateHandler", registerScriptAccelerateHandler},
                         {"unregisterScriptAccelerateHandler", unregisterScriptAccelerateHandler},
                         {"setTouchEnabled", setTouchEnabled},
                         {"isTouchEnabled", isTouchEnabled},
                         {"setTouchMode", setTouchMode},
                         {"getTouchMode", getTouchMode},
                         {"setSwallowsTouches", setSwallowsTouches},
                         {"isSwallowsTouches", isSwallowsTouches},
                         {"setKeyboardEnabled", setKeyboardEnabled},
                         {"isKeyboardEnabled", isKeyboardEnabled},
                         {"setAccelerometerEnabled", setAccelerometerEnabled},
                         {"isAccelerometerEnabled", isAccelerometerEnabled},
                         {"setAccelerometerInterval", setAccelerometerInterval}});
}

}  // namespace stage2d::bindings
