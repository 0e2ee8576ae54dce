/*
 * Routes a mouse event to one of four callbacks according to its mouse event type. init registers
 * a single lambda with the base class; the lambda reads the members at dispatch time, so callbacks
 * set after init are still found.
 */
#include "core/base/EventListenerMouse.h"

namespace stage2d {

const std::string EventListenerMouse::LISTENER_ID = "__cc_mouse";

EventListenerMouse* EventListenerMouse::create() { return createWith<EventListenerMouse>(); }

bool EventListenerMouse::init() {
    auto listener = [this](Event* event) {
        if (!event || event->getType() != Event::Type::MOUSE) return;
        auto* mouseEvent = static_cast<EventMouse*>(event);
        // Points at the chosen member, which avoids copying a std::function. The default case
        // returns, so the pointer is set whenever the call after the switch is reached.
        const MouseCallback* callback = nullptr;
        switch (mouseEvent->getMouseEventType()) {
            case EventMouse::MouseEventType::MOUSE_DOWN:
                callback = &mouseDown;
                break;
            case EventMouse::MouseEventType::MOUSE_UP:
                callback = &mouseUp;
                break;
            case EventMouse::MouseEventType::MOUSE_MOVE:
                callback = &mouseMove;
                break;
            case EventMouse::MouseEventType::MOUSE_SCROLL:
                callback = &mouseScroll;
                break;
            default:
                return;
        }
        if (*callback) (*callback)(mouseEvent);
    };
    return EventListener::init(Type::MOUSE, LISTENER_ID, listener);
}

bool EventListenerMouse::checkAvailable() { return true; }

// Only the four callbacks are carried over: the original's lambda captures the original's this.
EventListenerMouse* EventListenerMouse::clone() {
    auto* copy = create();
    if (!copy) return nullptr;
    copy->mouseDown = mouseDown;
    copy->mouseUp = mouseUp;
    copy->mouseMove = mouseMove;
    copy->mouseScroll = mouseScroll;
    return copy;
}

}  // namespace stage2d
