#include "actions/progress/ProgressTo.h"

#include "actions/progress/ProgressTarget.h"
#include "scene/progress/ProgressTimer.h"

namespace stage2d {

ProgressTo* ProgressTo::create(float duration, float percent) {
    auto* action = new ProgressTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, percent));
}

bool ProgressTo::initWithDuration(float duration, float percent) {
    if (!ActionInterval::initWithDuration(duration)) return false;
    _to = percent;
    return true;
}

void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    ProgressTimer* timer = progressTimerTarget(target, "ProgressTo");
    _onTimer = timer != nullptr;
    if (timer) _from = timer->getPercentage();
}

void ProgressTo::update(float t) {
    // Through the target at each step: the action forgets its target when
    // the timer goes, so a step asked for later (a script's update) reaches
    // nothing instead of the freed timer.
    if (!_onTimer) return;
    if (auto* timer = dynamic_cast<ProgressTimer*>(getTarget())) timer->setPercentage(_from + (_to - _from) * t);
}

ProgressTo* ProgressTo::clone() const { return create(_duration, _to); }

ProgressTo* ProgressTo::reverse() const { return nullptr; }

}  // namespace stage2d
