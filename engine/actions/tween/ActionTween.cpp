#include "actions/tween/ActionTween.h"

#include "foundation/base/Log.h"
#include "scene/node/Node.h"

namespace stage2d {

ActionTween* ActionTween::create(float duration, const std::string& key, float from, float to) {
    auto* action = new ActionTween();
    return autoreleasedOrNull(action, action->initWithDuration(duration, key, from, to));
}

bool ActionTween::initWithDuration(float duration, const std::string& key, float from, float to) {
    ActionInterval::initWithDuration(duration);
    _key = key;
    _from = from;
    _to = to;
    return true;
}

void ActionTween::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target != nullptr && dynamic_cast<ActionTweenDelegate*>(target) == nullptr) {
        log("ActionTween::startWithTarget error: target is not an ActionTweenDelegate");
    }
    _delta = _to - _from;
}

// Counted from the end, so the last value is exactly `to`.
void ActionTween::update(float dt) {
    // Through the target at each step: the action forgets its target when
    // the node goes, so a step asked for later reaches nothing.
    if (auto* delegate = dynamic_cast<ActionTweenDelegate*>(getTarget())) {
        delegate->updateTweenAction(_to - _delta * (1 - dt), _key);
    }
}

ActionTween* ActionTween::clone() const { return create(_duration, _key, _from, _to); }
ActionTween* ActionTween::reverse() const { return create(_duration, _key, _to, _from); }

}  // namespace stage2d
