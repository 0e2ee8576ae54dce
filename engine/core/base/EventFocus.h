#pragma once

#include "core/base/Event.h"

namespace stage2d {

namespace ui {
class Widget;
}

// Focus moving from one widget to another; either may be null.
class EventFocus : public Event {
public:
    // Note the order: the widget losing focus comes first.
    EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus);

    ui::Widget* getWidgetGetFocus() const { return _widgetGetFocus; }
    ui::Widget* getWidgetLoseFocus() const { return _widgetLoseFocus; }

private:
    ui::Widget* _widgetGetFocus;
    ui::Widget* _widgetLoseFocus;
};

}  // namespace stage2d
