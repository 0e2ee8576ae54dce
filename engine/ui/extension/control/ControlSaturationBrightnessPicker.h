#pragma once

#include "ui/extension/control/Control.h"
#include "ui/extension/control/ControlUtils.h"

namespace stage2d {
class Sprite;
}

namespace stage2d::extension {

// A disc tinted with the current hue, with a slider on it: saturation grows
// from right to left and brightness from bottom to top over the picking box
// (from _startPos + _boxPos, _boxSize wide). Its sprites live in the target
// node given at initialisation; the picker holds them too, so a sprite a
// script takes out of the target stays usable. A touch on the disc moves the
// slider there and sends VALUE_CHANGED.
class ControlSaturationBrightnessPicker : public Control {
public:
    // Null when the initialiser fails (the sheet's frames are not loaded).
    static ControlSaturationBrightnessPicker* create(Node* target, const Vec2& pos);

    ControlSaturationBrightnessPicker() = default;
    ~ControlSaturationBrightnessPicker() override;

    virtual float getSaturation() const { return _saturation; }
    virtual float getBrightness() const { return _brightness; }
    virtual Sprite* getBackground() const { return _background; }
    virtual Sprite* getOverlay() const { return _overlay; }
    virtual Sprite* getShadow() const { return _shadow; }
    virtual Sprite* getSlider() const { return _slider; }
    virtual const Vec2& getStartPos() const { return _startPos; }
    virtual bool initWithTargetAndPos(Node* target, const Vec2& pos);
    // Tints the disc with the hue at full saturation and value; a hue that is
    // not a number (a grey has none) keeps the tint.
    virtual void updateWithHSV(const ControlUtils::HSV& hsv);
    virtual void moveDraggerToHsv(const ControlUtils::HSV& hsv);

    int getBoxPos() const { return _boxPos; }
    int getBoxSize() const { return _boxSize; }

    void setEnabled(bool enabled) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;

    void updateSliderPosition(Vec2 location);
    bool checkSliderPosition(const Vec2& location);

protected:
    float _saturation = 0;
    float _brightness = 0;
    Sprite* _background = nullptr;
    Sprite* _overlay = nullptr;
    Sprite* _shadow = nullptr;
    Sprite* _slider = nullptr;
    Vec2 _startPos;
    int _boxPos = 0;
    int _boxSize = 0;
};

}  // namespace stage2d::extension
