/*
 * Holds an on/off state and drives the sliding picture that shows it. A press records the distance
 * between finger and strip, moves shift the strip by it, and the release picks the new state, by
 * position after a drag or by inversion after a tap. Both outcomes go through setOn, which stores
 * the state, moves or animates the picture and notifies. The touch handlers use _switchSprite
 * directly, so initWithMaskSprite has to succeed before touches arrive.
 */
#include "ui/extension/control/ControlSwitch.h"

#include "core/base/Touch.h"
#include "ui/extension/control/ControlSwitchSprite.h"
#include "ui/extension/control/RetainedField.h"

#include <new>

namespace stage2d::extension {

ControlSwitch* ControlSwitch::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite) {
    // Labels are optional, so the shorter form passes null for both.
    return create(maskSprite, onSprite, offSprite, thumbSprite, nullptr, nullptr);
}

ControlSwitch* ControlSwitch::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                     Label* onLabel, Label* offLabel) {
    auto* control = new (std::nothrow) ControlSwitch();
    if (control == nullptr) return nullptr;
    if (!control->initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel)) {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

ControlSwitch::~ControlSwitch() { releaseField(_switchSprite); }

bool ControlSwitch::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite) {
    return initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, nullptr, nullptr);
}

bool ControlSwitch::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                       Label* onLabel, Label* offLabel) {
    if (!Control::init()) return false;
    // Without its picture the switch would have nothing to lay out or slide.
    ControlSwitchSprite* picture =
        ControlSwitchSprite::create(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel);
    if (picture == nullptr) return false;
    // Matches the picture, which starts with its strip at the on position, so no layout or
    // notification is needed here.
    _on = true;
    assignRetained(_switchSprite, picture);
    // The control takes the picture's size, so half of that size centres the picture in it.
    _switchSprite->setPosition(
        Vec2(_switchSprite->getContentSize().width / 2, _switchSprite->getContentSize().height / 2));
    addChild(_switchSprite);
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(_switchSprite->getContentSize());
    return true;
}

void ControlSwitch::setOn(bool isOn) { setOn(isOn, false); }

void ControlSwitch::setOn(bool isOn, bool animated) {
    _on = isOn;
    if (_switchSprite != nullptr) {
        const float target = _on ? _switchSprite->getOnPosition() : _switchSprite->getOffPosition();
        if (animated) {
            // The tween starts from the strip's current position, so after a drag it carries on
            // from where the finger left it. _on has already changed and the notification below
            // does not wait, so handlers run while the strip is still sliding.
            _switchSprite->runAction(
                ActionTween::create(kToggleDuration, "sliderXPosition", _switchSprite->getSliderXPosition(), target));
        } else {
            _switchSprite->setSliderXPosition(target);
        }
    }
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
}

void ControlSwitch::setEnabled(bool enabled) {
    _enabled = enabled;
    if (_switchSprite != nullptr) _switchSprite->setOpacity(enabled ? 255 : 128);
}

Vec2 ControlSwitch::locationFromTouch(Touch* touch) { return getTouchLocation(touch); }

bool ControlSwitch::onTouchBegan(Touch* touch, Event*) {
    if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
    _moved = false;
    // Remembers where the strip was grabbed so that it does not jump to the finger. A touch at 70
    // with the strip at -20 stores 90; moving to 60 then puts the strip at -30.
    _initialTouchXPosition = locationFromTouch(touch).x - _switchSprite->getSliderXPosition();
    _switchSprite->getThumbSprite()->setColor(Color3B(166, 166, 166));
    _switchSprite->needsLayout();
    return true;
}

void ControlSwitch::onTouchMoved(Touch* touch, Event*) {
    // One move event is enough to make the release count as a drag instead of a tap.
    _moved = true;
    _switchSprite->setSliderXPosition(locationFromTouch(touch).x - _initialTouchXPosition);
}

void ControlSwitch::onTouchEnded(Touch* touch, Event*) {
    _switchSprite->getThumbSprite()->setColor(Color3B::WHITE);
    if (_moved) {
        // On a picture 80 wide, lifting at 40 or beyond means on and at 39 means off, whatever the
        // state was before.
        setOn(locationFromTouch(touch).x >= _switchSprite->getContentSize().width / 2, true);
    } else {
        setOn(!_on, true);
    }
}

// Settles a half-dragged strip on one side instead of leaving it between the two positions.
void ControlSwitch::onTouchCancelled(Touch* touch, Event* event) { onTouchEnded(touch, event); }

}  // namespace stage2d::extension
