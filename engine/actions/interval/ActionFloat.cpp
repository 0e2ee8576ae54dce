/*
 * Interpolates linearly between two numbers and reports each value through a callback:
 * initialisation stores the end points, each start derives their difference, and update relies on
 * it, so a start must come first.
 */
#include "actions/interval/ActionFloat.h"

#include <utility>

namespace stage2d {

ActionFloat* ActionFloat::create(float duration, float from, float to, ActionFloatCallback callback) {
    auto* action = new ActionFloat();
    return autoreleasedOrNull(action, action->initWithDuration(duration, from, to, std::move(callback)));
}

bool ActionFloat::initWithDuration(float duration, float from, float to, ActionFloatCallback callback) {
    ActionInterval::initWithDuration(duration);
    _from = from;
    _to = to;
    _callback = std::move(callback);
    return true;
}

void ActionFloat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _delta = _to - _from;
}

// Counted from the end, so the last value is exactly `to`.
void ActionFloat::update(float t) {
    // From 2 to 10, t = 0.25 gives 10 - 8 * 0.75 = 4. An empty callback is skipped, since calling
    // an empty std::function throws.
    if (_callback) _callback(_to - _delta * (1.0f - t));
}

ActionFloat* ActionFloat::clone() const { return create(_duration, _from, _to, _callback); }
ActionFloat* ActionFloat::reverse() const { return create(_duration, _to, _from, _callback); }

}  // namespace stage2d
