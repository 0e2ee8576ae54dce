/*
 * Pairs one retain with one release for each Ref that is not null.
 */
#include "core/base/EventFocus.h"

namespace stage2d {

EventFocus::EventFocus(ui::Widget* widgetLoseFocus, Ref* loseHeld, ui::Widget* widgetGetFocus, Ref* getHeld)
    : Event(Type::FOCUS),
      _widgetGetFocus(widgetGetFocus),
      _widgetLoseFocus(widgetLoseFocus),
      _getHeld(getHeld),
      _loseHeld(loseHeld) {
    // If both pointers name the same object, it is retained twice here and released twice in the
    // destructor, so its count still balances.
    if (_getHeld) _getHeld->retain();
    if (_loseHeld) _loseHeld->retain();
}

EventFocus::~EventFocus() {
    if (_getHeld) _getHeld->release();
    if (_loseHeld) _loseHeld->release();
}

}  // namespace stage2d
