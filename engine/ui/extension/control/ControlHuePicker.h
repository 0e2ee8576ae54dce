#pragma once

#include "ui/extension/control/Control.h"

namespace stage2d {
class Sprite;
}

namespace stage2d::extension {

// A hue ring with a slider on it. Its sprites live in the target node given at
// initialisation; its own node sits at the target's origin, so touches arrive
// in the target's space. A touch on the ring's band moves the slider to its
// angle and sends VALUE_CHANGED.
class ControlHuePicker : public Control {
public:
    // Null when the initialiser fails (the sheet's frames are not loaded).
    static ControlHuePicker* create(Node* target, const Vec2& pos);

    ControlHuePicker() = default;
    ~ControlHuePicker() override;

    virtual bool initWithTargetAndPos(Node* target, const Vec2& pos);
    // A hue that is not a number (a grey has none) keeps the hue and the
    // slider where they are: the ring has no place for it.
    virtual float getHue() const { return _hue; }
    virtual void setHue(float hue);
    virtual float getHuePercentage() const { return _huePercent; }
    virtual void setHuePercentage(float huePercent);
    virtual Sprite* getBackground() const { return _background; }
    virtual void setBackground(Sprite* sprite);
    virtual Sprite* getSlider() const { return _slider; }
    virtual void setSlider(Sprite* sprite);
    virtual const Vec2& getStartPos() const { return _startPos; }

    void setEnabled(bool enabled) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;

    void updateSliderPosition(const Vec2& location);
    bool checkSliderPosition(const Vec2& location);

protected:
    float _hue = 0;
    float _huePercent = 0;
    Sprite* _background = nullptr;
    Sprite* _slider = nullptr;
    Vec2 _startPos;
};

}  // namespace stage2d::extension
