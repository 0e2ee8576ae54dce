/*
 * Turns one generic controller event into a call to at most one of six callbacks, chosen by the
 * event's type and, for keys, by comparing the controller's present and previous status. The
 * callbacks are public members read at delivery, so they are assigned after create and may be
 * changed at any time. An empty one is skipped.
 */
#include "core/base/EventListenerController.h"

#include "core/base/Controller.h"
#include "core/base/EventController.h"

namespace stage2d {

const std::string EventListenerController::LISTENER_ID = "__cc_controller";

EventListenerController* EventListenerController::create() { return createWith<EventListenerController>(); }

bool EventListenerController::init() {
    auto listener = [this](Event* event) {
        if (!event || event->getType() != Event::Type::GAME_CONTROLLER) return;
        auto* controllerEvent = static_cast<EventController*>(event);
        Controller* controller = controllerEvent->getController();
        const int code = controllerEvent->getKeyCode();
        switch (controllerEvent->getControllerEventType()) {
            case EventController::ControllerEventType::CONNECTION: {
                // Only the callback of the case at hand is tried.
                const ConnectionCallback& callback = controllerEvent->isConnected() ? connected : disconnected;
                if (callback) callback(controller, event);
                break;
            }
            // The event carries only the key code; whether it was pressed, released or held is
            // read from the controller, so a null one ends the case here. The other two cases pass
            // a null controller on to the callback.
            case EventController::ControllerEventType::BUTTON_STATUS_CHANGED: {
                if (controller == nullptr) break;
                const bool now = controller->keyStatus(code).isPressed;
                const bool before = controller->previousKeyStatus(code).isPressed;
                // Pressed now but not before is keyDown, the reverse is keyUp, and pressed both
                // times is keyRepeat; not pressed either time calls nothing. An empty keyDown does
                // not let a fresh press reach another callback, since the later conditions both
                // need the key to have been pressed before.
                if (keyDown && now && !before) {
                    keyDown(controller, code, event);
                } else if (keyUp && !now && before) {
                    keyUp(controller, code, event);
                } else if (keyRepeat && now && before) {
                    keyRepeat(controller, code, event);
                }
                break;
            }
            case EventController::ControllerEventType::AXIS_STATUS_CHANGED:
                if (axisEvent) axisEvent(controller, code, event);
                break;
            default:
                break;
        }
    };
    return EventListener::init(Type::GAME_CONTROLLER, LISTENER_ID, listener);
}

// True even with no callback set, so the listener can be registered first and given its callbacks
// later.
bool EventListenerController::checkAvailable() { return true; }

EventListenerController* EventListenerController::clone() { return nullptr; }

}  // namespace stage2d
