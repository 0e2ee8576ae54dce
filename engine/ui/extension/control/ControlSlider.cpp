/*
 * Turns touches along a track into a float value and draws that value back as a thumb position and
 * a cropped progress picture. The touch handlers send a clamped location through valueForLocation
 * into setValue, the one place that stores _value, lays out and notifies. needsLayout derives both
 * thumbs and the progress crop from _value, and a release reads the value back from the thumb's
 * position. initWithSprites has to succeed first, because the range is empty until then. The
 * setters accept null later on, so the methods that run after initialisation check a sprite before
 * using it.
 */
#include "ui/extension/control/ControlSlider.h"

#include "core/base/Touch.h"
#include "foundation/base/ScopedRetain.h"
#include "scene/sprite/Sprite.h"
#include "ui/extension/control/ControlUtils.h"
#include "ui/extension/control/RetainedField.h"

#include <algorithm>
#include <new>

namespace stage2d::extension {

namespace {

// Runs the initialiser before autorelease, so a failed slider belongs to nobody else yet and can
// be deleted directly. On success the caller gets an autoreleased object and must retain it or add
// it to a parent to keep it.
template <typename Init>
ControlSlider* made(Init&& initialise) {
    auto* slider = new (std::nothrow) ControlSlider();
    if (slider == nullptr) return nullptr;
    if (!initialise(slider)) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

}  // namespace

ControlSlider* ControlSlider::create(const std::string& backgroundFile, const std::string& progressFile,
                                     const std::string& thumbFile) {
    Sprite* background = Sprite::create(backgroundFile);
    Sprite* progress = Sprite::create(progressFile);
    Sprite* thumb = Sprite::create(thumbFile);
    // The sprites go on unchecked: initWithSprites rejects a null one, so a single failed load
    // makes the whole create return null.
    return create(background, progress, thumb);
}

ControlSlider* ControlSlider::create(const std::string& backgroundFile, const std::string& progressFile,
                                     const std::string& thumbFile, const std::string& selectedThumbFile) {
    Sprite* background = Sprite::create(backgroundFile);
    Sprite* progress = Sprite::create(progressFile);
    Sprite* thumb = Sprite::create(thumbFile);
    Sprite* selectedThumb = Sprite::create(selectedThumbFile);
    return create(background, progress, thumb, selectedThumb);
}

ControlSlider* ControlSlider::create(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite) {
    return made([&](ControlSlider* s) { return s->initWithSprites(backgroundSprite, progressSprite, thumbSprite); });
}

ControlSlider* ControlSlider::create(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite,
                                     Sprite* selectedThumbSprite) {
    return made([&](ControlSlider* s) {
        return s->initWithSprites(backgroundSprite, progressSprite, thumbSprite, selectedThumbSprite);
    });
}

ControlSlider::~ControlSlider() {
    releaseField(_thumbSprite);
    releaseField(_selectedThumbSprite);
    releaseField(_progressSprite);
    releaseField(_backgroundSprite);
}

bool ControlSlider::initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite) {
    // Checked here as well as in the four-sprite overload, because the thumb's texture is read
    // before that overload runs.
    if (thumbSprite == nullptr) return false;
    Sprite* selected = Sprite::createWithTexture(thumbSprite->getTexture(), thumbSprite->getTextureRect(), false);
    if (selected == nullptr) return false;
    selected->setColor(Color3B(166, 166, 166));
    return initWithSprites(backgroundSprite, progressSprite, thumbSprite, selected);
}

bool ControlSlider::initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite,
                                    Sprite* selectedThumbSprite) {
    // Every later layout and touch works on all four sprites.
    if (backgroundSprite == nullptr || progressSprite == nullptr || thumbSprite == nullptr ||
        selectedThumbSprite == nullptr) {
        return false;
    }
    if (!Control::init()) return false;
    setIgnoreAnchorPointForPosition(false);
    setBackgroundSprite(backgroundSprite);
    setProgressSprite(progressSprite);
    setThumbSprite(thumbSprite);
    setSelectedThumbSprite(selectedThumbSprite);
    // The size covers the larger extent of track and thumb, so a thumb taller than the track still
    // lies within the control's height. The positions below are derived from it, so it has to be
    // set first.
    setContentSize(
        ControlUtils::unionOfRects(_backgroundSprite->getBoundingBox(), _thumbSprite->getBoundingBox()).size);
    const float width = getContentSize().width;
    const float half = getContentSize().height / 2;
    _backgroundSprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    _backgroundSprite->setPosition(Vec2(width / 2, half));
    addChild(_backgroundSprite);
    // Anchoring at the left edge keeps the start of the progress picture fixed while needsLayout
    // changes its width; with a centred anchor it would shrink from both sides.
    _progressSprite->setAnchorPoint(Vec2(0.0f, 0.5f));
    _progressSprite->setPosition(Vec2(0.0f, half));
    addChild(_progressSprite);
    _thumbSprite->setPosition(Vec2(0.0f, half));
    addChild(_thumbSprite);
    _selectedThumbSprite->setPosition(Vec2(0.0f, half));
    _selectedThumbSprite->setVisible(false);
    addChild(_selectedThumbSprite);
    // The range is written straight to the fields because the range setters would each call
    // setValue. It must be in place before setValue below: both limits start at 0, and needsLayout
    // divides by their difference.
    _minimumValue = 0.0f;
    _maximumValue = 1.0f;
    _minimumAllowedValue = 0.0f;
    _maximumAllowedValue = 1.0f;
    setValue(0.0f);
    return true;
}

