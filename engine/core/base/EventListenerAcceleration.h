#pragma once

#include "core/base/EventAcceleration.h"
#include "core/base/EventListener.h"

#include <functional>

namespace stage2d {

// Accelerometer samples (none arrive on the desktop).
class EventListenerAcceleration : public EventListener {
public:
    static const std::string LISTENER_ID;

    using AccelerationCallback = std::function<void(Acceleration*, Event*)>;

    static EventListenerAcceleration* create(const AccelerationCallback& callback);

    EventListenerAcceleration() = default;
    bool init(const AccelerationCallback& callback);

    // Always available; an empty callback is simply not called.
    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

    AccelerationCallback accelerationEvent;
};

}  // namespace stage2d
