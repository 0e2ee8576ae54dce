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
    _timer = progressTimerTarget(target, "ProgressTo");
    if (_timer) _from = _timer->getPercentage();
}

void ProgressTo::update(float t) {
    if (_timer) _timer->setPercentage(_from + (_to - _from) * t);
}

ProgressTo* ProgressTo::clone() const { return create(_duration, _to); }

ProgressTo* ProgressTo::reverse() const { return nullptr; }

}  // namespace stage2d
