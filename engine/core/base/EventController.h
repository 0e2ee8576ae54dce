#pragma once

#include "core/base/Event.h"

#include <cstdint>

namespace stage2d {

class Controller;

// A game controller connected or disconnected, a key of it changed, or an
// axis of it moved. The controller is not owned.
class EventController : public Event {
public:
    enum class ControllerEventType : int32_t {
        CONNECTION = 0,
        BUTTON_STATUS_CHANGED = 1,
        AXIS_STATUS_CHANGED = 2,
    };

    // A key or axis event: its code.
    EventController(ControllerEventType type, Controller* controller, int keyCode);
    // A connection event: whether the controller is now connected.
    EventController(ControllerEventType type, Controller* controller, bool isConnected);

    ControllerEventType getControllerEventType() const { return _controllerEventType; }
    Controller* getController() const { return _controller; }
    // The key code of a key event, the axis code of an axis event.
    int getKeyCode() const { return _keyCode; }
    bool isConnected() const { return _isConnected; }

private:
    ControllerEventType _controllerEventType;
    Controller* _controller;
    int _keyCode = 0;
    bool _isConnected = true;
};

}  // namespace stage2d
