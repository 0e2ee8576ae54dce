#pragma once

#include "core/base/EventListener.h"

#include <functional>

namespace stage2d {

namespace ui {
class Widget;
}

// Focus changes between widgets: (widget losing focus, widget gaining it).
class EventListenerFocus : public EventListener {
public:
    static const std::string LISTENER_ID;

    using FocusCallback = std::function<void(ui::Widget*, ui::Widget*)>;

    static EventListenerFocus* create();

    EventListenerFocus() = default;
    bool init();

    // Available exactly when focusChanged is set.
    bool checkAvailable() override;
    EventListenerFocus* clone() override;

    FocusCallback focusChanged;
};

}  // namespace stage2d