// These four setters change only the field. They neither add the sprite as a child nor lay out, so
// initWithSprites does both itself after calling them.
void ControlSlider::setThumbSprite(Sprite* sprite) { assignRetained(_thumbSprite, sprite); }
void ControlSlider::setSelectedThumbSprite(Sprite* sprite) { assignRetained(_selectedThumbSprite, sprite); }
void ControlSlider::setProgressSprite(Sprite* sprite) { assignRetained(_progressSprite, sprite); }
void ControlSlider::setBackgroundSprite(Sprite* sprite) { assignRetained(_backgroundSprite, sprite); }

void ControlSlider::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    // Only the thumb is dimmed, to about half opacity; the track and the progress picture keep
    // theirs.
    if (_thumbSprite != nullptr) _thumbSprite->setOpacity(enabled ? 255 : 128);
}

// Clamps to the value range only, so code may set a value outside the allowed range that limits
// touches. With a range of 0 to 1, 1.4 becomes 1. Layout comes before the send, so handlers see
// the thumb already at the new value.
void ControlSlider::setValue(float value) {
    value = std::max(value, _minimumValue);
    value = std::min(value, _maximumValue);
    _value = value;
    needsLayout();
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
}

// Also resets the lower allowed limit, so a narrower setMinimumAllowedValue has to be applied
// after this call or it is lost.
void ControlSlider::setMinimumValue(float value) {
    _minimumValue = value;
    _minimumAllowedValue = value;
    // Keeps the range from becoming empty or reversed, since needsLayout divides by its length. A
    // minimum of 3 against a maximum of 1 moves the maximum to 4.
    if (_minimumValue >= _maximumValue) _maximumValue = _minimumValue + 1.0f;
    // Puts the current value through the new range, which also moves the thumb and notifies even
    // if the number stays the same.
    setValue(_value);
}

// Mirror of setMinimumValue: it resets the upper allowed limit, and a maximum of -2 against a
// minimum of 0 pushes the minimum down to -3.
void ControlSlider::setMaximumValue(float value) {
    _maximumValue = value;
    _maximumAllowedValue = value;
    if (_maximumValue <= _minimumValue) _minimumValue = _maximumValue - 1.0f;
    setValue(_value);
}

bool ControlSlider::isTouchInside(Touch* touch) {
    Node* parent = getParent();
    if (touch == nullptr || parent == nullptr || _thumbSprite == nullptr || !isTouchableAnywhere()) return false;
    // The bounding box is expressed in the parent's space, so the touch is converted to that space
    // too; without a parent there is nothing to compare.
    const Vec2 location = parent->convertToNodeSpace(touch->getLocation());
    Rect box = getBoundingBox();
    const float thumbWidth = _thumbSprite->getContentSize().width;
    // A 200 wide box starting at 0 with a 20 wide thumb becomes 220 wide starting at -10, so the
    // half of the thumb that overhangs at either end can still be grabbed.
    box.size.width += thumbWidth;
    box.origin.x -= thumbWidth / 2;
    return box.containsPoint(location);
}

