#include "actions/interval/Repeat.h"

#include "actions/instant/ActionInstant.h"
#include "actions/internal/RepetitionBudget.h"
#include "foundation/base/Log.h"

#include <cmath>

namespace stage2d {

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    auto* repeat = new Repeat();
    return autoreleasedOrNull(repeat, repeat->initWithAction(action, times));
}

bool Repeat::refusesCount(const char* function, const FiniteTimeAction* action, unsigned int times) {
    // An action that takes no time repeats with no time between repetitions:
    // the update that reaches the first runs them all, however many.
    if (action == nullptr || times <= kMaxRepetitionsAtOnce || action->getDuration() > kEpsilon) return false;
    log("%s error: %u repetitions of an action that takes no time would all run in one update; at most %u are",
        function, times, kMaxRepetitionsAtOnce);
    return true;
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned int times) {
    if (action == nullptr || refusesCount("Repeat::initWithAction", action, times) ||
        refusesNewChildren("Repeat::initWithAction", action)) {
        return false;
    }
    initWithDuration(static_cast<float>(times) * action->getDuration());
    _times = times;
    _innerAction.replace(action);
    _innerIsInstant = dynamic_cast<ActionInstant*>(action) != nullptr;
    _total = 0;
    return true;
}

void Repeat::setInnerAction(FiniteTimeAction* action) {
    if (action == _innerAction.get() || refusesCount("Repeat::setInnerAction", action, _times) ||
        refusesNewChildren("Repeat::setInnerAction", action)) {
        return;
    }
    _innerAction.replace(action);
    _innerIsInstant = dynamic_cast<ActionInstant*>(action) != nullptr;
}

void Repeat::startWithTarget(Node* target) {
    _total = 0;
    _innerWaits = false;
    if (!_innerAction) {  // made by new and never initialised: done at once
        ActionInterval::startWithTarget(target);
        return;
    }
    _nextDeadline = repetitionShare();
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Repeat::stop() {
    if (_innerAction) _innerAction->stop();
    ActionInterval::stop();
}

void Repeat::forgetTargets() {
    if (_innerAction) _innerAction->forgetTargets();
    ActionInterval::forgetTargets();
}

void Repeat::endRun() {
    if (_innerAction) _innerAction->endRun();
    ActionInterval::endRun();
}

void Repeat::update(float p) {
    FiniteTimeAction* inner = _innerAction.get();
    // Without a target (never started, or forgotten) there is no node to
    // restart the inner action on.
    if (inner == nullptr || _target == nullptr) return;
    // Repetitions beyond the tree's budget wait for later updates: this
    // repeat is not done until it has run them all.
    const RepetitionBudget::Update sharedBudget;
    const uint64_t refusedBefore = RepetitionBudget::refusals();
    // True when the inner action just updated left work waiting: its
    // repetition is not over, and nothing after it runs in this update. The
    // repetition was paid for when it began: going on with it takes nothing
    // from the budget (taking again would let an outer repeat spend every
    // update's budget on the same repetition, and its inner work never end).
    const auto innerWaits = [&] {
        _waiting = RepetitionBudget::refusals() != refusedBefore && leftWaiting(inner);
        _innerWaits = _waiting;
        return _waiting;
    };
    const auto beginsRepetition = [&] {
        if (_innerWaits || RepetitionBudget::take()) return true;
        _waiting = true;
        return false;
    };
    _waiting = false;
    // The inner action's script may stop or restart this repeat: the pass
    // ends there.
    const unsigned int run = currentRun();
    const float slot = repetitionShare();
    if (p >= _nextDeadline) {
        while (_total < _times && p >= _nextDeadline) {
            if (!beginsRepetition()) return;
            inner->update(1.0f);
            if (currentRun() == run && innerWaits()) return;
            ++_total;
            if (currentRun() != run) return;
            inner->stop();
            inner->startWithTarget(_target);
            _nextDeadline = static_cast<float>(_total + 1) * slot;
        }
        // The end is reached within rounding: finish the last repetition.
        if (std::fabs(p - 1.0f) < kEpsilon && _total < _times) {
            if (!beginsRepetition()) return;
            inner->update(1.0f);
            if (currentRun() == run && innerWaits()) return;
            ++_total;
            if (currentRun() != run) return;
        }
        if (!_innerIsInstant) {
            if (_total == _times) {
                inner->stop();
            } else {
                inner->update(p - (_nextDeadline - slot));
                innerWaits();
            }
        }
    } else {
        inner->update(std::fmod(p * static_cast<float>(_times), 1.0f));
        innerWaits();
    }
}

float Repeat::repetitionShare() const {
    const float inner = _innerAction->getDuration();
    if (std::isfinite(_duration) || !std::isfinite(inner) || _times == 0) return inner / _duration;
    // Times the inner duration overflowed: each repetition keeps its equal
    // share, the quotient in exact arithmetic. The share of 0 that the
    // overflow gave ran every repetition in the first update, however many.
    return static_cast<float>(1.0 / static_cast<double>(_times));
}

Repeat* Repeat::clone() const { return _innerAction ? create(_innerAction->clone(), _times) : nullptr; }
Repeat* Repeat::reverse() const { return _innerAction ? create(_innerAction->reverse(), _times) : nullptr; }

RepeatForever* RepeatForever::create(ActionInterval* action) {
    auto* repeat = new RepeatForever();
    return autoreleasedOrNull(repeat, repeat->initWithAction(action));
}

bool RepeatForever::initWithAction(ActionInterval* action) {
    if (refusesNewChildren("RepeatForever::initWithAction", action)) return false;
    if (action == nullptr) {
        log("RepeatForever::initWithAction error:action is nullptr!");
        return false;
    }
    _innerAction.replace(action);
    return true;
}

void RepeatForever::setInnerAction(ActionInterval* action) {
    if (action == _innerAction.get() || refusesNewChildren("RepeatForever::setInnerAction", action)) return;
    _innerAction.replace(action);
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (_innerAction) _innerAction->startWithTarget(target);
}

void RepeatForever::forgetTargets() {
    if (_innerAction) _innerAction->forgetTargets();
    ActionInterval::forgetTargets();
}

void RepeatForever::endRun() {
    if (_innerAction) _innerAction->endRun();
    ActionInterval::endRun();
}

void RepeatForever::stop() {
    ActionInterval::stop();
    if (_innerAction) _innerAction->endRun();
}

void RepeatForever::step(float dt) {
    ActionInterval* inner = _innerAction.get();
    if (inner == nullptr || _target == nullptr) return;
    // A step may run two cycles: both share one budget.
    const RepetitionBudget::Update sharedBudget;
    inner->step(dt);
    if (inner->isDone()) beginNextCycle(inner);
}

void RepeatForever::beginNextCycle(ActionInterval* inner) {
    // As in Repeat: once a script the inner action ran ended this run, no new
    // cycle begins.
    if (!isRunning()) return;
    float diff = inner->getElapsed() - inner->getDuration();
    if (diff > inner->getDuration()) diff = std::fmod(diff, inner->getDuration());
    inner->startWithTarget(_target);
    inner->step(0.0f);  // the first tick: shows the start of the new cycle
    if (isRunning()) inner->step(diff);
}

RepeatForever* RepeatForever::clone() const { return _innerAction ? create(_innerAction->clone()) : nullptr; }
RepeatForever* RepeatForever::reverse() const { return _innerAction ? create(_innerAction->reverse()) : nullptr; }

}  // namespace stage2d
