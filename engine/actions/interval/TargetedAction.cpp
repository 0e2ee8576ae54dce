#include "actions/interval/TargetedAction.h"

#include "foundation/base/Log.h"
#include "scene/node/Node.h"

namespace stage2d {

TargetedAction::~TargetedAction() = default;

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action) {
    auto* targeted = new TargetedAction();
    return autoreleasedOrNull(targeted, targeted->initWithTarget(target, action));
}

bool TargetedAction::initWithTarget(Node* target, FiniteTimeAction* action) {
    if (action == nullptr) {
        log("TargetedAction::initWithTarget error: action is nullptr!");
        return false;
    }
    if (refusesNewChildren("TargetedAction::initWithTarget", action)) return false;
    initWithDuration(action->getDuration());
    _forcedTarget.replace(target);
    _action.replace(action);
    return true;
}

void TargetedAction::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // One made by new has neither action nor forced target: it runs empty.
    if (_action && _forcedTarget) _action->startWithTarget(_forcedTarget.get());
}

void TargetedAction::setForcedTarget(Node* target) {
    // The running inner action points at the forced target, which only this
    // action holds.
    if (target == _forcedTarget.get() || refusesNewChildren("TargetedAction::setForcedTarget")) return;
    _forcedTarget.replace(target);
}

void TargetedAction::stop() {
    if (_action) _action->stop();
    closeRun();
}

void TargetedAction::endRun() {
    if (_action) _action->endRun();
    ActionInterval::endRun();
}

void TargetedAction::forgetTargets() {
    if (_action) _action->forgetTargets();
    ActionInterval::forgetTargets();
}

void TargetedAction::update(float t) {
    // Repetitions of the inner action left for later keep this one running.
    if (_action && _forcedTarget) updateChild(_action.get(), t);
}

TargetedAction* TargetedAction::clone() const {
    if (!_action) return nullptr;
    FiniteTimeAction* inner = _action->clone();
    return inner ? create(_forcedTarget.get(), inner) : nullptr;
}

TargetedAction* TargetedAction::reverse() const {
    if (!_action) return nullptr;
    FiniteTimeAction* inner = _action->reverse();
    return inner ? create(_forcedTarget.get(), inner) : nullptr;
}

}  // namespace stage2d
