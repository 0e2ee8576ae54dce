/*
 * Copies the name, so the caller's string need not outlive the event.
 */
#include "core/base/EventCustom.h"

namespace stage2d {

EventCustom::EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

}  // namespace stage2d
