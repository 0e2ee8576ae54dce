#pragma once

#include "ui/extension/control/Control.h"

namespace stage2d {
class Label;
class Sprite;
}  // namespace stage2d

namespace stage2d::extension {

// A minus and a plus button side by side, each with a "-" or "+" label, that
// lower or raise a value by a step within a range, optionally wrapping at the
// ends. A held part repeats its step through the node's scheduler: at 0.45 s,
// 0.9 s, 1.35 s and 1.8 s after the press, then every 0.15 s from 2.25 s on.
// A cancelled touch stops the repeat and takes no release step.
class ControlStepper : public Control {
public:
    enum class Part : int { MINUS = 0, PLUS = 1, NONE = 2 };

    static constexpr float kAutorepeatInterval = 0.15f;
    static constexpr float kAutorepeatDelay = 3 * kAutorepeatInterval;
    static constexpr int kAutorepeatIncreaseSlowdown = 12;  // ticks before every tick steps

    // Null when a sprite is missing or the initialiser fails.
    static ControlStepper* create(Sprite* minusSprite, Sprite* plusSprite);

    ControlStepper() = default;
    ~ControlStepper() override;

    bool initWithMinusSpriteAndPlusSprite(Sprite* minusSprite, Sprite* plusSprite);

    virtual void setWraps(bool wraps);
    virtual void setMinimumValue(double minimumValue);
    virtual void setMaximumValue(double maximumValue);
    virtual void setValue(double value);
    virtual double getValue() const { return _value; }
    virtual void setStepValue(double stepValue) { _stepValue = stepValue; }
    virtual void setValueWithSendingEvent(double value, bool send);
    virtual bool isContinuous() const { return _continuous; }
    virtual Sprite* getMinusSprite() const { return _minusSprite; }
    virtual void setMinusSprite(Sprite* sprite);
    virtual Sprite* getPlusSprite() const { return _plusSprite; }
    virtual void setPlusSprite(Sprite* sprite);
    virtual Label* getMinusLabel() const { return _minusLabel; }
    virtual void setMinusLabel(Label* label);
    virtual Label* getPlusLabel() const { return _plusLabel; }
    virtual void setPlusLabel(Label* label);

    // The repeat tick.
    void update(float dt) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void updateLayoutUsingTouchLocation(const Vec2& location);
    void startAutorepeat();
    void stopAutorepeat();
    Part getTouchedPart() const { return _touchedPart; }

protected:
    void tintParts(bool minusGrey, bool plusGrey);

    double _value = 0;
    bool _continuous = false;
    bool _autorepeat = false;
    bool _wraps = false;
    double _minimumValue = 0;
    double _maximumValue = 0;
    double _stepValue = 0;
    bool _touchInsideFlag = false;
    Part _touchedPart = Part::NONE;
    int _autorepeatCount = 0;
    Sprite* _minusSprite = nullptr;
    Sprite* _plusSprite = nullptr;
    Label* _minusLabel = nullptr;
    Label* _plusLabel = nullptr;
};

}  // namespace stage2d::extension
