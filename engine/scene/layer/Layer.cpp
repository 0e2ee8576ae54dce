/*
 * Turns a layer's input switches into event listeners and passes what they hear to virtual
 * operations that a subclass can override. Switching on creates a listener, retains it in its slot
 * and adds it to the node's dispatcher; switching off undoes this through removeListener. The base
 * operations wrap the input in a data object on the stack and send it to the script engine,
 * depending on the layer's script type. A switch keeps its flag even when there is no dispatcher,
 * so a switch can be on with a null listener.
 */
#include "scene/layer/Layer.h"

#include "core/base/EventListenerAcceleration.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerTouch.h"
#include "foundation/base/StringUtils.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "foundation/script/ScriptEvent.h"
#include "platform/desktop/Device.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

#include <cstdio>

namespace stage2d {

namespace {

// Answers 0 when no engine is installed, which touchBegan reads as a touch not claimed. The event
// and the callers' data live on the stack, so the pointers hold only for the duration of the call.
int sendToScripts(ScriptEventKind kind, void* data) {
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    if (engine == nullptr) return 0;
    ScriptEvent event(kind, data);
    return engine->sendEvent(&event);
}

}  // namespace

// A failed init deletes the layer directly, as nothing else refers to it yet. On success the layer
// is autoreleased, so a caller that wants to keep it must retain it or add it to a parent.
Layer* Layer::create() {
    auto* layer = new Layer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

Layer::Layer() {
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

std::string Layer::getDescription() const {
    char text[48];
    // The longest int takes 11 characters, so the text needs at most 28 bytes with its terminator
    // and is never cut.
    std::snprintf(text, sizeof text, "<Layer | Tag = %d>", _tag);
    return text;
}

// Gives back the references taken by addOwnListener; a slot is null when its switch has no
// listener.
Layer::~Layer() {
    for (EventListener* listener : {_touchListener, _keyboardListener, _accelerationListener}) {
        if (listener != nullptr) listener->release();
    }
}

// The slot is passed by reference so that it can be cleared, which makes a second call do nothing.
// The layer's own reference is released last, keeping the listener alive while the dispatcher lets
// go of it.
void Layer::removeListener(EventListener*& listener) {
    if (listener == nullptr) return;
    if (_eventDispatcher != nullptr) _eventDispatcher->removeEventListener(listener);
    listener->release();
    listener = nullptr;
}

// The slot is overwritten without releasing what it held, so callers must empty it first or the
// old listener would leak.
void Layer::addOwnListener(EventListener*& slot, EventListener* listener) {
    listener->retain();
    slot = listener;
    // A script may have taken the node's dispatcher away: the listener is
    // kept, and hears nothing.
    if (_eventDispatcher != nullptr) _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
}

// An unchanged value returns at once, so calling this again with true does not rebuild the
// listener. The mode and the swallow setting are read only while a listener is being made.
void Layer::setTouchEnabled(bool enabled) {
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (!enabled) {
        removeListener(_touchListener);
        return;
    }
    if (_touchListener != nullptr || _eventDispatcher == nullptr) return;
    if (_touchMode == TouchMode::ONE_BY_ONE) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(_swallowsTouches);
        // The callbacks capture the bare layer pointer without retaining it, and call virtual
        // operations, so a subclass override is what runs. Of the four, only touchBegan returns an
        // answer to the listener.
        listener->touchBegan = [this](Touch* t, Event* e) { return touchBegan(t, e); };
        listener->touchMoved = [this](Touch* t, Event* e) { touchMoved(t, e); };
        listener->touchEnded = [this](Touch* t, Event* e) { touchEnded(t, e); };
        listener->touchCancelled = [this](Touch* t, Event* e) { touchCancelled(t, e); };
        addOwnListener(_touchListener, listener);
    } else {
        // The swallow setting is not passed on in this mode.
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->touchesBegan = [this](const std::vector<Touch*>& t, Event* e) { touchesBegan(t, e); };
        listener->touchesMoved = [this](const std::vector<Touch*>& t, Event* e) { touchesMoved(t, e); };
        listener->touchesEnded = [this](const std::vector<Touch*>& t, Event* e) { touchesEnded(t, e); };
        listener->touchesCancelled = [this](const std::vector<Touch*>& t, Event* e) { touchesCancelled(t, e); };
        addOwnListener(_touchListener, listener);
    }
}

// While touch is on, the switch goes off and on again because setTouchEnabled ignores an unchanged
// value. While it is off, the mode is just stored for the next time touch is enabled.
void Layer::setTouchMode(TouchMode mode) {
    if (mode == _touchMode) return;
    _touchMode = mode;
    if (_touchEnabled) {  // the listener of the other kind replaces the old one
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

// A live listener received the old value when it was made, so it is rebuilt in the same way as for
// a mode change.
void Layer::setSwallowsTouches(bool swallowsTouches) {
    if (swallowsTouches == _swallowsTouches) return;
    _swallowsTouches = swallowsTouches;
    if (_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

// The device is switched before the dispatcher is checked, so it follows the flag even when no
// listener can be made. Removing the old listener in both directions leaves the slot empty for
// addOwnListener.
void Layer::setAccelerometerEnabled(bool enabled) {
    if (enabled == _accelerometerEnabled) return;
    _accelerometerEnabled = enabled;
    Device::setAccelerometerEnabled(enabled);
    removeListener(_accelerationListener);
    if (!enabled || _eventDispatcher == nullptr) return;
    addOwnListener(_accelerationListener,
                   EventListenerAcceleration::create([this](Acceleration* a, Event* e) { accelerated(a, e); }));
}

// The interval is not stored: a call made while the accelerometer is off or the layer is not
// running has no later effect.
void Layer::setAccelerometerInterval(double interval) {
    if (_accelerometerEnabled && _running) Device::setAccelerometerInterval(static_cast<float>(interval));
}

void Layer::setKeyboardEnabled(bool enabled) {
    if (enabled == _keyboardEnabled) return;
    _keyboardEnabled = enabled;
    removeListener(_keyboardListener);
    if (!enabled || _eventDispatcher == nullptr) return;
    auto* listener = EventListenerKeyboard::create();
    listener->keyPressed = [this](EventKeyboard::KeyCode k, Event* e) { keyPressed(k, e); };
    listener->keyReleased = [this](EventKeyboard::KeyCode k, Event* e) { keyReleased(k, e); };
    addOwnListener(_keyboardListener, listener);
}

// Without the Lua script type every touch is claimed. With it, a nonzero answer from the script
// claims the touch, and 0 declines it.
bool Layer::touchBegan(Touch* touch, Event* event) {
    if (_scriptType != static_cast<int>(ScriptType::LUA)) return true;
    TouchEventData data(kTouchBegan, this, touch, event);
    return sendToScripts(ScriptEventKind::TOUCH, &data) != 0;
}

void Layer::touchMoved(Touch* touch, Event* event) {
    if (_scriptType != static_cast<int>(ScriptType::LUA)) return;
    TouchEventData data(kTouchMoved, this, touch, event);
    sendToScripts(ScriptEventKind::TOUCH, &data);
}

void Layer::touchEnded(Touch* touch, Event* event) {
    if (_scriptType != static_cast<int>(ScriptType::LUA)) return;
    TouchEventData data(kTouchEnded, this, touch, event);
    sendToScripts(ScriptEventKind::TOUCH, &data);
}

void Layer::touchCancelled(Touch* touch, Event* event) {
    if (_scriptType != static_cast<int>(ScriptType::LUA)) return;
    TouchEventData data(kTouchCancelled, this, touch, event);
    sendToScripts(ScriptEventKind::TOUCH, &data);
}

// The whole batch goes out as one event, and unlike touchBegan the script's answer is dropped.
void Layer::touchesBegan(const std::vector<Touch*>& touches, Event* event) {
    if (_scriptType != static_cast<int>(ScriptType::LUA)) return;
    TouchesEventData data(kTouchBegan, this, touches, event);
    sendToScripts(ScriptEventKind::TOUCHES, &data);
}

void Layer::touchesMoved(const std::vector<Touch*>& touches, Event* event) {
    if (_scriptType != static_cast<int>(ScriptType::LUA)) return;
    TouchesEventData data(kTouchMoved, this, touches, event);
    sendToScripts(ScriptEventKind::TOUCHES, &data);
}

void Layer::touchesEnded(const std::vector<Touch*>& touches, Event* event) {
    if (_scriptType != static_cast<int>(ScriptType::LUA)) return;
    TouchesEventData data(kTouchEnded, this, touches, event);
    sendToScripts(ScriptEventKind::TOUCHES, &data);
}

void Layer::touchesCancelled(const std::vector<Touch*>& touches, Event* event) {
    if (_scriptType != static_cast<int>(ScriptType::LUA)) return;
    TouchesEventData data(kTouchCancelled, this, touches, event);
    sendToScripts(ScriptEventKind::TOUCHES, &data);
}

// Any script type other than NONE is served here, whereas the touch operations serve Lua alone.
void Layer::accelerated(Acceleration* acceleration, Event*) {
    if (_scriptType == static_cast<int>(ScriptType::NONE)) return;
    BasicScriptData data(this, acceleration);
    sendToScripts(ScriptEventKind::ACCELEROMETER, &data);
}

// Presses are not forwarded to scripts; a subclass that needs them overrides this.
void Layer::keyPressed(EventKeyboard::KeyCode, Event*) {}

// Scripts hear about a key when it is released, with the key code as a plain int.
void Layer::keyReleased(EventKeyboard::KeyCode keyCode, Event*) {
    if (_scriptType == static_cast<int>(ScriptType::NONE)) return;
    KeypadEventData data(static_cast<int>(keyCode), this);
    sendToScripts(ScriptEventKind::KEYPAD, &data);
}

}  // namespace stage2d
