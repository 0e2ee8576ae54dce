#pragma once

#include "core/base/Event.h"

#include <type_traits>

namespace stage2d {

namespace ui {
class Widget;
}

// Focus moving from one widget to another; either may be null. The event
// holds both widgets while it lives: a listener may remove them from the
// scene while later listeners still read them.
class EventFocus : public Event {
public:
    // Note the order: the widget losing focus comes first. A template only so
    // that the widget class, which lives in a layer above this one, is
    // complete where an event is made (the widgets are held as Ref).
    template <class Widget = ui::Widget>
    EventFocus(std::type_identity_t<Widget>* widgetLoseFocus, std::type_identity_t<Widget>* widgetGetFocus)
        : EventFocus(widgetLoseFocus, widgetLoseFocus, widgetGetFocus, widgetGetFocus) {}
    // Each widget with the object the event retains for it: the widget
    // itself seen as a Ref, or null where nothing is to be held (code below
    // the widget layer, which cannot make that conversion).
    EventFocus(ui::Widget* widgetLoseFocus, Ref* loseHeld, ui::Widget* widgetGetFocus, Ref* getHeld);
    ~EventFocus() override;

    ui::Widget* getWidgetGetFocus() const { return _widgetGetFocus; }
    ui::Widget* getWidgetLoseFocus() const { return _widgetLoseFocus; }

private:
    ui::Widget* _widgetGetFocus;
    ui::Widget* _widgetLoseFocus;
    Ref* _getHeld;
    Ref* _loseHeld;
};

}  // namespace stage2d
