#pragma once

#include "ui/extension/control/Control.h"

#include <string>

namespace stage2d {
class ProgressTimer;
class Sprite;
}  // namespace stage2d

namespace stage2d::extension {

// A rotary knob: a track, a progress timer over it showing the value as a
// percentage, and a thumb on top turned with the value. Dragging around the
// progress timer's position changes the value by the angle swept, one full
// turn covering the range. Every setValue sends VALUE_CHANGED. A cancelled
// drag ends like a release.
class ControlPotentiometer : public Control {
public:
    // Null when an image is missing or the initialiser fails.
    static ControlPotentiometer* create(const std::string& backgroundFile, const std::string& progressFile,
                                        const std::string& thumbFile);

    ControlPotentiometer() = default;
    ~ControlPotentiometer() override;

    bool initWithTrackSprite_ProgressTimer_ThumbSprite(Sprite* trackSprite, ProgressTimer* progressTimer,
                                                       Sprite* thumbSprite);

    void setValue(float value);
    float getValue() const { return _value; }
    // The value moves to the top of the range.
    void setMinimumValue(float minimumValue);
    float getMinimumValue() const { return _minimumValue; }
    // The value moves to the bottom of the range.
    void setMaximumValue(float maximumValue);
    float getMaximumValue() const { return _maximumValue; }

    virtual Sprite* getThumbSprite() const { return _thumbSprite; }
    virtual void setThumbSprite(Sprite* sprite);
    virtual ProgressTimer* getProgressTimer() const { return _progressTimer; }
    virtual void setProgressTimer(ProgressTimer* timer);
    virtual const Vec2& getPreviousLocation() const { return _previousLocation; }
    virtual void setPreviousLocation(const Vec2& location) { _previousLocation = location; }

    void setEnabled(bool enabled) override;
    // Within the circle inscribed in the content box, around the progress timer.
    bool isTouchInside(Touch* touch) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void potentiometerBegan(const Vec2& location);
    void potentiometerMoved(const Vec2& location);
    void potentiometerEnded(const Vec2& location);

    float distanceBetweenPointAndPoint(const Vec2& point1, const Vec2& point2) const;
    // Degrees from line B to line A, each measured clockwise from +y.
    float angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(const Vec2& beginLineA,
                                                                             const Vec2& endLineA,
                                                                             const Vec2& beginLineB,
                                                                             const Vec2& endLineB) const;

protected:
    float _value = 0;
    float _minimumValue = 0;
    float _maximumValue = 0;
    Sprite* _thumbSprite = nullptr;
    ProgressTimer* _progressTimer = nullptr;
    Vec2 _previousLocation;
};

}  // namespace stage2d::extension
