/*
 * Maps a point on a disc to saturation and brightness, and back. Touches go through
 * checkSliderPosition, which refuses points off the disc, then updateSliderPosition, which moves
 * the slider and computes both values, and finally a send. moveDraggerToHsv enters at
 * updateSliderPosition instead and so sends nothing. The tint set by updateWithHSV is independent
 * of the slider, and the hue itself is not stored here.
 */
#include "ui/extension/control/ControlSaturationBrightnessPicker.h"

#include "foundation/base/NumberConversions.h"
#include "scene/sprite/Sprite.h"
#include "ui/extension/control/RetainedField.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace stage2d::extension {

namespace {

// A colour component as a byte; out of range (a hue of -1 reaches slightly
// below 0) and not-a-number are held to the byte's ends.
uint8_t byteOf(double unit) { return static_cast<uint8_t>(std::clamp(truncateToInt32(unit * 255.0), 0, 255)); }

}  // namespace

ControlSaturationBrightnessPicker* ControlSaturationBrightnessPicker::create(Node* target, const Vec2& pos) {
    auto* picker = new (std::nothrow) ControlSaturationBrightnessPicker();
    if (picker == nullptr) return nullptr;
    if (!picker->initWithTargetAndPos(target, pos)) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

ControlSaturationBrightnessPicker::~ControlSaturationBrightnessPicker() {
    // The four sprites belong to the target's children, not to this node's, so each is let go
    // separately by the releases below.
    removeAllChildrenWithCleanup(true);
    releaseField(_background);
    releaseField(_overlay);
    releaseField(_shadow);
    releaseField(_slider);
}

bool ControlSaturationBrightnessPicker::initWithTargetAndPos(Node* target, const Vec2& pos) {
    if (target == nullptr || !Control::init()) return false;
    // Held as well as the target holds them: a script may take them out of the
    // target (or free the target) while the picker still moves and tints them.
    assignRetained(_background, ControlUtils::placeSprite("colourPickerBackground.png", target, pos, Vec2::ZERO));
    assignRetained(_overlay, ControlUtils::placeSprite("colourPickerOverlay.png", target, pos, Vec2::ZERO));
    assignRetained(_shadow, ControlUtils::placeSprite("colourPickerShadow.png", target, pos, Vec2::ZERO));
    assignRetained(_slider, ControlUtils::placeSprite("colourPicker.png", target, pos, Vec2(0.5f, 0.5f)));
    // Without its disc and slider the picker could show and hit nothing.
    if (_background == nullptr || _overlay == nullptr || _shadow == nullptr || _slider == nullptr) return false;
    _startPos = pos;
    _boxPos = 35;
    // Half the disc's width, cut to a whole number: 201 gives 100. It becomes the divisor for both
    // values in updateSliderPosition.
    _boxSize = truncateToInt32(_background->getContentSize().width / 2);
    return true;
}

void ControlSaturationBrightnessPicker::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (_slider != nullptr) _slider->setOpacity(enabled ? 255 : 128);
}

void ControlSaturationBrightnessPicker::updateWithHSV(const ControlUtils::HSV& hsv) {
    if (_background == nullptr || std::isnan(hsv.h)) return;
    // Saturation and value are replaced by 1, so a dark or pale colour still shows its pure hue on
    // the disc.
    const ControlUtils::RGBA rgb = ControlUtils::hsvToRgb({hsv.h, 1.0, 1.0});
    _background->setColor(Color3B(byteOf(rgb.r), byteOf(rgb.g), byteOf(rgb.b)));
}

// With a box size of 100, saturation 0.25 and brightness 0.5 lead to 35 + 75 = 110 and 35 + 50 =
// 85 from _startPos. Saturation is reversed because it is full at the left edge. The two values
// are then read back from that point, so they can differ slightly from those passed in.
void ControlSaturationBrightnessPicker::moveDraggerToHsv(const ControlUtils::HSV& hsv) {
    const double x = _startPos.x + _boxPos + _boxSize * (1.0 - hsv.s);
    const double y = _startPos.y + _boxPos + _boxSize * hsv.v;
    updateSliderPosition(Vec2(static_cast<float>(x), static_cast<float>(y)));
}

// Takes the location by value because it is narrowed twice: first to the disc, for drawing the
// slider, then to the picking box, for the values alone.
void ControlSaturationBrightnessPicker::updateSliderPosition(Vec2 location) {
    if (_background == nullptr || _slider == nullptr) return;
    const Rect box = _background->getBoundingBox();
    const Vec2 centre = _startPos + Vec2(box.size.width / 2, box.size.height / 2);
    const float radius = box.size.width / 2;
    const Vec2 d = location - centre;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y);
    const float angle = std::atan2(d.y, d.x);
    // Keeps the direction from the centre and shortens the distance to the radius. Touches have
    // been filtered already, so this serves the other callers.
    if (distance > radius) location = centre + Vec2(radius * std::cos(angle), radius * std::sin(angle));
    _slider->setPosition(location);

    const float left = _startPos.x + static_cast<float>(_boxPos);
    const float bottom = _startPos.y + static_cast<float>(_boxPos);
    const float size = static_cast<float>(_boxSize);
    // The slider has been placed, so this limits only the values. With the box starting at 35, a
    // slider drawn at 20 stays there and reads as saturation 1. At the right, x stops one unit
    // short of the edge: a size of 100 gives 1 - 99 / 100, so the lowest saturation is 0.01.
    if (location.x < left) {
        location.x = left;
    } else if (location.x > left + size - 1) {
        location.x = left + size - 1;
    }
    // Here the full size is allowed, so brightness covers 0 to 1 inclusive.
    if (location.y < bottom) {
        location.y = bottom;
    } else if (location.y > bottom + size) {
        location.y = bottom + size;
    }
    _saturation = 1.0f - std::fabs((left - location.x) / size);
    _brightness = std::fabs((bottom - location.y) / size);
}

bool ControlSaturationBrightnessPicker::checkSliderPosition(const Vec2& location) {
    if (_background == nullptr) return false;
    const Rect box = _background->getBoundingBox();
    const Vec2 centre = _startPos + Vec2(box.size.width / 2, box.size.height / 2);
    const float radius = box.size.width / 2;
    // The rim itself counts as on the disc.
    if (location.distance(centre) > radius) return false;
    // Done before the send, so that handlers calling getSaturation and getBrightness read the new
    // values.
    updateSliderPosition(location);
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
    return true;
}

bool ControlSaturationBrightnessPicker::onTouchBegan(Touch* touch, Event*) {
    if (!isEnabled() || !isVisible() || !isTouchableAnywhere()) return false;
    return checkSliderPosition(getTouchLocation(touch));
}

void ControlSaturationBrightnessPicker::onTouchMoved(Touch* touch, Event*) {
    // The result is not needed: a move off the disc leaves the slider and both values as they were
    // and sends nothing.
    checkSliderPosition(getTouchLocation(touch));
}

}  // namespace stage2d::extension
