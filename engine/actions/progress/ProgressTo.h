#pragma once

#include "actions/interval/ActionInterval.h"

namespace stage2d {

// Moves a progress timer's percentage from wherever it stands at start to a
// target percentage. A target that is not a progress timer is refused at
// start (a log line; the action then runs its time without touching it).
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);
    bool initWithDuration(float duration, float percent);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressTo* clone() const override;
    // Null: where it started is only known once it runs.
    ProgressTo* reverse() const override;

    ProgressTo() = default;

protected:
    float _to = 0.0f;
    float _from = 0.0f;
    // Whether the run started on a progress timer.
    bool _onTimer = false;
};

}  // namespace stage2d
