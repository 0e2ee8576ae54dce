/*
 * Builds timed frame sequences and keeps their length up to date as steps are added. The create
 * functions make a new object, run one initialiser and autorelease it; the initialisers count on
 * that fresh state, since they add to a delay-unit total that starts at zero. Sprite frames are
 * wrapped in steps of one unit each, while ready-made animation frames bring their own units.
 */
#include "scene/sprite/Animation.h"

#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/sprite/SpriteFrame.h"

namespace stage2d {

Animation* Animation::create() {
    auto* animation = new Animation();
    animation->init();
    animation->autorelease();
    return animation;
}

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops) {
    auto* animation = new Animation();
    animation->initWithSpriteFrames(frames, delay, loops);
    animation->autorelease();
    return animation;
}

Animation* Animation::create(const Vector<AnimationFrame*>& animationFrames, float delayPerUnit, unsigned int loops) {
    auto* animation = new Animation();
    animation->initWithAnimationFrames(animationFrames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

// Sets one loop because the field starts at 0; the steps and their total are left alone.
bool Animation::init() {
    _loops = 1;
    _delayPerUnit = 0.0f;
    return true;
}

bool Animation::initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops) {
    _delayPerUnit = delay;
    _loops = loops;
    for (SpriteFrame* frame : frames) {
        _frames.pushBack(AnimationFrame::create(frame, 1.0f, ValueMap()));
        _totalDelayUnits += 1.0f;
    }
    return true;
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& animationFrames, float delayPerUnit,
                                        unsigned int loops) {
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    _frames = animationFrames;
    for (AnimationFrame* frame : _frames) _totalDelayUnits += frame->getDelayUnits();
    return true;
}

void Animation::addSpriteFrame(SpriteFrame* spriteFrame) {
    _frames.pushBack(AnimationFrame::create(spriteFrame, 1.0f, ValueMap()));
    _totalDelayUnits += 1.0f;
}

void Animation::addSpriteFrameWithFile(const std::string& filename) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    // A failed load adds no step, so the duration stays as it was.
    if (!texture) return;
    const Rect rect(Vec2::ZERO, texture->getContentSize());
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

void Animation::addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect) {
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

// Four steps of one unit at 0.25 seconds per unit last 1 second.
float Animation::getDuration() const { return _totalDelayUnits * _delayPerUnit; }

// Recounts the total from the steps, so a copy taken after setFrames has a total that fits its
// list. The restore flag is set separately because the initialiser has no parameter for it.
Animation* Animation::clone() const {
    auto* copy = new Animation();
    copy->initWithAnimationFrames(_frames, _delayPerUnit, _loops);
    copy->setRestoreOriginalFrame(_restoreOriginalFrame);
    copy->autorelease();
    return copy;
}

}  // namespace stage2d
