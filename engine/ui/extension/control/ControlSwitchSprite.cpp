/*
 * Draws a switch as one horizontal strip, the on picture, the off picture and a thumb over their
 * seam, seen through a mask-shaped window. The single number _sliderXPosition drives it:
 * setSliderXPosition clamps it and needsLayout places every piece from it. Drags set it directly
 * and a tween sets it through updateTweenAction. The limits come from the sprite sizes at
 * initialisation, so swapping in a sprite of another size later does not update them.
 */
#include "ui/extension/control/ControlSwitchSprite.h"

#include "renderer/texture/Texture2D.h"
#include "scene/clipping/ClippingNode.h"
#include "text/label/Label.h"
#include "ui/extension/control/RetainedField.h"

#include <new>

namespace stage2d::extension {

ControlSwitchSprite* ControlSwitchSprite::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                                 Sprite* thumbSprite, Label* onLabel, Label* offLabel) {
    auto* sprite = new (std::nothrow) ControlSwitchSprite();
    if (sprite == nullptr) return nullptr;
    if (!sprite->initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

ControlSwitchSprite::~ControlSwitchSprite() {
    releaseField(_onSprite);
    releaseField(_offSprite);
    releaseField(_thumbSprite);
    releaseField(_onLabel);
    releaseField(_offLabel);
    releaseField(_maskTexture);
    releaseField(_stencilSprite);
}

bool ControlSwitchSprite::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                             Sprite* thumbSprite, Label* onLabel, Label* offLabel) {
    if (maskSprite == nullptr || onSprite == nullptr || offSprite == nullptr || thumbSprite == nullptr) return false;
    Texture2D* mask = maskSprite->getTexture();
    // The sprite itself takes the mask's texture, and a second sprite below uses the same texture
    // as the stencil.
    if (mask == nullptr || !Sprite::initWithTexture(mask)) return false;
    _onPosition = 0;
    // At this offset the thumb's left edge meets x = 0. With an on picture 100 wide and a thumb 40
    // wide it is 20 - 100 = -80, which puts the thumb's centre at 100 - 80 = 20.
    _offPosition = thumbSprite->getContentSize().width / 2 - onSprite->getContentSize().width;
    _sliderXPosition = _onPosition;
    setOnSprite(onSprite);
    setOffSprite(offSprite);
    setThumbSprite(thumbSprite);
    setOnLabel(onLabel);
    setOffLabel(offLabel);

    ClippingNode* clipper = ClippingNode::create();
    Sprite* stencil = Sprite::createWithTexture(mask);
    if (clipper == nullptr || stencil == nullptr) return false;
    assignRetained(_stencilSprite, stencil);
    // Stencil pixels with an alpha of 0.1 or less do not let the strip through, so the mask's
    // transparent area cuts it to shape.
    clipper->setAlphaThreshold(0.1f);
    clipper->setStencil(_stencilSprite);
    clipper->addChild(_onSprite);
    clipper->addChild(_offSprite);
    if (_onLabel != nullptr) clipper->addChild(_onLabel);
    if (_offLabel != nullptr) clipper->addChild(_offLabel);
    // Added last so that the thumb is drawn over both pictures and their labels.
    clipper->addChild(_thumbSprite);
    addChild(clipper);
    _clipper = clipper;

    // needsLayout returns early without a mask texture, so this has to come before the first
    // layout.
    setMaskTexture(mask);
    setContentSize(_maskTexture->getContentSize());
    needsLayout();
    return true;
}

void ControlSwitchSprite::setMaskTexture(Texture2D* texture) { assignRetained(_maskTexture, texture); }
void ControlSwitchSprite::setOnSprite(Sprite* sprite) { assignRetained(_onSprite, sprite); }
void ControlSwitchSprite::setOffSprite(Sprite* sprite) { assignRetained(_offSprite, sprite); }
void ControlSwitchSprite::setThumbSprite(Sprite* sprite) { assignRetained(_thumbSprite, sprite); }
void ControlSwitchSprite::setOnLabel(Label* label) { assignRetained(_onLabel, label); }
void ControlSwitchSprite::setOffLabel(Label* label) { assignRetained(_offLabel, label); }

// Receives each step of the tween that ControlSwitch::setOn starts. The key is ignored because the
// position is the only value animated here.
void ControlSwitchSprite::updateTweenAction(float value, const std::string&) { setSliderXPosition(value); }

// The off position is the lower limit and the on position, 0, the upper. With limits of -80 and 0,
// 15 becomes 0 and -200 becomes -80, so callers may pass unclamped drag positions.
void ControlSwitchSprite::setSliderXPosition(float x) {
    if (x <= _offPosition) {
        x = _offPosition;
    } else if (x >= _onPosition) {
        x = _onPosition;
    }
    _sliderXPosition = x;
    needsLayout();
}

void ControlSwitchSprite::needsLayout() {
    if (_onSprite == nullptr || _offSprite == nullptr || _thumbSprite == nullptr || _maskTexture == nullptr) return;
    const float s = _sliderXPosition;
    const Size on = _onSprite->getContentSize();
    const Size off = _offSprite->getContentSize();
    const Size thumb = _thumbSprite->getContentSize();
    const Size mask = _maskTexture->getContentSize();
    // With both pictures 100 wide and s = -80, the on picture is centred at -30 and the off
    // picture at 70. They meet at 20, exactly where the thumb's centre goes, so the thumb hides
    // the seam at every position.
    _onSprite->setPosition(Vec2(on.width / 2 + s, on.height / 2));
    _offSprite->setPosition(Vec2(on.width + off.width / 2 + s, off.height / 2));
    _thumbSprite->setPosition(Vec2(on.width + s, mask.height / 2));
    if (_stencilSprite != nullptr) _stencilSprite->setPosition(Vec2(mask.width / 2, mask.height / 2));
    if (_onLabel != nullptr) {
        _onLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
        // Each label is moved a sixth of the thumb's width away from the seam, since the thumb
        // covers that side of its picture; a thumb 60 wide shifts them by 10.
        _onLabel->setPosition(Vec2(_onSprite->getPosition().x - thumb.width / 6, on.height / 2));
    }
    if (_offLabel != nullptr) {
        _offLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
        _offLabel->setPosition(Vec2(_offSprite->getPosition().x + thumb.width / 6, off.height / 2));
    }
    setFlippedY(true);
}

}  // namespace stage2d::extension
