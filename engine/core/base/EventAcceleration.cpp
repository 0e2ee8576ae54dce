/*
 * Copies the sample, so the caller's own Acceleration need not outlive the event.
 */
#include "core/base/EventAcceleration.h"

namespace stage2d {

EventAcceleration::EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION), _acc(acc) {}

}  // namespace stage2d
