/*
 * Constructs touch events with room for MAX_TOUCHES pointers reserved up front.
 */
#include "core/base/EventTouch.h"

namespace stage2d {

EventTouch::EventTouch() : Event(Type::TOUCH) { _touches.reserve(MAX_TOUCHES); }

}  // namespace stage2d
