/*
 * Passes start, stop and progress on to one held action, mirroring the progress so that the action
 * runs from its end to its start over its own duration.
 */
#include "actions/interval/ReverseTime.h"

#include "foundation/base/Log.h"

namespace stage2d {

ReverseTime* ReverseTime::create(FiniteTimeAction* action) {
    auto* reversed = new ReverseTime();
    // A null action goes on as null, so initWithAction logs and refuses it.
    return autoreleasedOrNull(reversed, reversed->initWithAction(action ? action->clone() : nullptr));
}

bool ReverseTime::initWithAction(FiniteTimeAction* action) {
    if (action == nullptr || action == _other.get()) {
        log("ReverseTime::initWithAction error: action is null or action equal to _other");
        return false;
    }
    // Checked before the duration or _other changes, so a refused call leaves both as they were.
    if (refusesNewChildren("ReverseTime::initWithAction", action)) return false;
    initWithDuration(action->getDuration());
    _other.replace(action);
    return true;
}

void ReverseTime::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _other->startWithTarget(target);
}

void ReverseTime::stop() {
    _other->stop();
    ActionInterval::stop();
}

void ReverseTime::forgetTargets() {
    if (_other) _other->forgetTargets();
    ActionInterval::forgetTargets();
}

void ReverseTime::endRun() {
    if (_other) _other->endRun();
    ActionInterval::endRun();
}

void ReverseTime::update(float t) {
    // At t = 0.25 the held action is shown at 0.75.
    if (_other) updateChild(_other.get(), 1.0f - t);
}

// create clones what it is given, so the copy gets its own held action.
ReverseTime* ReverseTime::clone() const { return create(_other.get()); }
ActionInterval* ReverseTime::reverse() const { return dynamic_cast<ActionInterval*>(_other->clone()); }

}  // namespace stage2d
