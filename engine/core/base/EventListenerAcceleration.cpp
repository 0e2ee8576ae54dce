/*
 * Unpacks acceleration events for a typed callback, which is looked up at each delivery, so
 * assigning accelerationEvent later takes effect without another init.
 */
#include "core/base/EventListenerAcceleration.h"

namespace stage2d {

const std::string EventListenerAcceleration::LISTENER_ID = "__cc_acceleration";

EventListenerAcceleration* EventListenerAcceleration::create(const AccelerationCallback& callback) {
    return createWith<EventListenerAcceleration>(callback);
}

bool EventListenerAcceleration::init(const AccelerationCallback& callback) {
    auto listener = [this](Event* event) {
        if (!event || event->getType() != Event::Type::ACCELERATION || !accelerationEvent) return;
        auto* accelerationEventRecord = static_cast<EventAcceleration*>(event);
        accelerationEvent(accelerationEventRecord->getAccelerationPointer(), event);
    };
    if (!EventListener::init(Type::ACCELERATION, LISTENER_ID, listener)) return false;
    // Set only once the base init has accepted, so a refused init on a registered listener leaves
    // its present callback alone.
    accelerationEvent = callback;
    return true;
}

bool EventListenerAcceleration::checkAvailable() { return true; }

// Goes through create because the stored generic callback captures this listener; the copy needs
// one bound to itself.
EventListenerAcceleration* EventListenerAcceleration::clone() { return create(accelerationEvent); }

}  // namespace stage2d
