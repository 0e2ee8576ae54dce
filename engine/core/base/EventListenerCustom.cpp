#include "core/base/EventListenerCustom.h"

namespace stage2d {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName, const CustomCallback& callback) {
    return createWith<EventListenerCustom>(eventName, callback);
}

bool EventListenerCustom::init(const ListenerID& listenerId, const CustomCallback& callback) {
    auto listener = [this](Event* event) {
        // A custom listener may carry a fixed id ("__cc_keyboard", ...): only
        // custom events are read as such.
        if (!event || event->getType() != Event::Type::CUSTOM || !customEvent) return;
        customEvent(static_cast<EventCustom*>(event));
    };
    if (!EventListener::init(Type::CUSTOM, listenerId, listener)) return false;
    customEvent = callback;
    return true;
}

bool EventListenerCustom::checkAvailable() { return EventListener::checkAvailable() && static_cast<bool>(customEvent); }

EventListenerCustom* EventListenerCustom::clone() { return create(_listenerID, customEvent); }

}  // namespace stage2d
