/*
 * Fixes the event's kind at construction; the class offers no setter for it.
 */
#include "core/base/Event.h"

namespace stage2d {

Event::Event(Type type) : _type(type) {}

Event::~Event() = default;

}  // namespace stage2d
