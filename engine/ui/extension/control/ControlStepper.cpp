/*
 * Changes a double by fixed steps from presses on two sprites placed side by side. A touch first
 * selects _touchedPart and its tint; scheduler ticks in update then step in that direction while
 * the finger stays down, and a release inside adds a step of its own. Every step ends in
 * setValueWithSendingEvent, which applies the limits or the wrap, recolours the labels and
 * optionally notifies. _touchedPart is shared between the touch handlers and the ticks, so it is
 * set before the repeat starts.
 */
#include "ui/extension/control/ControlStepper.h"

#include "core/base/Scheduler.h"
#include "core/base/Touch.h"
#include "scene/sprite/Sprite.h"
#include "text/label/Label.h"
#include "ui/extension/control/ControlUtils.h"
#include "ui/extension/control/RetainedField.h"

#include <new>

namespace stage2d::extension {

namespace {

// The label colours show whether a direction still has room to step, while the tint marks the part
// under the finger.
const Color3B kLabelEnabled(55, 55, 55);
const Color3B kLabelDisabled(147, 147, 147);
const Color3B kPressedTint(166, 166, 166);

}  // namespace

ControlStepper* ControlStepper::create(Sprite* minusSprite, Sprite* plusSprite) {
    auto* stepper = new (std::nothrow) ControlStepper();
    if (stepper == nullptr) return nullptr;
    if (!stepper->initWithMinusSpriteAndPlusSprite(minusSprite, plusSprite)) {
        delete stepper;
        return nullptr;
    }
    stepper->autorelease();
    return stepper;
}

ControlStepper::~ControlStepper() {
    // Ends a repeat that may still be scheduled, so no tick can reach this object after it is
    // gone.
    if (_scheduler != nullptr) _scheduler->unscheduleAllForTarget(this);
    releaseField(_minusSprite);
    releaseField(_plusSprite);
    releaseField(_minusLabel);
    releaseField(_plusLabel);
}

bool ControlStepper::initWithMinusSpriteAndPlusSprite(Sprite* minusSprite, Sprite* plusSprite) {
    if (minusSprite == nullptr || plusSprite == nullptr) return false;
    if (!Control::init()) return false;
    // The state is set through the fields rather than the setters, so initialisation sends no
    // VALUE_CHANGED.
    _value = 0;
    _continuous = true;
    _autorepeat = true;
    _wraps = false;
    _minimumValue = 0;
    _maximumValue = 100;
    _stepValue = 1;
    _touchInsideFlag = false;
    _touchedPart = Part::NONE;
    _autorepeatCount = 0;
    setIgnoreAnchorPointForPosition(false);

    setMinusSprite(minusSprite);
    const Size minus = minusSprite->getContentSize();
    _minusSprite->setPosition(Vec2(minus.width / 2, minus.height / 2));
    addChild(_minusSprite);
    setMinusLabel(Label::createWithSystemFont("-", "CourierNewPSMT", 40));
    // The labels are optional: if one cannot be created, the stepper works without it, and later
    // uses check for null.
    if (_minusLabel != nullptr) {
        // The value starts at the minimum, so minus begins in the disabled colour and plus in the
        // enabled one.
        _minusLabel->setColor(kLabelDisabled);
        _minusLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
        _minusLabel->setPosition(Vec2(minus.width / 2, minus.height / 2));
        _minusSprite->addChild(_minusLabel);
    }

    setPlusSprite(plusSprite);
    const Size plus = plusSprite->getContentSize();
    // The plus part begins where the minus part ends: widths of 40 and 60 put its centre at 40 +
    // 30 = 70. Both parts are centred on half the minus height.
    _plusSprite->setPosition(Vec2(minus.width + plus.width / 2, minus.height / 2));
    addChild(_plusSprite);
    setPlusLabel(Label::createWithSystemFont("+", "CourierNewPSMT", 40));
    if (_plusLabel != nullptr) {
        _plusLabel->setColor(kLabelEnabled);
        _plusLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
        _plusLabel->setPosition(Vec2(plus.width / 2, plus.height / 2));
        _plusSprite->addChild(_plusLabel);
    }

    // The parts may differ in height, so the height comes from the union of both boxes, while the
    // width is the plain sum.
    const Rect both = ControlUtils::unionOfRects(_minusSprite->getBoundingBox(), _plusSprite->getBoundingBox());
    setContentSize(Size(minus.width + plus.width, both.size.height));
    return true;
}

void ControlStepper::setMinusSprite(Sprite* sprite) { assignRetained(_minusSprite, sprite); }
void ControlStepper::setPlusSprite(Sprite* sprite) { assignRetained(_plusSprite, sprite); }
void ControlStepper::setMinusLabel(Label* label) { assignRetained(_minusLabel, label); }
void ControlStepper::setPlusLabel(Label* label) { assignRetained(_plusLabel, label); }

// With wrapping on, neither end stops a step, so both labels are enabled here and
// setValueWithSendingEvent leaves them alone. When it is turned off, the setValue call works their
// colours out again from the current value.
void ControlStepper::setWraps(bool wraps) {
    _wraps = wraps;
    if (_wraps) {
        if (_minusLabel != nullptr) _minusLabel->setColor(kLabelEnabled);
        if (_plusLabel != nullptr) _plusLabel->setColor(kLabelEnabled);
    }
    setValue(_value);
}

// Puts the current value through the changed limits, which also refreshes the label colours and
// sends VALUE_CHANGED.
void ControlStepper::setMinimumValue(double minimumValue) {
    _minimumValue = minimumValue;
    setValue(_value);
}

void ControlStepper::setMaximumValue(double maximumValue) {
    _maximumValue = maximumValue;
    setValue(_value);
}

void ControlStepper::setValue(double value) { setValueWithSendingEvent(value, true); }

// A value past one end lands exactly on a limit and the excess is dropped. In 0 to 100, 90 plus a
// step of 30 becomes 0 with wrapping and 100 without. When send is false, the value and the labels
// still change, only silently.
void ControlStepper::setValueWithSendingEvent(double value, bool send) {
    if (value < _minimumValue) {
        value = _wraps ? _maximumValue : _minimumValue;
    } else if (value > _maximumValue) {
        value = _wraps ? _minimumValue : _maximumValue;
    }
    _value = value;
    if (!_wraps) {
        if (_minusLabel != nullptr) _minusLabel->setColor(value == _minimumValue ? kLabelDisabled : kLabelEnabled);
        if (_plusLabel != nullptr) _plusLabel->setColor(value == _maximumValue ? kLabelDisabled : kLabelEnabled);
    }
    if (send) sendActionsForControlEvents(EventType::VALUE_CHANGED);
}

void ControlStepper::startAutorepeat() {
    // update increments before it tests, so -1 makes the first tick number 0, which is a stepping
    // tick.
    _autorepeatCount = -1;
    schedule(static_cast<SEL_SCHEDULE>(&ControlStepper::update), kAutorepeatInterval, REPEAT_FOREVER, kAutorepeatDelay);
}

void ControlStepper::stopAutorepeat() { unschedule(static_cast<SEL_SCHEDULE>(&ControlStepper::update)); }

void ControlStepper::update(float) {
    ++_autorepeatCount;
    // Ticks 0, 3, 6 and 9 step and the ones between them are skipped; from tick 12 on each tick
    // steps, which triples the rate.
    if (_autorepeatCount < kAutorepeatIncreaseSlowdown && _autorepeatCount % 3 != 0) return;
    if (_touchedPart == Part::MINUS) {
        // _continuous decides whether a repeated step notifies; the release step notifies
        // regardless.
        setValueWithSendingEvent(_value - _stepValue, _continuous);
    } else if (_touchedPart == Part::PLUS) {
        setValueWithSendingEvent(_value + _stepValue, _continuous);
    }
}

void ControlStepper::tintParts(bool minusGrey, bool plusGrey) {
    if (_minusSprite != nullptr) _minusSprite->setColor(minusGrey ? kPressedTint : Color3B::WHITE);
    if (_plusSprite != nullptr) _plusSprite->setColor(plusGrey ? kPressedTint : Color3B::WHITE);
}

// The minus sprite's width is the dividing line: with 40, x = 39 is minus and x = 40 is plus. A
// part whose end is already reached is not selected, so it gets no tint and ticks do not step it.
void ControlStepper::updateLayoutUsingTouchLocation(const Vec2& location) {
    const float minusWidth = _minusSprite != nullptr ? _minusSprite->getContentSize().width : 0.0f;
    if (location.x < minusWidth && _value > _minimumValue) {
        _touchedPart = Part::MINUS;
        tintParts(true, false);
    } else if (location.x >= minusWidth && _value < _maximumValue) {
        _touchedPart = Part::PLUS;
        tintParts(false, true);
    } else {
        _touchedPart = Part::NONE;
        tintParts(false, false);
    }
}

// The press itself changes no value; the first step comes from a repeat tick or from the release.
bool ControlStepper::onTouchBegan(Touch* touch, Event*) {
    if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
    updateLayoutUsingTouchLocation(getTouchLocation(touch));
    _touchInsideFlag = true;
    if (_autorepeat) startAutorepeat();
    return true;
}

void ControlStepper::onTouchMoved(Touch* touch, Event*) {
    if (isTouchInside(touch)) {
        updateLayoutUsingTouchLocation(getTouchLocation(touch));
        // The flag makes only a re-entry restart the repeat, with its full delay. Sliding from one
        // part to the other changes the direction but keeps the tick count, and so the speed.
        if (!_touchInsideFlag) {
            _touchInsideFlag = true;
            if (_autorepeat) startAutorepeat();
        }
    } else {
        _touchInsideFlag = false;
        _touchedPart = Part::NONE;
        tintParts(false, false);
        if (_autorepeat) stopAutorepeat();
    }
}

void ControlStepper::onTouchEnded(Touch* touch, Event*) {
    tintParts(false, false);
    if (_autorepeat) stopAutorepeat();
    if (isTouchInside(touch)) {
        const float minusWidth = _minusSprite != nullptr ? _minusSprite->getContentSize().width : 0.0f;
        const Vec2 location = getTouchLocation(touch);
        // The direction comes from where the finger lifts, not from _touchedPart. This step adds
        // to the repeated ones: a tap of 0.1 s steps once, while a hold of 1 s steps at 0.45 s, at
        // 0.9 s and again here. setValue handles a step past the end.
        setValue(_value + (location.x < minusWidth ? -_stepValue : _stepValue));
    }
}

void ControlStepper::onTouchCancelled(Touch*, Event*) {
    // Ends like a release (no repeat left running, no part tinted) but
    // takes no step: the touch did not finish on the stepper.
    tintParts(false, false);
    if (_autorepeat) stopAutorepeat();
    _touchInsideFlag = false;
    _touchedPart = Part::NONE;
}

}  // namespace stage2d::extension
