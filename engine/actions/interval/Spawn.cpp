#include "actions/interval/Spawn.h"

#include <limits>
#include <vector>

#include "actions/internal/RepetitionBudget.h"
#include "actions/interval/Sequence.h"
#include "foundation/base/Log.h"

namespace stage2d {

namespace {

// A list of actions as pairs of spawns, halves of the list on each side:
// every child starts with the spawn, and the spawn ends with the longest,
// however the pairs nest; its steps walk down the pairs, and a list nested
// to one side took a frame of the native stack an action (100,000 actions
// overflowed it when the spawn was freed). Null when a pair is refused.
FiniteTimeAction* balancedPairs(const std::vector<FiniteTimeAction*>& actions, std::size_t first, std::size_t count) {
    if (count == 1) return actions[first];
    FiniteTimeAction* one = balancedPairs(actions, first, count / 2);
    FiniteTimeAction* two = balancedPairs(actions, first + count / 2, count - count / 2);
    if (one == nullptr || two == nullptr) return nullptr;
    return Spawn::createWithTwoActions(one, two);
}

}  // namespace

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    auto* spawn = new Spawn();
    return autoreleasedOrNull(spawn, spawn->initWithTwoActions(one, two));
}

Spawn* Spawn::createFromList(FiniteTimeAction* first, std::initializer_list<FiniteTimeAction*> more) {
    // A null first action gives null; the first null after it ends the list.
    if (first == nullptr) return nullptr;
    Vector<FiniteTimeAction*> actions;
    actions.pushBack(first);
    for (FiniteTimeAction* action : more) {
        if (action == nullptr) break;
        actions.pushBack(action);
    }
    return create(actions);
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& actions) {
    auto* spawn = new Spawn();
    return autoreleasedOrNull(spawn, spawn->init(actions));
}

bool Spawn::init(const Vector<FiniteTimeAction*>& actions) {
    if (refusesNewChildren("Spawn::init")) return false;
    const std::vector<FiniteTimeAction*> list(actions.begin(), actions.end());
    if (list.empty()) return false;
    if (list.size() == 1) return initWithTwoActions(list[0], ExtraAction::create());
    FiniteTimeAction* one = balancedPairs(list, 0, list.size() / 2);
    FiniteTimeAction* two = balancedPairs(list, list.size() / 2, list.size() - list.size() / 2);
    // A refused pair was said in the log; this spawn then says it is given null.
    return initWithTwoActions(one, two);
}

bool Spawn::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    if (one == nullptr || two == nullptr) {
        log("Spawn::initWithTwoActions error: action is nullptr!");
        return false;
    }
    if (refusesNewChildren("Spawn::initWithTwoActions", one) || refusesNewChildren("Spawn::initWithTwoActions", two)) {
        return false;
    }
    const float d1 = one->getDuration();
    const float d2 = two->getDuration();
    initWithDuration(d1 > d2 ? d1 : d2);
    if (d1 > d2) two = Sequence::createWithTwoActions(two, DelayTime::create(d1 - d2));
    if (d1 < d2) one = Sequence::createWithTwoActions(one, DelayTime::create(d2 - d1));
    _one.replace(one);
    _two.replace(two);
    return true;
}

void Spawn::startWithTarget(Node* target) {
    if (target == nullptr) {
        log("Spawn::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_one || !_two) {
        log("Spawn::startWithTarget error: _one or _two is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    _one->startWithTarget(target);
    _two->startWithTarget(target);
}

void Spawn::stop() {
    if (_one) _one->stop();
    if (_two) _two->stop();
    ActionInterval::stop();
}

void Spawn::forgetTargets() {
    if (_one) _one->forgetTargets();
    if (_two) _two->forgetTargets();
    ActionInterval::forgetTargets();
}

void Spawn::endRun() {
    if (_one) _one->endRun();
    if (_two) _two->endRun();
    ActionInterval::endRun();
}

void Spawn::update(float t) {
    const RepetitionBudget::Update sharedBudget;
    const uint64_t refusedBefore = RepetitionBudget::refusals();
    const auto waits = [&](const FiniteTimeAction* child) {
        return RepetitionBudget::refusals() != refusedBefore && leftWaiting(child);
    };
    // Work the second child left waiting at this same progress goes on
    // without the first child running its update again (an instant child
    // would run twice).
    const bool resumeSecond = _waiting && _secondWaitsAt == t;
    _waiting = false;
    // The first child's script may stop this spawn: the second child then
    // takes no step.
    const unsigned int run = currentRun();
    if (_one && !resumeSecond) {
        _one->update(t);
        // The second child waits with the first one's work.
        if (currentRun() == run && waits(_one.get())) {
            _waiting = true;
            _secondWaitsAt = std::numeric_limits<float>::quiet_NaN();
            return;
        }
    }
    if (_two && currentRun() == run) {
        _two->update(t);
        if (currentRun() == run && waits(_two.get())) {
            _waiting = true;
            _secondWaitsAt = t;
        }
    }
}

Spawn* Spawn::clone() const {
    if (!_one || !_two) return nullptr;
    return createWithTwoActions(_one->clone(), _two->clone());
}

Spawn* Spawn::reverse() const {
    if (!_one || !_two) return nullptr;
    return createWithTwoActions(_one->reverse(), _two->reverse());
}

}  // namespace stage2d
