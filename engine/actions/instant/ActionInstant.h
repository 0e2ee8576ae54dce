#pragma once

#include "actions/base/Action.h"

namespace stage2d {

// An action that happens at once: each step calls update(1), and it always
// reports done, so the manager runs it for exactly one step. Its duration
// stays 0.
class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return true; }
    void step(float dt) override;
    void update(float time) override { (void)time; }
    ActionInstant* clone() const override { return nullptr; }
    ActionInstant* reverse() const override { return nullptr; }

protected:
    ActionInstant() = default;
};

}  // namespace stage2d
