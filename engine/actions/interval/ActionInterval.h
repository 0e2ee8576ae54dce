#pragma once

#include "actions/base/Action.h"

namespace stage2d {

// Base of every action that lasts a given number of seconds. step turns the
// frame deltas into a progress in [0, 1] and hands it to update; subclasses
// only say what a progress means for the target. The first step after a
// start drops its delta and shows progress 0, so an action shows its start
// state in the frame it begins.
//
// A composite whose update stopped short because the tree's repetitions for
// that update were spent (see RepetitionBudget) is waiting: it is not done,
// whatever its time says, until an update finishes that work.
class ActionInterval : public FiniteTimeAction {
public:
    // Single-precision epsilon: the shortest stored duration, and the slack
    // of isDone.
    static constexpr float kEpsilon = 1.1920929e-07f;

    // Stores d when it is at least kEpsilon and kEpsilon otherwise (a NaN
    // included), so no duration is zero and every action can finish.
    bool initWithDuration(float d);

    float getElapsed() const { return _elapsed; }
    // Effects with an amplitude scale it by this rate; the amplitude wrappers
    // drive it. Actions without an amplitude ignore it and read 0.
    virtual void setAmplitudeRate(float amp) { (void)amp; }
    virtual float getAmplitudeRate() const { return 0.0f; }

    bool isDone() const override;
    void step(float dt) override;
    void startWithTarget(Node* target) override;
    ActionInterval* clone() const override { return nullptr; }
    ActionInterval* reverse() const override { return nullptr; }

    // True while work of its last update waits for a later one.
    bool isWaiting() const { return _waiting; }
    // Whether `action` (a child just updated) left work waiting. Only asked
    // when the repetitions refused grew during the call: otherwise nothing
    // in there can wait.
    static bool leftWaiting(const FiniteTimeAction* action);

protected:
    ActionInterval() = default;

    // A composite's update of its child with `t`: remembers whether the
    // child left work waiting, so that this action waits with it.
    void updateChild(FiniteTimeAction* child, float t);

    float _elapsed = 0.0f;
    bool _firstTick = true;
    bool _waiting = false;
};

// The empty action that pads a composite built from a single action.
class ExtraAction : public FiniteTimeAction {
public:
    static ExtraAction* create();
    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
    void update(float time) override { (void)time; }
    void step(float dt) override { (void)dt; }
};

// Waits.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float d);
    void update(float time) override { (void)time; }
    DelayTime* clone() const override;
    DelayTime* reverse() const override;
};

}  // namespace stage2d
