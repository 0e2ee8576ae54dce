/*
 * Creates autoreleased records that bind a target, a member function and an event value, and fires
 * them on demand; a caller that keeps a record beyond the current autorelease pool has to retain
 * it.
 */
#include "ui/extension/control/Invocation.h"

#include <new>

namespace stage2d::extension {

Invocation* Invocation::create(Ref* target, ControlHandler action, int controlEvent) {
    auto* record = new (std::nothrow) Invocation(target, action, controlEvent);
    if (record != nullptr) record->autorelease();
    return record;
}

Invocation::Invocation(Ref* target, ControlHandler action, int controlEvent)
    : _action(action), _target(target), _controlEvent(controlEvent) {}

void Invocation::invoke(Ref* sender) {
    if (_target == nullptr || _action == nullptr) return;
    (_target->*_action)(sender, static_cast<ControlEventType>(_controlEvent));
}

}  // namespace stage2d::extension
