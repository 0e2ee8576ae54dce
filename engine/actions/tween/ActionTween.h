#pragma once

#include "actions/interval/ActionInterval.h"

#include <string>

namespace stage2d {

// What an object implements to have one named float property animated by an
// ActionTween (the scroll view's zoom, the switch control's slider).
class ActionTweenDelegate {
public:
    virtual ~ActionTweenDelegate() = default;
    virtual void updateTweenAction(float value, const std::string& key) = 0;
};

// Animates the property `key` of a target that implements
// ActionTweenDelegate from `from` to `to`. A target of another kind is refused
// at start (a log line; the action then updates nothing).
class ActionTween : public ActionInterval {
public:
    static ActionTween* create(float duration, const std::string& key, float from, float to);
    bool initWithDuration(float duration, const std::string& key, float from, float to);

    void startWithTarget(Node* target) override;
    void update(float dt) override;
    ActionTween* clone() const override;
    ActionTween* reverse() const override;

    ActionTween() = default;

protected:
    std::string _key;
    float _from = 0.0f;
    float _to = 0.0f;
    float _delta = 0.0f;
};

}  // namespace stage2d
