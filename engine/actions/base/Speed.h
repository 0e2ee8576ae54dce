#pragma once

#include "actions/base/Action.h"

namespace stage2d {

class ActionInterval;

// Runs an interval action at a scaled rate: the inner action sees every
// frame's delta times the speed (0 freezes it, 2 doubles it). The speed may
// change while it runs. A Speed whose inner action was set to null must not
// be run. A speed that is not a finite number (infinity, NaN) is refused with
// a log line: it would hand the inner action a delta of no meaning.
class Speed : public Action {
public:
    void appendChildren(std::vector<Action*>& children) const override;
    static Speed* create(ActionInterval* action, float speed);
    bool initWithAction(ActionInterval* action, float speed);

    float getSpeed() const { return _speed; }
    // Keeps the speed it has when given one that is not finite.
    void setSpeed(float speed);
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
    // True (with a log line naming `function`) for a speed that is not finite.
    static bool refusesSpeed(const char* function, float speed);

    float _speed = 0.0f;
    ActionInterval* _innerAction = nullptr;
};

}  // namespace stage2d
