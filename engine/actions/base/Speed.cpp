/*
 * Forwards the life cycle of an action to one retained inner action and changes just the delta on
 * its way through step. The inner action also decides when the wrapper is done. An inner action
 * must be in place before the start, since startWithTarget otherwise logs and starts nothing.
 */
#include "actions/base/Speed.h"

#include "actions/internal/RepetitionBudget.h"
#include "actions/interval/ActionInterval.h"
#include "foundation/base/Log.h"

#include <cmath>

namespace stage2d {

Speed::~Speed() {
    if (_innerAction) _innerAction->release();
}

Speed* Speed::create(ActionInterval* action, float speed) {
    auto* result = new Speed();
    return autoreleasedOrNull(result, result->initWithAction(action, speed));
}

bool Speed::initWithAction(ActionInterval* action, float speed) {
    if (action == nullptr) {
        log("Speed::initWithAction error: action is nullptr!");
        return false;
    }
    // Both refusals come before any member changes, so a failed call leaves the previous inner
    // action and speed in place.
    if (refusesSpeed("Speed::initWithAction", speed)) return false;
    if (refusesNewChildren("Speed::initWithAction", action)) return false;
    action->retain();
    if (_innerAction) _innerAction->autorelease();  // see Retained::replace
    _innerAction = action;
    _speed = speed;
    return true;
}

bool Speed::refusesSpeed(const char* function, float speed) {
    // Zero and negative speeds pass; infinities and NaN do not.
    if (std::isfinite(speed)) return false;
    log("%s error: speed %f is not a finite number!", function, static_cast<double>(speed));
    return true;
}

void Speed::setSpeed(float speed) {
    if (!refusesSpeed("Speed::setSpeed", speed)) _speed = speed;
}

void Speed::appendChildren(std::vector<Action*>& children) const { children.push_back(_innerAction); }

void Speed::setInnerAction(ActionInterval* action) {
    if (action == _innerAction || refusesNewChildren("Speed::setInnerAction", action)) return;
    // The new action is retained before the old one is given up. Null is accepted here and leaves
    // the wrapper empty.
    if (action) action->retain();
    if (_innerAction) _innerAction->autorelease();  // see Retained::replace
    _innerAction = action;
}

void Speed::startWithTarget(Node* target) {
    if (target == nullptr || _innerAction == nullptr) {
        log("Speed::startWithTarget error: target(%p) or _innerAction(%p) is nullptr!", static_cast<void*>(target),
            static_cast<void*>(_innerAction));
        return;
    }
    // The base starts first and the inner action second; stop, forgetTargets and endRun go the
    // other way round.
    Action::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Speed::stop() {
    if (_innerAction) _innerAction->stop();
    Action::stop();
}

void Speed::forgetTargets() {
    if (_innerAction) _innerAction->forgetTargets();
    Action::forgetTargets();
}

void Speed::endRun() {
    if (_innerAction) _innerAction->endRun();
    Action::endRun();
}

void Speed::step(float dt) {
    // This must stay a named local: it lives until step returns and so spans the whole inner step,
    // while a temporary would end at once.
    const RepetitionBudget::Update sharedBudget;
    // At speed 0.5 a delta of 0.02 arrives as 0.01, so an inner action of 2 seconds takes 4.
    if (_innerAction) _innerAction->step(dt * _speed);
}

// Without an inner action (made by new, never initialised) there is nothing to run.
bool Speed::isDone() const { return !_innerAction || _innerAction->isDone(); }

Speed* Speed::clone() const { return _innerAction ? create(_innerAction->clone(), _speed) : nullptr; }

// The speed is kept as it is, since the change of direction comes from the inner reverse.
Speed* Speed::reverse() const { return _innerAction ? create(_innerAction->reverse(), _speed) : nullptr; }

}  // namespace stage2d
