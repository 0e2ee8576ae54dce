#pragma once

#include "foundation/base/Ref.h"
#include "foundation/base/Value.h"

namespace stage2d {

class SpriteFrame;

// One step of a frame animation: a sprite frame (retained), how long it shows
// in delay units of its animation, and the user information handed to
// listeners when it is shown (may be empty). Main thread only.
class AnimationFrame : public Ref, public Clonable {
public:
    // Autoreleased.
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    AnimationFrame() = default;
    ~AnimationFrame() override;

    bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    void setSpriteFrame(SpriteFrame* frame);
    float getDelayUnits() const { return _delayUnits; }
    void setDelayUnits(float delayUnits) { _delayUnits = delayUnits; }
    const ValueMap& getUserInfo() const { return _userInfo; }
    ValueMap& getUserInfo() { return _userInfo; }
    void setUserInfo(const ValueMap& userInfo) { _userInfo = userInfo; }

    // With a clone of the sprite frame of its own. Autoreleased.
    AnimationFrame* clone() const override;

protected:
    SpriteFrame* _spriteFrame = nullptr;
    float _delayUnits = 0.0f;
    ValueMap _userInfo;
};

}  // namespace stage2d
