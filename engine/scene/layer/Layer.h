#pragma once

#include "core/base/EventKeyboard.h"
#include "scene/node/Node.h"

#include <vector>

namespace stage2d {

class Acceleration;
class Event;
class EventListener;
class Touch;

// A node that fills the window and can take input. Each input switch (touch,
// accelerometer, keyboard), when on, makes one listener bound to the layer
// with scene-graph priority whose callbacks reach the layer's virtual input
// operations; the base operations hand the input to the script engine when
// the layer was made while a script engine was installed. The layer holds its
// listeners as well as the dispatcher: a script may remove every listener (and
// so free the dispatcher's hold) while the layer still names them. Main thread
// only.
class Layer : public Node {
public:
    enum class TouchMode : int32_t {
        ALL_AT_ONCE = 0,
        ONE_BY_ONE = 1,
    };

    static Layer* create();

    Layer();
    ~Layer() override;
    bool init() override;
    // "<Layer | Tag = %d>".
    std::string getDescription() const override;

    bool isTouchEnabled() const { return _touchEnabled; }
    void setTouchEnabled(bool enabled);
    virtual void setTouchMode(TouchMode mode);
    virtual TouchMode getTouchMode() const { return _touchMode; }
    virtual void setSwallowsTouches(bool swallowsTouches);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }

    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    virtual void setAccelerometerEnabled(bool enabled);
    // Reaches the device only while the accelerometer is on and the layer runs.
    virtual void setAccelerometerInterval(double interval);

    virtual bool isKeyboardEnabled() const { return _keyboardEnabled; }
    virtual void setKeyboardEnabled(bool enabled);
    virtual bool isKeypadEnabled() const { return _keyboardEnabled; }
    virtual void setKeypadEnabled(bool enabled) { setKeyboardEnabled(enabled); }

    // Input the listeners deliver. The touch and key-release operations
    // forward to the script engine when the layer was made under the Lua
    // engine; touchBegan then answers the script's claim (true without one).
    virtual bool touchBegan(Touch* touch, Event* event);
    virtual void touchMoved(Touch* touch, Event* event);
    virtual void touchEnded(Touch* touch, Event* event);
    virtual void touchCancelled(Touch* touch, Event* event);
    virtual void touchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void touchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void touchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void touchesCancelled(const std::vector<Touch*>& touches, Event* event);
    virtual void accelerated(Acceleration* acceleration, Event* event);
    virtual void keyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    virtual void keyReleased(EventKeyboard::KeyCode keyCode, Event* event);

    // The listeners of the switches that are on (null when off); tests and
    // subclasses read them. One a script removed stays here, hearing nothing,
    // until its switch goes off.
    EventListener* getTouchListener() const { return _touchListener; }
    EventListener* getKeyboardListener() const { return _keyboardListener; }
    EventListener* getAccelerationListener() const { return _accelerationListener; }

protected:
    // Takes `listener` out of the dispatcher and lets go of it; null after.
    void removeListener(EventListener*& listener);
    // Holds `listener` in the empty `slot` and adds it for this layer.
    void addOwnListener(EventListener*& slot, EventListener* listener);

    bool _touchEnabled = false;
    bool _accelerometerEnabled = false;
    bool _keyboardEnabled = false;
    EventListener* _touchListener = nullptr;
    EventListener* _keyboardListener = nullptr;
    EventListener* _accelerationListener = nullptr;
    TouchMode _touchMode = TouchMode::ALL_AT_ONCE;
    bool _swallowsTouches = true;
};

}  // namespace stage2d
