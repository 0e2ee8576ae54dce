/*
 * A custom event that carries an integer type beside its name.
 */
#include "app/shell/AppEvent.h"

namespace stage2d {

AppEvent::AppEvent(const std::string& eventName, int eventType) : EventCustom(eventName), _eventType(eventType) {}

}  // namespace stage2d
