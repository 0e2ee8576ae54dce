#include "actions/interval/Sequence.h"

#include "actions/interval/LeftNestedPairs.h"
#include "foundation/base/Log.h"

namespace stage2d {

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    auto* sequence = new Sequence();
    return autoreleasedOrNull(sequence, sequence->initWithTwoActions(one, two));
}

Sequence* Sequence::createFromList(FiniteTimeAction* first, std::initializer_list<FiniteTimeAction*> more) {
    return left_nested::fromList<Sequence>(first, more);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions) {
    auto* sequence = new Sequence();
    return autoreleasedOrNull(sequence, sequence->init(actions));
}

bool Sequence::init(const Vector<FiniteTimeAction*>& actions) { return left_nested::initFromVector(*this, actions); }

bool Sequence::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    if (one == nullptr || two == nullptr) {
        log("Sequence::initWithTwoActions error: action is nullptr!!");
        return false;
    }
    initWithDuration(one->getDuration() + two->getDuration());
    _actions[0].reset(one);
    _actions[1].reset(two);
    return true;
}

void Sequence::startWithTarget(Node* target) {
    if (target == nullptr) {
        log("Sequence::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_actions[0] || !_actions[1]) {
        log("Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!");
        return;
    }
    if (_duration > kEpsilon) {
        const float first = _actions[0]->getDuration();
        _split = first > kEpsilon ? first / _duration : 0.0f;
    }
    ActionInterval::startWithTarget(target);
    _last = -1;
}

void Sequence::stop() {
    if (_last != -1 && _actions[_last]) _actions[_last]->stop();
    ActionInterval::stop();
}

void Sequence::forgetTargets() {
    for (Retained<FiniteTimeAction>& action : _actions) {
        if (action) action->forgetTargets();
    }
    ActionInterval::forgetTargets();
}

void Sequence::update(float t) {
    // A sequence made by new and never initialised has no children to run.
    if (!_actions[0] || !_actions[1] || _target == nullptr) return;
    int found;
    float local;
    if (t < _split) {
        found = 0;
        local = _split != 0.0f ? t / _split : 1.0f;
    } else {
        found = 1;
        local = _split == 1.0f ? 1.0f : (t - _split) / (1.0f - _split);
    }
    FiniteTimeAction* first = _actions[0].get();
    if (found == 1) {
        if (_last == -1) {
            // The first child's whole slot was skipped: it still runs to its end.
            first->startWithTarget(_target);
            first->update(1.0f);
            first->stop();
        } else if (_last == 0) {
            first->update(1.0f);
            first->stop();
        }
    } else if (_last == 1) {
        // Running backwards (under ReverseTime): leave the second child at its start.
        _actions[1]->update(0.0f);
        _actions[1]->stop();
    }
    FiniteTimeAction* current = _actions[found].get();
    if (found == _last && current->isDone()) return;
    if (found != _last) current->startWithTarget(_target);
    current->update(local);
    _last = found;
}

Sequence* Sequence::clone() const {
    if (!_actions[0] || !_actions[1]) return nullptr;
    return create(_actions[0]->clone(), _actions[1]->clone(), nullptr);
}

Sequence* Sequence::reverse() const {
    if (!_actions[0] || !_actions[1]) return nullptr;
    return createWithTwoActions(_actions[1]->reverse(), _actions[0]->reverse());
}

}  // namespace stage2d
