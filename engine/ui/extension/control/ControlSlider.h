#pragma once

#include "ui/extension/control/Control.h"

#include <string>

namespace stage2d {
class Sprite;
}

namespace stage2d::extension {

// A horizontal slider of four sprites: the track (its content width is the
// travel), a progress sprite cropped to the filled part, the thumb, and the
// selected thumb shown while dragging. The value stays within the value
// range; touches further stay within the allowed range. Every setValue sends
// VALUE_CHANGED. A cancelled drag ends like a release but keeps the value the
// drag had reached.
class ControlSlider : public Control {
public:
    // Each is null when the initialiser fails (a sprite or image is missing).
    static ControlSlider* create(const std::string& backgroundFile, const std::string& progressFile,
                                 const std::string& thumbFile);
    static ControlSlider* create(const std::string& backgroundFile, const std::string& progressFile,
                                 const std::string& thumbFile, const std::string& selectedThumbFile);
    static ControlSlider* create(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite);
    static ControlSlider* create(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite,
                                 Sprite* selectedThumbSprite);

    ControlSlider() = default;
    ~ControlSlider() override;

    virtual bool initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite);
    virtual bool initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite,
                                 Sprite* selectedThumbSprite);
    virtual void setMaximumValue(float value);
    virtual void setValue(float value);
    virtual void setMinimumValue(float value);
    virtual float getValue() const { return _value; }
    virtual float getMinimumValue() const { return _minimumValue; }
    virtual float getMaximumValue() const { return _maximumValue; }
    virtual float getMinimumAllowedValue() const { return _minimumAllowedValue; }
    virtual void setMinimumAllowedValue(float value) { _minimumAllowedValue = value; }
    virtual float getMaximumAllowedValue() const { return _maximumAllowedValue; }
    virtual void setMaximumAllowedValue(float value) { _maximumAllowedValue = value; }
    virtual Sprite* getThumbSprite() const { return _thumbSprite; }
    virtual void setThumbSprite(Sprite* sprite);
    virtual Sprite* getSelectedThumbSprite() const { return _selectedThumbSprite; }
    virtual void setSelectedThumbSprite(Sprite* sprite);
    virtual Sprite* getProgressSprite() const { return _progressSprite; }
    virtual void setProgressSprite(Sprite* sprite);
    virtual Sprite* getBackgroundSprite() const { return _backgroundSprite; }
    virtual void setBackgroundSprite(Sprite* sprite);

    void setEnabled(bool enabled) override;
    void needsLayout() override;
    // Inside the bounding box widened by half a thumb on each side.
    bool isTouchInside(Touch* touch) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // The touch in node space, x clamped to the track.
    Vec2 locationFromTouch(Touch* touch);
    // The value at x along the track, within the allowed range; the current
    // value when the track has no width.
    float valueForLocation(const Vec2& location) const;

protected:
    void sliderBegan(const Vec2& location);
    void sliderMoved(const Vec2& location);
    void sliderEnded(const Vec2& location);
    void restoreThumb();

    float _value = 0;
    float _minimumValue = 0;
    float _maximumValue = 0;
    float _minimumAllowedValue = 0;
    float _maximumAllowedValue = 0;
    Sprite* _thumbSprite = nullptr;
    Sprite* _selectedThumbSprite = nullptr;
    Sprite* _progressSprite = nullptr;
    Sprite* _backgroundSprite = nullptr;
};

}  // namespace stage2d::extension