Vec2 ControlSlider::locationFromTouch(Touch* touch) {
    Vec2 location = getTouchLocation(touch);
    const float width = _backgroundSprite != nullptr ? _backgroundSprite->getContentSize().width : 0.0f;
    // A touch on the overhanging half of the thumb, or a drag past the end, counts as the end
    // itself.
    if (location.x < 0) {
        location.x = 0;
    } else if (location.x > width) {
        location.x = width;
    }
    return location;
}

float ControlSlider::valueForLocation(const Vec2& location) const {
    const float width = _backgroundSprite != nullptr ? _backgroundSprite->getContentSize().width : 0.0f;
    // A track without width has no positions: the value stays.
    if (!(width > 0)) return _value;
    // With a range of 0 to 10 and a 200 wide track, x = 50 gives 0.25 and so 2.5; an allowed range
    // of 3 to 8 then lifts it to 3. The lower limit is applied last, so it wins if the two limits
    // cross.
    const float percent = location.x / width;
    float value = _minimumValue + percent * (_maximumValue - _minimumValue);
    value = std::min(value, _maximumAllowedValue);
    value = std::max(value, _minimumAllowedValue);
    return value;
}

// Returning false declines the touch. An accepted press moves the value to the touched point at
// once, without waiting for a drag.
bool ControlSlider::onTouchBegan(Touch* touch, Event*) {
    if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
    sliderBegan(locationFromTouch(touch));
    return true;
}

// There is no inside test here, so a drag keeps working when the finger leaves the slider; the
// clamped x holds the value at the nearer end.
void ControlSlider::onTouchMoved(Touch* touch, Event*) { sliderMoved(locationFromTouch(touch)); }

void ControlSlider::onTouchEnded(Touch*, Event*) { sliderEnded(Vec2::ZERO); }

void ControlSlider::onTouchCancelled(Touch*, Event*) {
    // A cancelled drag ends without the release's final value change.
    restoreThumb();
}

// The selected state and the thumb swap come before setValue, so handlers of the first change
// already see the slider in its dragging state.
void ControlSlider::sliderBegan(const Vec2& location) {
    setSelected(true);
    // Either thumb may have been taken away by a script (set to nil).
    if (_thumbSprite != nullptr) _thumbSprite->setVisible(false);
    if (_selectedThumbSprite != nullptr) _selectedThumbSprite->setVisible(true);
    setValue(valueForLocation(location));
}

void ControlSlider::sliderMoved(const Vec2& location) { setValue(valueForLocation(location)); }

void ControlSlider::sliderEnded(const Vec2&) {
    // The value's send runs handlers that may remove this slider; it still
    // puts its thumbs back afterwards.
    ScopedRetain keep(this);
    // The location argument is unused; the thumb holds the last position. On a 200 wide track with
    // range 0 to 1, a thumb at 60 gives 0.3 again, and this repeats the notification at the end of
    // the drag.
    if (isSelected() && _thumbSprite != nullptr) setValue(valueForLocation(_thumbSprite->getPosition()));
    restoreThumb();
}

// Common end of release and cancel: it undoes what sliderBegan changed, apart from the value.
void ControlSlider::restoreThumb() {
    if (_thumbSprite != nullptr) _thumbSprite->setVisible(true);
    if (_selectedThumbSprite != nullptr) _selectedThumbSprite->setVisible(false);
    setSelected(false);
}

// Does nothing while one of the four sprites is missing, though setValue still stores and sends
// the value.
void ControlSlider::needsLayout() {
    if (_thumbSprite == nullptr || _selectedThumbSprite == nullptr || _backgroundSprite == nullptr ||
        _progressSprite == nullptr) {
        return;
    }
    Vec2 position = _thumbSprite->getPosition();
    position.x = (_value - _minimumValue) / (_maximumValue - _minimumValue) * _backgroundSprite->getContentSize().width;
    _thumbSprite->setPosition(position);
    _selectedThumbSprite->setPosition(position);
    // Cropping the texture rectangle reveals more or less of the picture instead of stretching it.
    // Value 0.25 of 0 to 1 on a 200 wide track puts the thumb at 50 and shows 50 units of
    // progress.
    Rect rect = _progressSprite->getTextureRect();
    rect.size.width = position.x;
    _progressSprite->setTextureRect(rect, _progressSprite->isTextureRectRotated(), rect.size);
}

}  // namespace stage2d::extension
