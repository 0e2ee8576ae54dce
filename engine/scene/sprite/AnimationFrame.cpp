/*
 * Pairs a sprite frame with a display length and listener data, holding one reference to the
 * sprite frame from setSpriteFrame until it is replaced or the step is destroyed.
 */
#include "scene/sprite/AnimationFrame.h"

#include "scene/sprite/SpriteFrame.h"

namespace stage2d {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo) {
    auto* frame = new AnimationFrame();
    frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
    frame->autorelease();
    return frame;
}

AnimationFrame::~AnimationFrame() {
    if (_spriteFrame) _spriteFrame->release();
}

// Goes through setSpriteFrame, so a second call releases the frame set by the first.
bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo) {
    setSpriteFrame(spriteFrame);
    _delayUnits = delayUnits;
    _userInfo = userInfo;
    return true;
}

void AnimationFrame::setSpriteFrame(SpriteFrame* frame) {
    // Retained before the old one goes: they may be the same frame.
    if (frame) frame->retain();
    if (_spriteFrame) _spriteFrame->release();
    _spriteFrame = frame;
}

// Clones the sprite frame too, unlike Animation::clone, which shares its steps; a step without a
// sprite frame yields a copy without one.
AnimationFrame* AnimationFrame::clone() const {
    auto* copy = new AnimationFrame();
    copy->initWithSpriteFrame(_spriteFrame ? _spriteFrame->clone() : nullptr, _delayUnits, _userInfo);
    copy->autorelease();
    return copy;
}

}  // namespace stage2d
