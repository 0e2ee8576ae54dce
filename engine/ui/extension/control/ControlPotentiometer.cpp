/*
 * Keeps a value within a range and shows it as the filling of a progress timer and the rotation of
 * a thumb. A drag is handled in steps: each move measures the angle from _previousLocation to the
 * new point around the timer's position, adds that share of the range through setValue and then
 * stores the new point. Every change of value or range ends in setValue, which clamps, redraws and
 * sends. The range must not be empty when it runs, as it divides by the range's width.
 */
#include "ui/extension/control/ControlPotentiometer.h"

#include "foundation/base/ScopedRetain.h"
#include "scene/progress/ProgressTimer.h"
#include "scene/sprite/Sprite.h"
#include "ui/extension/control/RetainedField.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace stage2d::extension {

ControlPotentiometer* ControlPotentiometer::create(const std::string& backgroundFile, const std::string& progressFile,
                                                   const std::string& thumbFile) {
    auto* knob = new (std::nothrow) ControlPotentiometer();
    if (knob == nullptr) return nullptr;
    Sprite* track = Sprite::create(backgroundFile);
    Sprite* thumb = Sprite::create(thumbFile);
    Sprite* progressSprite = Sprite::create(progressFile);
    // A missing progress image leaves the timer null, and the initialiser then refuses it together
    // with a missing track or thumb.
    ProgressTimer* progress = progressSprite != nullptr ? ProgressTimer::create(progressSprite) : nullptr;
    if (!knob->initWithTrackSprite_ProgressTimer_ThumbSprite(track, progress, thumb)) {
        delete knob;
        return nullptr;
    }
    knob->autorelease();
    return knob;
}

ControlPotentiometer::~ControlPotentiometer() {
    releaseField(_thumbSprite);
    releaseField(_progressTimer);
}

bool ControlPotentiometer::initWithTrackSprite_ProgressTimer_ThumbSprite(Sprite* trackSprite,
                                                                         ProgressTimer* progressTimer,
                                                                         Sprite* thumbSprite) {
    if (trackSprite == nullptr || progressTimer == nullptr || thumbSprite == nullptr) return false;
    if (!Control::init()) return false;
    setProgressTimer(progressTimer);
    setThumbSprite(thumbSprite);
    // The timer's position is the centre of rotation for the hit test and the drag, so the thumb
    // is put on the same point.
    _thumbSprite->setPosition(_progressTimer->getPosition());
    addChild(_thumbSprite, 2);
    addChild(_progressTimer, 1);
    addChild(trackSprite);
    setContentSize(trackSprite->getContentSize());
    // Set before the first setValue: the fields start at 0 and 0, which would make it divide zero
    // by zero.
    _minimumValue = 0.0f;
    _maximumValue = 1.0f;
    setValue(_minimumValue);
    return true;
}

void ControlPotentiometer::setThumbSprite(Sprite* sprite) { assignRetained(_thumbSprite, sprite); }
void ControlPotentiometer::setProgressTimer(ProgressTimer* timer) { assignRetained(_progressTimer, timer); }

void ControlPotentiometer::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    // Disabling changes the opacity and pressing changes the colour, so neither undoes the other.
    if (_thumbSprite != nullptr) _thumbSprite->setOpacity(enabled ? 255 : 128);
}

// With a range of 10 to 30, a value of 15 is a share of 0.25: the timer shows 25 and the thumb
// turns to 90 degrees. The send happens even when the value is unchanged.
void ControlPotentiometer::setValue(float value) {
    value = std::max(value, _minimumValue);
    value = std::min(value, _maximumValue);
    _value = value;
    const float percent = (value - _minimumValue) / (_maximumValue - _minimumValue);
    if (_progressTimer != nullptr) _progressTimer->setPercentage(percent * 100.0f);
    if (_thumbSprite != nullptr) _thumbSprite->setRotation(percent * 360.0f);
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
}

// A minimum at or above the maximum pushes the maximum to one above it. From 0 to 1, setting 5
// gives 5 to 6 with the value at 6; setting the maximum to 10 afterwards gives 5 to 10 with the
// value at 5. The order of the two setters thus decides where the value ends.
void ControlPotentiometer::setMinimumValue(float minimumValue) {
    _minimumValue = minimumValue;
    if (_minimumValue >= _maximumValue) _maximumValue = _minimumValue + 1.0f;
    setValue(_maximumValue);
}

