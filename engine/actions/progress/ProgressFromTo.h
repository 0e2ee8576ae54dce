#pragma once

#include "actions/interval/ActionInterval.h"

namespace stage2d {

// Moves a progress timer's percentage between two given percentages. A target
// that is not a progress timer is refused at start (a log line; the action then
// runs its time without touching it).
class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);
    bool initWithDuration(float duration, float fromPercentage, float toPercentage);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressFromTo* clone() const override;
    // The same run with its two ends swapped.
    ProgressFromTo* reverse() const override;

    ProgressFromTo() = default;

protected:
    float _to = 0.0f;
    float _from = 0.0f;
    // Whether the run started on a progress timer.
    bool _onTimer = false;
};

}  // namespace stage2d
