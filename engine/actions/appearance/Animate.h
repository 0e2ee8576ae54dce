#pragma once

#include "actions/interval/ActionInterval.h"
#include "foundation/base/Value.h"

#include <vector>

namespace stage2d {

class Animation;
class EventCustom;
class SpriteFrame;

// Plays a sprite-frame animation on a Sprite: frame i shows from its split
// time (the fraction of one loop at which it begins) until the next one's.
// A frame that carries user information raises the custom event
// "CCAnimationFrameDisplayedNotification" when it is shown, with a
// DisplayedFrameInfo as its user data (valid during the call only). A target
// that is not a sprite is refused at start (logged): the action then runs
// without showing anything.
class Animate : public ActionInterval {
public:
    struct DisplayedFrameInfo {
        Node* target;
        const ValueMap* userInfo;
    };

    static constexpr const char* kFrameDisplayedEvent = "CCAnimationFrameDisplayedNotification";

    static Animate* create(Animation* animation);
    bool initWithAnimation(Animation* animation);

    Animation* getAnimation() const { return _animation; }
    void setAnimation(Animation* animation);
    // The frame displayed last (0 until one is).
    int getCurrentFrameIndex() const { return _currentFrameIndex; }
    const std::vector<float>& getSplitTimes() const { return _splitTimes; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animate* clone() const override;
    Animate* reverse() const override;

    Animate() = default;

protected:
    ~Animate() override;

private:
    std::vector<float> _splitTimes;
    int _nextFrame = 0;
    SpriteFrame* _originalFrame = nullptr;
    int _currentFrameIndex = 0;
    unsigned int _executedLoops = 0;
    Animation* _animation = nullptr;
    EventCustom* _frameDisplayedEvent = nullptr;
    DisplayedFrameInfo _frameDisplayedInfo{nullptr, nullptr};
    bool _spriteTarget = false;
};

}  // namespace stage2d
