/*
 * Turns touches on a ring into a hue in degrees and places a slider at the matching angle. A touch
 * passes the band test in checkSliderPosition, becomes an angle in updateSliderPosition and goes
 * through setHue to setHuePercentage, which stores both forms of the hue and moves the slider.
 * Only the touch path sends VALUE_CHANGED; the setters are silent, so an owner can call them from
 * its own handler without a loop.
 */
#include "ui/extension/control/ControlHuePicker.h"

#include "scene/sprite/Sprite.h"
#include "ui/extension/control/ControlUtils.h"
#include "ui/extension/control/RetainedField.h"

#include <cmath>
#include <new>

namespace stage2d::extension {

ControlHuePicker* ControlHuePicker::create(Node* target, const Vec2& pos) {
    auto* picker = new (std::nothrow) ControlHuePicker();
    if (picker == nullptr) return nullptr;
    if (!picker->initWithTargetAndPos(target, pos)) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

ControlHuePicker::~ControlHuePicker() {
    // The ring and slider are children of the target, not of this node, so the releases below drop
    // only the picker's own hold on them.
    removeAllChildrenWithCleanup(true);
    releaseField(_background);
    releaseField(_slider);
}

bool ControlHuePicker::initWithTargetAndPos(Node* target, const Vec2& pos) {
    if (target == nullptr || !Control::init()) return false;
    setBackground(ControlUtils::placeSprite("huePickerBackground.png", target, pos, Vec2::ZERO));
    setSlider(ControlUtils::placeSprite("colourPicker.png", target, pos, Vec2(0.5f, 0.5f)));
    // Without its ring and slider the picker could show and hit nothing.
    if (_background == nullptr || _slider == nullptr) return false;
    // Left middle of the ring, the side on which hue 0 lies.
    _slider->setPosition(Vec2(pos.x, pos.y + _background->getBoundingBox().size.height / 2));
    _startPos = pos;
    _hue = 0;
    _huePercent = 0;
    return true;
}

void ControlHuePicker::setBackground(Sprite* sprite) { assignRetained(_background, sprite); }
void ControlHuePicker::setSlider(Sprite* sprite) { assignRetained(_slider, sprite); }

void ControlHuePicker::setHue(float hue) {
    if (std::isnan(hue)) return;
    _hue = hue;
    setHuePercentage(_hue / 360.0f);
}

// Takes a fraction of a turn, not a number up to 100. Hue 0 lies at the left and grows
// anticlockwise: 0.25 gives 90 - 180 = -90 degrees, the bottom, and 0.5 gives 0, the right. Values
// outside 0 to 1 are stored as given and merely wrap on the ring.
void ControlHuePicker::setHuePercentage(float huePercent) {
    if (std::isnan(huePercent)) return;
    _huePercent = huePercent;
    _hue = huePercent * 360.0f;
    // The hue is already stored, so it survives even when there is no sprite to move.
    if (_background == nullptr || _slider == nullptr) return;
    const Rect box = _background->getBoundingBox();
    const Vec2 centre(_startPos.x + box.size.width / 2, _startPos.y + box.size.height / 2);
    const float limit = box.size.width / 2 - 15.0f;
    const float angle = (huePercent * 360.0f - 180.0f) * 0.017453292f;
    _slider->setPosition(Vec2(centre.x + limit * std::cos(angle), centre.y + limit * std::sin(angle)));
}

void ControlHuePicker::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (_slider != nullptr) _slider->setOpacity(enabled ? 255 : 128);
}

// Inverse of setHuePercentage: a touch straight below the centre has an angle of -90 and gives hue
// 90. Only the direction counts, as the slider is put back on its circle. The background must be
// set; both touch handlers test it first.
void ControlHuePicker::updateSliderPosition(const Vec2& location) {
    const Rect box = _background->getBoundingBox();
    const Vec2 centre(_startPos.x + box.size.width / 2, _startPos.y + box.size.height / 2);
    const float angle = std::atan2(location.y - centre.y, location.x - centre.x) * 57.29578f + 180.0f;
    setHue(angle);
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
}

// The band is fixed in this node's space around (-10, 0) and does not follow _startPos or the
// sprite's size. Both limits are exclusive: a touch at (60, 0) has distance 70 and is taken, one
// at (45, 0) has 55 and is not.
bool ControlHuePicker::checkSliderPosition(const Vec2& location) {
    const double x = static_cast<double>(location.x) + 10.0;
    const double y = location.y;
    const double distance = std::sqrt(x * x + y * y);
    if (distance > 59.0 && distance < 80.0) {
        updateSliderPosition(location);
        return true;
    }
    return false;
}

bool ControlHuePicker::onTouchBegan(Touch* touch, Event*) {
    if (!isEnabled() || !isVisible() || _background == nullptr || !isTouchableAnywhere()) return false;
    return checkSliderPosition(getTouchLocation(touch));
}

void ControlHuePicker::onTouchMoved(Touch* touch, Event*) {
    if (_background == nullptr) return;
    // A move outside the band changes nothing; the slider waits at its last hue until the drag
    // comes back onto the ring.
    checkSliderPosition(getTouchLocation(touch));
}

}  // namespace stage2d::extension
