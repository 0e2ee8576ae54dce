#pragma once

#include "ui/extension/control/Control.h"

namespace stage2d {
class Label;
class Sprite;
}  // namespace stage2d

namespace stage2d::extension {

class ControlSwitchSprite;

// An on/off switch drawn by a ControlSwitchSprite. A tap toggles it; a drag
// moves the strip with the finger and, on release (or cancel), decides by the
// half the finger is in. Toggling by touch slides the strip over 0.2 seconds.
// Every setOn sends VALUE_CHANGED, also when the value stays.
class ControlSwitch : public Control {
public:
    static constexpr float kToggleDuration = 0.2f;

    // Null when a sprite is missing or the initialiser fails.
    static ControlSwitch* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite);
    static ControlSwitch* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                 Label* onLabel, Label* offLabel);

    ControlSwitch() = default;
    ~ControlSwitch() override;

    bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite);
    bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                            Label* onLabel, Label* offLabel);

    void setOn(bool isOn);
    void setOn(bool isOn, bool animated);
    bool isOn() const { return _on; }
    bool hasMoved() const { return _moved; }
    Vec2 locationFromTouch(Touch* touch);
    ControlSwitchSprite* getSwitchSprite() const { return _switchSprite; }

    // Keeps the state as it is; dims the picture while disabled.
    void setEnabled(bool enabled) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

protected:
    ControlSwitchSprite* _switchSprite = nullptr;
    float _initialTouchXPosition = 0;
    bool _moved = false;
    bool _on = false;
};

}  // namespace stage2d::extension
