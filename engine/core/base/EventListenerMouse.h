#pragma once

#include "core/base/EventListener.h"
#include "core/base/EventMouse.h"

#include <functional>

namespace stage2d {

// Mouse buttons, movement and scrolling, each to its own callback.
class EventListenerMouse : public EventListener {
public:
    static const std::string LISTENER_ID;

    using MouseCallback = std::function<void(EventMouse*)>;

    static EventListenerMouse* create();

    EventListenerMouse() = default;
    bool init();

    // Always available: with no callback set, mouse events are ignored.
    bool checkAvailable() override;
    EventListenerMouse* clone() override;

    MouseCallback mouseDown;
    MouseCallback mouseUp;
    MouseCallback mouseMove;
    MouseCallback mouseScroll;
};

}  // namespace stage2d
