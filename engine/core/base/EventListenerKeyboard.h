#pragma once

#include "core/base/EventKeyboard.h"
#include "core/base/EventListener.h"

#include <functional>

namespace stage2d {

// Key presses go to keyPressed, releases to keyReleased.
class EventListenerKeyboard : public EventListener {
public:
    static const std::string LISTENER_ID;

    using KeyCallback = std::function<void(EventKeyboard::KeyCode, Event*)>;

    static EventListenerKeyboard* create();

    EventListenerKeyboard() = default;
    bool init();

    // Available when either callback is set.
    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    KeyCallback keyPressed;
    KeyCallback keyReleased;
};

}  // namespace stage2d