void ControlPotentiometer::setMaximumValue(float maximumValue) {
    _maximumValue = maximumValue;
    // Mirrors setMinimumValue: a maximum of -2 over a minimum of 0 moves the minimum to -3, and
    // the value goes there.
    if (_maximumValue <= _minimumValue) _minimumValue = _maximumValue - 1.0f;
    setValue(_minimumValue);
}

bool ControlPotentiometer::isTouchInside(Touch* touch) {
    if (touch == nullptr || _progressTimer == nullptr || !isTouchableAnywhere()) return false;
    const Vec2 location = getTouchLocation(touch);
    const float distance = distanceBetweenPointAndPoint(_progressTimer->getPosition(), location);
    // A content size of 100 by 80 gives a radius of 40; a touch exactly on the circle is outside.
    return distance < std::min(getContentSize().width / 2, getContentSize().height / 2);
}

bool ControlPotentiometer::onTouchBegan(Touch* touch, Event*) {
    if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
    // The first move is measured from here, so a press alone does not change the value.
    _previousLocation = getTouchLocation(touch);
    potentiometerBegan(_previousLocation);
    return true;
}

void ControlPotentiometer::onTouchMoved(Touch* touch, Event*) { potentiometerMoved(getTouchLocation(touch)); }

void ControlPotentiometer::onTouchEnded(Touch* touch, Event*) { potentiometerEnded(getTouchLocation(touch)); }

// The knob turns only while moved: a cancel ends the drag as a release does.
void ControlPotentiometer::onTouchCancelled(Touch* touch, Event*) { potentiometerEnded(getTouchLocation(touch)); }

void ControlPotentiometer::potentiometerBegan(const Vec2&) {
    setSelected(true);
    if (_thumbSprite != nullptr) _thumbSprite->setColor(Color3B(166, 166, 166));
}

void ControlPotentiometer::potentiometerMoved(const Vec2& location) {
    if (_progressTimer == nullptr) return;
    // The value's send runs handlers that may remove this knob; it still
    // keeps the location afterwards.
    ScopedRetain keep(this);
    const Vec2 centre = _progressTimer->getPosition();
    float angle =
        angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(centre, location, centre, _previousLocation);
    // Each direction lies between -180 and 180 degrees, so crossing the bottom makes the
    // difference jump. From 170 to -170 it is -340, which becomes the 20 degrees really swept;
    // without this the knob would leap almost a full turn back.
    if (angle > 180.0f) {
        angle -= 360.0f;
    } else if (angle < -180.0f) {
        angle += 360.0f;
    }
    setValue(_value + angle / 360.0f * (_maximumValue - _minimumValue));
    // Stored even when setValue clamped the value, so turning back from an end stop takes effect
    // at once instead of first unwinding the extra angle.
    _previousLocation = location;
}

// Undoes the press state only; the value stays where the last move left it.
void ControlPotentiometer::potentiometerEnded(const Vec2&) {
    if (_thumbSprite != nullptr) _thumbSprite->setColor(Color3B::WHITE);
    setSelected(false);
}

float ControlPotentiometer::distanceBetweenPointAndPoint(const Vec2& point1, const Vec2& point2) const {
    const float dx = point1.x - point2.x;
    const float dy = point1.y - point2.y;
    return std::sqrt(dx * dx + dy * dy);
}

float ControlPotentiometer::angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(
    const Vec2& beginLineA, const Vec2& endLineA, const Vec2& beginLineB, const Vec2& endLineB) const {
    const float a = endLineA.x - beginLineA.x;
    const float b = endLineA.y - beginLineA.y;
    const float c = endLineB.x - beginLineB.x;
    const float d = endLineB.y - beginLineB.y;
    // The x difference comes first, which measures clockwise from +y: a point to the right gives
    // 90 and one above gives 0. A point on the centre itself counts as 0. The difference of two
    // such angles can reach beyond 180 either way, and potentiometerMoved folds it.
    const auto atanA = static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)));
    const auto atanB = static_cast<float>(std::atan2(static_cast<double>(c), static_cast<double>(d)));
    return static_cast<float>((atanA - atanB) * 180.0 / M_PI);
}

}  // namespace stage2d::extension
