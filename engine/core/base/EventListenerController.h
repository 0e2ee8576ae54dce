#pragma once

#include "core/base/EventListener.h"

#include <functional>
#include <string>

namespace stage2d {

class Controller;

// Game-controller events: connection, key and axis changes. Native only
// (scripts have no controller listener), and never copied: clone gives null.
class EventListenerController : public EventListener {
public:
    static const std::string LISTENER_ID;

    using ConnectionCallback = std::function<void(Controller*, Event*)>;
    using KeyCallback = std::function<void(Controller*, int, Event*)>;

    static EventListenerController* create();

    EventListenerController() = default;
    bool init();

    // Always available.
    bool checkAvailable() override;
    // Null: controller listeners are not copied.
    EventListenerController* clone() override;

    ConnectionCallback connected;
    ConnectionCallback disconnected;
    KeyCallback keyDown;
    KeyCallback keyUp;
    KeyCallback keyRepeat;
    // (controller, axis code, event).
    KeyCallback axisEvent;
};

}  // namespace stage2d
