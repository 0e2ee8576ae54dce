#include "actions/appearance/Animate.h"
#include "foundation/base/NumberConversions.h"

#include "core/base/EventCustom.h"
#include "foundation/base/Log.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/sprite/Animation.h"
#include "scene/sprite/AnimationFrame.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteFrame.h"

#include <algorithm>
#include <cmath>

namespace stage2d {

Animate* Animate::create(Animation* animation) {
    auto* action = new Animate();
    return autoreleasedOrNull(action, action->initWithAnimation(animation));
}

bool Animate::initWithAnimation(Animation* animation) {
    if (animation == nullptr) {
        log("Animate::initWithAnimation: argument Animation must be non-nullptr");
        return false;
    }
    const float single = animation->getDuration();
    ActionInterval::initWithDuration(single * static_cast<float>(animation->getLoops()));
    _nextFrame = 0;
    setAnimation(animation);
    if (_originalFrame) _originalFrame->release();
    _originalFrame = nullptr;
    _executedLoops = 0;
    _splitTimes.clear();
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    _splitTimes.reserve(frames.size());
    // An animation without delay (no units or no time) shows every frame at its start.
    const float total = animation->getTotalDelayUnits();
    const float unit = total > 0.0f ? single / total : 0.0f;
    float accumulated = 0.0f;
    for (AnimationFrame* frame : frames) {
        _splitTimes.push_back(single > 0.0f ? unit * accumulated / single : 0.0f);
        accumulated += frame->getDelayUnits();
    }
    return true;
}

void Animate::setAnimation(Animation* animation) {
    if (animation == _animation) return;
    if (animation) animation->retain();
    if (_animation) _animation->release();
    _animation = animation;
}

Animate::~Animate() {
    if (_animation) _animation->release();
    if (_originalFrame) _originalFrame->release();
    if (_frameDisplayedEvent) _frameDisplayedEvent->release();
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    auto* sprite = dynamic_cast<Sprite*>(target);
    _spriteTarget = sprite != nullptr;
    if (target != nullptr && !_spriteTarget) log("Animate::startWithTarget: the target is not a Sprite");
    if (_originalFrame) _originalFrame->release();
    _originalFrame = nullptr;
    if (sprite && _animation && _animation->getRestoreOriginalFrame()) {
        _originalFrame = sprite->getSpriteFrame();
        if (_originalFrame) _originalFrame->retain();
    }
    _nextFrame = 0;
    _executedLoops = 0;
}

void Animate::stop() {
    // Checked again: a script may have given the action another target.
    auto* sprite = _spriteTarget ? dynamic_cast<Sprite*>(_target) : nullptr;
    if (sprite && _animation && _animation->getRestoreOriginalFrame()) {
        const BlendFunc blend = sprite->getBlendFunc();
        sprite->setSpriteFrame(_originalFrame);
        sprite->setBlendFunc(blend);
    }
    ActionInterval::stop();
}

void Animate::update(float t) {
    // Checked at each step: a script may give the action a target of
    // another kind after the start (setTarget), or step it by hand.
    auto* sprite = _spriteTarget ? dynamic_cast<Sprite*>(_target) : nullptr;
    if (sprite == nullptr || _animation == nullptr) return;
    if (t < 1.0f) {
        const float lt = t * static_cast<float>(_animation->getLoops());
        const auto loop = static_cast<unsigned int>(stage2d::saturateToInt64(lt));
        if (loop > _executedLoops) {
            _nextFrame = 0;
            ++_executedLoops;
        }
        t = std::fmod(lt, 1.0f);
    }
    // A frame listener may give this action another animation: the one being
    // played stays alive for the step, and its frames end there. One that
    // stops the action (or removes the sprite) ends its run, and the frames
    // end there too. One that gives the animation fewer frames ends the step
    // where the list now ends: the count is read again after every event.
    Animation* playing = _animation;
    playing->retain();
    const unsigned int run = currentRun();
    const Vector<AnimationFrame*>& frames = playing->getFrames();
    for (int i = _nextFrame; static_cast<size_t>(i) < std::min(frames.size(), _splitTimes.size()) &&
                             _animation == playing && currentRun() == run;
         ++i) {
        if (t < _splitTimes[static_cast<size_t>(i)]) break;
        AnimationFrame* frame = frames.at(static_cast<size_t>(i));
        const BlendFunc blend = sprite->getBlendFunc();
        _currentFrameIndex = i;
        sprite->setSpriteFrame(frame->getSpriteFrame());
        sprite->setBlendFunc(blend);
        const ValueMap& info = frame->getUserInfo();
        if (!info.empty()) {
            if (_frameDisplayedEvent == nullptr) _frameDisplayedEvent = new EventCustom(kFrameDisplayedEvent);
            _frameDisplayedInfo.target = _target;
            _frameDisplayedInfo.userInfo = &info;
            _frameDisplayedEvent->setUserData(&_frameDisplayedInfo);
            Director::getInstance()->getEventDispatcher()->dispatchEvent(_frameDisplayedEvent);
        }
        _nextFrame = i + 1;
    }
    playing->release();
}

Animate* Animate::clone() const { return _animation ? create(_animation->clone()) : nullptr; }

Animate* Animate::reverse() const {
    if (_animation == nullptr) return nullptr;
    const Vector<AnimationFrame*>& frames = _animation->getFrames();
    Vector<AnimationFrame*> reversed(frames.size());
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (*it == nullptr) break;
        reversed.pushBack((*it)->clone());
    }
    Animation* animation = Animation::create(reversed, _animation->getDelayPerUnit(), _animation->getLoops());
    if (animation == nullptr) return nullptr;
    animation->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(animation);
}

}  // namespace stage2d
