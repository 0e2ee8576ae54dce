/*
 * Joins a hue ring and a saturation/brightness disc into one control around a shared HSV value. A
 * touch lands on one of the two component pickers, whose send reaches a handler here; the handler
 * copies the changed components into _hsv, shows them as the node colour and sends onward. The
 * other direction starts at setColor, which derives _hsv from the bytes and pushes it to both
 * pickers without sending. The pictures of all parts sit in one batch node made by init.
 */
#include "ui/extension/control/ControlColourPicker.h"

#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteBatchNode.h"
#include "scene/sprite/SpriteFrameCache.h"
#include "ui/extension/control/ControlHuePicker.h"
#include "ui/extension/control/ControlSaturationBrightnessPicker.h"
#include "ui/extension/control/RetainedField.h"

#include <algorithm>
#include <new>

namespace stage2d::extension {

namespace {

// A colour component as a byte; out of range (a hue of -1 reaches slightly
// below 0) and not-a-number are held to the byte's ends.
uint8_t byteOf(double unit) { return static_cast<uint8_t>(std::clamp(truncateToInt32(unit * 255.0), 0, 255)); }

}  // namespace

ControlColourPicker* ControlColourPicker::create() {
    auto* picker = new (std::nothrow) ControlColourPicker();
    if (picker == nullptr) return nullptr;
    if (!picker->init()) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

ControlColourPicker::~ControlColourPicker() {
    releaseField(_background);
    releaseField(_huePicker);
    releaseField(_colourPicker);
}

bool ControlColourPicker::init() {
    if (!Control::init()) return false;
    // The frames have to be loaded before the sprites below are looked up by frame name.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheetFile);
    SpriteBatchNode* sheet = SpriteBatchNode::create(kSheetTexture, 29);
    if (sheet == nullptr) return false;
    addChild(sheet);
    _hsv = {0.0, 0.0, 0.0};
    setBackground(ControlUtils::placeSprite("menuColourPanelBackground.png", sheet, Vec2::ZERO, Vec2(0.5f, 0.5f)));
    if (_background == nullptr) return false;
    // The background is centred on the origin, so its lower left corner is minus half its size: a
    // 200 by 200 panel gives (-100, -100), and the ring then starts at (-92, -92). The sheet and
    // both pickers stay unmoved under this node, so they share these coordinates.
    const Vec2 corner = _background->getPosition() -
                        Vec2(_background->getContentSize().width / 2, _background->getContentSize().height / 2);

    // Each made with the one reference the colour picker keeps.
    auto* hue = new (std::nothrow) ControlHuePicker();
    if (hue == nullptr) return false;
    if (!hue->initWithTargetAndPos(sheet, corner + Vec2(8, 8))) {
        hue->release();
        return false;
    }
    // The field takes over the reference from new, without a retain. From here on a failing init
    // leaves the release to the destructor.
    _huePicker = hue;
    auto* disc = new (std::nothrow) ControlSaturationBrightnessPicker();
    if (disc == nullptr) return false;
    if (!disc->initWithTargetAndPos(sheet, corner + Vec2(28, 28))) {
        disc->release();
        return false;
    }
    _colourPicker = disc;

    _huePicker->addTargetAction(this, controlHandler(&ControlColourPicker::hueSliderValueChanged),
                                EventType::VALUE_CHANGED);
    _colourPicker->addTargetAction(this, controlHandler(&ControlColourPicker::colourSliderValueChanged),
                                   EventType::VALUE_CHANGED);
    // Neither picker sends when it is set from here, so creating the control raises no
    // VALUE_CHANGED although the handlers are already registered.
    pushColourToPickers();
    addChild(_huePicker);
    addChild(_colourPicker);
    setContentSize(_background->getContentSize());
    return true;
}

void ControlColourPicker::setcolourPicker(ControlSaturationBrightnessPicker* picker) {
    assignRetained(_colourPicker, picker);
}
void ControlColourPicker::setHuePicker(ControlHuePicker* picker) { assignRetained(_huePicker, picker); }
void ControlColourPicker::setBackground(Sprite* sprite) { assignRetained(_background, sprite); }

// Brings both pickers in line with _hsv. For a grey, whose hue is not a number, the ring and the
// tint stay as they are, while the disc's slider still moves because it needs only saturation and
// brightness.
void ControlColourPicker::pushColourToPickers() {
    if (_huePicker != nullptr) _huePicker->setHue(static_cast<float>(_hsv.h));
    if (_colourPicker != nullptr) {
        _colourPicker->updateWithHSV(_hsv);
        _colourPicker->moveDraggerToHsv(_hsv);
    }
}

// Calls the base setColor on purpose: the override would derive _hsv again from the truncated
// bytes, losing precision and the hue of a grey, and would move the slider being dragged.
// Components are cut, not rounded, so 0.5 becomes 127.
void ControlColourPicker::showColour() {
    const ControlUtils::RGBA rgb = ControlUtils::hsvToRgb(_hsv);
    Control::setColor(Color3B(byteOf(rgb.r), byteOf(rgb.g), byteOf(rgb.b)));
}

void ControlColourPicker::setColor(const Color3B& color) {
    Control::setColor(color);
    ControlUtils::RGBA rgba;
    // The conversion works on components from 0 to 1, so a byte of 51 becomes 0.2.
    rgba.r = color.r / 255.0;
    rgba.g = color.g / 255.0;
    rgba.b = color.b / 255.0;
    rgba.a = 1.0;
    _hsv = ControlUtils::rgbToHsv(rgba);
    pushColourToPickers();
}

void ControlColourPicker::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    // Passed on because the component pickers take touches themselves and test their own enabled
    // state.
    if (_huePicker != nullptr) _huePicker->setEnabled(enabled);
    if (_colourPicker != nullptr) _colourPicker->setEnabled(enabled);
}

bool ControlColourPicker::onTouchBegan(Touch*, Event*) { return false; }

void ControlColourPicker::hueSliderValueChanged(Ref* sender, EventType) {
    auto* picker = dynamic_cast<ControlHuePicker*>(sender);
    if (picker == nullptr) return;
    // Called from the ring's send, which holds only the ring: a script that
    // removes this picker in its handler must not free it before the ring
    // and the disc are brought up to date.
    ScopedRetain keep(this);
    _hsv.h = picker->getHue();
    showColour();
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
    // Handlers have run by now and may have called setColor or replaced a picker, so the ring is
    // set from the current _hsv and both fields are tested again.
    if (_huePicker != nullptr) _huePicker->setHue(static_cast<float>(_hsv.h));
    if (_colourPicker != nullptr) _colourPicker->updateWithHSV(_hsv);
}

// Hue is left alone, so the disc needs no new tint. The send comes last and no member is read
// after it, which is why this handler takes no ScopedRetain of its own.
void ControlColourPicker::colourSliderValueChanged(Ref* sender, EventType) {
    auto* picker = dynamic_cast<ControlSaturationBrightnessPicker*>(sender);
    if (picker == nullptr) return;
    _hsv.s = picker->getSaturation();
    _hsv.v = picker->getBrightness();
    showColour();
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
}

}  // namespace stage2d::extension
