/*
 * Keeps two end points and a callback; the base class turns frame time into the progress that
 * update maps between them.
 */
#pragma once

#include "actions/interval/ActionInterval.h"

#include <functional>

namespace stage2d {

// Feeds a number interpolated from `from` to `to` to a callback.
class ActionFloat : public ActionInterval {
public:
    using ActionFloatCallback = std::function<void(float value)>;

    static ActionFloat* create(float duration, float from, float to, ActionFloatCallback callback);
    bool initWithDuration(float duration, float from, float to, ActionFloatCallback callback);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    ActionFloat* clone() const override;
    ActionFloat* reverse() const override;

    ActionFloat() = default;

protected:
    float _from = 0.0f;
    float _to = 0.0f;
    // Set at each start; before the first one it is 0, so update would report _to for any t.
    float _delta = 0.0f;
    ActionFloatCallback _callback;
};

}  // namespace stage2d
