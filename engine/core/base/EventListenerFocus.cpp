/*
 * Hands focus changes to a callback that takes the two widgets, the one losing focus first.
 */
#include "core/base/EventListenerFocus.h"

#include "core/base/EventFocus.h"

namespace stage2d {

const std::string EventListenerFocus::LISTENER_ID = "__cc_focus_event";

EventListenerFocus* EventListenerFocus::create() { return createWith<EventListenerFocus>(); }

bool EventListenerFocus::init() {
    auto listener = [this](Event* event) {
        // The callback may have been cleared after registration.
        if (!event || event->getType() != Event::Type::FOCUS || !focusChanged) return;
        auto* focusEvent = static_cast<EventFocus*>(event);
        focusChanged(focusEvent->getWidgetLoseFocus(), focusEvent->getWidgetGetFocus());
    };
    return EventListener::init(Type::FOCUS, LISTENER_ID, listener);
}

// Since create takes no callback, a fresh listener stays unavailable until focusChanged is
// assigned.
bool EventListenerFocus::checkAvailable() { return static_cast<bool>(focusChanged); }

// Only the callback is carried over: the copy starts enabled, paused and unregistered, even when
// this listener is disabled or registered.
EventListenerFocus* EventListenerFocus::clone() {
    auto* copy = create();
    if (!copy) return nullptr;
    copy->focusChanged = focusChanged;
    return copy;
}

}  // namespace stage2d
