#include "actions/progress/ProgressFromTo.h"

#include "actions/progress/ProgressTarget.h"
#include "scene/progress/ProgressTimer.h"

namespace stage2d {

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage) {
    auto* action = new ProgressFromTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, fromPercentage, toPercentage));
}

bool ProgressFromTo::initWithDuration(float duration, float fromPercentage, float toPercentage) {
    if (!ActionInterval::initWithDuration(duration)) return false;
    _from = fromPercentage;
    _to = toPercentage;
    return true;
}

void ProgressFromTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _onTimer = progressTimerTarget(target, "ProgressFromTo") != nullptr;
}

void ProgressFromTo::update(float t) {
    // Through the target at each step: the action forgets its target when
    // the timer goes, so a step asked for later (a script's update) reaches
    // nothing instead of the freed timer.
    if (!_onTimer) return;
    if (auto* timer = dynamic_cast<ProgressTimer*>(getTarget())) timer->setPercentage(_from + (_to - _from) * t);
}

ProgressFromTo* ProgressFromTo::clone() const { return create(_duration, _from, _to); }

ProgressFromTo* ProgressFromTo::reverse() const { return create(_duration, _to, _from); }

}  // namespace stage2d
