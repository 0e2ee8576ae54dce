/*
 * Plays an inner interval action while varying its amplitude over time. Each update asks the
 * subclass's curve for a raw rate, raises it to the power _rate, hands it to the inner action and
 * then advances that action with the same time. Cloning and reversing apply to the inner action
 * and wrap the result in the same kind of wrapper, so a reversed wrapper keeps its own curve.
 */
#include "actions/grid/AmplitudeActions.h"

#include <cmath>
#include <new>

namespace stage2d {

namespace {

template <typename Wrapper>
Wrapper* makeWrapper(Action* action, float duration) {
    auto* wrapper = new (std::nothrow) Wrapper();
    return wrapper ? autoreleasedOrNull(wrapper, wrapper->initWithAction(action, duration)) : nullptr;
}

}  // namespace

AmplitudeWrapper::~AmplitudeWrapper() {
    if (_inner) _inner->release();
}

bool AmplitudeWrapper::initWithAction(Action* action, float duration) {
    // The cast also yields null for a null action, so both bad inputs are refused before any state
    // changes.
    auto* inner = dynamic_cast<ActionInterval*>(action);
    if (!inner || refusesNewChildren("AmplitudeWrapper::initWithAction", inner)) return false;
    ActionInterval::initWithDuration(duration);
    _rate = 1.0f;
    // Retained before the old one is released, so initialising again with the same action cannot
    // destroy it in between.
    inner->retain();
    if (_inner) _inner->release();
    _inner = inner;
    return true;
}

void AmplitudeWrapper::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void AmplitudeWrapper::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void AmplitudeWrapper::update(float time) {
    // Set before the inner update, so this step already uses the new rate. A curve value of 0.5
    // with _rate 2 gives 0.25.
    _inner->setAmplitudeRate(powf(curve(time), _rate));
    updateChild(_inner, time);
}

AccelDeccelAmplitude* AccelDeccelAmplitude::create(Action* action, float duration) {
    return makeWrapper<AccelDeccelAmplitude>(action, duration);
}
AccelDeccelAmplitude* AccelDeccelAmplitude::clone() const {
    return _inner ? create(_inner->clone(), _duration) : nullptr;
}
AccelDeccelAmplitude* AccelDeccelAmplitude::reverse() const {
    return _inner ? create(_inner->reverse(), _duration) : nullptr;
}
float AccelDeccelAmplitude::curve(float time) const {
    float f = time * 2;
    // Mirrors the second half: time 0.75 gives 1.5, which becomes 0.5.
    if (f > 1) f = 1 - (f - 1);
    return f;
}

AccelAmplitude* AccelAmplitude::create(Action* action, float duration) {
    return makeWrapper<AccelAmplitude>(action, duration);
}
AccelAmplitude* AccelAmplitude::clone() const { return _inner ? create(_inner->clone(), _duration) : nullptr; }
AccelAmplitude* AccelAmplitude::reverse() const { return _inner ? create(_inner->reverse(), _duration) : nullptr; }
float AccelAmplitude::curve(float time) const { return time; }

DeccelAmplitude* DeccelAmplitude::create(Action* action, float duration) {
    return makeWrapper<DeccelAmplitude>(action, duration);
}
DeccelAmplitude* DeccelAmplitude::clone() const { return _inner ? create(_inner->clone(), _duration) : nullptr; }
DeccelAmplitude* DeccelAmplitude::reverse() const { return _inner ? create(_inner->reverse(), _duration) : nullptr; }
float DeccelAmplitude::curve(float time) const { return 1 - time; }

}  // namespace stage2d
