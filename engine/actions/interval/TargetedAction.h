#pragma once

#include "actions/interval/ActionInterval.h"

namespace stage2d {

// Runs its inner action on a node of its own (the forced target) instead of
// the node it was started on. The forced target is retained.
class TargetedAction : public ActionInterval {
public:
    void appendChildren(std::vector<Action*>& children) const override {
        children.push_back(_action.get());
    }
    // Null (with a log line) when action is null: such an action could never run.
    static TargetedAction* create(Node* target, FiniteTimeAction* action);
    bool initWithTarget(Node* target, FiniteTimeAction* action);

    Node* getForcedTarget() const { return _forcedTarget.get(); }
    // Refused (with a log line) while the action runs.
    void setForcedTarget(Node* target);

    void startWithTarget(Node* target) override;
    // Stops the inner action only; this action's own target stays set.
    void stop() override;
    void forgetTargets() override;
    void endRun() override;
    void update(float t) override;
    TargetedAction* clone() const override;
    TargetedAction* reverse() const override;

    TargetedAction() = default;

protected:
    ~TargetedAction() override;  // defined where Node is complete

    Retained<FiniteTimeAction> _action;
    Retained<Node> _forcedTarget;
};

}  // namespace stage2d
