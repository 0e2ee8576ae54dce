#include "actions/interval/ActionInterval.h"

#include "actions/internal/RepetitionBudget.h"

#include <cmath>

namespace stage2d {

bool ActionInterval::initWithDuration(float d) {
    // Written as "at least epsilon, or epsilon" so that a NaN becomes epsilon too.
    _duration = d >= kEpsilon ? d : kEpsilon;
    _elapsed = 0.0f;
    _firstTick = true;
    _waiting = false;
    return true;
}

// An action whose duration overflowed to infinity never ends, however far its
// elapsed time runs (an elapsed time that overflows too reached it).
bool ActionInterval::isDone() const {
    return _elapsed + kEpsilon >= _duration && !std::isinf(_duration) && !_waiting;
}

void ActionInterval::updateChild(FiniteTimeAction* child, float t) {
    const uint64_t refusedBefore = RepetitionBudget::refusals();
    child->update(t);
    _waiting = RepetitionBudget::refusals() != refusedBefore && leftWaiting(child);
}

bool ActionInterval::leftWaiting(const FiniteTimeAction* action) {
    const auto* interval = dynamic_cast<const ActionInterval*>(action);
    return interval != nullptr && interval->_waiting;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
    _waiting = false;
}

void ActionInterval::step(float dt) {
    const RepetitionBudget::Update sharedBudget;
    float time;
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0f;
        time = 0.0f;
    } else {
        _elapsed += dt;
        time = _elapsed;
    }
    // Written so that a NaN ratio gives 1, then the result is kept above 0.
    // Without end, the progress stays at the start (infinity / infinity is NaN).
    const float ratio = std::isinf(_duration) ? 0.0f : time / _duration;
    const float capped = ratio < 1.0f ? ratio : 1.0f;
    update(capped > 0.0f ? capped : 0.0f);
}

ExtraAction* ExtraAction::create() { return autoreleasedOrNull(new ExtraAction(), true); }
ExtraAction* ExtraAction::clone() const { return create(); }
ExtraAction* ExtraAction::reverse() const { return create(); }

DelayTime* DelayTime::create(float d) {
    auto* action = new DelayTime();
    return autoreleasedOrNull(action, action->initWithDuration(d));
}
DelayTime* DelayTime::clone() const { return create(_duration); }
DelayTime* DelayTime::reverse() const { return create(_duration); }

}  // namespace stage2d
