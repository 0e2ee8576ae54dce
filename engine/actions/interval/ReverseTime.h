#pragma once

#include "actions/interval/ActionInterval.h"

namespace stage2d {

// Plays a copy of an action backwards: its progress runs from 1 to 0.
class ReverseTime : public ActionInterval {
public:
    void appendChildren(std::vector<Action*>& children) const override {
        children.push_back(_other.get());
    }
    // Holds a clone of action; the given action itself is never used.
    static ReverseTime* create(FiniteTimeAction* action);
    bool initWithAction(FiniteTimeAction* action);

    void startWithTarget(Node* target) override;
    void stop() override;
    void forgetTargets() override;
    void endRun() override;
    void update(float t) override;
    ReverseTime* clone() const override;
    // A plain copy of the held action: backwards twice is forwards. Null when
    // the held action is an instant one (its copy is no interval action).
    ActionInterval* reverse() const override;

    ReverseTime() = default;

protected:
    Retained<FiniteTimeAction> _other;
};

}  // namespace stage2d
