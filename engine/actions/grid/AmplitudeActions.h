#pragma once

#include "actions/base/Action.h"
#include "actions/interval/ActionInterval.h"

namespace stage2d {

// Wraps an amplitude-bearing effect and drives its amplitude rate along a
// curve over the wrapper's duration, stepping the effect with the wrapper's
// time. The curve: AccelDeccel rises to 1 at half time and falls back to 0,
// Accel rises from 0 to 1, Deccel falls from 1 to 0. An inner action without
// an amplitude only runs.
class AmplitudeWrapper : public ActionInterval {
public:
    void appendChildren(std::vector<Action*>& children) const override {
        children.push_back(_inner);
    }
    ~AmplitudeWrapper() override;

    // False for an action that is no interval action.
    bool initWithAction(Action* action, float duration);
    float getRate() const { return _rate; }
    void setRate(float rate) { _rate = rate; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

protected:
    AmplitudeWrapper() = default;
    // The amplitude rate at time t before the exponent.
    virtual float curve(float time) const = 0;

    float _rate = 1.0f;
    ActionInterval* _inner = nullptr;
};

class AccelDeccelAmplitude : public AmplitudeWrapper {
public:
    static AccelDeccelAmplitude* create(Action* action, float duration);
    AccelDeccelAmplitude* clone() const override;
    AccelDeccelAmplitude* reverse() const override;
    AccelDeccelAmplitude() = default;

protected:
    float curve(float time) const override;
};

class AccelAmplitude : public AmplitudeWrapper {
public:
    static AccelAmplitude* create(Action* action, float duration);
    AccelAmplitude* clone() const override;
    AccelAmplitude* reverse() const override;
    AccelAmplitude() = default;

protected:
    float curve(float time) const override;
};

class DeccelAmplitude : public AmplitudeWrapper {
public:
    static DeccelAmplitude* create(Action* action, float duration);
    DeccelAmplitude* clone() const override;
    DeccelAmplitude* reverse() const override;
    DeccelAmplitude() = default;

protected:
    float curve(float time) const override;
};

}  // namespace stage2d
