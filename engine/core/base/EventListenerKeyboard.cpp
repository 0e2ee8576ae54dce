/*
 * Turns the base class's single generic callback into two typed ones. init registers a lambda that
 * filters on the event type, then picks keyPressed or keyReleased by the event's pressed state.
 * Both are read only when an event arrives, so they may be assigned or replaced after create.
 */
#include "core/base/EventListenerKeyboard.h"

namespace stage2d {

const std::string EventListenerKeyboard::LISTENER_ID = "__cc_keyboard";

EventListenerKeyboard* EventListenerKeyboard::create() { return createWith<EventListenerKeyboard>(); }

bool EventListenerKeyboard::init() {
    auto listener = [this](Event* event) {
        // Scripts can dispatch a custom event under this id: only a real
        // keyboard event is read as one.
        if (!event || event->getType() != Event::Type::KEYBOARD) return;
        auto* keyboardEvent = static_cast<EventKeyboard*>(event);
        if (keyboardEvent->isPressed()) {
            if (keyPressed) keyPressed(keyboardEvent->getKeyCode(), event);
        } else {
            if (keyReleased) keyReleased(keyboardEvent->getKeyCode(), event);
        }
    };
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, listener);
}

bool EventListenerKeyboard::checkAvailable() { return keyPressed || keyReleased; }

// Goes through create instead of copying the generic callback, whose captured this would still
// point at the original.
EventListenerKeyboard* EventListenerKeyboard::clone() {
    auto* copy = create();
    if (!copy) return nullptr;
    copy->keyPressed = keyPressed;
    copy->keyReleased = keyReleased;
    return copy;
}

}  // namespace stage2d
