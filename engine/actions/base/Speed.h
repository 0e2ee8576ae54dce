#pragma once

#include "actions/base/Action.h"

namespace stage2d {

class ActionInterval;

// Runs an interval action at a scaled rate: the inner action sees every
// frame's delta times the speed (0 freezes it, 2 doubles it). The speed may
// change while it runs. A Speed whose inner action was set to null must not
// be run.
class Speed : public Action {
public:
    void appendChildren(std::vector<Action*>& children) const override;
    static Speed* create(ActionInterval* action, float speed);
    bool initWithAction(ActionInterval* action, float speed);

    float getSpeed() const { return _speed; }
    void setSpeed(float speed) { _speed = speed; }
    ActionInterval* getInnerAction() const { return _innerAction; }
    void setInnerAction(ActionInterval* action);

    void startWithTarget(Node* target) override;
    void stop() override;
    void forgetTargets() override;
    void endRun() override;
    void step(float dt) override;
    bool isDone() const override;
    Speed* clone() const override;
    Speed* reverse() const override;

    Speed() = default;

protected:
    ~Speed() override;

    float _speed = 0.0f;
    ActionInterval* _innerAction = nullptr;
};

}  // namespace stage2d
